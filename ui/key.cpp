/*
 * Converts between keys and their written form, in both directions. A script is walked from left
 * to right: bracketed text is looked up as a name, anything else becomes a character key, and the
 * results are appended in script order. One name table serves both directions, so a key listed
 * there reads back as it was written. The first piece that does not parse stops the walk.
 */
#include "ui/key.h"

#include "text/codec.h"

#include <climits>
#include <cstdio>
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
    {"c-pgup", kCtrlPgUp}, {"c-pgdn", kCtrlPgDn}, {"c-y", kCtrlY}, {"c-z", kCtrlZ},
    {"ins", kIns}, {"del", kDel}, {"s-tab", kShiftTab},
    {"bs", kBackspace}, {"tab", kTab}, {"ret", kEnter}, {"esc", kEsc}, {"space", kSpace},
    {"resize", kResize},
};

// A whole decimal number, and nothing after it.
bool ParseNumber(std::string_view s, long& value) {
  // strtol needs a terminating zero, which a view into the middle of a script does not have, hence
  // the copy.
  std::string text(s);
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol would stop at once on the terminating zero and look
  // successful with 0.
  return !text.empty() && !*end;
}

bool ParseCell(std::string_view s, int& col, int& row) {
  auto comma = s.find(',');
  long c = 0, r = 0;
  // Both halves must parse before col or row is written. "10,5" gives 10 and 5; "10,5,3" fails
  // because "5,3" is not a whole number.
  if (comma == std::string_view::npos || !ParseNumber(s.substr(0, comma), c) || !ParseNumber(s.substr(comma + 1), r))
    return false;
  col = static_cast<int>(c);
  row = static_cast<int>(r);
  return true;
}

// Tries fixed names first, then the patterns. On failure the item may be partly filled, so it is
// usable only after true.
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
  if (name.size() > 2 && name.substr(0, 2) == "u+") {  // a character by its code point: <u+00B0>
    std::string hex(name.substr(2));
    char* end = nullptr;
    long cp = std::strtol(hex.c_str(), &end, 16);
    // The lower bound keeps out 0, which is kNoKey; the upper one keeps the result below the named
    // keys.
    if (*end || cp < 1 || cp >= 0x110000) return false;
    item.key.code = static_cast<int>(cp);
    return true;
  }
  auto colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view verb = name.substr(0, colon), arg = name.substr(colon + 1);
  long v = 0;
  if (verb == "wait") {
    item.kind = ScriptItem::kWait;
    if (!ParseNumber(arg, v) || v < 0 || v > INT_MAX) return false;
    item.waitMs = static_cast<int>(v);
    return true;
  }
  int code = verb == "lclick" ? kMouseLeft : verb == "rclick" ? kMouseRight : verb == "move" ? kMouseMove : 0;
  if (!code) return false;
  item.key.code = code;
  return ParseCell(arg, item.key.col, item.key.row);
}

}  // namespace

// The table is searched first, so ENTER gives "<ret>" and a blank "<space>" rather than a bare
// character.
std::string KeyName(const Key& key) {
  for (const Named& n : kNames)
    if (key.code == n.code) return std::string("<") + n.name + ">";
  // The offset from kAltA picks the letter: kAltA + 2 gives "<a-c>".
  if (IsAltLetter(key.code)) return std::string("<a-") + static_cast<char>('a' + key.code - kAltA) + ">";
  if (IsMouse(key.code)) {
    const char* verb = key.code == kMouseLeft ? "lclick" : key.code == kMouseRight ? "rclick" : "move";
    return std::string("<") + verb + ":" + std::to_string(key.col) + "," + std::to_string(key.row) + ">";
  }
  // A bare '<' would be read back as the start of a name.
  if (key.code == '<') return "<lt>";
  if (key.code > 32 && key.code < 127) return std::string(1, static_cast<char>(key.code));
  if (key.code == kNoKey) return "<none>";
  if (IsTypedChar(key.code)) return text::ToUtf8(std::u32string(1, static_cast<char32_t>(key.code)));
  char hex[16];
  std::snprintf(hex, sizeof hex, "<u+%04X>", static_cast<unsigned>(key.code));
  return hex;
}

// The range test comes before the casts, so negative codes and named keys never reach the
// character tests.
bool IsTypedChar(int code) {
  return code >= 32 && code < 0x110000 && text::IsTypeable(static_cast<char32_t>(code)) &&
         !text::IsEscape(static_cast<char32_t>(code));
}

// Items are appended without clearing the vector, and those parsed before an error stay in it.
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
    // A literal character: an ASCII byte, or one UTF-8 sequence (an invalid
    // byte is refused).
    if (static_cast<unsigned char>(script[i]) < 0x80) {
      ScriptItem item;
      item.key.code = static_cast<unsigned char>(script[i]);
      items.push_back(item);
      ++i;
      continue;
    }
    // Takes the lead byte and up to three continuation bytes (10xxxxxx): for C3 A9, end becomes i
    // + 2.
    size_t end = i + 1;
    while (end < script.size() && (static_cast<unsigned char>(script[end]) & 0xC0) == 0x80 && end - i < 4) ++end;
    std::u32string chars = text::FromUtf8(script.substr(i, end - i));
    if (chars.size() != 1 || text::IsEscape(chars[0])) {
      error = std::string(script.substr(i, end - i));
      return false;
    }
    ScriptItem item;
    item.key.code = static_cast<int>(chars[0]);
    items.push_back(item);
    i = end;
  }
  return true;
}

}  // namespace ui
