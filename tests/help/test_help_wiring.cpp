// The help reached from the program: F1 in the main menu, in the file
// picker and in the editor, each putting back what it covered.
#include <gtest/gtest.h>

#include <string>

#include "tests/editor/editor_fixture.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_expect.h"

namespace {

using test_support::ProgramFixture;

// True when some screen shown had `utf8` on row 6 (a help window's title row).
bool Shown(const test_support::RecordingConsole& c, std::string_view utf8) { return c.EverShown(6, utf8); }

TEST(HelpWiring, F1InTheMainMenuShowsTheHighlightedEntrysHelp) {
  // No pull-down: the Main Menu help; the menu is drawn again as before.
  ProgramFixture bar("<wait:1><F1><ret><wait:1>");
  ASSERT_TRUE(bar.Start().scriptEnded);
  EXPECT_TRUE(Shown(bar.console, "[ Main Menu Help]"));
  const ui::Screen& after = bar.screen();
  EXPECT_EQ(test_support::Row(after, 10), test_support::Row(bar.console.history.front(), 10));
  EXPECT_EQ(ui::CellAt(after, 7, 2).bg, ui::kRed);

  // Save open on "Save GEDCOM as ...": the Save page, then the Save As page.
  ProgramFixture save("s<down><F1><esc><esc><wait:1>");
  ASSERT_TRUE(save.Start().scriptEnded);
  EXPECT_TRUE(Shown(save.console, "[ Save Help ]"));
  EXPECT_TRUE(Shown(save.console, "[ Save As.. Help]"));
  // The pull-down is still open with its item lit: F1 did not pick it.
  EXPECT_EQ(save.p().frame.currentFileName, "");
}

TEST(HelpWiring, F1InTheFilePickerShowsTheDirectoryFunctions) {
  // Load / "Look (Directory)" opens the picker; F1 there, then a key.
  ProgramFixture g("l<down><down><down><down><down><down><ret><wait:1><F1><ret><wait:1>");
  ASSERT_TRUE(g.Start().scriptEnded);
  EXPECT_TRUE(Shown(g.console, "[ Directory Help]"));
  EXPECT_TRUE(g.console.EverShown(8, "Arrow keys, PgUp, PgDn"));
  size_t help = 0;
  while (help < g.console.history.size() &&
         test_support::FindOnRow(g.console.history[help], 6, "[ Directory Help]") == 0)
    ++help;
  ASSERT_GT(help, 0u);
  const ui::Screen picker = g.console.history[help - 1];
  // Back in the picker, which is as it was (the clock's row aside).
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(test_support::Row(g.screen(), row), test_support::Row(picker, row));
  EXPECT_EQ(g.console.beeps, 0);
}

TEST(HelpWiring, F1InTheEditorShowsTheTopicMenuAndPutsTheEditorBack) {
  editor_test::EditorFixture fx;
  fx.Load(editor_test::Gedcom({"0 @I1@ INDI", "1 NAME Ann /Lee/"}));
  fx.Edit("<down><wait:1>");
  const ui::Screen before = fx.screen();
  fx.More("<F1><down><down><ret><ret><wait:1>");
  EXPECT_TRUE(fx.console.EverShown(7, "[Help on which Topic?]"));
  EXPECT_TRUE(fx.console.EverShown(6, "[ Moving Help ]"));
  EXPECT_EQ(fx.screen(), before);
  EXPECT_EQ(fx.console.beeps, 0);
}

}  // namespace
