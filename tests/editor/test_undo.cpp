// Ctrl-Z and Ctrl-Y on the scripted console: one user action is one step,
// the step's structure is shown with the cursor on its line, the history
// outlives the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/journal.h"
#include "tests/editor/editor_fixture.h"

namespace editor_test {
namespace {

const std::vector<std::string> kLines = Join({Individual("I1", 4), Individual("I21", 5), Individual("I3", 3)});

// A fixture over journalled work files.
void LoadJournalled(EditorFixture& f) {
  f.Load(Gedcom(kLines));
  ASSERT_EQ(store::OpenJournal(f.work), "");
}

long Count(const std::vector<std::string>& doc, const std::string& line) {
  return std::count(doc.begin(), doc.end(), line);
}

std::string MessageRow(const EditorFixture& f) { return f.Row(24); }

TEST(Undo, ALineEditIsTakenBackAndRedoneWithItsStructureShown) {
  EditorFixture f;
  LoadJournalled(f);
  const std::vector<std::string> loaded = f.Document();
  // On @I21@, line 3 becomes "1 NOTE wrong"; then back to the header.
  f.Edit("<pgdn><pgdn><down><down><end>" + Repeat("<bs>", 30) + "1 NOTE wrong<ret><c-pgup>");
  ASSERT_EQ(f.Field(1), "0 HEAD");
  EXPECT_NE(f.Document(), loaded);
  f.More("<c-z>");
  EXPECT_EQ(f.Document(), loaded);
  EXPECT_EQ(f.Field(1), "0 @I21@ INDI");
  EXPECT_EQ(f.cursorRow(), 3);
  EXPECT_EQ(f.Field(3), "1 NOTE I21 line 3");
  EXPECT_NE(MessageRow(f).find("Undone: line edit in @I21@"), std::string::npos) << MessageRow(f);
  f.More("<c-y>");
  EXPECT_EQ(f.Field(3), "1 NOTE wrong");
  EXPECT_EQ(f.cursorRow(), 3);
  EXPECT_NE(MessageRow(f).find("Redone: line edit in @I21@"), std::string::npos) << MessageRow(f);
  ExpectClean(f);
}

// A step is named after its structure's label as the work file holds it
// when the step begins: a label just typed over names the steps after it.
TEST(Undo, AStepIsNamedAfterTheLabelAsWritten) {
  EditorFixture f;
  LoadJournalled(f);
  f.Edit("<pgdn><pgdn><end>" + Repeat("<bs>", 8) + "22@ INDI<ret><end><bs>X<ret><c-z>");
  EXPECT_EQ(f.Field(1), "0 @I22@ INDI");
  EXPECT_NE(MessageRow(f).find("Undone: line edit in @I22@"), std::string::npos) << MessageRow(f);
  f.More("<c-z>");
  EXPECT_EQ(f.Field(1), "0 @I21@ INDI");
  EXPECT_NE(MessageRow(f).find("Undone: line edit in @I21@"), std::string::npos) << MessageRow(f);
}

TEST(Undo, NothingToUndoOrRedoBeeps) {
  EditorFixture f;
  LoadJournalled(f);
  f.Edit("<c-z>");
  EXPECT_EQ(f.console.beeps, 1);
  f.More("<c-y>");
  EXPECT_EQ(f.console.beeps, 2);
  // Moving over lines writes nothing worth a step.
  f.More("<down><down><up><pgdn><down><c-z>");
  EXPECT_EQ(f.console.beeps, 3);
  EXPECT_FALSE(store::CanUndo(f.work));
}

TEST(Undo, AStepTheJournalCannotTakeIsReportedAndChangesNothing) {
  EditorFixture f;
  LoadJournalled(f);
  f.Edit("<pgdn><down><end>Z<ret>");
  const std::vector<std::string> edited = f.Document();
  f.files.writes = 0;
  f.files.failWriteAt = 1;
  f.More("<c-z>");
  EXPECT_EQ(f.ioErrors, std::vector<int>{store::kErrShortWrite});
  EXPECT_EQ(f.Document(), edited);
  EXPECT_TRUE(store::CanUndo(f.work));
  f.More("<c-z>");  // the next try goes through
  EXPECT_NE(f.Document(), edited);
  ExpectClean(f);
}

TEST(Undo, TypingNotYetAcceptedIsTakenBackFirst) {
  EditorFixture f;
  LoadJournalled(f);
  f.Edit("<pgdn><down><end>XY<c-z>");
  EXPECT_EQ(f.Field(2), "1 NOTE I1 line 2");
  EXPECT_NE(MessageRow(f).find("Undone: typing in this line"), std::string::npos);
  EXPECT_FALSE(store::CanUndo(f.work));
  EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2");
}

TEST(Undo, DeletedLinesComeBackAndUndoingEverythingGivesTheLoadedDocument) {
  EditorFixture f;
  LoadJournalled(f);
  const std::vector<std::string> loaded = f.Document();
  // F4 on the level-0 line of @I21@ takes the whole structure; a line edit
  // on @I3@ and an F2 follow.
  f.Edit("<pgdn><pgdn><F4><wait:1000>");
  ASSERT_EQ(Count(f.Document(), "0 @I21@ INDI"), 0);
  f.More("<pgdn><down><end>Z<ret><up><F2>");
  ASSERT_NE(f.Document(), loaded);
  f.More("<c-z>");
  f.More("<c-z>");
  f.More("<c-z>");
  EXPECT_EQ(f.Document(), loaded);
  EXPECT_EQ(f.Field(1), "0 @I21@ INDI");
  EXPECT_NE(MessageRow(f).find("Undone: deleted lines in @I21@"), std::string::npos) << MessageRow(f);
  ExpectClean(f);
  f.More("<c-z>");
  EXPECT_EQ(f.console.beeps, 1);
  // Redo all three. After an undo, a new edit drops the redo history.
  f.More("<c-y><c-y><c-y>");
  EXPECT_EQ(Count(f.Document(), "0 @I21@ INDI"), 0);
  ExpectClean(f);
  f.More("<c-z>");
  EXPECT_TRUE(store::CanRedo(f.work));
  f.More("<end>Q<ret>");
  EXPECT_FALSE(store::CanRedo(f.work));
  f.More("<c-y>");
  EXPECT_EQ(f.console.beeps, 2);
  ExpectClean(f);
}

// The keys of a Replace (not asking first) and the key for the message a
// global one ends with.
std::string ReplaceKeys(const std::string& text, const std::string& with, bool global) {
  return "<F6><tab><ret>" + text + "<ret>n" + with + "<ret>n" + (global ? "y<wait:1>x" : "n");
}

TEST(Undo, ANewStructureAReplacementAndAGlobalReplaceAreOneStepEach) {
  struct Case {
    std::string keys;
    std::string message;
    std::string firstLine;  // of the structure shown after the undo
  } cases[] = {
      {"<F7><ret><space><ret>", "Undone: new structure @I22@", "0 HEAD"},
      {"<pgdn>" + ReplaceKeys("line", "LINE", false), "Undone: replacement in @I1@", "0 @I1@ INDI"},
      {"<pgdn>" + ReplaceKeys("line", "LINE", true), "Undone: global replace", "0 @I1@ INDI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EditorFixture f;
    LoadJournalled(f);
    const std::vector<std::string> loaded = f.Document();
    const uint32_t persons = f.work.personCount;
    f.Edit(c.keys);
    ASSERT_NE(f.Document(), loaded);
    ASSERT_EQ(f.work.journal->done.size(), 1u);
    f.More("<c-z>");
    EXPECT_EQ(f.Document(), loaded);
    EXPECT_EQ(f.work.personCount, persons);
    EXPECT_EQ(store::IndexRecordCount(f.work.idx), persons);
    EXPECT_NE(MessageRow(f).find(c.message), std::string::npos) << MessageRow(f);
    EXPECT_EQ(f.Field(1), c.firstLine);
    ExpectClean(f);
    f.More("<c-y>");
    EXPECT_NE(f.Document(), loaded);
    ExpectClean(f);
  }
}

TEST(Undo, TheHistoryOutlivesTheProgram) {
  EditorFixture f;
  LoadJournalled(f);
  const std::vector<std::string> loaded = f.Document();
  f.Edit("<pgdn><down><end>" + Repeat("<bs>", 30) + "1 NOTE first<ret>");
  const std::vector<std::string> afterEdit = f.Document();
  // A second program over the same work files (the first one gone).
  EditorFixture g;
  g.frame.currentFileName = f.frame.currentFileName;
  g.frame.startDirectory = f.dir.path();
  store::AssignNames(g.work, g.frame.currentFileName, f.dir.path());
  ASSERT_EQ(store::OpenWorkFiles(g.work), 0);
  ASSERT_EQ(store::OpenJournal(g.work), "");
  ASSERT_EQ(store::ReadLine(g.work, 0), 0);
  EXPECT_EQ(g.Document(), afterEdit);
  g.Edit("<c-z>");
  EXPECT_EQ(g.Document(), loaded);
  EXPECT_EQ(g.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(g.cursorRow(), 2);
  g.More("<c-y>");
  EXPECT_EQ(g.Document(), afterEdit);
}

TEST(Undo, AtEitherEndOfTheHistoryTheMessageSaysSo) {
  EditorFixture f;
  LoadJournalled(f);
  // Two line edits, then three undos and three redos: the third of each
  // beeps and says there is nothing more, instead of naming a step again.
  f.Edit("<pgdn><down><end>A<ret><end>B<ret>");
  f.More("<c-z><c-z>");
  EXPECT_NE(MessageRow(f).find("Undone: line edit in @I1@"), std::string::npos) << MessageRow(f);
  f.More("<c-z>");
  EXPECT_EQ(f.console.beeps, 1);
  EXPECT_NE(MessageRow(f).find("Nothing to undo"), std::string::npos) << MessageRow(f);
  f.More("<c-y><c-y>");
  EXPECT_NE(MessageRow(f).find("Redone: line edit in @I1@"), std::string::npos) << MessageRow(f);
  f.More("<c-y>");
  EXPECT_EQ(f.console.beeps, 2);
  EXPECT_NE(MessageRow(f).find("Nothing to redo"), std::string::npos) << MessageRow(f);
}

TEST(Undo, TypingDroppedByAKeyIsSaidAndCtrlZPutsItBack) {
  // Each key throws the typing on line 2 of @I1@ away; row 24 says so and a
  // Ctrl-Z right after puts the typed text back into the line, with the
  // cursor on it, still not accepted (the record keeps its old text until
  // ENTER). One session per run of keys: a new run of the form reloads its
  // fields.
  const std::string typing = "<pgdn><down><end>XY";
  for (const char* key : {"<down>", "<up>", "<pgdn>", "<F2>", "<F5><esc>"}) {
    SCOPED_TRACE(key);
    {
      EditorFixture f;
      LoadJournalled(f);
      f.Edit(typing + key);
      EXPECT_NE(MessageRow(f).find("Typing dropped: Ctrl-Z brings it back"), std::string::npos) << MessageRow(f);
      EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2");
    }
    {
      EditorFixture f;
      LoadJournalled(f);
      f.Edit(typing + key + "<c-z>");
      EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
      EXPECT_EQ(f.cursorRow(), 2);
      EXPECT_EQ(f.Field(2), "1 NOTE I1 line 2XY");
      EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2");
      EXPECT_EQ(MessageRow(f).find("Typing dropped"), std::string::npos) << MessageRow(f);
    }
    {
      EditorFixture f;
      LoadJournalled(f);
      f.Edit(typing + key + "<c-z>Z<ret>");
      EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2XYZ");
      EXPECT_EQ(f.console.beeps, 0);
    }
  }
}

TEST(Undo, ACursorMoveInsideTheLineDropsNothing) {
  EditorFixture f;
  LoadJournalled(f);
  f.Edit("<pgdn><down><end>XY<left><home><end><ret>");
  EXPECT_EQ(MessageRow(f).find("Typing dropped"), std::string::npos) << MessageRow(f);
  EXPECT_EQ(f.Record(2), "1 NOTE I1 line 2XY");
}

}  // namespace
}  // namespace editor_test
