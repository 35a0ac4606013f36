/*
 * Turns text, frames and fills into cells of the caller's Screen, and reads cells back as UTF-8.
 * Text in UTF-8 or in the document's codec is first decoded to code points, then laid out by
 * WriteChars, which advances by columns instead of by bytes or characters. Finished cells are
 * stored through PutCell, which drops positions off the screen, so callers may pass coordinates
 * partly outside it. Nothing is kept between calls except what the Screen itself holds.
 */
#include "ui/screen.h"

#include <algorithm>

#include "ui/pc_glyphs.h"

namespace ui {


namespace {
// Wide characters all lie at U+1100 and above: most cells never ask.
bool IsWide(char32_t c) { return c >= 0x1100 && text::CharWidth(c) == 2; }
}  // namespace

// Must run before the new cell is stored, because it reads the old contents to find the other
// half. CellAt does no range check, so col and row must already be on the screen. A blanked half
// keeps its own colours.
void KeepWideCharactersWhole(Screen& s, int col, int row, const Cell& cell) {
  Cell& at = CellAt(s, col, row);
  // Overwriting the right half of a wide character: its left half goes.
  if (at.ch == kWideRight && col > 1) {
    Cell& left = CellAt(s, col - 1, row);
    if (IsWide(left.ch)) left = Cell{U' ', 0, left.fg, left.bg};
  }
  // Overwriting a wide character with anything else: its right half goes.
  if (IsWide(at.ch) && col < kScreenCols && cell.ch != at.ch) {
    Cell& right = CellAt(s, col + 1, row);
    if (right.ch == kWideRight) right = Cell{U' ', 0, right.fg, right.bg};
  }
}

int Columns(std::u32string_view chars) {
  int cols = 0;
  for (char32_t c : chars) cols += text::CharWidth(c);
  return cols;
}

int TextColumns(std::string_view text) { return Columns(text::FromUtf8(text)); }

// Drops characters from the end until the rest fits. An accent has no width, so removing it frees
// nothing and its letter goes next: "a", "e", accent in 1 column leaves "a". A wide character
// across the limit goes whole, so the result can be a column short.
std::string FitText(std::string_view text, int columns) {
  std::u32string chars = text::FromUtf8(text);
  while (!chars.empty() && Columns(chars) > columns) chars.pop_back();
  while (!chars.empty() && text::IsCombining(chars.back()) && Columns(chars) > columns) chars.pop_back();
  return text::ToUtf8(chars);
}

std::string FitTextEnd(std::string_view text, int columns) {
  std::u32string chars = text::FromUtf8(text);
  size_t start = 0;
  while (start < chars.size() && Columns(std::u32string_view(chars).substr(start)) > columns) ++start;
  while (start < chars.size() && text::IsCombining(chars[start])) ++start;
  return text::ToUtf8(std::u32string_view(chars).substr(start));
}

// The result also counts columns clipped left of column 1, so col plus the result is where the
// text stopped.
int WriteChars(Screen& s, int col, int row, uint8_t fg, uint8_t bg, std::u32string_view chars, int maxCols) {
  if (row < 1 || row > kScreenRows) return 0;
  // From column 78 with maxCols 10 this is min(88, 81) = 81, so columns 78 to 80 are written.
  const int limit = std::min(col + maxCols, kScreenCols + 1);  // first column not written
  int c = col;
  for (char32_t ch : chars) {
    const int width = text::CharWidth(ch);
    // Tested before the limit, so the last character that fits still gets its accent. With c ==
    // col this call has placed no character yet, and the accent is dropped instead of changing a
    // neighbour's cell.
    if (width == 0) {
      // An accent: into the cell of the character before it (the first only).
      if (c > col && c - 1 >= 1 && c - 1 <= kScreenCols) {
        int at = c - 1;
        if (CellAt(s, at, row).ch == kWideRight && at > 1) --at;
        Cell& cell = CellAt(s, at, row);
        if (cell.accent == 0) cell.accent = ch;
      }
      continue;
    }
    if (c >= limit) break;
    if (width == 2 && c + 1 >= limit) {
      if (c >= 1) PutCell(s, c, row, Cell{U' ', 0, fg, bg});
      ++c;
      break;
    }
    if (c >= 1) {
      PutCell(s, c, row, Cell{ch, 0, fg, bg});
      if (width == 2) PutCell(s, c + 1, row, Cell{kWideRight, 0, fg, bg});
    } else if (width == 2 && c + 1 >= 1) {
      PutCell(s, c + 1, row, Cell{U' ', 0, fg, bg});  // the left half is off the screen
    }
    c += width;
  }
  return c - col;
}

int WriteDocumentText(Screen& s, int col, int row, uint8_t fg, uint8_t bg, const text::Codec& codec,
                      std::string_view bytes, int maxCols) {
  return WriteChars(s, col, row, fg, bg, text::Decode(codec, bytes), maxCols);
}

void WriteText(Screen& s, int col, int row, uint8_t fg, uint8_t bg, std::string_view text) {
  WriteChars(s, col, row, fg, bg, text::FromUtf8(text));
}

void WriteCentred(Screen& s, int row, uint8_t fg, uint8_t bg, std::string_view text) {
  // Ten columns start at 35. A text of 100 columns starts at -10 and loses both ends to clipping.
  WriteText(s, 40 - TextColumns(text) / 2, row, fg, bg, text);
}

void WriteCentredBetween(Screen& s, int col1, int col2, int row, uint8_t fg, uint8_t bg,
                         std::string_view text) {
  int width = col2 - col1 + 1;
  int start = col1 + (width - TextColumns(text)) / 2;
  // A text wider than the span starts at col1 and is not cut at col2.
  WriteText(s, std::max(start, col1), row, fg, bg, text);
}

namespace {
struct FrameChars {
  char32_t tl, tr, bl, br, h, v;
};
FrameChars CharsFor(int style) {
  switch (style) {
    case kFrameDouble: return {U'╔', U'╗', U'╚', U'╝', U'═', U'║'};
    case kFrameDoubleVertical: return {U'╓', U'╖', U'╙', U'╜', U'─', U'║'};
    case kFrameDoubleHorizontal: return {U'╒', U'╕', U'╘', U'╛', U'═', U'│'};
    default: return {U'┌', U'┐', U'└', U'┘', U'─', U'│'};
  }
}
void Put(Screen& s, int col, int row, char32_t ch, uint8_t fg, uint8_t bg) { PutCell(s, col, row, Cell{ch, 0, fg, bg}); }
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
  // Corners go last, so they win where a frame one cell wide or high makes them share cells with
  // each other.
  Put(s, col1, row1, f.tl, fg, bg);
  Put(s, col2, row1, f.tr, fg, bg);
  Put(s, col1, row2, f.bl, fg, bg);
  Put(s, col2, row2, f.br, fg, bg);
}

void FillRect(Screen& s, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, char32_t ch) {
  // Bounds are clamped first, so a huge rectangle costs at most one screen; a reversed one draws
  // nothing.
  for (int r = std::max(row1, 1); r <= std::min(row2, kScreenRows); ++r)
    for (int c = std::max(col1, 1); c <= std::min(col2, kScreenCols); ++c) PutCell(s, c, r, Cell{ch, 0, fg, bg});
}

void FillScreen(Screen& s, uint8_t fg, uint8_t bg) { FillRect(s, 1, 1, kScreenCols, kScreenRows, fg, bg); }

void SetCursor(Screen& s, int col, int row) {
  s.cursorCol = std::clamp(col, 1, kScreenCols);
  s.cursorRow = std::clamp(row, 1, kScreenRows);
}

void ShowCursor(Screen& s, bool visible) { s.cursorVisible = visible; }

std::string RowText(const Screen& s, int row) { return TextAt(s, 1, row, kScreenCols); }
std::string RowBytes(const Screen& s, int row) { return RowText(s, row); }

// Here len counts cells, including those left of column 1, so wide characters make the result
// shorter than len characters.
std::string TextAt(const Screen& s, int col, int row, int len) {
  std::u32string shown;
  if (row < 1 || row > kScreenRows) return {};
  for (int c = col; c < col + len && c <= kScreenCols; ++c) {
    if (c < 1) continue;
    const Cell& cell = CellAt(s, c, row);
    if (cell.ch == kWideRight) continue;
    shown += CellGlyph(cell.ch);
    if (cell.accent) shown += cell.accent;
  }
  return text::ToUtf8(shown);
}

}  // namespace ui
