// Small pieces the widgets share: hot-key letters, a pop-up window that
// closes itself, and the one-line editor behind the input prompt and the
// file picker's name field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/codec.h"
#include "ui/key.h"
#include "ui/ui.h"

namespace ui {

// Index of the hot-key letter of `text` (its first capital A..Z), or -1.
int HotKeyIndex(std::string_view text);
// True when `code` is that letter typed in either case.
bool IsHotKey(int code, std::string_view text);

// Letters a..z as capitals; every other byte as it is.
char UpperAscii(char c);
std::string UpperAscii(std::string_view text);

// The start of the character after (before) position i of a buffer: a letter
// and the combining accents after it are one character to the cursor keys.
size_t NextChar(const std::u32string& b, size_t i);
size_t PreviousChar(const std::u32string& b, size_t i);

// Copies the cells of a rectangle (clipped to the screen) from `from`.
void CopyRect(Screen& to, const Screen& from, int col1, int row1, int col2, int row2);

// Opens a pop-up window and closes it when it goes out of scope, also when
// a key read throws (the script of a test ran out, the program ended), so
// the stack of pop-ups never keeps a window that is no longer shown.
class ScopedPopUp {
 public:
  ScopedPopUp(Ui& ui, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style);
  ~ScopedPopUp();
  ScopedPopUp(const ScopedPopUp&) = delete;
  ScopedPopUp& operator=(const ScopedPopUp&) = delete;

 private:
  Ui& ui_;
  size_t depth_;  // number of pop-ups open once ours is
};

// Puts the cursor back as it was when it goes out of scope.
class CursorKeeper {
 public:
  explicit CursorKeeper(Ui& ui);
  ~CursorKeeper();
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;

 private:
  Ui& ui_;
  int col_, row_;
  bool visible_;
};

// A text being edited on one line: insert mode, at most maxLength bytes
// once encoded in the codec (UTF-8, the file names' set, when none is set).
// The text is characters; Bytes() is what the caller stores.
// Invariant: 0 <= pos <= text.size(), at a character's start.
struct LineEdit {
  std::u32string text;
  size_t pos = 0;
  size_t maxLength = 80;
  const text::Codec* codec = nullptr;
  bool upperCase = false;   // letters typed become capitals
  std::u32string asTyped;   // the same text as typed, before any capitals (as long as text)
  size_t viewStart = 0;     // first character shown when the field is narrower than the text

  // The text in the codec's bytes; the text as typed in them; setting the
  // text from bytes (the typed twin follows it).
  std::string Bytes() const;
  std::string TypedBytes() const;
  void SetBytes(std::string_view bytes);

  // Typing, Backspace, Del, Left, Right, Home, End. Returns false for a key
  // that is not an editing key; `refused` is set when an editing key could
  // not act (a full field, a character the codec cannot write, Backspace at
  // the start...).
  bool Handle(const Key& key, bool& refused);
  // Draws the field `width` cells wide at (col,row) and, when `cursor`, puts
  // the visible cursor on the editing position.
  void Draw(Ui& ui, int col, int row, int width, uint8_t fg, uint8_t bg, bool cursor);
};

}  // namespace ui
