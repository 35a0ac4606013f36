/*
 * Supplies the parts that widgets are built from: hot-key matching, scope guards for pop-ups and
 * the cursor, and a line editor. LineEdit works on characters and meets bytes only through its
 * codec: SetBytes decodes, Handle checks the encoded length of each insertion, Bytes encodes for
 * the caller. Handle moves pos, and Draw scrolls the view to follow it.
 */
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
  // Tested on the int, because a larger key code cut down to a char could look like a letter. The
  // signs between 'Z' and 'a' pass but never equal a capital. For "eXit" the index is 1, and 'x'
  // and 'X' both match.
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
  // Counted after opening, so the first window gets 1. If it has already been closed, the
  // destructor finds a smaller count and closes nothing.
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

// With 'e', a combining accent and 'x', position 0 leads to 2, and PreviousChar leads from 2 back
// to 0.
size_t NextChar(const std::u32string& b, size_t i) {
  if (i >= b.size()) return b.size();
  ++i;
  while (i < b.size() && text::IsCombining(b[i])) ++i;
  return i;
}

size_t PreviousChar(const std::u32string& b, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && text::IsCombining(b[i])) --i;
  return i;
}

namespace {

const text::Codec& CodecOr(const text::Codec* codec) {
  static const text::Codec utf8 = text::Utf8Codec();
  return codec ? *codec : utf8;
}

std::string EncodeOrEmpty(const text::Codec& codec, const std::u32string& chars) {
  std::string out;
  text::Encode(codec, chars, out);
  return out;
}

}  // namespace

std::string LineEdit::Bytes() const { return EncodeOrEmpty(CodecOr(codec), text); }

std::string LineEdit::TypedBytes() const {
  // A typed twin of another length no longer matches the text, so the text itself is used.
  return EncodeOrEmpty(CodecOr(codec), asTyped.size() == text.size() ? asTyped : text);
}

void LineEdit::SetBytes(std::string_view bytes) {
  text = text::Decode(CodecOr(codec), bytes);
  asTyped = text;
  pos = std::min(pos, text.size());
}

bool LineEdit::Handle(const Key& key, bool& refused) {
  refused = false;
  // A text set from outside without its typed twin is taken as typed.
  if (asTyped.size() != text.size()) asTyped = text;
  if (IsTypedChar(key.code)) {
    const char32_t c = static_cast<char32_t>(key.code);
    // The key is tried on copies, so a refusal leaves text, twin and cursor untouched. The limit
    // counts encoded bytes: é takes two in UTF-8, so a field holding 79 of 80 bytes refuses it
    // where a plain 'e' still fits.
    std::u32string after = text, typedAfter = asTyped;
    after.insert(pos, 1, upperCase ? text::UpperCase(c) : c);
    typedAfter.insert(pos, 1, c);
    std::string bytes;
    if (!text::Encode(CodecOr(codec), after, bytes) || bytes.size() > maxLength) {
      refused = true;
      return true;
    }
    text = std::move(after);
    asTyped = std::move(typedAfter);
    pos = NextChar(text, pos);
    return true;
  }
  switch (key.code) {
    case kBackspace:
      if (pos == 0) {
        refused = true;
      } else {
        // Accents go with their letter, and the same range leaves both strings because they share
        // positions.
        size_t at = PreviousChar(text, pos);
        text.erase(at, pos - at);
        asTyped.erase(at, pos - at);
        pos = at;
      }
      return true;
    case kDel:
      if (pos >= text.size()) {
        refused = true;
      } else {
        size_t end = NextChar(text, pos);
        text.erase(pos, end - pos);
        asTyped.erase(pos, end - pos);
      }
      return true;
    case kLeft:
      if (pos == 0) refused = true; else pos = PreviousChar(text, pos);
      return true;
    case kRight:
      if (pos >= text.size()) refused = true; else pos = NextChar(text, pos);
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
  // Keep the editing position inside the shown part; the cell after the
  // last character counts, so a full field shows its end with the cursor on it.
  pos = std::min(pos, text.size());
  if (pos < viewStart) viewStart = pos;
  // Leaves a cell for the cursor: with width 10, ten one-column letters and pos 10, the 10 columns
  // before the cursor are too many, so viewStart moves from 0 to 1 and the cursor lands on the
  // last cell.
  while (viewStart < pos && Columns(std::u32string_view(text).substr(viewStart, pos - viewStart)) >= width)
    viewStart = NextChar(text, viewStart);
  std::u32string_view rest = viewStart < text.size() ? std::u32string_view(text).substr(viewStart) : std::u32string_view();
  int used = WriteChars(ui.screen, col, row, fg, bg, rest, width);
  // Blanks wipe what a longer text left in the field.
  if (used < width) WriteChars(ui.screen, col + used, row, fg, bg, std::u32string(static_cast<size_t>(width - used), U' '));
  if (cursor) {
    SetCursor(ui.screen, col + Columns(std::u32string_view(text).substr(viewStart, pos - viewStart)), row);
    ShowCursor(ui.screen, true);
  }
}

}  // namespace ui
