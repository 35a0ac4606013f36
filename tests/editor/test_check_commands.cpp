// The checks in the editor: the message after a load, Alt-C's problems list
// and its go-to, and the message when a written line breaks something.
#include "tests/editor/editor_fixture.h"

#include <ranges>
#include <string_view>

#include "check/check.h"
#include "editor/check_commands.h"
#include "page/editor_screen.h"

namespace {

using editor_test::EditorFixture;
using editor_test::Gedcom;
using editor_test::Individual;
using editor_test::Join;

// A GEDCOM 5.5.1 text with the header and submitter the standard asks for
// (eight lines before the given ones).
std::string ValidGedcom(const std::vector<std::string>& lines) {
  return Gedcom(Join({{"1 SOUR PELORIN_TEST", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8",
                       "1 SUBM @U1@", "0 @U1@ SUBM", "1 NAME Ann Archivist"},
                      lines}));
}

// A sound family of three, then an individual of 45 lines whose 30th line
// names a missing family, and a day its month does not have (a warning);
// with a full 5.5.1 header (valid) or "0 HEAD" alone.
std::string Family(bool valid = false, int moreLines = 0) {
  return (valid ? ValidGedcom : Gedcom)(Join({{"0 @I1@ INDI", "1 NAME Ann", "1 FAMS @F1@", "0 @I2@ INDI", "1 NAME Bob", "1 FAMS @F1@",
                       "0 @I3@ INDI", "1 NAME Cy", "1 FAMC @F1@", "1 BIRT", "2 DATE 31 FEB 1900", "0 @F1@ FAM",
                       "1 HUSB @I2@", "1 WIFE @I1@", "1 CHIL @I3@"},
                      Individual("I4", 29),
                      {"1 FAMC @F9@"},
                      std::vector<std::string>(15, "1 NOTE filler"),
                      {"0 @F2@ FAM"},
                      moreLines > 0 ? Individual("I8", moreLines) : std::vector<std::string>{}}));
}

// The problems a full check of the work files finds now.
uint64_t ProblemsNow(EditorFixture& f) {
  check::Checker c;
  uint64_t n = 0;
  check::StartCheck(c, [&n](const check::Problem&) { ++n; });
  EXPECT_EQ(check::CheckStoredDocument(c, f.work), 0);
  return n;
}

// The first screen shown (-1: none) with `text` on `row`.
int FirstShown(const EditorFixture& f, int row, const std::string& text) {
  for (size_t i = 0; i < f.console.history.size(); ++i)
    if (test_support::Row(f.console.history[i], row).find(text) != std::string::npos) return int(i);
  return -1;
}

bool ScreenHas(const EditorFixture& f, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (f.Row(row).find(text) != std::string::npos) return true;
  return false;
}

std::string MessageLine(const EditorFixture& f) {
  std::string r = f.Row(24).substr(1, 78);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

TEST(CheckCommands, AfterTheLoadOneLineSaysHowManyProblems) {
  EditorFixture f;
  f.Load(Family(true));
  f.Edit("");
  EXPECT_EQ(MessageLine(f), "The file has 2 problems; Alt-C lists them.");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, "The file has 2 problems; Alt-C lists them.", ui::kYellow,
                                  ui::kBlack));
  f.More("<down><up>");  // the next redraw brings the key bar back
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));

  EditorFixture clean;
  clean.Load(ValidGedcom(Individual("I1", 3)));
  clean.Edit("");
  EXPECT_EQ(MessageLine(clean), "The check found no problems in the file.");
  EXPECT_EQ(editor::LoadCheckMessage(1), "The file has 1 problem; Alt-C lists it.");
}

TEST(CheckCommands, TheEditorComesFirstAndTheCheckRunsBehindIt) {
  // 6000 more lines: the check takes several slices of the key reader's
  // waits (every look at the clock is a virtual millisecond later).
  // One millisecond of waiting: the first structure is on screen, the
  // check is still under way.
  EditorFixture f;
  f.Load(Family(false, 6000));
  f.console.msPerClockLook = 1;
  f.EditNow("<wait:1>");
  EXPECT_EQ(f.Field(1), "0 HEAD");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  // Waiting on, the problem line comes when it ends, with the full check's count.
  EditorFixture g;
  g.Load(Family(false, 6000));
  g.console.msPerClockLook = 1;
  g.EditNow("<wait:300>");
  const std::string line = editor::LoadCheckMessage(ProblemsNow(g));
  EXPECT_EQ(MessageLine(g), line);
  const int first = FirstShown(g, 4, "0 HEAD"), problem = FirstShown(g, 24, line);
  ASSERT_GE(first, 0);
  EXPECT_GT(problem, first);
}

// After a fresh import the line checks are those the import made in its
// pass: the check behind the editor adds those between lines and reads no
// line for the others. (A line changed under the work files behind the
// journal's back shows it: only a check that reads the lines again sees it.)
TEST(CheckCommands, AfterAFreshImportOnlyTheChecksBetweenLinesRunBehindTheEditor) {
  for (const bool folded : {true, false}) {
    SCOPED_TRACE(folded ? "line checks in the import" : "the whole check behind the editor");
    EditorFixture f;
    f.Load(Family(true), folded);
    const uint64_t before = ProblemsNow(f);
    store::LineRecord r = f.RawRecord(10);  // "1 NAME Bob"
    store::SetText(r, "3 NAME Bob");        // a level jump
    f.PutRecord(10, r);
    ASSERT_EQ(ProblemsNow(f), before + 1);
    f.Edit("");
    EXPECT_EQ(MessageLine(f), editor::LoadCheckMessage(folded ? before : before + 1));
  }
}

TEST(CheckCommands, KeysDuringTheCheckComeFirstAndItsCountIsOfTheDocumentAsItEnds) {
  struct Case {
    const char* name;
    const char* keys;   // typed while the check runs, a slice of it between two keys
    const char* text;   // a line of the document afterwards
    int change;         // problems added (+) or mended (-) by the edit
  };
  // The last key moves off the row: the redraw gives row 24 back to the key
  // bar, and the problem line can take it.
  const Case cases[] = {
      // A pointer to no record, and the family's WIFE without its FAMS back.
      {"a pointer broken", "<pgdn>|<down>|<down>|<end>|<bs>|<bs>|9|@|<ret>|<up>", "1 FAMS @F9@", +2},
      {"a day mended", "<pgdn>|<pgdn>|<pgdn>|<down>|<down>|<down>|<down>|<a-d>|2 DATE 28 FEB 1900|<ret>|<up>",
       "2 DATE 28 FEB 1900", -1},
  };
  EditorFixture plain;
  plain.Load(Family(false, 6000));
  const uint64_t before = ProblemsNow(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.Load(Family(false, 6000));
    f.console.msPerClockLook = 1;
    std::string keys = "<wait:1>";
    for (const auto k : std::views::split(std::string_view(c.keys), '|'))
      keys += std::string(k.begin(), k.end()) + "<wait:1>";
    f.EditNow(keys + "<wait:300>");
    // The keys took effect in order; the check saw the document as it ended.
    const std::vector<std::string> doc = f.Document();
    EXPECT_NE(std::find(doc.begin(), doc.end(), c.text), doc.end());
    EXPECT_EQ(FirstShown(f, 24, editor::LoadCheckMessage(before)), -1);  // never the count of the document before
    EXPECT_EQ(ProblemsNow(f), before + uint64_t(int64_t(c.change)));
    EXPECT_EQ(MessageLine(f), editor::LoadCheckMessage(before + uint64_t(int64_t(c.change))));
  }
}

// The end of the check (its result joined, the labels a written line needs
// kept, its tables freed) runs in steps between keys like the check: a
// line written in any slice of the check or of its end is in the count
// the problem line gives.
TEST(CheckCommands, ALineWrittenInAnySliceOfTheCheckOrItsEndIsInTheCount) {
  std::vector<std::string> lines{"0 @I1@ INDI", "1 NAME Ann", "1 FAMS @F1@", "0 @I2@ INDI", "1 NAME Bob",
                                 "1 FAMS @F1@", "0 @F1@ FAM",  "1 HUSB @I2@", "1 WIFE @I1@"};
  for (int i = 1; i <= 20000; ++i) lines.push_back("0 @S" + std::to_string(i) + "@ SOUR");
  const std::string text = ValidGedcom(lines);
  uint64_t before = 0;
  int at = 0;  // slices of the check before the line is written (a wait of 1 ms: one slice)
  for (;; ++at) {
    SCOPED_TRACE("the line written after " + std::to_string(at) + " slices");
    EditorFixture f;
    f.Load(text);
    f.console.msPerClockLook = 1;
    before = ProblemsNow(f);
    // Ann's FAMS @F1@ becomes @F9@: a pointer to no record, and the family's
    // WIFE without its link back.
    f.EditNow("<pgdn><pgdn><down><down><end><bs><bs>9@<wait:" + std::to_string(at) + "><ret><up><wait:100>");
    const std::vector<std::string> doc = f.Document();
    ASSERT_NE(std::find(doc.begin(), doc.end(), "1 FAMS @F9@"), doc.end());
    ASSERT_EQ(ProblemsNow(f), before + 2);
    if (FirstShown(f, 24, editor::LoadCheckMessage(before)) >= 0) break;  // the check ended before the write
    EXPECT_EQ(MessageLine(f), editor::LoadCheckMessage(before + 2));
  }
  EXPECT_GT(at, 8);
}

TEST(CheckCommands, AltCDuringTheCheckShowsHowFarItIsThenTheList) {
  EditorFixture f;
  f.Load(Family(false, 6000));
  f.console.msPerClockLook = 1;
  f.EditNow("<wait:1><a-c>");
  const int progress = FirstShown(f, 24, "Checking: ");
  ASSERT_GE(progress, 0);
  EXPECT_EQ(FirstShown(f, 24, "Checking: 100%"), -1);
  const int list = FirstShown(f, 23, ": 1");  // a group's title row, when the list stands on screen
  EXPECT_TRUE(ScreenHas(f, "Dates (warnings): 1"));
  EXPECT_TRUE(list < 0 || list > progress);
  EXPECT_FALSE(ScreenHas(f, "problems; Alt-C lists them"));  // the list says it; no line after it
}

TEST(CheckCommands, AltCListsTheProblemsByCheckAndEnterGoesToTheLine) {
  EditorFixture f;
  f.Load(Family(true));
  f.Edit("<a-c>");
  // Grouped by check, errors before warnings, each with its count; a row
  // shows the label, the line and the text.
  EXPECT_TRUE(ScreenHas(f, "Pointers to no record or the wrong kind: 1"));
  EXPECT_TRUE(ScreenHas(f, "@I4@            54  1 FAMC @F9@"));
  EXPECT_TRUE(ScreenHas(f, "Dates (warnings): 1"));
  EXPECT_TRUE(ScreenHas(f, "@I3@            20  2 DATE 31 FEB 1900"));
  int pointers = 0, dates = 0;
  for (int row = 1; row <= 25; ++row) {
    if (f.Row(row).find("Pointers to no record") != std::string::npos) pointers = row;
    if (f.Row(row).find("Dates (warnings)") != std::string::npos) dates = row;
  }
  EXPECT_LT(pointers, dates);
  // Down to the first problem, ENTER: its structure, cursor on its line
  // (the 30th line of @I4@ is on the second screen), the message shown.
  EditorFixture g;
  g.Load(Family(true));
  g.Edit("<a-c><down><ret>");
  EXPECT_EQ(g.Field(1), "1 NOTE I4 line 20");
  EXPECT_EQ(g.ed.page.screenNumber, 2);
  EXPECT_EQ(g.cursorRow(), 11);
  EXPECT_EQ(g.Field(11), "1 FAMC @F9@");
  EXPECT_EQ(MessageLine(g), "@F9@ names no record");
  EXPECT_EQ(g.Document(), f.Document());  // nothing changed
  // A heading row goes to the first problem of its check.
  EditorFixture h;
  h.Load(Family(true));
  h.Edit("<a-c><down><down><ret>");
  EXPECT_EQ(h.Field(1), "0 @I3@ INDI");
  EXPECT_EQ(h.cursorRow(), 5);
  EXPECT_EQ(MessageLine(h), "\"31 FEB 1900\" names a day its month does not have");
}

TEST(CheckCommands, EscLeavesTheUserWhereHeWas) {
  EditorFixture f;
  f.Load(Family());
  f.Edit("<pgdn><down>");
  const int chain = f.ed.chain.length;
  EditorFixture g;
  g.Load(Family());
  g.Edit("<pgdn><down><a-c><esc>");
  EXPECT_FALSE(ScreenHas(g, "Dates (warnings): 1"));
  EXPECT_EQ(g.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(g.cursorRow(), 2);
  EXPECT_EQ(g.ed.chain.length, chain);
}

TEST(CheckCommands, ACleanFileHasNoList) {
  EditorFixture f;
  f.Load(ValidGedcom(Individual("I1", 3)));
  f.Edit("<a-c>");
  EXPECT_EQ(MessageLine(f), "The check found no problems in the file.");
  EXPECT_EQ(f.Field(1), "0 HEAD");
}

// An edit that breaks a link is named at once; the edit is kept.
TEST(CheckCommands, AWriteThatBreaksALinkIsNamedAtOnce) {
  struct Case {
    const char* name;
    const char* keys;    // from the first line of @I1@ (page line 1)
    const char* record;  // what line 3 of the document holds afterwards
    const char* message;
  };
  const Case cases[] = {
      {"a pointer to no record", "<down><down><end><bs><bs>9@<ret>", "1 FAMS @F9@", "@F9@ names no record"},
      {"a pointer to the wrong kind", "<down><down><end><bs><bs><bs>I2@<ret>", "1 FAMS @I2@",
       "FAMS @I2@ names an individual, not a family"},
      {"a family that does not link back", "<down><down><end><bs><bs>2@<ret>", "1 FAMS @F2@",
       "@F2@ has no HUSB or WIFE @I1@ back"},
      {"a link taken away", "<down><down><a-d>1 NOTE gone<ret>", "1 NOTE gone", "@I1@ has no FAMS @F1@ back"},
      {"an empty pointer", "<down><down><end><bs><bs><bs><bs><bs><ret>", "1 FAMS", "FAMS has an empty pointer"},
      {"a level jump", "<down><down><home>3<del><ret>", "3 FAMS @F1@", "level 3 follows level 1"},
      {"no GEDCOM line", "<down><down><a-d>1<ret>", "1", "not a GEDCOM line: it has no tag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.Load(Family());
    f.Edit(std::string("<pgdn>") + c.keys);
    EXPECT_EQ(f.Record(3), c.record);
    EXPECT_EQ(MessageLine(f), c.message);
  }
}

// A line written against the grammar of the file's version is named at
// once too: a value outside its enumeration, a date that does not parse, a
// tag where it may not stand.
TEST(CheckCommands, AWriteThatBreaksTheGrammarIsNamedAtOnce) {
  struct Case {
    const char* name;
    const char* keys;  // from the first line of the document
    int line;          // the line written
    const char* record;
    const char* message;
  };
  const Case cases[] = {
      {"a bad SEX value", "<pgdn><down><a-d>1 SEX male<ret>", 2, "1 SEX male",
       "SEX must be one of M, F, U (5.5.1), got \"male\""},
      {"a tag out of place", "<pgdn><down><a-d>1 PHON 555<ret>", 2, "1 PHON 555",
       "PHON is not allowed under INDI (5.5.1)"},
      {"a date that does not parse", "<pgdn><pgdn><pgdn><down><down><down><down><a-d>2 DATE sometime<ret>", 11,
       "2 DATE sometime", "\"sometime\" is not a valid date"},
      {"a good value says nothing", "<pgdn><down><a-d>1 SEX F<ret>", 2, "1 SEX F", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.Load(Family());
    f.Edit(c.keys);
    EXPECT_EQ(f.Record(c.line), c.record);
    if (c.message) EXPECT_EQ(MessageLine(f), c.message);
    else EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  }
}

TEST(CheckCommands, AWriteThatBreaksNothingSaysNothing) {
  EditorFixture f;
  f.Load(Family());
  // The name changes; the pointer of the family's husband moves to a
  // person that links back (@I2@ -> @I2@ again after a slip).
  f.Edit("<pgdn><down><end>e<ret>");
  EXPECT_EQ(f.Record(2), "1 NAME Anne");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  // A problem that was there before the edit is not news: FAMC @F9@
  // becomes FAMS @F9@, which names no record either.
  EditorFixture g;
  g.Load(Family());
  g.Edit("<a-c><down><ret><home><right><right><right><right><right><del>S<ret>");
  EXPECT_EQ(g.Record(45), "1 FAMS @F9@");
  EXPECT_TRUE(test_support::TextAt(g.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
}

TEST(CheckCommands, ANewLabelIsKnownToTheNextWrite) {
  EditorFixture f;
  f.Load(Family());
  // @F2@ becomes @F7@; a pointer to @F7@ is then no "names no record".
  f.Edit("<pgdn><pgdn><pgdn><pgdn><pgdn><pgdn><pgdn><pgdn>");
  ASSERT_EQ(f.Field(1), "0 @F2@ FAM");
  f.More("<home><right><right><right><right><del>7<ret>");
  EXPECT_EQ(f.Record(61), "0 @F7@ FAM");
  f.More("<up><c-pgup><pgdn>");
  ASSERT_EQ(f.Field(1), "0 @I1@ INDI");
  ASSERT_EQ(f.cursorRow(), 1);
  f.More("<down><down><end><bs><bs>7@<ret>");
  EXPECT_EQ(MessageLine(f), "@F7@ has no HUSB or WIFE @I1@ back");
}

}  // namespace

namespace {

// The structures appended since the table was made are read by their
// records; when an undo took appended records away and others came in
// their place, all level-0 lines are read again.
TEST(CheckCommands, AStructureInThePlaceOfOneTakenAway) {
  EditorFixture f;
  f.Load(Family());
  f.Edit("<pgdn>");
  ASSERT_EQ(f.Field(1), "0 @I1@ INDI");
  store::WorkFiles copy = f.work;
  const int64_t records = store::LineRecordCount(copy);
  ASSERT_EQ(store::InsertLineAfter(copy, 14, "0 @S9@ SOUR"), records);
  f.More("<down><a-d>1 SOUR @S9@<ret>");
  EXPECT_EQ(f.Record(2), "1 SOUR @S9@");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  // Taken away as an undo does (unlinked, the file cut back), and a note of
  // two lines appended in its place.
  ASSERT_EQ(store::UnlinkLines(copy, int32_t(records), f.RawRecord(int32_t(records)).next), 0);
  ASSERT_EQ(store::FilesOf(copy).Truncate(copy.wrk.fd, records * store::kLineRecordSize), 0);
  ASSERT_EQ(store::InsertLineAfter(copy, 14, "0 @N5@ NOTE A note"), records);
  ASSERT_GE(store::InsertLineAfter(copy, int32_t(records), "1 CONT on two lines"), 0);
  f.More("<up><a-d>1 NOTE @N5@<ret>");
  EXPECT_EQ(f.Record(2), "1 NOTE @N5@");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  f.More("<up><a-d>1 SOUR @S9@<ret>");
  EXPECT_EQ(MessageLine(f), "@S9@ names no record");
  // One more "@N5@", appended and taken out of the chain again (as F4
  // does), is read with the next appended records and leaves the first.
  const int32_t again = store::InsertLineAfter(copy, 14, "0 @N5@ NOTE Again");
  ASSERT_GE(again, 0);
  ASSERT_EQ(store::UnlinkLines(copy, again, f.RawRecord(again).next), 0);
  f.More("<up><a-d>1 NOTE @N77@<ret>");
  EXPECT_EQ(MessageLine(f), "@N77@ names no record");
  f.More("<up><a-d>1 NOTE @N5@<ret>");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
}

// A structure that came after the load's check (as F7 adds them) is found;
// one that was taken out of the chain (as F4 does) is not.
TEST(CheckCommands, StructuresAddedOrRemovedSinceTheCheck) {
  EditorFixture f;
  f.Load(Family());
  f.Edit("<pgdn>");
  ASSERT_EQ(f.Field(1), "0 @I1@ INDI");
  // A new source after @F1@'s last line, and @I2@ unlinked from the chain.
  store::WorkFiles copy = f.work;
  ASSERT_GE(store::InsertLineAfter(copy, 14, "0 @S9@ SOUR"), 0);
  ASSERT_EQ(store::UnlinkLines(copy, 4, 7), 0);
  f.More("<down><end> @S9@<ret>");
  EXPECT_EQ(f.Record(2), "1 NAME Ann @S9@");  // no pointer: nothing to say
  f.More("<up><a-d>1 SOUR @S9@<ret>");
  EXPECT_EQ(f.Record(2), "1 SOUR @S9@");
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
  f.More("<up><a-d>1 ASSO @I2@<ret>");
  EXPECT_EQ(MessageLine(f), "@I2@ names no record");
}

}  // namespace
