#include "ui/key.h"

#include <cstdlib>

namespace ui {
namespace {

struct Named {
  const char* name;
  int code;
};

constexpr Named kNames[] = {
    {"F1", kF1}, {"F2", kF2}, {"F3", kF3}, {"F4", kF4}, {"F5", kF5}, {"F6", kF6},
    {"F7", kF7}, {"F8", kF8}, {"F9", kF9}, {"F10", kF10}, {"F11", kF11}, {"F12", kF12},
    {"a-F5", kAltF5}, {"a-F6", kAltF6},
    {"up", kUp}, {"down", kDown}, {"left", kLeft}, {"right", kRight},
    {"home", kHome}, {"end", kEnd}, {"pgup", kPgUp}, {"pgdn", kPgDn},
    {"c-pgup", kCtrlPgUp}, {"c-pgdn", kCtrlPgDn},
    {"ins", kIns}, {"del", kDel}, {"s-tab", kShiftTab},
    {"bs", kBackspace}, {"tab", kTab}, {"ret", kEnter}, {"esc", kEsc}, {"space", kSpace},
    {"resize", kResize},
};

bool ParseCell(std::string_view s, int& col, int& row) {
  auto comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  std::string a(s.substr(0, comma)), b(s.substr(comma + 1));
  char* end = nullptr;
  col = static_cast<int>(std::strtol(a.c_str(), &end, 10));
  if (a.empty() || *end) return false;
  row = static_cast<int>(std::strtol(b.c_str(), &end, 10));
  return !b.empty() && !*end;
}

bool ParseName(std::string_view name, ScriptItem& item) {
  item = ScriptItem{};
  if (name == "lt") { item.key.code = '<'; return true; }
  if (name == "alt+") { item.kind = ScriptItem::kAltDown; return true; }
  if (name == "alt-") { item.kind = ScriptItem::kAltUp; return true; }
  for (const Named& n : kNames)
    if (name == n.name) { item.key.code = n.code; return true; }
  if (name.size() == 3 && name.substr(0, 2) == "a-" && name[2] >= 'a' && name[2] <= 'z') {
    item.key.code = AltLetter(name[2]);
    return true;
  }
  auto colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view verb = name.substr(0, colon), arg = name.substr(colon + 1);
  if (verb == "wait") {
    std::string a(arg);
    char* end = nullptr;
    item.kind = ScriptItem::kWait;
    item.waitMs = static_cast<int>(std::strtol(a.c_str(), &end, 10));
    return !a.empty() && !*end && item.waitMs >= 0;
  }
  if (verb == "byte") {  // a document byte typed as such: <byte:176>
    std::string a(arg);
    char* end = nullptr;
    long v = std::strtol(a.c_str(), &end, 10);
    item.key.code = static_cast<int>(v);
    return !a.empty() && !*end && v >= 1 && v <= 255;
  }
  int code = verb == "lclick" ? kMouseLeft : verb == "rclick" ? kMouseRight : verb == "move" ? kMouseMove : 0;
  if (!code) return false;
  item.key.code = code;
  return ParseCell(arg, item.key.col, item.key.row);
}

}  // namespace

std::string KeyName(const Key& key) {
  for (const Named& n : kNames)
    if (key.code == n.code) return std::string("<") + n.name + ">";
  if (IsAltLetter(key.code)) return std::string("<a-") + static_cast<char>('a' + key.code - kAltA) + ">";
  if (key.code == kMouseLeft || key.code == kMouseRight || key.code == kMouseMove) {
    const char* verb = key.code == kMouseLeft ? "lclick" : key.code == kMouseRight ? "rclick" : "move";
    return std::string("<") + verb + ":" + std::to_string(key.col) + "," + std::to_string(key.row) + ">";
  }
  if (key.code == '<') return "<lt>";
  if (key.code > 32 && key.code < 127) return std::string(1, static_cast<char>(key.code));
  if (key.code == kNoKey) return "<none>";
  return "<byte:" + std::to_string(key.code) + ">";
}

bool ParseKeyScript(std::string_view script, std::vector<ScriptItem>& items, std::string& error) {
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '<') {
      auto close = script.find('>', i + 1);
      if (close == std::string_view::npos) {
        error = std::string(script.substr(i));
        return false;
      }
      ScriptItem item;
      if (!ParseName(script.substr(i + 1, close - i - 1), item)) {
        error = std::string(script.substr(i, close - i + 1));
        return false;
      }
      items.push_back(item);
      i = close + 1;
      continue;
    }
    // A literal character: UTF-8 text is taken byte by byte as typed (the
    // scripts of the tests are ASCII; use <byte:N> for other bytes).
    ScriptItem item;
    item.key.code = static_cast<unsigned char>(script[i]);
    items.push_back(item);
    ++i;
  }
  return true;
}

}  // namespace ui
