// The key dispatch: paging, moving between structures, editing in place,
// ESC, the shell, the key bars and the Alt key bar.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/key_table.h"
#include "tests/editor/editor_fixture.h"

namespace editor_test {
namespace {

using test_support::TextAt;

// The header (2 lines), a 45-line individual I1, a 3-line family F1 and a
// 3-line individual I2.
std::string FourStructures() {
  return Gedcom(Join({{"1 SOUR X"}, Individual("I1", 45), {"0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@"},
                      Individual("I2", 3)}));
}

TEST(Paging, FortyFiveLinesByPgDnAndBackByUp) {
  EditorFixture f;
  f.Load(FourStructures());
  f.Edit("<pgdn>");
  EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(f.ed.chain.length, 2);
  f.More("<pgdn>");
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 20");
  EXPECT_EQ(f.Field(19), "1 NOTE I1 line 38");
  f.More("<pgdn>");
  EXPECT_EQ(f.ed.page.screenNumber, 3);
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 39");
  EXPECT_EQ(f.Field(7), "1 NOTE I1 line 45");
  for (int r = 8; r <= 19; ++r) EXPECT_EQ(f.Row(r + 3), kFillerRow) << r;
  // Up on row 1 of screen 3: screen 2, cursor on row 19.
  f.More("<up>");
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 20");
  EXPECT_EQ(f.cursorRow(), 19);
  f.More("<pgdn><pgdn><lclick:5,4>");
  EXPECT_EQ(f.Field(1), "0 @F1@ FAM");
  EXPECT_EQ(f.ed.chain.length, 3);
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  ASSERT_EQ(f.cursorRow(), 1);
  // Up on row 1 of the first screen: the previous structure's last screen,
  // the cursor on its last line, the chain one shorter.
  f.More("<up>");
  EXPECT_EQ(f.ed.page.screenNumber, 3);
  EXPECT_EQ(f.Field(7), "1 NOTE I1 line 45");
  EXPECT_EQ(f.cursorRow(), 7);
  EXPECT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(page::ChainTop(f.ed), 2);
}

TEST(Paging, UpOnTheFirstScreenAfterAThirtyEightLineStructure) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 38), Individual("I2", 2)})));
  f.Edit("<pgdn><pgdn><pgdn>");
  ASSERT_EQ(f.Field(1), "0 @I2@ INDI");
  f.More("<up>");
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.cursorRow(), 19);
  EXPECT_EQ(f.Field(19), "1 NOTE I1 line 38");
}

TEST(Paging, DownOnTheLastLineGoesToTheNextStructure) {
  EditorFixture f;
  f.Load(FourStructures());
  f.Edit("<down>");  // the header has 2 lines: row 2 is its last
  ASSERT_EQ(f.cursorRow(), 2);
  f.More("<down>");
  EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(f.cursorRow(), 1);
  EXPECT_EQ(f.ed.chain.length, 2);
}

TEST(Paging, DownAtTheBottomRowOrAboveFillerIsPgDn) {
  // Down at row 19 with page line 20 holding a line shows the next screen;
  // Down on the last line of a screen with filler below loads the next
  // structure. Either way the cursor goes to row 1.
  std::string to19 = "<pgdn>";
  for (int i = 0; i < 18; ++i) to19 += "<down>";
  struct Case { std::string keys; int screen; std::string first; int chain; } cases[] = {
      {to19 + "<down>", 2, "1 NOTE I1 line 20", 2},
      {to19 + "<down><pgdn><down><down><down><down><down><down><down>", 1, "0 @F1@ FAM", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EditorFixture f;
    f.Load(FourStructures());
    f.Edit(c.keys);
    EXPECT_EQ(f.ed.page.screenNumber, c.screen);
    EXPECT_EQ(f.ed.chain.length, c.chain);
    EXPECT_EQ(f.cursorRow(), 1);
    EXPECT_EQ(f.Field(1), c.first);
  }
}

TEST(Paging, RejectedWithTheBeep) {
  struct Case { const char* name; std::string keys; } cases[] = {
      {"PgUp with one chain entry", "<pgup>"},
      {"PgDn at 0 TRLR", "<pgdn><pgdn><pgdn><pgdn>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 2)));
    f.Edit(c.keys);
    int beeps = f.console.beeps;
    int chain = f.ed.chain.length;
    std::string first = f.Field(1);
    f.More(c.keys.substr(0, 6));
    EXPECT_EQ(f.console.beeps, beeps + 1);
    EXPECT_EQ(f.ed.chain.length, chain);
    EXPECT_EQ(f.Field(1), first);
  }
}

TEST(Paging, PgUpGoesBackAlongTheChain) {
  EditorFixture f;
  f.Load(FourStructures());
  f.Edit("<pgdn><pgdn><pgdn><pgdn>");
  ASSERT_EQ(f.Field(1), "0 @F1@ FAM");
  f.More("<pgup>");
  EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.ed.chain.length, 2);
}

TEST(Paging, CtrlPgUpGoesBackToTheHeaderWithAChainOfOne) {
  EditorFixture f;
  f.Load(FourStructures());
  f.Edit("<pgdn><pgdn><pgdn><pgdn><down>");
  f.More("<c-pgup>");
  EXPECT_EQ(f.Field(1), "0 HEAD");
  EXPECT_EQ(f.ed.chain.length, 1);
  EXPECT_EQ(page::ChainTop(f.ed), 0);
}

TEST(Editing, TypedTextIsKeptOnlyWhenAccepted) {
  struct Case { std::string keys; bool stored; } cases[] = {
      {"<end>Z<down>", false}, {"<end>Z<up>", false}, {"<end>Z<ret>", true}, {"<end>Z<tab>", true},
      {"<end>Z<s-tab>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 4)));
    f.Edit("<pgdn><down><down>");
    ASSERT_EQ(f.cursorRow(), 3);
    f.More(c.keys);
    const std::string expected = c.stored ? "1 NOTE I1 line 3Z" : "1 NOTE I1 line 3";
    EXPECT_EQ(f.Record(3), expected);
    EXPECT_EQ(f.Field(3), expected);
  }
}

TEST(Editing, AFailedWriteBackIsReported) {
  for (bool failTheRead : {false, true}) {
    SCOPED_TRACE(failTheRead ? "read fails" : "write fails");
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 4)));
    f.Edit("<pgdn><down>");
    f.files.writes = f.files.reads = 0;
    (failTheRead ? f.files.failReadAt : f.files.failWriteAt) = 1;
    f.More("<end>Z<ret>");
    EXPECT_EQ(f.ioErrors, std::vector<int>{failTheRead ? 100 : 101});
    EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2");
  }
}

TEST(Editing, LineEmptiedAndAcceptedIsWrittenEmpty) {
  // Alt-D empties the field; ENTER accepts it: the record holds the empty
  // text (the save leaves empty lines out), not its old text.
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 4)));
  f.Edit("<pgdn><down><down><a-d><ret>");
  EXPECT_EQ(f.ed.page.lines[3], "");
  EXPECT_EQ(f.Record(3), "");
  EXPECT_EQ(f.Record(4), "1 NOTE I1 line 4");
}

TEST(Editing, AFillerRowHoldsNothingToEditOrWriteBack) {
  // The cursor can reach a filler row (ENTER past the last line, a click,
  // PgDn to a shorter structure). Typing there, or emptying it, must not
  // reach the record a filler row's number happens to name (record 0 after
  // a PgDn): the keys beep and nothing is written.
  struct Case { std::string keys; } cases[] = {
      {"<ret><ret><ret><ret><ins>1<ret>"}, {"<ret><ret><ret><ret><a-d><ret>"},
      {"<lclick:1,11><a-d><tab>"}, {"<lclick:1,11><bs><del><ret>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 4)));
    const std::vector<std::string> before = f.Document();
    f.Edit("<pgdn>" + c.keys);
    EXPECT_EQ(f.Document(), before);
    EXPECT_GE(f.console.beeps, 1);
    for (int row = 5; row <= 19; ++row) EXPECT_TRUE(page::IsFillerLine(f.ed.page.lines[row])) << row;
  }
}

TEST(Session, EscAsksAndNKeepsTheEditor) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 4)));
  f.Edit("<pgdn><down>X<esc>N");
  EXPECT_FALSE(f.ended);
  EXPECT_TRUE(f.console.EverShown(9, "End edit session? Y"));
  EXPECT_EQ(f.Field(2), "1 NOTE I1 line 2");  // the typed X is gone
  EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2");
}

TEST(Session, EscQuestionInItsBoxAtColumnTwentyRowEight) {
  EditorFixture f;
  f.Load(Gedcom({}));
  f.Edit("<esc>");
  // The question waits for its answer: the screen shown last holds it.
  EXPECT_TRUE(TextAt(f.screen(), 20, 8, "\u2552\u2550\u2550", ui::kYellow, ui::kBlue));  // style 4: ╒══
  EXPECT_TRUE(TextAt(f.screen(), 20, 9, "\u2502End edit session? ", ui::kYellow, ui::kBlue));
  EXPECT_TRUE(TextAt(f.screen(), 39, 9, "Y", ui::kWhite, ui::kBlack));
  EXPECT_TRUE(TextAt(f.screen(), 20, 10, "\u2558\u2550", ui::kYellow, ui::kBlue));     // ╘═
  f.More("N");
  EXPECT_FALSE(f.ended);
  EXPECT_EQ(f.Field(1), "0 HEAD");
}

TEST(Session, EscAndYEndsWithoutCommittingTheLine) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 4)));
  f.Edit("<pgdn><down><end>X<esc>Y");
  EXPECT_TRUE(f.ended);
  EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2");
  EXPECT_TRUE(f.ed.page.lines[1].empty());
  for (int r = 4; r <= 22; ++r) EXPECT_TRUE(TextAt(f.ui.screen, 1, r, std::string(80, ' '), ui::kBlack, ui::kLightGrey));
  for (int i = 1; i <= page::kPageLines; ++i) EXPECT_TRUE(f.ed.page.lines[i].empty()) << i;
}

TEST(Session, EndSetsTheModeBackToNormal) {
  EditorFixture f;
  f.Load(Gedcom({}));
  f.ed.commands.checkDocument = [](page::EditorState& ed, int&) { ed.mode = page::EditorMode::kReport; };
  f.Edit("<a-c><esc>Y");
  ASSERT_TRUE(f.ended);
  EXPECT_EQ(f.ed.mode, page::EditorMode::kNormal);
}

TEST(Session, RightButtonEndsWithoutTheQuestion) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 4)));
  f.Edit("<pgdn><rclick:10,10>");
  EXPECT_TRUE(f.ended);
  EXPECT_FALSE(f.console.EverShown(9, "End edit session? "));
}

TEST(Session, IdleRoutineIsPutBack) {
  EditorFixture f;
  f.Load(Gedcom({}));
  int calls = 0;
  f.ui.idle = [&calls] { ++calls; };
  f.Edit("<esc>Y");
  ASSERT_TRUE(f.ended);
  f.ui.idle();
  EXPECT_EQ(calls, 1);
}

TEST(Screen, RowsTwoThreeAndTheCounters) {
  EditorFixture f;
  f.Load(FourStructures());
  // The counters of a larger file loaded before: nothing of them may stay.
  ui::WriteText(f.ui.screen, 5, 23, ui::kBlack, ui::kLightGrey, "[ Persons 34567 ]");
  ui::WriteText(f.ui.screen, 60, 23, ui::kBlack, ui::kLightGrey, "[ Families 12345 ]");
  f.Edit("");
  EXPECT_EQ(ui::TextAt(f.screen(), 18, 23, 2), "══") << ui::RowText(f.screen(), 23);
  EXPECT_EQ(ui::TextAt(f.screen(), 74, 23, 6), "══════") << ui::RowText(f.screen(), 23);
  EXPECT_TRUE(TextAt(f.screen(), 1, 2, "Editing: " + f.frame.currentFileName, ui::kYellow, ui::kBlue));
  EXPECT_TRUE(TextAt(f.screen(), 1, 3, std::string(7, ' ') + page::kEditorHint + std::string(9, ' '), ui::kYellow,
                     ui::kBlack));
  EXPECT_TRUE(TextAt(f.screen(), 5, 23, "[ Persons 2 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(TextAt(f.screen(), 60, 23, "[ Families 1 ]", ui::kBlack, ui::kLightGrey));
  const std::string disk = "[ Disk Space " + std::to_string(kFreeBytes) + " ]";
  EXPECT_TRUE(TextAt(f.screen(), 40 - int(disk.size()) / 2, 23, disk, ui::kBlack, ui::kLightGrey));
  // Row 24 first says what the check after the load found (the family's
  // two links have no link back; the header lacks its version, CHAR and
  // SUBM); the key bar is back with the next redraw.
  EXPECT_TRUE(TextAt(f.screen(), 2, 24, "The file has 5 problems; Alt-C lists them.", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(TextAt(f.screen(), 1, 4, "0 HEAD", ui::kWhite, ui::kBlue));
  EXPECT_TRUE(TextAt(f.screen(), 1, 5, "1 SOUR Pelorin", ui::kBlue, ui::kLightGrey));
}

// The free space on the counters row is read at most once a second by the
// redraws (not at every key), and again by the idle routine after a write.
TEST(Screen, TheFreeSpaceIsReadOnceASecondAndAfterAWrite) {
  EditorFixture f;
  f.Load(FourStructures());
  int64_t reads = 0;
  f.ed.services.freeBytes = [&reads] { return ++reads * 1000; };
  auto shows = [&f](int64_t bytes) {
    const std::string disk = "[ Disk Space " + std::to_string(bytes) + " ]";
    return ui::RowText(f.screen(), 23).find(disk) != std::string::npos;
  };
  f.EditNow("<pgdn><pgdn><pgup><pgdn>");
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(shows(1000)) << ui::RowText(f.screen(), 23);
  f.More("<wait:1000><pgup>");
  EXPECT_TRUE(shows(2000)) << ui::RowText(f.screen(), 23);
  EXPECT_EQ(reads, 2);
  // A line written within the second, then a wait long enough for the idle
  // routine: the next redraw shows the figure it read after the write.
  f.EditNow("<down><end>X<ret><wait:150><ret>");
  EXPECT_EQ(reads, 3);  // the idle routine's
  EXPECT_TRUE(shows(3000)) << ui::RowText(f.screen(), 23);
}

TEST(Screen, FamilyKeyBarAndGoToLabel) {
  // From page line 1 of a family; from the cross-reference mark on an
  // individual's FAMS line; the mark on a line without "@F" keeps the
  // normal bar.
  struct Case { std::vector<std::string> structure; std::string keys; bool family; std::string label; } cases[] = {
      {{"0 @F12@ FAM", "1 HUSB @I1@"}, "", true, "F12@"},
      {{"0 @I1@ INDI", "1 NAME A", "1 FAMS @F7@", "1 SEX M"}, "<down><down>", true, "F7@"},
      {{"0 @I1@ INDI", "1 NAME A", "1 SOUR @S7@", "1 SEX M"}, "<down><down>", false, ""},
      {{"0 @I1@ INDI", "1 NAME A", "1 FAMS @F7@", "1 SEX M"}, "<down>", false, ""},
      // After an Up, the line above the cursor: clicked onto row 5, Up, Up
      // marks row 3; a single Up (the previous key was the click) does not.
      {{"0 @I1@ INDI", "1 NAME A", "1 FAMS @F7@", "1 SEX M", "1 BIRT"}, "<lclick:5,8><up><up>", true, "F7@"},
      {{"0 @I1@ INDI", "1 NAME A", "1 FAMS @F7@", "1 SEX M", "1 BIRT"}, "<lclick:5,8><up>", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structure[2 % c.structure.size()] + " " + c.keys);
    EditorFixture f;
    f.Load(Gedcom(c.structure));
    f.Edit("<pgdn>" + c.keys);
    EXPECT_EQ(f.ed.reportFamilyLabel, c.label);
    EXPECT_TRUE(TextAt(f.screen(), 2, 24, c.family ? page::kFamilyKeyBar : page::kNormalKeyBar, ui::kYellow,
                       ui::kBlack));
  }
}

TEST(Screen, MarkDoesNotOutliveItsStructure) {
  // The mark on I1's FAMS line (row 3) is not carried over to row 3 of the
  // next structure, which PgDn loads: its key bar is the normal one.
  EditorFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NAME A", "1 FAMS @F7@", "0 @I2@ INDI", "1 NAME B", "1 FAMC @F8@"}));
  f.Edit("<pgdn><down><down>");
  ASSERT_EQ(f.ed.crossReferenceMark, 3);
  ASSERT_TRUE(TextAt(f.screen(), 2, 24, page::kFamilyKeyBar, ui::kYellow, ui::kBlack));
  f.More("<pgdn>");
  ASSERT_EQ(f.Field(1), "0 @I2@ INDI");
  EXPECT_EQ(f.ed.crossReferenceMark, 0);
  EXPECT_TRUE(TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  EXPECT_EQ(f.ed.reportFamilyLabel, "F7@");  // set only while the family variant shows
}

TEST(Screen, GoToLabelTable) {
  struct Case { std::string line, label; } cases[] = {
      {"0 @F12@ FAM", "F12@"}, {"1 FAMS @F3@", "F3@"}, {"1 NOTE no label", ""},
      {"1 FAMS @F123456789012@", "F123456789012@"}, {"1 FAMS @F12345678@", "F12345678@"},
  };
  for (const Case& c : cases) EXPECT_EQ(page::GoToLabelFrom(c.line), c.label) << c.line;
}

TEST(Screen, CrossReferenceMarkHoldsBackPagingOnRowNineteen) {
  std::vector<std::string> lines = Individual("I1", 19);
  lines.push_back("1 FAMS @F1@");
  EditorFixture f;
  f.Load(Gedcom(lines));
  std::string keys = "<pgdn>";
  for (int i = 0; i < 18; ++i) keys += "<down>";
  f.Edit(keys);
  ASSERT_EQ(f.cursorRow(), 19);
  f.More("<down>");
  EXPECT_EQ(f.ed.crossReferenceMark, 20);
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_TRUE(TextAt(f.screen(), 2, 24, page::kFamilyKeyBar, ui::kYellow, ui::kBlack));
}

TEST(AltBar, ShownWhileAltIsHeld) {
  EditorFixture f;
  f.Load(Gedcom({}));
  f.Edit("<alt+><wait:200>");
  EXPECT_TRUE(TextAt(f.screen(), 2, 24, page::kAltKeyBar, ui::kYellow, ui::kBlack));
  f.More("<alt-><wait:200>");
  EXPECT_TRUE(TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
}

TEST(AltBar, F12AndFreeAltKeysShowItUntilTheNextKey) {
  for (std::string key : {"<F12>", "<a-q>"}) {
    SCOPED_TRACE(key);
    EditorFixture f;
    f.Load(Gedcom({}));
    f.Edit(key);
    EXPECT_TRUE(TextAt(f.screen(), 2, 24, page::kAltKeyBar, ui::kYellow, ui::kBlack));
    EXPECT_EQ(f.console.beeps, 0);
    f.More("<right>");
    EXPECT_TRUE(TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  }
}

TEST(Keys, AnUnsetHookIsRejectedWithTheBeep) {
  EditorFixture f;
  f.ed.commands.checkDocument = nullptr;
  f.Load(Gedcom({"0 @F1@ FAM"}));
  f.Edit("<pgdn><a-c>");
  EXPECT_FALSE(f.ended);
  EXPECT_EQ(f.console.beeps, 1);
}

TEST(Keys, CommandsGetTheCursorRowAndConsumeTheKey) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 4)));
  f.Edit("<pgdn><down><F2>");
  // The continuation line goes below row 2, the row the cursor was on.
  EXPECT_EQ(f.ed.page.lines[2], "1 NOTE I1 line 2");
  EXPECT_TRUE(f.ed.page.lines[3].starts_with("2 CONT")) << f.ed.page.lines[3];
  EXPECT_EQ(f.console.beeps, 0);
}

TEST(Keys, F2AndF3OnAnyLineOfAPageFullOrNot) {
  // A full section is split to take the line (test_line_operations.cpp).
  struct Case { int lines; int code; } cases[] = {
      {93, ui::kF2}, {94, ui::kF2}, {95, ui::kF2}, {93, ui::kF3}, {94, ui::kF3}, {95, ui::kF3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " on " + std::to_string(c.lines) + " lines");
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", c.lines)));
    f.Edit("<pgdn><down>");
    ASSERT_EQ(f.ed.page.lineCount, c.lines);
    const editor::EditorKey* key = editor::FindEditorKey(c.code);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->applies, nullptr);
    EXPECT_TRUE(key->applies(f.ed, 2));
  }
}

TEST(Keys, F4NotOnTheHeaderLineNorOnFiller) {
  EditorFixture f;
  f.Load(Gedcom({}));
  f.Edit("");
  const int lines = f.ed.page.lineCount;
  f.More("<F4><lclick:5,8><F4>");
  EXPECT_EQ(f.ed.page.lineCount, lines);
  EXPECT_EQ(f.Record(0), "0 HEAD");
  EXPECT_EQ(f.console.beeps, 2);
}

TEST(Shell, F8RunsTheShellAndRestoresTheScreen) {
  EditorFixture f;
  f.Load(Gedcom({}));
  setenv("COMSPEC", "/bin/true", 1);
  f.Edit("");
  ui::Screen before = f.ui.screen;
  f.More("<F8>");
  unsetenv("COMSPEC");
  EXPECT_EQ(f.shellsRun, std::vector<std::string>{"/bin/true"});
  EXPECT_EQ(f.console.programsRun, std::vector<std::string>{"/bin/true"});
  EXPECT_EQ(f.ui.screen.cells, before.cells);
  EXPECT_TRUE(f.ui.slots.empty() || !f.ui.slots.count(1));
}

TEST(Shell, ProgramFromTheEnvironment) {
  struct Case { const char* comspec; const char* shell; std::string program; } cases[] = {
      {"/bin/x", "/bin/y", "/bin/x"}, {"", "/bin/y", "/bin/y"}, {nullptr, "/bin/y", "/bin/y"},
      {nullptr, nullptr, "/bin/sh"}, {"", "", "/bin/sh"},
  };
  const char* savedShell = std::getenv("SHELL");
  std::string keep = savedShell ? savedShell : "";
  for (const Case& c : cases) {
    c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
    EXPECT_EQ(editor::ShellProgram(), c.program);
  }
  unsetenv("COMSPEC");
  savedShell ? setenv("SHELL", keep.c_str(), 1) : unsetenv("SHELL");
}

}  // namespace
}  // namespace editor_test
