#include "ui/widget_parts.h"

#include <algorithm>

#include "ui/screen.h"

namespace ui {

int HotKeyIndex(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') return static_cast<int>(i);
  return -1;
}

bool IsHotKey(int code, std::string_view text) {
  int i = HotKeyIndex(text);
  if (i < 0 || code < 'A' || code > 'z') return false;
  return UpperAscii(static_cast<char>(code)) == text[static_cast<size_t>(i)];
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

void CopyRect(Screen& to, const Screen& from, int col1, int row1, int col2, int row2) {
  for (int r = std::max(row1, 1); r <= std::min(row2, kScreenRows); ++r)
    for (int c = std::max(col1, 1); c <= std::min(col2, kScreenCols); ++c) CellAt(to, c, r) = CellAt(from, c, r);
}

ScopedPopUp::ScopedPopUp(Ui& ui, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style)
    : ui_(ui) {
  OpenPopUp(ui, col1, row1, col2, row2, fg, bg, style);
  depth_ = ui.popups.size();
}

ScopedPopUp::~ScopedPopUp() {
  // Only our own window, and only while it is the topmost one.
  if (ui_.popups.size() == depth_) ClosePopUp(ui_);
}

CursorKeeper::CursorKeeper(Ui& ui)
    : ui_(ui), col_(ui.screen.cursorCol), row_(ui.screen.cursorRow), visible_(ui.screen.cursorVisible) {}

CursorKeeper::~CursorKeeper() {
  SetCursor(ui_.screen, col_, row_);
  ShowCursor(ui_.screen, visible_);
}

const std::string& LineEdit::TypedText() const { return asTyped.size() == text.size() ? asTyped : text; }

bool LineEdit::Handle(const Key& key, bool& refused) {
  refused = false;
  // A text set from outside without its typed twin is taken as typed.
  if (asTyped.size() != text.size()) asTyped = text;
  if (IsTypedChar(key.code)) {
    if (text.size() >= maxLength) {
      refused = true;
      return true;
    }
    char c = static_cast<char>(key.code);
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), upperCase ? UpperAscii(c) : c);
    asTyped.insert(asTyped.begin() + static_cast<std::ptrdiff_t>(pos), c);
    ++pos;
    return true;
  }
  switch (key.code) {
    case kBackspace:
      if (pos == 0) {
        refused = true;
      } else {
        text.erase(--pos, 1);
        asTyped.erase(pos, 1);
      }
      return true;
    case kDel:
      if (pos >= text.size()) {
        refused = true;
      } else {
        text.erase(pos, 1);
        asTyped.erase(pos, 1);
      }
      return true;
    case kLeft:
      if (pos == 0) refused = true; else --pos;
      return true;
    case kRight:
      if (pos >= text.size()) refused = true; else ++pos;
      return true;
    case kHome:
      pos = 0;
      return true;
    case kEnd:
      pos = text.size();
      return true;
    default:
      return false;
  }
}

void LineEdit::Draw(Ui& ui, int col, int row, int width, uint8_t fg, uint8_t bg, bool cursor) {
  if (width < 1) return;
  size_t w = static_cast<size_t>(width);
  // Keep the editing position inside the shown part; the cell after the
  // last byte counts, so a full field shows its end with the cursor on it.
  if (pos < viewStart) viewStart = pos;
  if (pos >= viewStart + w) viewStart = pos - w + 1;
  std::string shown = text.size() > viewStart ? text.substr(viewStart, w) : std::string();
  shown.resize(w, ' ');
  WriteText(ui.screen, col, row, fg, bg, shown);
  if (cursor) {
    SetCursor(ui.screen, col + static_cast<int>(pos - viewStart), row);
    ShowCursor(ui.screen, true);
  }
}

}  // namespace ui
