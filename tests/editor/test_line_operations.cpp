// F2, F3, F4 and F10 on the scripted console, each scenario ending with the
// work-file checker clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/editor/editor_fixture.h"

namespace editor_test {
namespace {



// Reloads the page from record n as a reload in place (a page that starts
// where a go-to or a search would have put it).
void LoadPageFrom(EditorFixture& f, int32_t n) {
  ASSERT_EQ(page::ReadStartRecord(f.ed, n), 0);
  page::FillPage(f.ed);
  page::LoadStructure(f.ed, false);
  f.ed.page.screenNumber = 1;
  ui::RefreshFields(f.ui, f.ed.form);
}

// The editor's screen as it was; the message line is cleared and the key
// bar written again, so only its text is the same.
void ExpectSameScreen(const ui::Screen& now, const ui::Screen& before) {
  for (int r = 1; r <= ui::kScreenRows; ++r) {
    if (r == 24) {
      EXPECT_EQ(ui::RowBytes(now, r), ui::RowBytes(before, r));
    } else {
      EXPECT_TRUE(now.cells[size_t(r - 1)] == before.cells[size_t(r - 1)]) << "row " << r;
    }
  }
}

std::vector<std::string> Without(std::vector<std::string> lines, const std::vector<std::string>& gone) {
  for (const std::string& g : gone) lines.erase(std::find(lines.begin(), lines.end(), g));
  return lines;
}

// ---- F2 -----------------------------------------------------------------------

TEST(AddContinuationLine, BelowNotesContinuationsAndLevelZeroLines) {
  EditorFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE Born in", "2 CONT more", "0 @I2@ INDI", "99 X", "98 CONT y"}));
  f.Edit("<pgdn><down><F2>");
  EXPECT_EQ(f.Field(2), "1 NOTE Born in");
  EXPECT_EQ(f.Field(3), "2 CONT");
  EXPECT_EQ(f.ed.page.lines[3], "2 CONT ");
  EXPECT_EQ(f.Field(4), "2 CONT more");
  EXPECT_EQ(f.cursorRow(), 2);
  f.More("<down><F2>");  // below the new continuation line: the same level
  EXPECT_EQ(f.ed.page.lines[4], "2 CONT ");
  f.More("<up><up><F2>");  // below the level-0 line
  EXPECT_EQ(f.ed.page.lines[2], "1 CONT ");
  EXPECT_EQ(f.ed.page.lineCount, 6);
  EXPECT_EQ(f.console.beeps, 0);

  // "100 CONT" would read as level 10: refused. Below a level-98
  // continuation line it is level 98.
  const std::vector<std::string> before = f.Document();
  f.More("<pgdn><down><F2>");
  ASSERT_EQ(f.Field(2), "99 X");
  EXPECT_EQ(f.console.beeps, 1);
  EXPECT_EQ(f.Document(), before);
  f.More("<down><F2>");
  EXPECT_EQ(f.ed.page.lines[4], "98 CONT ");
  ExpectClean(f);
}

// A CONC line is a continuation line too: F2 below it adds a CONT line at
// the CONC line's own level, not one deeper.
TEST(AddContinuationLine, BelowAConcLineAtItsLevel) {
  EditorFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE Born in Mill", "2 CONC brook", "3 CONC x"}));
  f.Edit("<pgdn><down><down><F2>");
  EXPECT_EQ(f.ed.page.lines[3], "2 CONC brook");
  EXPECT_EQ(f.ed.page.lines[4], "2 CONT ");
  f.More("<down><down><F2>");
  EXPECT_EQ(f.ed.page.lines[5], "3 CONC x");
  EXPECT_EQ(f.ed.page.lines[6], "3 CONT ");
  ExpectClean(f);
}

TEST(AddContinuationLine, OnRowNineteenTheLineGoesToTheNextScreen) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 30)));
  f.Edit("<pgdn>" + Downs(18) + "<F2>");
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.cursorRow(), 19);
  EXPECT_EQ(f.Field(19), "1 NOTE I1 line 19");
  EXPECT_EQ(f.ed.page.lines[20], "2 CONT ");
  // On a later screen the same screen comes back.
  f.More("<pgdn><lclick:5,4><F2>");
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.Field(1), "2 CONT");
  EXPECT_EQ(f.Field(2), "2 CONT");
  EXPECT_EQ(f.Field(3), "1 NOTE I1 line 20");
  EXPECT_EQ(f.ed.page.lineCount, 32);
  ExpectClean(f);
}

// The sizes of the page sections of the structure that starts at record 1.
std::vector<int> SectionSizes(EditorFixture& f) {
  std::vector<int> sizes;
  const std::vector<std::string> doc = f.Document();
  for (size_t i = 1; i < doc.size() && !(i > 1 && doc[i][0] == '0'); ++i) {
    if (i == 1 || doc[i][0] == char(store::kPageBreak)) sizes.push_back(0);
    ++sizes.back();
  }
  return sizes;
}

TEST(AddContinuationLine, AFullSectionIsSplitToTakeTheLine) {
  // F2 and F3 on line `at` of a structure of `lines` lines (sections of 95
  // from the import): the line goes in below the cursor line, which stays
  // where it was on the screen; one mark is added; every section keeps at
  // most 95 lines; Ctrl-Z takes it all back as one step.
  struct Case {
    int lines, down;  // the cursor: line down + 1 of the structure
    std::vector<int> sections;
  } cases[] = {
      {93, 1, {94}},
      {94, 1, {3, 92}},  // 95 after: the line after the cursor opens a section
      {95, 1, {3, 93}},
      {95, 30, {32, 64}},
      {300, 9, {11, 85, 95, 95, 15}},  // line 10 of a 300-line record
  };
  for (const Case& c : cases) {
    for (const char* key : {"<F2>", "<F3><ret>"}) {
      SCOPED_TRACE(std::to_string(c.lines) + " lines, line " + std::to_string(c.down + 1) + key);
      EditorFixture f;
      f.Load(Gedcom(Individual("I1", c.lines)));
      ASSERT_EQ(store::OpenJournal(f.work), "");
      const std::vector<std::string> loaded = f.Document();
      const std::string cursorLine = "1 NOTE I1 line " + std::to_string(c.down + 1);
      f.Edit("<pgdn>" + Downs(c.down) + key);
      const int row = c.down % 19 + 1;
      EXPECT_EQ(f.cursorRow(), row);
      EXPECT_EQ(f.Field(row), cursorLine);
      EXPECT_TRUE(f.Field(row + 1).starts_with(std::string(key) == "<F2>" ? "2 CONT" : "1 ")) << f.Field(row + 1);
      EXPECT_EQ(SectionSizes(f), c.sections);
      EXPECT_EQ(f.console.beeps, 0);
      ExpectClean(f);
      f.More("<c-z>");
      EXPECT_EQ(f.Document(), loaded);
    }
  }
}

TEST(AddContinuationLine, OnTheLastLineOfAFullSectionTheCursorLineOpensTheNext) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 100)));  // a mark on line 96
  f.Edit("<pgdn><pgdn><pgdn><pgdn><pgdn>" + Downs(18));  // line 95, the last of the first section
  ASSERT_EQ(f.Field(f.cursorRow()), "1 NOTE I1 line 95");
  f.More("<F2>");
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 95");
  EXPECT_EQ(f.Field(2), "2 CONT");
  EXPECT_EQ(f.cursorRow(), 1);
  EXPECT_EQ(SectionSizes(f), (std::vector<int>{94, 2, 5}));
  EXPECT_EQ(f.console.beeps, 0);
  ExpectClean(f);
}

TEST(AddContinuationLine, APageLoadedFromTheMiddleOfASectionCountsTheSection) {
  // A page loaded from the middle of a full section holds fewer lines than
  // the section: the section's count decides, and the line still goes in.
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 100)));  // a mark on line 96
  f.Edit("<pgdn>");
  ASSERT_EQ(f.ed.page.lineCount, 95);
  LoadPageFrom(f, f.ed.page.recordNumbers[50]);
  ASSERT_EQ(f.ed.page.lineCount, 46);
  const int64_t records = store::LineRecordCount(f.work);
  f.More("<F2>");
  EXPECT_EQ(store::LineRecordCount(f.work), records + 1);
  EXPECT_EQ(SectionSizes(f), (std::vector<int>{51, 45, 5}));
  EXPECT_EQ(f.console.beeps, 0);
  ExpectClean(f);
}

TEST(AddContinuationLine, TheSectionAfterAMarkHasItsOwnRoom) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 100)));  // a mark on line 96
  f.Edit("<pgdn><pgdn><pgdn><pgdn><pgdn><pgdn><F2>");
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 96");
  EXPECT_EQ(f.Field(2), "2 CONT");
  EXPECT_EQ(store::Text(f.RawRecord(f.ed.page.recordNumbers[1]))[0], char(store::kPageBreak));
  ExpectClean(f);
}

TEST(AddContinuationLine, AFailedAppendIsReportedAndChangesNothing) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 3)));
  f.Edit("<pgdn><down>");
  const std::vector<std::string> before = f.Document();
  f.files.writes = 0;
  f.files.failWriteAt = 1;
  f.More("<F2>");
  EXPECT_EQ(f.ioErrors, std::vector<int>{store::kErrShortWrite});
  EXPECT_EQ(f.Document(), before);
  EXPECT_EQ(f.Field(3), "1 NOTE I1 line 3");
  ExpectClean(f);
}

TEST(LineOperations, NothingOnAFillerRow) {
  for (const char* key : {"<F2>", "<F3>", "<F4>"}) {
    SCOPED_TRACE(key);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 3)));
    f.Edit("<pgdn>");
    const std::vector<std::string> before = f.Document();
    f.More(std::string("<lclick:5,10>") + key);  // row 7: filler
    EXPECT_EQ(f.Document(), before);
    EXPECT_EQ(f.console.beeps, 1);
    ExpectClean(f);
  }
}

// ---- F3 and F10 -------------------------------------------------------------------

TEST(InsertTemplateLine, EventChosenThroughTheStarredRow) {
  EditorFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NAME Ann /Lee/", "1 NOTE x", "2 CONT y"}));
  f.Edit("<pgdn><down><F3>" + Downs(6) + "<ret>" + Downs(5) + "<ret>");
  EXPECT_EQ(f.ed.page.lines[3], "1 BIRT ");
  EXPECT_EQ(f.Field(4), "1 NOTE x");
  EXPECT_EQ(f.ed.parent.level + f.ed.parent.tag, "0INDI");  // the reload sets it again
  // On a continuation line and on the level-0 line: NAME, row 1.
  f.More("<down><down><down><F3><ret>");
  EXPECT_EQ(f.ed.page.lines[6], "1 NAME ");
  f.More("<lclick:5,4><F3><ret>");
  EXPECT_EQ(f.ed.page.lines[2], "1 NAME ");
  EXPECT_EQ(f.ed.page.lineCount, 7);
  ExpectClean(f);
}

TEST(InsertTemplateLine, CancelInsertsNothingAndPutsTheScreenBack) {
  for (const char* cancel : {"<esc>", "<rclick:40,10>"}) {
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 3)));
    f.Edit("<pgdn>");
    const std::vector<std::string> before = f.Document();
    const ui::Screen shown = f.ui.screen;
    f.More(std::string("<F3>") + Downs(6) + cancel);
    EXPECT_EQ(f.Document(), before) << cancel;
    ExpectSameScreen(f.ui.screen, shown);
    EXPECT_EQ(f.ed.parent.level + f.ed.parent.tag, "0INDI");  // no descent
  }
}

TEST(InsertTemplateLine, ContextFromTheLevelZeroLineOnALaterSection) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 100)));
  f.Edit("<pgdn>" + Repeat("<pgdn>", 5));  // the section that starts with the mark
  ASSERT_EQ(f.Field(1), "1 NOTE I1 line 96");
  f.More("<F10><esc>");
  EXPECT_TRUE(f.console.EverShown(5, "1 NAME first, other /SURNAME/"));
  f.More("<F3><ret>");
  EXPECT_EQ(f.ed.page.lines[2], "1 NAME ");
  EXPECT_EQ(f.console.beeps, 0);
  ExpectClean(f);
}

TEST(ViewTemplate, ADescentStaysForTheNextListOnThePage) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 3)));
  f.Edit("<pgdn><F10>" + Downs(6) + "<ret><esc>");
  const ui::Screen shown = f.ui.screen;
  f.console.history.clear();
  f.More("<F3><esc>");
  EXPECT_TRUE(f.console.EverShown(5, "1 ADOP"));
  ExpectSameScreen(f.ui.screen, shown);
  // A structure the table does not know: the window does not open.
  EditorFixture note;
  note.Load(Gedcom({"0 @N1@ NOTE text"}));
  note.Edit("<pgdn><F10><F3>");
  EXPECT_EQ(note.console.beeps, 2);
  EXPECT_EQ(note.ed.page.lineCount, 1);
}

// ---- F4 --------------------------------------------------------------------------

TEST(DeleteLine, TheLineWithItsSubordinatesAndNothingElse) {
  const std::vector<std::string> person{"0 @I1@ INDI", "1 NAME Ann", "1 SEX F",  "1 BIRT", "2 DATE 1900",
                                        "2 PLAC X",    "1 DEAT",     "1 NOTE a", "2 CONT b"};
  struct Case {
    int row;
    std::vector<std::string> gone;
  } cases[] = {
      {4, {"1 BIRT", "2 DATE 1900", "2 PLAC X"}},
      {2, {"1 NAME Ann"}},
      {8, {"1 NOTE a", "2 CONT b"}},  // the last lines of the structure
      {6, {"2 PLAC X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EditorFixture f;
    f.Load(Gedcom(Join({person, {"0 @F1@ FAM", "1 HUSB @I1@"}})));
    f.Edit("<pgdn>" + Downs(c.row - 1) + "<F4>");
    EXPECT_EQ(f.Document(), Without(Join({{"0 HEAD"}, person, {"0 @F1@ FAM", "1 HUSB @I1@", "0 TRLR"}}), c.gone));
    EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
    EXPECT_EQ(f.ed.page.lineCount, 9 - int(c.gone.size()));
    EXPECT_EQ(f.ed.chain.length, 2);
    ExpectClean(f);
  }
}

TEST(DeleteLine, LevelsCompareAsNumbers) {
  EditorFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "9 NOTE a", "10 CONT b", "9 NOTE c"}));
  f.Edit("<pgdn><down><F4>");
  EXPECT_EQ(f.Document(), (std::vector<std::string>{"0 HEAD", "0 @I1@ INDI", "9 NOTE c", "0 TRLR"}));
  ExpectClean(f);
}

TEST(DeleteLine, ALevelZeroLineTakesItsStructureAndTheOneBeforeShows) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 3), Individual("I2", 4), Individual("I3", 2)})));
  f.Edit("<pgdn><pgdn><F4>");
  EXPECT_EQ(f.Document(), Join({{"0 HEAD"}, Individual("I1", 3), Individual("I3", 2), {"0 TRLR"}}));
  EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(f.work.personCount, 3u);  // the counts stay
  ExpectClean(f);
}

TEST(DeleteLine, TwoHundredLinesWithTwoMarksGoWhole) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 200), Individual("I2", 2)})));
  f.Edit("<pgdn>");
  f.More("<F4>");
  EXPECT_EQ(f.Document(), Join({{"0 HEAD"}, Individual("I2", 2), {"0 TRLR"}}));
  EXPECT_EQ(f.Field(1), "0 HEAD");
  ExpectClean(f);
}

TEST(DeleteLine, AMarkIsPassedToTheFirstLineThatStays) {
  // Lines 96 and 191 carry the marks. A subtree across the first mark.
  std::vector<std::string> person = Individual("I1", 120);
  person[93] = "1 NOTE head";  // line 94
  person[94] = "2 CONT a";
  person[95] = "2 CONT b";     // line 96, marked
  person[96] = "2 CONT c";
  EditorFixture f;
  f.Load(Gedcom(Join({person, Individual("I2", 2)})));
  f.Edit("<pgdn>" + Repeat("<pgdn>", 4));  // screen 5: lines 77..95
  ASSERT_EQ(f.Field(18), "1 NOTE head");
  f.More(Downs(17) + "<F4>");
  std::vector<std::string> expected = Join({{"0 HEAD"}, person, Individual("I2", 2), {"0 TRLR"}});
  expected.erase(expected.begin() + 94, expected.begin() + 98);
  const std::vector<std::string> doc = f.Document();
  ASSERT_EQ(doc.size(), expected.size());
  // "1 NOTE I1 line 98" stays and now starts the section.
  EXPECT_EQ(doc[94], "\x10" + expected[94]);
  expected[94] = doc[94];
  EXPECT_EQ(doc, expected);
  ExpectClean(f);

  // F4 on the marked line itself: only it goes, the next line takes the mark.
  EditorFixture g;
  g.Load(Gedcom(Join({Individual("I1", 100), Individual("I2", 2)})));
  g.Edit("<pgdn>" + Repeat("<pgdn>", 5));
  ASSERT_EQ(g.Field(1), "1 NOTE I1 line 96");
  g.More("<F4>");
  std::vector<std::string> after = g.Document();
  EXPECT_EQ(after[96], "\x10" "1 NOTE I1 line 97");
  EXPECT_EQ(after.size(), size_t(1 + 99 + 2 + 1));
  EXPECT_EQ(g.Field(1), "1 NOTE I1 line 97");
  ExpectClean(g);

  // A line of 80 characters that takes the mark keeps its end in a
  // continuation line that rejoins it.
  std::vector<std::string> longer = Individual("I1", 100);
  longer[96] = "1 NOTE " + std::string(36, 'a') + " " + std::string(36, 'b');  // line 97, 80 characters
  ASSERT_EQ(longer[96].size(), 80u);
  EditorFixture h;
  h.Load(Gedcom(Join({longer, Individual("I2", 2)})));
  h.Edit("<pgdn>" + Repeat("<pgdn>", 5) + "<F4>");
  after = h.Document();
  ASSERT_EQ(after[96][0], char(store::kPageBreak));
  ASSERT_TRUE(after[97].starts_with("2 CONC ")) << after[97];
  EXPECT_EQ(after[96].substr(1) + after[97].substr(7), longer[96]);
  EXPECT_EQ(after[98], "1 NOTE I1 line 98");
  ExpectClean(h);
}

TEST(DeleteLine, ShortAndEmptyLinesDeleteOnlyThemselves) {
  for (const std::string text : {"1", "", "X NOTE"}) {
    SCOPED_TRACE("'" + text + "'");
    EditorFixture f;
    f.Load(Gedcom(Join({Individual("I1", 4), Individual("I2", 2)})));
    store::LineRecord r = f.RawRecord(3);  // "1 NOTE I1 line 3"
    store::SetText(r, text);
    f.PutRecord(3, r);
    f.Edit("<pgdn><down><down><F4>");
    std::vector<std::string> expected = Join({{"0 HEAD"}, Individual("I1", 4), Individual("I2", 2), {"0 TRLR"}});
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(f.Document(), expected);
    ExpectClean(f);
  }
}

TEST(DeleteLine, RowOneOfScreenTwoReloadsFromALiveLine) {
  EditorFixture f;
  std::vector<std::string> person = Individual("I1", 45);
  person[19] = "1 NOTE twenty";  // line 20 with a subtree
  person[20] = "2 CONT x";
  f.Load(Gedcom(Join({person, Individual("I2", 2)})));
  f.Edit("<pgdn><pgdn>");
  ASSERT_EQ(f.Field(1), "1 NOTE twenty");
  const int32_t gone = f.ed.page.recordNumbers[1];
  f.More("<F4>");
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 22");
  for (int i = 1; i <= f.ed.page.lineCount; ++i) EXPECT_NE(f.ed.page.recordNumbers[i], gone);
  for (int i = 1; i <= f.ed.chain.length; ++i) EXPECT_NE(f.ed.chain.entries[i], gone);
  // Editing the line shown lands in a live record.
  f.More("<end>!<ret>");
  EXPECT_EQ(f.Document()[20], "1 NOTE I1 line 22!");
  ExpectClean(f);
}

TEST(DeleteLine, AStructureTwiceInTheChainLeavesNoEntryOfIt) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 3), {"0 @F1@ FAM", "1 HUSB @I1@"}, Individual("I2", 2)})));
  f.Edit("<pgdn><pgdn>");  // chain: header, I1, F1
  const int32_t i1 = f.ed.chain.entries[2];
  page::RecordInChain(f.ed, i1);  // as a go-to back to I1 would
  LoadPageFrom(f, i1);
  f.More("<F4>");
  EXPECT_EQ(f.Field(1), "0 @F1@ FAM");
  ASSERT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(f.ed.chain.entries[1], 0);
  EXPECT_EQ(f.Record(f.ed.chain.entries[2]), "0 @F1@ FAM");
  f.More("<pgup>");
  EXPECT_EQ(f.Field(1), "0 HEAD");
  ExpectClean(f);
}

TEST(DeleteLine, TheFirstRecordIsRefusedWhateverItsText) {
  EditorFixture f;
  f.Load(Gedcom({"1 SOUR X", "0 @I1@ INDI"}));
  f.Edit("<end><bs>X<ret><up><F4>");
  ASSERT_EQ(f.Record(0), "0 HEAX");
  const std::vector<std::string> before = f.Document();
  EXPECT_EQ(f.console.beeps, 1);
  EXPECT_EQ(f.Document(), before);
  ExpectClean(f);
}

TEST(DeleteLine, AFailedUnlinkIsReportedAndLeavesChainAndPage) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 5)));
  f.Edit("<pgdn><down>");
  const std::vector<std::string> before = f.Document();
  const int chain = f.ed.chain.length;
  f.files.writes = 0;
  f.files.failWriteAt = 1;
  f.More("<F4>");
  EXPECT_EQ(f.ioErrors, std::vector<int>{store::kErrShortWrite});
  EXPECT_EQ(f.Document(), before);
  EXPECT_EQ(f.ed.chain.length, chain);
  EXPECT_EQ(f.Field(2), "1 NOTE I1 line 2");
  ExpectClean(f);
}

TEST(DeleteLine, KeysTypedDuringThePauseAreDropped) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 8)));
  f.Edit("<pgdn><down><F4><F4><F4><wait:10><down>");
  EXPECT_EQ(f.console.sleeps, std::vector<int>{500});
  EXPECT_EQ(f.ed.page.lineCount, 7);  // one F4 only
  EXPECT_EQ(f.cursorRow(), 3);        // the key after the pause counts
  ExpectClean(f);
}

}  // namespace
}  // namespace editor_test
