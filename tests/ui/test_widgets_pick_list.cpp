// The pick list on the scripted console: its window, moving the highlight,
// choosing and cancelling, scrolling and tagging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_expect.h"
#include "ui/pc_glyphs.h"
#include "ui/scripted_console.h"
#include "ui/widgets.h"

namespace ui {
namespace {

using test_support::Dump;
using test_support::TextAt;

// Dots rather than blanks pad each row, because trailing blanks do not count towards the window's
// width: a row of 20 with dots measures 20. Numbering starts at 1, like the list's own row
// numbers.
std::vector<std::string> Rows(int n, size_t width = 20) {
  std::vector<std::string> rows;
  for (int i = 1; i <= n; ++i) {
    std::string row = "row " + std::to_string(i);
    row.resize(width, '.');
    rows.push_back(row);
  }
  return rows;
}

// ui.console points into the same object, so a Rig has to stay where it was built; a copy would
// still use the first one's console. before is taken after the fill, so comparing it with
// ui.screen later shows whether the window's area was put back.
struct Rig {
  ScriptedConsole console;
  Ui ui;
  Screen before;
  PickListState state;
  bool scriptEnded = false;
  explicit Rig(const std::string& script) : console(script) {
    ui.console = &console;
    FillScreen(ui.screen, kBrown, kLightGrey);
    before = ui.screen;
  }
  // The list takes its starting row and tagging switch from state and hands back the chosen row,
  // the tags and the closing key in it, so tests set state before this call and read it
  // afterwards.
  void Run(const std::vector<std::string>& rows, int width = 50) {
    try {
      RunPickList(ui, rows, width, state);
    } catch (const ScriptEnded&) {
      // Running out of keys is how a test stops with the list still open: console.shown keeps the
      // last picture, while ui.screen has already been put back on the way out.
      scriptEnded = true;
    }
  }
};

TEST(PickList, OwnFramedWindowCentredFromRow4AsWideAsTheLongestRow) {
  Rig rig("");
  std::vector<std::string> rows = Rows(5);
  rows[2] = "a row ending in blanks   ";  // trailing blanks do not widen the window
  rig.Run(rows);
  ASSERT_TRUE(rig.scriptEnded);
  const Screen& s = rig.console.shown;
  // 22 characters + frame, tag mark and margins = 27 columns: 27..53.
  EXPECT_TRUE(TextAt(s, 27, 4, "┌", kYellow, kBlue)) << Dump(s);
  EXPECT_TRUE(TextAt(s, 53, 4, "┐", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 27, 10, "└", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 53, 10, "┘", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 28, 5, "  row 1...............  ", kYellow, kRed));
  EXPECT_TRUE(TextAt(s, 28, 6, "  row 2...............  ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 30, 7, "a row ending in blanks", kYellow, kBlue));
  EXPECT_TRUE(rig.ui.screen == rig.before) << "the screen beneath comes back";
  EXPECT_TRUE(rig.ui.popups.empty());
}

TEST(PickList, AtMostTwentyRowsShowWithTheBottomFrameOnRow25) {
  Rig rig("");
  // Rows of 20 characters give a window of 25 columns, 28 to 52, with the text from column 31. The
  // scroll arrows replace the frame line at column 51, just inside the right corner.
  rig.Run(Rows(45));
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, 31, 24, "row 20", kYellow, kBlue));
  EXPECT_EQ(CellAt(s, 28, 25).ch, ui::ByteToGlyph(0xC0));  // └
  EXPECT_EQ(CellAt(s, 51, 25).ch, ui::ByteToGlyph(0x19)) << "more below: ↓ on the frame";
  EXPECT_EQ(CellAt(s, 51, 4).ch, ui::ByteToGlyph(0xC4)) << "nothing above";
}

TEST(PickList, WideRowsAreCutToTheScreen) {
  Rig rig("");
  rig.Run(Rows(3, 80), 80);
  const Screen& s = rig.console.shown;
  EXPECT_EQ(CellAt(s, 1, 4).ch, ui::ByteToGlyph(0xDA));   // ┌
  EXPECT_EQ(CellAt(s, 80, 4).ch, ui::ByteToGlyph(0xBF));  // ┐
  // Frame, tag mark and margins take 5 of the 80 columns. The text has 75, columns 4 to 78, so
  // "row 1" keeps 70 of its 75 dots.
  EXPECT_TRUE(TextAt(s, 4, 5, std::string("row 1") + std::string(70, '.'), kYellow, kRed));
}

TEST(PickList, ScrollsToKeepTheHighlightShown) {
  Rig rig("<end>");
  rig.Run(Rows(45));
  const Screen& s = rig.console.shown;
  // Twenty rows fit, so with row 45 at the bottom the top one is 45 - 20 + 1 = 26.
  EXPECT_TRUE(TextAt(s, 31, 5, "row 26", kYellow, kBlue)) << Dump(s);
  EXPECT_TRUE(TextAt(s, 31, 24, "row 45", kYellow, kRed));
  EXPECT_EQ(CellAt(s, 51, 4).ch, ui::ByteToGlyph(0x18)) << "more above: ↑ on the frame";
  // The row is handed back even though no key closed the list.
  EXPECT_EQ(rig.state.chosenRow, 45);
}

TEST(PickList, OpensWithTheStartingRowShown) {
  Rig rig("");
  // Row 30 lies below the first 20, so the list opens scrolled just far enough, with rows 11 to 30
  // shown.
  rig.state.chosenRow = 30;
  rig.Run(Rows(45));
  EXPECT_TRUE(TextAt(rig.console.shown, 31, 24, "row 30", kYellow, kRed)) << Dump(rig.console.shown);
}

struct MoveCase {
  int rows, start;
  const char* script;
  int chosen, exitKey;
};

class PickListKeys : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PickListKeys, KeysEndOnThisRow) {
  const MoveCase& c = GetParam();
  Rig rig(c.script);
  rig.state.chosenRow = c.start;
  rig.Run(Rows(c.rows));
  ASSERT_FALSE(rig.scriptEnded) << c.script;
  EXPECT_EQ(rig.state.chosenRow, c.chosen) << c.script;
  EXPECT_EQ(rig.state.exitKey.code, c.exitKey) << c.script;
  // This also covers moves against either end, such as <up> on row 1: they stay put without a
  // beep.
  EXPECT_EQ(rig.console.beeps, 0) << c.script;
  EXPECT_TRUE(rig.ui.screen == rig.before) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PickListKeys,
    ::testing::Values(
        MoveCase{5, 1, "<ret>", 1, kEnter}, MoveCase{5, 3, "<ret>", 3, kEnter},
        MoveCase{5, 9, "<ret>", 5, kEnter},  // a start past the end: the last row
        MoveCase{5, 1, "<down><down><ret>", 3, kEnter}, MoveCase{5, 1, "<up><ret>", 1, kEnter},
        MoveCase{5, 1, "<end><down><ret>", 5, kEnter}, MoveCase{5, 4, "<home><ret>", 1, kEnter},
        MoveCase{5, 1, "<pgdn><ret>", 5, kEnter}, MoveCase{45, 1, "<pgdn><ret>", 21, kEnter},
        MoveCase{45, 1, "<pgdn><pgdn><pgdn><ret>", 45, kEnter}, MoveCase{45, 45, "<pgup><ret>", 25, kEnter},
        MoveCase{45, 10, "<pgup><ret>", 1, kEnter},
        // Cancelling hands back the highlighted row too.
        MoveCase{5, 2, "<esc>", 2, kEsc}, MoveCase{5, 2, "<down><rclick:1,1>", 3, kMouseRight},
        // The left button chooses the row under it, or the highlighted one elsewhere.
        MoveCase{5, 1, "<lclick:35,7>", 3, kMouseLeft}, MoveCase{5, 2, "<lclick:1,1>", 2, kMouseLeft},
        // Movement over the rows moves the highlight; elsewhere it does nothing.
        MoveCase{5, 1, "<move:35,8><ret>", 4, kEnter}, MoveCase{5, 1, "<move:35,8><move:5,20><ret>", 4, kEnter},
        MoveCase{45, 1, "<end><move:35,5><ret>", 26, kEnter}));

TEST(PickList, SpaceTagsAndUntagsTheHighlightedRowWhenTaggingIsOn) {
  // The keys tag row 1, tag 3, tag 4, then go back up and untag 3, which leaves 1 and 4 tagged and
  // the highlight on 3. Row n is drawn on line n + 4.
  Rig rig("<space><down><down><space><down><space><up><space>");
  rig.state.tagging = true;
  rig.state.tagFlags[7] = 1;  // left over from an earlier list
  rig.Run(Rows(10));
  ASSERT_TRUE(rig.scriptEnded);
  const Screen& s = rig.console.shown;
  EXPECT_EQ(CellAt(s, 29, 5).ch, ui::ByteToGlyph(0xFB)) << "√ before a tagged row\n" << Dump(s);
  EXPECT_EQ(CellAt(s, 29, 7).ch, ' ');
  EXPECT_EQ(CellAt(s, 29, 8).ch, ui::ByteToGlyph(0xFB));
  EXPECT_EQ(CellAt(s, 29, 11).ch, ' ');
  std::array<uint8_t, 256> expected{};
  expected[1] = expected[4] = 1;
  EXPECT_EQ(rig.state.tagFlags, expected);
  EXPECT_EQ(rig.state.chosenRow, 3);
  EXPECT_EQ(rig.console.beeps, 0);
}

TEST(PickList, SpaceOnlyBeepsWhenTaggingIsOffOrTheRowHasNoFlag) {
  Rig off("<space><ret>");
  off.Run(Rows(10));
  EXPECT_EQ(off.console.beeps, 1);
  EXPECT_EQ(off.state.tagFlags, (std::array<uint8_t, 256>{}));

  // Flags are indexed by row number, so 256 of them reach row 255. Rows 300 and 299 each refuse
  // the tag with one beep.
  Rig far("<end><space><up><space><ret>");
  far.state.tagging = true;
  far.Run(Rows(300));
  EXPECT_EQ(far.console.beeps, 2) << "rows past 255 carry no tag";
  EXPECT_EQ(far.state.tagFlags, (std::array<uint8_t, 256>{}));
  EXPECT_EQ(far.state.chosenRow, 299);
}

TEST(PickList, EmptyListClosesAtOnceAsACancel) {
  // With no keys in the script, a single read would throw ScriptEnded, so scriptEnded staying
  // false proves that none was read.
  Rig rig("");
  rig.Run({});
  EXPECT_FALSE(rig.scriptEnded) << "no key is read";
  EXPECT_EQ(rig.state.exitKey.code, kEsc);
  EXPECT_EQ(rig.state.chosenRow, 0);
  EXPECT_TRUE(rig.ui.screen == rig.before);
}

TEST(PickList, OtherKeysBeepAndLeaveTheListOpen) {
  Rig rig("x<F5><tab><down><ret>");
  rig.Run(Rows(5));
  EXPECT_EQ(rig.console.beeps, 3);
  EXPECT_EQ(rig.state.chosenRow, 2);
}

}  // namespace
}  // namespace ui
