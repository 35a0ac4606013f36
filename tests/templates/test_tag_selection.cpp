// The tag selection window on the scripted console: the list, descents into
// starred rows, cancels, tagging and the screen put back.
#include <gtest/gtest.h>

#include <string>

#include "templates/tag_selection.h"
#include "tests/support/screen_expect.h"
#include "ui/scripted_console.h"

namespace templates {
namespace {

using test_support::FindOnRow;
using test_support::TextAt;

// One run of the selection window: the keys are given up front, Run plays them, and the test then
// reads `selection`, `level`, `tag` and the screen. `level` and `tag` are handed to the window and
// hold the context of the last list opened, so they show whether a descent took place.
struct Rig {
  ui::ScriptedConsole console;
  ui::Ui ui;
  ui::Screen before;
  TagSelection selection;
  std::string level, tag;
  bool scriptEnded = false;

  Rig(std::string parentLevel, std::string parentTag, const std::string& keys)
      : console(keys), level(std::move(parentLevel)), tag(std::move(parentTag)) {
    ui.console = &console;
    ui::FillScreen(ui.screen, ui::kBrown, ui::kLightGrey);
    ui::WriteText(ui.screen, 2, 24, ui::kYellow, ui::kBlack, "the editor's key bar");
    ui::SetCursor(ui.screen, 7, 9);
    ui::ShowCursor(ui.screen, true);
    // Taken after the background, the key bar text and the cursor are set, so that comparing with
    // it shows whether the window put the editor's screen back.
    before = ui.screen;
  }
  void Run() {
    try {
      SelectTemplateTag(ui, level, tag, selection);
    } catch (const ui::ScriptEnded&) {
      // The window was still waiting for a key, so it is open and console.shown holds its last
      // picture.
      scriptEnded = true;
    }
  }
  // Rows count from 1 and chosenRow is used as the index unchanged.
  const TemplateRow& Chosen() const { return selection.table.rows[size_t(selection.pick.chosenRow)]; }
  std::string ChosenLine() const { return Chosen().level + " " + Chosen().tag; }
};

std::string Repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}
std::string Downs(int n) { return Repeat("<down>", n); }
std::string Ups(int n) { return Repeat("<up>", n); }

TEST(TagSelection, IndividualListOpensOnRowOneAndEnterChoosesIt) {
  // With no keys the script ends at the first wait, which leaves the freshly opened list to look
  // at.
  Rig open("0", "INDI", "");
  open.Run();
  ASSERT_TRUE(open.scriptEnded);
  EXPECT_EQ(open.selection.rowCount, 40);
  const ui::Screen& shown = open.console.shown;
  EXPECT_GT(FindOnRow(shown, 5, "1 NAME first, other /SURNAME/"), 0);
  EXPECT_TRUE(TextAt(shown, 63, 24, "ENTER=select", ui::kYellow, ui::kBlack));
  EXPECT_EQ(FindOnRow(shown, 24, "SPACE=tag/untag"), 0);
  EXPECT_EQ(FindOnRow(shown, 24, "key bar"), 0);  // the message line is cleared first

  Rig pick("0", "INDI", "<ret>");
  pick.Run();
  EXPECT_FALSE(SelectionCancelled(pick.selection));
  EXPECT_EQ(pick.selection.pick.chosenRow, 1);
  EXPECT_EQ(pick.ChosenLine(), "1 NAME");
  // NAME has no star, so choosing it leaves the context as it was passed in.
  EXPECT_EQ(pick.level + pick.tag, "0INDI");
  EXPECT_TRUE(pick.ui.screen == pick.before) << test_support::Dump(pick.ui.screen);
}

TEST(TagSelection, DescentsIntoStarredRowsWithTheirLevels) {
  // INDI row 7 "EVEN*" (level 1) -> events with heads at 1; row 6 is BIRT.
  Rig event("0", "INDI", Downs(6) + "<ret>" + Downs(5) + "<ret>");
  // Six downs go from row 1 to row 7, ENTER opens the event list at its row 1, and five downs
  // reach row 6.
  event.Run();
  ASSERT_FALSE(event.scriptEnded);
  EXPECT_EQ(event.selection.rowCount, 58);
  EXPECT_EQ(event.ChosenLine(), "1 BIRT");
  // Row 8 is a detail line under BIRT, one level below its head.
  EXPECT_EQ(event.selection.table.rows[8].level, "2");
  // The context takes the starred row's level and its tag without the star.
  EXPECT_EQ(event.level + "/" + event.tag, "1/EVEN");

  // INDI row 32 "SOUR*" -> sources at level 2; its row 2 "EVEN*" (level 2)
  // -> events with heads at 2.
  Rig nested("0", "INDI", "<end>" + Ups(8) + "<ret><down><ret>" + Downs(5) + "<ret>");
  // END goes to row 40 and eight ups to row 32. In the source list one down reaches row 2, and
  // ENTER there opens the event list, this time with heads at level 2.
  nested.Run();
  ASSERT_FALSE(nested.scriptEnded);
  EXPECT_EQ(nested.ChosenLine(), "2 BIRT");
  EXPECT_EQ(nested.selection.table.rows[8].level, "3");
  EXPECT_EQ(nested.level + "/" + nested.tag, "2/EVEN");
  EXPECT_TRUE(nested.ui.screen == nested.before);

  // The family's "SOUR*" is its row 60.
  Rig family("0", "FAM", "<end>" + Ups(8) + "<ret><ret>");
  // 68 rows less eight ups is row 60; the second ENTER takes row 1 of the source list, one level
  // below the SOUR that opened it.
  family.Run();
  EXPECT_EQ(family.level + "/" + family.tag, "1/SOUR");
  EXPECT_EQ(family.ChosenLine(), "2 CLAS");
}

TEST(TagSelection, CancelOnAStarredRowDoesNotDescend) {
  for (const char* cancel : {"<esc>", "<rclick:40,10>"}) {
    Rig rig("0", "INDI", Downs(6) + cancel);
    rig.Run();
    EXPECT_TRUE(SelectionCancelled(rig.selection)) << cancel;
    // A cancel leaves the highlighted row in chosenRow, so a caller has to ask SelectionCancelled
    // and cannot tell from the row number.
    EXPECT_EQ(rig.selection.pick.chosenRow, 7);
    EXPECT_EQ(rig.level + "/" + rig.tag, "0/INDI");
    EXPECT_EQ(rig.selection.rowCount, 40);
    EXPECT_TRUE(rig.ui.screen == rig.before);
  }
}

TEST(TagSelection, TaggingMarksRowsAndEnterOnAStarredRowDoesNotDescend) {
  // SPACE tags rows 1 and 3, then tags and untags row 4; three more downs end on row 7 with the
  // window still open.
  Rig rig("0", "INDI", "<space><down><down><space><down><space><space>" + Downs(3));
  // Tagging is an input of the window and has to be set before Run.
  rig.selection.pick.tagging = true;
  rig.Run();
  ASSERT_TRUE(rig.scriptEnded);
  const ui::Screen& shown = rig.console.shown;
  EXPECT_TRUE(TextAt(shown, 2, 24, "SPACE=tag/untag", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(TextAt(shown, 63, 24, "ENTER=select", ui::kYellow, ui::kBlack));

  // The same, then SPACE and ENTER on row 7 "EVEN*": tagged and picked.
  Rig again("0", "INDI", "<space><down><down><space><down><space><space>" + Downs(3) + "<space><ret>");
  again.selection.pick.tagging = true;
  again.Run();
  ASSERT_FALSE(again.scriptEnded);
  EXPECT_FALSE(SelectionCancelled(again.selection));
  EXPECT_EQ(again.level + "/" + again.tag, "0/INDI");  // no descent while tagging
  EXPECT_EQ(again.selection.pick.chosenRow, 7);
  // Row 4 has to be back at 0 after its two SPACEs, so the flags expected among the first eight
  // rows are 1, 3 and 7.
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(again.selection.pick.tagFlags[size_t(i)], i == 1 || i == 3 || i == 7 ? 1 : 0) << i;
  EXPECT_TRUE(again.ui.screen == again.before);
}

TEST(TagSelection, FamilyListShowsAllSixtyEightRowsAndNothingAfter) {
  Rig rig("0", "FAM", "<end>");
  rig.Run();
  // The script ends without ENTER, yet chosenRow is already 68: it follows the highlight while the
  // window is open.
  EXPECT_EQ(rig.selection.pick.chosenRow, 68);
  const ui::Screen& shown = rig.console.shown;
  // 20 rows at a time from row 5: rows 49..68 on screen rows 5..24.
  EXPECT_GT(FindOnRow(shown, 24, "2 NOTE Last change note"), 0);
  EXPECT_GT(FindOnRow(shown, 5, "1 EVEN Marriage dissolution"), 0);
  EXPECT_GT(FindOnRow(shown, 25, "\u2500"), 0);  // the bottom frame right below
}

TEST(TagSelection, AContextWithoutRowsClosesAsACancel) {
  // The "x" is there to be left alone: a window that read it and waited for more would run out of
  // script and set scriptEnded.
  Rig rig("0", "NOTE", "x");
  rig.Run();
  EXPECT_FALSE(rig.scriptEnded);  // no key read
  EXPECT_TRUE(SelectionCancelled(rig.selection));
  EXPECT_EQ(rig.selection.pick.chosenRow, 0);
  EXPECT_EQ(rig.console.beeps, 1);
  EXPECT_TRUE(rig.ui.screen == rig.before);
}

}  // namespace
}  // namespace templates
