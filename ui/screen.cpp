#include "ui/screen.h"

#include <algorithm>

#include "ui/charset.h"

namespace ui {

bool OnScreen(int col, int row) {
  return col >= 1 && col <= kScreenCols && row >= 1 && row <= kScreenRows;
}

Cell& CellAt(Screen& s, int col, int row) { return s.cells[row - 1][col - 1]; }
const Cell& CellAt(const Screen& s, int col, int row) { return s.cells[row - 1][col - 1]; }

void WriteText(Screen& s, int col, int row, uint8_t fg, uint8_t bg, std::string_view text) {
  if (row < 1 || row > kScreenRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > kScreenCols) break;
    if (c < 1) continue;
    CellAt(s, c, row) = Cell{static_cast<uint8_t>(text[i]), fg, bg};
  }
}

void WriteCentred(Screen& s, int row, uint8_t fg, uint8_t bg, std::string_view text) {
  WriteText(s, 40 - static_cast<int>(text.size() / 2), row, fg, bg, text);
}

void WriteCentredBetween(Screen& s, int col1, int col2, int row, uint8_t fg, uint8_t bg,
                         std::string_view text) {
  int width = col2 - col1 + 1;
  int start = col1 + (width - static_cast<int>(text.size())) / 2;
  WriteText(s, std::max(start, col1), row, fg, bg, text);
}

namespace {
struct FrameChars {
  uint8_t tl, tr, bl, br, h, v;
};
FrameChars CharsFor(int style) {
  switch (style) {
    case kFrameDouble: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};           // ╔╗╚╝═║
    case kFrameDoubleVertical: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};   // ╓╖╙╜─║
    case kFrameDoubleHorizontal: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}; // ╒╕╘╛═│
    default: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};                     // ┌┐└┘─│
  }
}
void Put(Screen& s, int col, int row, uint8_t ch, uint8_t fg, uint8_t bg) {
  if (OnScreen(col, row)) CellAt(s, col, row) = Cell{ch, fg, bg};
}
}  // namespace

void DrawFrame(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style) {
  FrameChars f = CharsFor(style);
  for (int c = col1 + 1; c < col2; ++c) {
    Put(s, c, row1, f.h, fg, bg);
    Put(s, c, row2, f.h, fg, bg);
  }
  for (int r = row1 + 1; r < row2; ++r) {
    Put(s, col1, r, f.v, fg, bg);
    Put(s, col2, r, f.v, fg, bg);
  }
  Put(s, col1, row1, f.tl, fg, bg);
  Put(s, col2, row1, f.tr, fg, bg);
  Put(s, col1, row2, f.bl, fg, bg);
  Put(s, col2, row2, f.br, fg, bg);
}

void FillRect(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, uint8_t ch) {
  for (int r = std::max(row1, 1); r <= std::min(row2, kScreenRows); ++r)
    for (int c = std::max(col1, 1); c <= std::min(col2, kScreenCols); ++c) CellAt(s, c, r) = Cell{ch, fg, bg};
}

void FillScreen(Screen& s, uint8_t fg, uint8_t bg) { FillRect(s, 1, 1, kScreenCols, kScreenRows, fg, bg); }

void SetCursor(Screen& s, int col, int row) {
  s.cursorCol = std::clamp(col, 1, kScreenCols);
  s.cursorRow = std::clamp(row, 1, kScreenRows);
}

void ShowCursor(Screen& s, bool visible) { s.cursorVisible = visible; }

std::string RowBytes(const Screen& s, int row) { return TextAt(s, 1, row, kScreenCols); }

std::string RowText(const Screen& s, int row) { return BytesToUtf8(RowBytes(s, row)); }

std::string TextAt(const Screen& s, int col, int row, int len) {
  std::string out;
  if (row < 1 || row > kScreenRows) return out;
  for (int c = col; c < col + len && c <= kScreenCols; ++c)
    if (c >= 1) out += static_cast<char>(CellAt(s, c, row).ch);
  return out;
}

}  // namespace ui
