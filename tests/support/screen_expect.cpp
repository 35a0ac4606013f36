#include "tests/support/screen_expect.h"

#include "ui/charset.h"

namespace test_support {

std::string Row(const ui::Screen& s, int row) { return ui::RowText(s, row); }

std::string Dump(const ui::Screen& s) {
  std::string out;
  for (int r = 1; r <= ui::kScreenRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num + ui::RowText(s, r) + "|\n";
  }
  return out;
}

int FindOnRow(const ui::Screen& s, int row, std::string_view utf8) {
  const std::string bytes = ui::Utf8ToBytes(utf8);
  const std::string line = ui::RowBytes(s, row);
  size_t at = line.find(bytes);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

::testing::AssertionResult TextAt(const ui::Screen& s, int col, int row, std::string_view utf8, int fg,
                                  int bg) {
  const std::string bytes = ui::Utf8ToBytes(utf8);
  const std::string got = ui::TextAt(s, col, row, static_cast<int>(bytes.size()));
  if (got != bytes) {
    return ::testing::AssertionFailure() << "row " << row << " col " << col << ": expected \"" << utf8
                                         << "\", got \"" << ui::BytesToUtf8(got) << "\"\n"
                                         << Dump(s);
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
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

bool RecordingConsole::EverShown(int row, std::string_view utf8) const {
  for (const ui::Screen& s : history) {
    if (FindOnRow(s, row, utf8) != 0) return true;
  }
  return false;
}

}  // namespace test_support
