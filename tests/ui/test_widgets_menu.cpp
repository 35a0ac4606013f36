// The pull-down menu on the scripted console: the bar's layout and colours,
// the keys and the mouse, the help hook, and the screen put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/screen_expect.h"
#include "ui/scripted_console.h"
#include "ui/widgets.h"

namespace ui {
namespace {

using test_support::Dump;
using test_support::FindOnRow;
using test_support::TextAt;

// The program's main menu: headings at columns 7, 21, 35 and 48.
const std::vector<std::string> kMainMenu = {
    "\\  Load   ",         "GEDCOM file      ",  "Unused           ", "Unused           ",
    "Unused           ",   "Unused           ",  "Unused           ", "Look (Directory) ",
    "\\  Abort  ",         "Abort Changes ",     "Unused        ",     "Unused        ",
    "Unused        ",      "\\  Save  ",         "GEDCOM file        ", "Save GEDCOM as ... ",
    "Unused             ", "Unused             ", "Unused             ", "\\   Print Reports   ",
    "Pelorin Family Report ", "Unused              ", "Unused              ", "Unused              ",
    "\\\\",                "",                   "",
};

struct MenuRig {
  ScriptedConsole console;
  Ui ui;
  int mainPick = 1, subPick = 0;
  bool scriptEnded = false;
  std::vector<std::tuple<int, int, int>> hookCalls;  // key code, main pick, sub pick
  MenuHelpHookFn hook = [this](Key& key, int m, int s) { hookCalls.emplace_back(key.code, m, s); };

  MenuRig() {
    ui.console = &console;
    FillScreen(ui.screen, kWhite, kLightGrey);
  }
  void Run(const std::string& script) {
    console.AddKeys(script);
    try {
      RunPullDownMenu(ui, kMainMenu, mainPick, subPick, hook);
    } catch (const ScriptEnded&) {
      scriptEnded = true;
    }
  }
};

TEST(PullDownMenu, BarStartsAtColumn7WithFiveBlanksBetweenHeadings) {
  MenuRig rig;
  rig.Run("");
  ASSERT_TRUE(rig.scriptEnded);
  const Screen& s = rig.console.shown;
  std::string bar = std::string(6, ' ') + "  Load   " + std::string(5, ' ') + "  Abort  " + std::string(5, ' ') +
                    "  Save  " + std::string(5, ' ') + "   Print Reports   ";
  bar.resize(80, ' ');
  EXPECT_EQ(test_support::Row(s, 2), bar);
  // Heading 1 highlighted yellow on red, its hot key light cyan; the rest yellow on blue.
  EXPECT_TRUE(TextAt(s, 7, 2, "  ", kYellow, kRed));
  EXPECT_TRUE(TextAt(s, 9, 2, "L", kLightCyan, kRed));
  EXPECT_TRUE(TextAt(s, 10, 2, "oad   ", kYellow, kRed));
  EXPECT_TRUE(TextAt(s, 1, 2, "      ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 16, 2, "     ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 23, 2, "A", kLightCyan, kBlue));
  EXPECT_TRUE(TextAt(s, 24, 2, "bort", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 37, 2, "S", kLightCyan, kBlue));
  EXPECT_TRUE(TextAt(s, 51, 2, "P", kLightCyan, kBlue));
  EXPECT_EQ(FindOnRow(s, 3, "┌"), 0) << "no pull-down open with sub pick 0\n" << Dump(s);
}

TEST(PullDownMenu, PullDownHangsUnderItsHeadingWithTheHighlightedItem) {
  MenuRig rig;
  rig.Run("<ret><down>");
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, 7, 3, "┌", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 25, 11, "┘", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 8, 4, "G", kLightCyan, kBlue));
  EXPECT_TRUE(TextAt(s, 9, 4, "EDCOM file      ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 8, 5, "U", kLightCyan, kRed));
  EXPECT_TRUE(TextAt(s, 9, 5, "nused           ", kYellow, kRed));
  EXPECT_TRUE(TextAt(s, 8, 10, "L", kLightCyan, kBlue));
  EXPECT_TRUE(TextAt(s, 9, 10, "ook (Directory) ", kYellow, kBlue));
}

TEST(PullDownMenu, StartsWithThePullDownOfTheSubPickOpen) {
  MenuRig rig;
  rig.mainPick = 3;
  rig.subPick = 2;
  rig.Run("");
  EXPECT_TRUE(TextAt(rig.console.shown, 36, 5, "S", kLightCyan, kRed));
  EXPECT_TRUE(TextAt(rig.console.shown, 37, 5, "ave GEDCOM as ... ", kYellow, kRed));
  rig.console.AddKeys("<ret>");
  rig.scriptEnded = false;
  rig.Run("");
  EXPECT_FALSE(rig.scriptEnded);
  EXPECT_EQ(rig.mainPick, 3);
  EXPECT_EQ(rig.subPick, 2);
}

struct PickCase {
  const char* script;
  int mainPick, subPick;
};

class MenuPicks : public ::testing::TestWithParam<PickCase> {};

TEST_P(MenuPicks, KeysAndMouseEndInThisPick) {
  const PickCase& c = GetParam();
  MenuRig rig;
  rig.Run(c.script);
  ASSERT_FALSE(rig.scriptEnded) << c.script;
  EXPECT_EQ(rig.mainPick, c.mainPick) << c.script;
  EXPECT_EQ(rig.subPick, c.subPick) << c.script;
  EXPECT_EQ(rig.console.beeps, 0) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuPicks,
    ::testing::Values(
        // ENTER opens, ENTER picks; Down opens too.
        PickCase{"<ret><ret>", 1, 1}, PickCase{"<down><ret>", 1, 1}, PickCase{"<ret><down><ret>", 1, 2},
        // Left and Right wrap at both ends, on the bar and with a pull-down open.
        PickCase{"<right><ret><ret>", 2, 1}, PickCase{"<left><ret><ret>", 4, 1},
        PickCase{"<end><right><ret><ret>", 1, 1}, PickCase{"<ret><left><ret>", 4, 1},
        PickCase{"<ret><down><right><ret>", 2, 1},
        // Home and End: headings on the bar, items in a pull-down.
        PickCase{"<end><ret><ret>", 4, 1}, PickCase{"<right><right><home><ret><ret>", 1, 1},
        PickCase{"<ret><end><ret>", 1, 7}, PickCase{"<ret><end><home><ret>", 1, 1},
        // Up and Down wrap inside the pull-down.
        PickCase{"<ret><up><ret>", 1, 7}, PickCase{"<ret><end><down><ret>", 1, 1},
        // Hot keys: on the bar a heading's letter opens it, in a pull-down an item's letter picks it.
        PickCase{"s<ret>", 3, 1}, PickCase{"ss", 3, 2}, PickCase{"SG", 3, 1}, PickCase{"lu", 1, 2},
        PickCase{"ll", 1, 7}, PickCase{"a<ret>", 2, 1}, PickCase{"pP", 4, 1}, PickCase{"lx<ret>", 1, 1},
        // F1 belongs to the help hook; the menu does nothing with it.
        PickCase{"<F1><ret><F1><ret>", 1, 1},
        // ESC and the right button leave with main pick 0, also from an open pull-down.
        PickCase{"<esc>", 0, 0}, PickCase{"<ret><down><esc>", 0, 0}, PickCase{"<rclick:40,12>", 0, 0},
        PickCase{"<ret><rclick:10,5>", 0, 0},
        // The left button opens a heading and picks an item.
        PickCase{"<lclick:23,2><lclick:23,4>", 2, 1}, PickCase{"<lclick:37,2><lclick:40,5>", 3, 2},
        PickCase{"<lclick:50,2><lclick:70,7>", 4, 4},
        PickCase{"<ret><lclick:60,15><ret><ret>", 1, 1},  // a click beside the menu folds it up
        PickCase{"<lclick:18,2><ret><ret>", 1, 1},       // a click between headings does nothing
        // Moving the pointer along the bar highlights the heading under it, no wrapping.
        PickCase{"<move:37,2><ret><ret>", 3, 1}, PickCase{"<move:60,2><move:70,2><ret><ret>", 4, 1},
        PickCase{"<ret><move:23,2><ret>", 2, 1}, PickCase{"<move:30,2><ret><ret>", 1, 1},
        // ... and over an open pull-down the item under it.
        PickCase{"<ret><move:12,7><ret>", 1, 4}));

TEST(PullDownMenu, HelpHookSeesEachKeyWithMainAndSubPickBeforeTheMenu) {
  MenuRig rig;
  rig.Run("<F1><ret><down><F1><right><esc>");
  std::vector<std::tuple<int, int, int>> expected = {
      {kF1, 1, 0}, {kEnter, 1, 0}, {kDown, 1, 1}, {kF1, 1, 2}, {kRight, 1, 2}, {kEsc, 2, 1}};
  EXPECT_EQ(rig.hookCalls, expected);
  EXPECT_EQ(rig.mainPick, 0);
}

TEST(PullDownMenu, KeyTakenByTheHookIsNotHandled) {
  MenuRig rig;
  rig.hook = [](Key& key, int, int) {
    if (key.code == kEsc) key.code = kNoKey;
  };
  rig.Run("<esc><right><ret><ret>");
  EXPECT_EQ(rig.mainPick, 2);
  EXPECT_EQ(rig.subPick, 1);
}

TEST(PullDownMenu, HookDrawingAWindowDoesNotDisturbTheMenu) {
  MenuRig rig;
  rig.hook = [&rig](Key& key, int, int) {
    if (key.code != kF1) return;
    OpenPopUp(rig.ui, 25, 6, 77, 21, kYellow, kBlue, kFrameDouble);
    ClosePopUp(rig.ui);
  };
  rig.Run("<ret><F1><down><ret>");
  EXPECT_EQ(rig.mainPick, 1);
  EXPECT_EQ(rig.subPick, 2);
}

TEST(PullDownMenu, ScreenUnderBarAndPullDownsIsRestored) {
  for (const char* script : {"<ret><down><ret>", "<ret><right><right><right><esc>", "<rclick:1,1>"}) {
    MenuRig rig;
    for (int r = 1; r <= kScreenRows; ++r)
      WriteText(rig.ui.screen, 1, r, static_cast<uint8_t>(r % 16), kBlack, std::string(80, static_cast<char>('a' + r)));
    Screen before = rig.ui.screen;
    rig.Run(script);
    EXPECT_TRUE(rig.ui.screen == before) << script << "\n" << Dump(rig.ui.screen);
  }
}

TEST(PullDownMenu, MovingToAnotherHeadingTakesAwayThePreviousPullDown) {
  MenuRig rig;
  Screen before = rig.ui.screen;
  rig.Run("<ret><right><right><right>");
  const Screen& s = rig.console.shown;
  // Print Reports' pull-down is open; Load's (columns 7..25, rows 3..11) is gone.
  EXPECT_TRUE(TextAt(s, 50, 4, "elorin Family Report ", kYellow, kRed));
  for (int r = 3; r <= 11; ++r)
    for (int c = 7; c <= 25; ++c) ASSERT_EQ(CellAt(s, c, r), CellAt(before, c, r)) << c << "," << r;
  // The run was cut short by the script, and still nothing is left behind.
  EXPECT_TRUE(rig.scriptEnded);
  EXPECT_TRUE(rig.ui.screen == before);
}

TEST(PullDownMenu, EmptyDefinitionLeavesWithMainPickZero) {
  ScriptedConsole console;
  Ui ui;
  ui.console = &console;
  int m = 1, s = 2;
  RunPullDownMenu(ui, {"\\\\", "\\Heading"}, m, s, nullptr);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 0);
}

}  // namespace
}  // namespace ui
