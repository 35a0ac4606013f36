// The application frame on the scripted console: the screen after start-up,
// the main menu's moves and picks, and the ways out through the exit screen.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/program.h"
#include "pelorin_version.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_expect.h"
#include "ui/pc_glyphs.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace {

using test_support::ColoursIn;
using test_support::Dump;
using test_support::FindOnRow;
using test_support::ProgramFixture;
using test_support::Row;
using test_support::RunResult;
using test_support::TextAt;

// Columns of the bar headings: five blanks before the first and between
// headings, each as wide as its entry without the backslash.
constexpr int kLoadCol = 7, kAbortCol = 21, kSaveCol = 35, kPrintCol = 48;

bool HeadingHighlighted(const ui::Screen& s, int col) {
  return ui::CellAt(s, col, 2).bg == ui::kRed;
}

TEST(Frame, AfterStartUpRowByRow) {
  ProgramFixture f("<wait:250>");
  RunResult r = f.Start();
  ASSERT_TRUE(r.scriptEnded);
  const ui::Screen& s = f.screen();

  // Row 1: the title, yellow on black across all 80 columns.
  EXPECT_TRUE(TextAt(s, 1, 1, "Pelorin Version " + std::string(pelorin::kVersion), ui::kYellow, ui::kBlack));
  EXPECT_TRUE(TextAt(s, 34, 1, "GedCom File Editor", ui::kYellow, ui::kBlack));
  EXPECT_EQ(Row(s, 1), app::TitleRowText());
  EXPECT_TRUE(ColoursIn(s, 1, 1, 80, 1, ui::kYellow, ui::kBlack));

  // Row 2: the menu bar from column 1, the first heading at column 7 and
  // highlighted; the clock at column 68, yellow on blue.
  EXPECT_EQ(FindOnRow(s, 2, "Load"), kLoadCol + 2) << Dump(s);
  EXPECT_EQ(FindOnRow(s, 2, "Abort"), kAbortCol + 2);
  EXPECT_EQ(FindOnRow(s, 2, "Save"), kSaveCol + 2);
  EXPECT_EQ(FindOnRow(s, 2, "Print Reports"), kPrintCol + 3);
  EXPECT_TRUE(HeadingHighlighted(s, kLoadCol));
  EXPECT_FALSE(HeadingHighlighted(s, kAbortCol));
  EXPECT_EQ(ui::CellAt(s, 1, 2).bg, ui::kBlue);
  EXPECT_TRUE(TextAt(s, 68, 2, ui::TimeText(f.p().ui), ui::kYellow, ui::kBlue));

  // Row 3: only the hint, centred, on black.
  EXPECT_TRUE(TextAt(s, 24, 3, "ESC to exit          F1 for Help", ui::kYellow, ui::kBlack));
  EXPECT_EQ(Row(s, 3), std::string(23, ' ') + "ESC to exit          F1 for Help" + std::string(25, ' '));
  EXPECT_TRUE(ColoursIn(s, 1, 3, 80, 3, ui::kYellow, ui::kBlack));

  // Rows 4 to 22: the empty work area, white on light grey from the start-up fill.
  EXPECT_TRUE(ColoursIn(s, 1, 4, 80, 22, ui::kWhite, ui::kLightGrey));
  for (int row = 4; row <= 22; ++row) EXPECT_EQ(Row(s, row), std::string(80, ' ')) << row;

  // Row 23: the top of the bottom frame with the three counters.
  const std::string disk = "[ Disk Space " + std::to_string(ProgramFixture::kFreeBytes) + " ]";
  EXPECT_TRUE(TextAt(s, 1, 23, "╒═══", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 5, 23, "[ Persons 0 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 40 - static_cast<int>(disk.size()) / 2, 23, disk, ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 60, 23, "[ Families 0 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 80, 23, "╕", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(ColoursIn(s, 1, 23, 80, 23, ui::kBlack, ui::kLightGrey));
  EXPECT_EQ(FindOnRow(s, 23, "[ Persons"), 5);

  // Row 24: the cleared message line between the frame's sides.
  EXPECT_TRUE(TextAt(s, 1, 24, "│", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 2, 24, std::string(78, ' '), ui::kYellow, ui::kBlack));
  EXPECT_TRUE(TextAt(s, 80, 24, "│", ui::kBlack, ui::kLightGrey));

  // Row 25: the bottom of the frame with the date centred.
  const std::string date = "[ " + ui::DateText(f.p().ui) + " ]";
  EXPECT_TRUE(TextAt(s, 1, 25, "╘", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 40 - static_cast<int>(date.size()) / 2, 25, date, ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(s, 80, 25, "╛", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(ColoursIn(s, 1, 25, 80, 25, ui::kBlack, ui::kLightGrey));
  EXPECT_FALSE(s.cursorVisible);
}

TEST(Frame, ClockKeepsTicking) {
  ProgramFixture f("<wait:250>");
  f.Start();
  const std::string first = ui::TextAt(f.screen(), 68, 2, 13);
  ProgramFixture g("<wait:2300>");
  g.Start();
  EXPECT_NE(ui::TextAt(g.screen(), 68, 2, 13), first);
  EXPECT_EQ(ui::TextAt(g.screen(), 68, 2, 13), ui::TimeText(g.p().ui));
}

// The menu redraws its headings after every key; the clock beside them
// stays on the bar meanwhile instead of vanishing until the next tick.
TEST(Frame, ClockStaysOnTheBarWhileTheMenuReadsKeys) {
  ProgramFixture f("<wait:250><right><left><ret><right>");
  RunResult r = f.Start();
  ASSERT_TRUE(r.scriptEnded);
  ASSERT_FALSE(f.console.history.empty());
  size_t checked = 0;
  for (size_t i = f.console.history.size() - 5; i < f.console.history.size(); ++i, ++checked) {
    EXPECT_TRUE(TextAt(f.console.history[i], 68, 2, ui::TimeText(f.p().ui), ui::kYellow, ui::kBlue)) << i;
  }
  EXPECT_EQ(checked, 5u);
}

TEST(Frame, MenuDefinitionHasTheMainMenuAndEmptyEntries) {
  ProgramFixture f;
  f.Prepare();
  const std::vector<std::string>& m = f.p().frame.menu;
  ASSERT_EQ(m.size(), 60u);
  EXPECT_EQ(m[0], "\\  Load   ");
  EXPECT_EQ(m[7], "Look (Directory) ");
  EXPECT_EQ(m[19], "\\   Print Reports   ");
  EXPECT_EQ(m[20], "Pelorin Family Report ");
  EXPECT_EQ(m[24], "\\\\");
  for (size_t i = 25; i < m.size(); ++i) EXPECT_TRUE(m[i].empty()) << i;
}

// Moves on the bar and in the pull-downs; each script ends with the menu
// waiting, and the highlighted heading and the open pull-down are checked.
struct MenuCase {
  const char* name;
  const char* keys;
  int highlightedCol;        // bar heading highlighted
  const char* pullDownText;  // a text only the open pull-down shows ("" for none)
};

class MenuMoves : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuMoves, HighlightAndPullDown) {
  const MenuCase& c = GetParam();
  ProgramFixture f(c.keys);
  RunResult r = f.Start();
  ASSERT_TRUE(r.scriptEnded) << c.name;
  const ui::Screen& s = f.screen();
  for (int col : {kLoadCol, kAbortCol, kSaveCol, kPrintCol}) {
    EXPECT_EQ(HeadingHighlighted(s, col), col == c.highlightedCol) << c.name << " heading at " << col << "\n"
                                                                     << Dump(s);
  }
  bool open = false;
  for (int row = 3; row <= 22; ++row) open = open || FindOnRow(s, row, c.pullDownText) != 0;
  if (*c.pullDownText) {
    EXPECT_TRUE(open) << c.name << "\n" << Dump(s);
  } else {  // no pull-down: the work area is as the frame left it
    EXPECT_TRUE(ColoursIn(s, 1, 4, 80, 22, ui::kWhite, ui::kLightGrey)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, MenuMoves,
    ::testing::Values(
        MenuCase{"start", "", kLoadCol, ""},
        MenuCase{"right", "<right>", kAbortCol, ""},
        MenuCase{"right twice", "<right><right>", kSaveCol, ""},
        MenuCase{"left wraps to the last heading", "<left>", kPrintCol, ""},
        MenuCase{"right wraps to the first heading", "<right><right><right><right>", kLoadCol, ""},
        MenuCase{"enter opens Load", "<ret>", kLoadCol, "Look (Directory)"},
        MenuCase{"hot key a opens Abort", "a", kAbortCol, "Abort Changes"},
        MenuCase{"hot key S opens Save", "S", kSaveCol, "Save GEDCOM as ..."},
        MenuCase{"hot key p opens Print Reports", "p", kPrintCol, "Pelorin Family Report"},
        MenuCase{"right in an open pull-down opens the next", "<ret><right>", kAbortCol, "Abort Changes"},
        MenuCase{"left from Load's pull-down wraps", "<ret><left>", kPrintCol, "Pelorin Family Report"},
        MenuCase{"F1 shows a help and leaves the menu as it was", "<F1><esc>", kLoadCol, ""}),
    [](const ::testing::TestParamInfo<MenuCase>& param) {
      std::string name;
      for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Picks of "Unused" items do nothing: the menu comes back with heading 1
// highlighted, no pull-down open, the same frame.
TEST(Frame, UnusedItemsDoNothing) {
  const char* scripts[] = {
      "<ret><down><ret>",               // Load, item 2
      "<ret><end><up><ret>",            // Load, item 6
      "<ret>u",                         // Load, Unused by its hot key
      "a<down><ret>",                   // Abort, item 2
      "a<end><ret>",                    // Abort, item 4
      "s<down><down><ret>",             // Save, item 3
      "su",                             // Save, Unused by its hot key
      "p<down><ret>",                   // Print Reports, item 2
      "pu",                             // Print Reports, Unused by its hot key
  };
  ProgramFixture base("<wait:1>");
  base.Start();
  for (const char* keys : scripts) {
    ProgramFixture f(std::string(keys) + "<wait:1>");
    RunResult r = f.Start();
    ASSERT_TRUE(r.scriptEnded) << keys;
    EXPECT_EQ(f.screen(), base.screen()) << keys << "\n" << Dump(f.screen()) << Dump(base.screen());
    EXPECT_EQ(f.p().frame.currentFileName, "") << keys;
  }
}

void ExpectExitScreen(const ui::Screen& s) {
  EXPECT_TRUE(TextAt(s, 15, 2, "╒", ui::kLightBlue, ui::kBlack)) << Dump(s);
  EXPECT_TRUE(TextAt(s, 65, 25, "╛", ui::kLightBlue, ui::kBlack));
  EXPECT_TRUE(TextAt(s, 15, 10, "│", ui::kLightBlue, ui::kBlack));
  EXPECT_TRUE(TextAt(s, 37, 3, "Pelorin", ui::kWhite, ui::kBlack));
  EXPECT_TRUE(TextAt(s, 25, 4, "GedCom File Editor Version " + std::string(pelorin::kVersion), ui::kLightGrey, ui::kBlack));
  EXPECT_TRUE(TextAt(s, 32, 24, "< Press any key >", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(ColoursIn(s, 1, 1, 14, 25, ui::kLightGrey, ui::kBlack));
  // Nothing beside the frame: the main menu's clock does not run on here.
  EXPECT_TRUE(ColoursIn(s, 66, 1, 80, 25, ui::kLightGrey, ui::kBlack));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(s, row).substr(Row(s, row).size() - 15), std::string(15, ' ')) << row;
  EXPECT_EQ(Row(s, 1), std::string(80, ' '));
  EXPECT_FALSE(s.cursorVisible);
}

// ESC or the right button ends the program from the bar and from an open
// pull-down, through the exit screen and one more key, with exit code 0.
TEST(Frame, LeavingTheMenuEndsThroughTheExitScreen) {
  const char* ways[] = {"<esc>", "<ret><esc>", "s<esc>", "<rclick:40,10>", "<ret><rclick:7,2>",
                        "<right><right><ret><down><esc>"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    ProgramFixture waiting(std::string(way) + "<wait:2500>");
    RunResult r = waiting.Start();
    ASSERT_TRUE(r.scriptEnded);
    ExpectExitScreen(waiting.screen());
    EXPECT_EQ(waiting.console.shutdowns, 0);

    ProgramFixture f(std::string(way) + "x");
    r = f.Start();
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(f.console.shutdowns, 1);
  }
}

}  // namespace
