// Reading the scripted console's screen in tests: texts at a place, the
// colours of a run of cells, and a printable dump for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/screen.h"
#include "ui/scripted_console.h"

namespace test_support {

// Row `row` as UTF-8 (trailing blanks kept).
std::string Row(const ui::Screen& s, int row);
// The whole screen as 25 numbered lines, for failure messages.
std::string Dump(const ui::Screen& s);
// The 1-based column where `utf8` first appears on the row, 0 when absent.
int FindOnRow(const ui::Screen& s, int row, std::string_view utf8);

// A form's buffers (characters) as UTF-8, to compare with texts.
std::vector<std::string> Buffers(const ui::Form& form);

// Passes when the cells from (col,row) on show `utf8` in fg on bg.
::testing::AssertionResult TextAt(const ui::Screen& s, int col, int row, std::string_view utf8,
                                  int fg, int bg);
// Passes when every cell of the rectangle has these colours.
::testing::AssertionResult ColoursIn(const ui::Screen& s, int col1, int row1, int col2, int row2,
                                     int fg, int bg);

// A scripted console that keeps every screen it was shown, for scenarios
// that need to see a screen that is replaced before the script ends (the
// first phase of a flash message, the shell's banner...).
class RecordingConsole : public ui::ScriptedConsole {
 public:
  using ui::ScriptedConsole::ScriptedConsole;
  void Present(const ui::Screen& screen) override {
    history.push_back(screen);
    ui::ScriptedConsole::Present(screen);
  }
  // True when some screen shown had `utf8` on row `row`.
  bool EverShown(int row, std::string_view utf8) const;
  std::vector<ui::Screen> history;
};

}  // namespace test_support
