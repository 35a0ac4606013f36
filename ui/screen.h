// The program's own 80x25 screen of cells and its drawing operations.
//
// Columns and rows are 1-based, as the program's layout is written. Every
// operation clips to the screen: nothing is ever written outside it. Texts
// are document bytes (charset.h); colours are the 16 PC text colours 0..15.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

enum Colour : uint8_t {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGrey,
  kDarkGrey, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};

struct Cell {
  uint8_t ch = ' ';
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

Cell& CellAt(Screen& s, int col, int row);  // col/row must be on screen
const Cell& CellAt(const Screen& s, int col, int row);
bool OnScreen(int col, int row);

// Text at (col,row), cut at the end of the row (so at most 80 characters).
void WriteText(Screen& s, int col, int row, uint8_t fg, uint8_t bg, std::string_view text);
// Centred on the row: starts at column 40 - (length div 2).
void WriteCentred(Screen& s, int row, uint8_t fg, uint8_t bg, std::string_view text);
// Centred between two columns.
void WriteCentredBetween(Screen& s, int col1, int col2, int row, uint8_t fg, uint8_t bg,
                         std::string_view text);
void DrawFrame(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style);
void FillRect(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, uint8_t ch = ' ');
void FillScreen(Screen& s, uint8_t fg, uint8_t bg);
void SetCursor(Screen& s, int col, int row);
void ShowCursor(Screen& s, bool visible);

// Reading the screen back (tests, the pick list's own use).
std::string RowBytes(const Screen& s, int row);                 // 80 bytes
std::string RowText(const Screen& s, int row);                  // UTF-8, trailing blanks kept
std::string TextAt(const Screen& s, int col, int row, int len); // bytes

}  // namespace ui
