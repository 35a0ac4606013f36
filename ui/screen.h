// The program's own 80x25 screen of cells and its drawing operations.
//
// Columns and rows are 1-based, as the program's layout is written. Every
// operation clips to the screen: nothing is ever written outside it.
// Colours are the 16 PC text colours 0..15.
//
// A cell holds a character (a Unicode code point), not a byte. The
// program's own texts are UTF-8 (WriteText); the document's texts reach the
// screen through the document's codec (WriteDocumentText, or characters the
// caller decoded with text::Decode, WriteChars). An escape (a document byte
// that does not decode, text/codec.h) shows as that byte's PC glyph
// (pc_glyphs.h). A character two columns wide fills its cell and the next,
// which holds kWideRight; a combining accent goes into its letter's cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/codec.h"

namespace ui {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

enum Colour : uint8_t {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

// The cell right of a character two columns wide.
constexpr char32_t kWideRight = 0;

struct Cell {
  char32_t ch = ' ';
  char32_t accent = 0;  // a combining accent drawn over ch (0: none)
  uint8_t fg = kLightGrey;
  uint8_t bg = kBlack;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  int cursorCol = 1;
  int cursorRow = 1;
  bool cursorVisible = false;
  friend bool operator==(const Screen&, const Screen&) = default;
};

// Frame line styles. Style 4 is double horizontal and single vertical lines
// (corners ╒ ╕ ╘ ╛); style 1 single lines, style 2 double lines, style 3
// single horizontal with double vertical lines.
enum FrameStyle : int { kFrameSingle = 1, kFrameDouble = 2, kFrameDoubleVertical = 3, kFrameDoubleHorizontal = 4 };

inline Cell& CellAt(Screen& s, int col, int row) { return s.cells[row - 1][col - 1]; }  // col/row on screen
inline const Cell& CellAt(const Screen& s, int col, int row) { return s.cells[row - 1][col - 1]; }
inline bool OnScreen(int col, int row) { return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows; }

// Program text (UTF-8) at (col,row), cut at the end of the row. Bytes that
// are no UTF-8 show as their PC glyphs.
void WriteText(Screen& s, int col, int row, uint8_t fg, uint8_t bg, std::string_view text);
// Characters at (col,row), in at most maxCols columns (and never past the
// row's end); returns the columns used. A wide character that does not fit
// leaves a blank.
int WriteChars(Screen& s, int col, int row, uint8_t fg, uint8_t bg, std::u32string_view chars,
               int maxCols = kScreenCols);
// Document bytes, decoded through the document's codec.
int WriteDocumentText(Screen& s, int col, int row, uint8_t fg, uint8_t bg, const text::Codec& codec,
                      std::string_view bytes, int maxCols = kScreenCols);
// The columns characters take on the screen (accents none, wide ones two).
int Columns(std::u32string_view chars);
// The columns of program text (UTF-8).
int TextColumns(std::string_view text);
// The longest start (end) of program text made of whole characters that
// takes at most `columns` columns.
std::string FitText(std::string_view text, int columns);
std::string FitTextEnd(std::string_view text, int columns);
// Centred on the row: starts at column 40 - (columns div 2).
void WriteCentred(Screen& s, int row, uint8_t fg, uint8_t bg, std::string_view text);
// Centred between two columns.
void WriteCentredBetween(Screen& s, int col1, int col2, int row, uint8_t fg, uint8_t bg,
                         std::string_view text);
void DrawFrame(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style);
void FillRect(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, char32_t ch = U' ');
// Puts one cell, keeping wide characters whole: a wide character whose
// half is overwritten is replaced by a blank.
void KeepWideCharactersWhole(Screen& s, int col, int row, const Cell& cell);
inline void PutCell(Screen& s, int col, int row, const Cell& cell) {
  if (!OnScreen(col, row)) return;
  Cell& at = CellAt(s, col, row);
  // Only a cell that holds half of a wide character has neighbours to mend.
  if (at.ch == kWideRight || (at.ch >= 0x1100 && text::CharWidth(at.ch) == 2))
    KeepWideCharactersWhole(s, col, row, cell);
  at = cell;
}
void FillScreen(Screen& s, uint8_t fg, uint8_t bg);
void SetCursor(Screen& s, int col, int row);
void ShowCursor(Screen& s, bool visible);

// Reading the screen back (tests, the pick list's own use), as UTF-8 of
// what the cells show: escapes as their PC glyphs, accents after their
// letter, the right half of a wide character as nothing.
std::string RowText(const Screen& s, int row);                  // trailing blanks kept
std::string RowBytes(const Screen& s, int row);                 // the same as RowText (older name)
std::string TextAt(const Screen& s, int col, int row, int len); // `len` cells from col

}  // namespace ui
