/*
 * Reads text and colours back from a console screen and compares them with what a test expects.
 * Texts are UTF-8 while places are 1-based screen columns and rows, so lengths and offsets go
 * through ui::TextColumns before they are used as columns. The checks return assertion results
 * whose messages carry the place and, where the layout matters, a dump of the screen.
 */
#include "tests/support/screen_expect.h"

#include "text/codec.h"
#include "ui/pc_glyphs.h"

namespace test_support {

std::vector<std::string> Buffers(const ui::Form& form) {
  std::vector<std::string> out;
  for (const std::u32string& b : form.buffers) out.push_back(text::ToUtf8(b));
  return out;
}

std::string Row(const ui::Screen& s, int row) { return ui::RowText(s, row); }

std::string Dump(const ui::Screen& s) {
  std::string out;
  for (int r = 1; r <= ui::kScreenRows; ++r) {
    char num[8];
    // Two digits and the bar keep the rows aligned: row 1 starts with " 1|", row 25 with "25|".
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num + ui::RowText(s, r) + "|\n";
  }
  return out;
}

int FindOnRow(const ui::Screen& s, int row, std::string_view utf8) {
  const std::string line = ui::RowText(s, row);
  size_t at = line.find(utf8);
  // `at` counts bytes, so the text before the match is measured in columns: after one "é", two
  // bytes but one column wide, the match is at column 2, not 3.
  return at == std::string::npos ? 0 : ui::TextColumns(std::string_view(line).substr(0, at)) + 1;
}

::testing::AssertionResult TextAt(const ui::Screen& s, int col, int row, std::string_view utf8, int fg,
                                  int bg) {
  // The width in cells, not bytes, decides how much of the row is read and how many cells have
  // their colours checked.
  const int cells = ui::TextColumns(utf8);
  const std::string got = ui::TextAt(s, col, row, cells);
  // The text is compared first, so a colour failure below means that the right text is there.
  if (got != utf8) {
    return ::testing::AssertionFailure() << "row " << row << " col " << col << ": expected \"" << utf8
                                         << "\", got \"" << got << "\"\n"
                                         << Dump(s);
  }
  for (int i = 0; i < cells; ++i) {
    const ui::Cell& c = ui::CellAt(s, col + static_cast<int>(i), row);
    if (c.fg != fg || c.bg != bg) {
      return ::testing::AssertionFailure() << "row " << row << " col " << col + i << " (\"" << utf8
                                           << "\"): colours " << int(c.fg) << " on " << int(c.bg)
                                           << ", expected " << fg << " on " << bg;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ColoursIn(const ui::Screen& s, int col1, int row1, int col2, int row2, int fg,
                                     int bg) {
  // Both corners are included. A rectangle whose second corner lies before the first has no cells
  // and passes.
  for (int r = row1; r <= row2; ++r) {
    for (int c = col1; c <= col2; ++c) {
      const ui::Cell& cell = ui::CellAt(s, c, r);
      if (cell.fg != fg || cell.bg != bg) {
        return ::testing::AssertionFailure() << "row " << r << " col " << c << ": colours " << int(cell.fg)
                                             << " on " << int(cell.bg) << ", expected " << fg << " on " << bg
                                             << "\n" << Dump(s);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Searches the screens in the order shown; the text may stand at any column, but has to be on this
// row.
bool RecordingConsole::EverShown(int row, std::string_view utf8) const {
  for (const ui::Screen& s : history) {
    if (FindOnRow(s, row, utf8) != 0) return true;
  }
  return false;
}

}  // namespace test_support
