// The structure page loader, the write-back of a line, the chain.
#include <gtest/gtest.h>

#include "gedcom_io/import_export.h"
#include "pelorin_version.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/outside_checks.h"

namespace editor_test {
namespace {

using page::kPageLines;

std::string Marked(const std::string& s) { return std::string(1, char(store::kPageBreak)) + s; }

TEST(HeaderAdjustment, PageShowsProgramAndVersionWorkFileKeepsTextUntilLeft) {
  EditorFixture f;
  f.Load(Gedcom({"1 SOUR ABC", "2 VERS 5.0", "1 GEDC", "2 VERS 5.5", "1 CHAR ANSEL", "2 VERS 1", "0 @I1@ INDI"}));
  f.Edit("");
  EXPECT_EQ(f.ed.page.lines[1], "0 HEAD");
  EXPECT_EQ(f.ed.page.lines[2], "1 SOUR Pelorin");
  EXPECT_EQ(f.ed.page.lines[3], "2 VERS " + std::string(pelorin::kVersion));
  EXPECT_EQ(f.ed.page.lines[4], "1 GEDC");
  EXPECT_EQ(f.ed.page.lines[5], "2 VERS 5.5");
  EXPECT_EQ(f.ed.page.lines[7], "2 VERS 1");
  EXPECT_EQ(f.Field(2), "1 SOUR Pelorin");
  EXPECT_EQ(f.Record(1), "1 SOUR ABC");
  EXPECT_EQ(f.Record(2), "2 VERS 5.0");

  f.More("<down><down>");  // leaves rows 1 and 2
  EXPECT_EQ(f.Record(0), "0 HEAD");
  EXPECT_EQ(f.Record(1), "1 SOUR Pelorin");
  EXPECT_EQ(f.Record(2), "2 VERS 5.0");
  f.More("<down>");
  EXPECT_EQ(f.Record(2), "2 VERS " + std::string(pelorin::kVersion));
  EXPECT_EQ(f.Record(4), "2 VERS 5.5");
}

TEST(HeaderAdjustment, TableOfLines) {
  struct Case { std::string text, lastLevel1, shown; } cases[] = {
      {"1 SOUR ABC", "", "1 SOUR Pelorin"},
      {"1 SOUR", "", "1 SOUR Pelorin"},
      {"2 VERS 5.0", "1 SOUR X", "2 VERS " + std::string(pelorin::kVersion)},
      {"2 VERS 5.5", "1 GEDC", "2 VERS 5.5"},
      {"2 VERS 1", "1 CHAR ANSEL", "2 VERS 1"},
      {"1 GEDC", "1 SOUR X", "1 GEDC"},
  };
  for (const Case& c : cases) EXPECT_EQ(page::AdjustHeaderLine(c.text, c.lastLevel1), c.shown) << c.text;
}

TEST(HeaderAdjustment, OnlyBelowTheHeader) {
  EditorFixture f;
  f.Load(Gedcom({"0 @S1@ SUBM", "1 SOUR ABC", "2 VERS 5.0"}));
  f.Edit("<pgdn>");
  EXPECT_EQ(f.ed.page.lines[2], "1 SOUR ABC");
  EXPECT_EQ(f.ed.page.lines[3], "2 VERS 5.0");
}

TEST(Loader, ScreensOfNineteenAndTwentyLines) {
  struct Case { int lines; bool secondScreen; } cases[] = {{19, false}, {20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EditorFixture f;
    f.Load(Gedcom(Join({Individual("I1", c.lines), Individual("I2", 3)})));
    f.Edit("<pgdn>");
    EXPECT_EQ(f.ed.page.lineCount, c.lines);
    EXPECT_EQ(page::IsFillerLine(f.ed.page.lines[20]), !c.secondScreen);
    f.More("<pgdn>");
    if (c.secondScreen) {
      EXPECT_EQ(f.ed.page.screenNumber, 2);
      EXPECT_EQ(f.Field(1), "1 NOTE I1 line 20");
      for (int r = 2; r <= 19; ++r) EXPECT_EQ(f.Row(r + 3), kFillerRow) << r;
      EXPECT_EQ(f.ed.chain.length, 2);
    } else {
      EXPECT_EQ(f.Field(1), "0 @I2@ INDI");
      EXPECT_EQ(f.ed.chain.length, 3);
    }
  }
}

TEST(Loader, LoadAtTrailerLoadsNothing) {
  EditorFixture f;
  f.Load(Gedcom({}));
  ASSERT_EQ(store::ReadLine(f.work, 1), 0);
  page::ResetEditorState(f.ed);
  page::LoadStructure(f.ed, true);
  EXPECT_EQ(f.ed.page.lineCount, 0);
  EXPECT_EQ(f.ed.chain.length, 0);
}

TEST(Loader, MarkedSectionShowsWithoutMarkAndWriteBackPutsItBack) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 100)));
  // The 96th line of the individual (record 96) carries the mark.
  ASSERT_EQ(f.Record(96), Marked("1 NOTE I1 line 96"));
  f.Edit("");
  ASSERT_EQ(store::ReadLine(f.work, 96), 0);
  page::FillPage(f.ed);
  page::LoadStructure(f.ed, false);
  EXPECT_EQ(f.ed.page.lines[1], "1 NOTE I1 line 96");
  EXPECT_EQ(f.ed.page.lineCount, 5);
  f.ed.page.lines[1] = "1 NOTE changed";
  page::WriteBackLine(f.ed, 1);
  EXPECT_EQ(f.Record(96), Marked("1 NOTE changed"));
}

TEST(Loader, ChainWalksEndWithoutHanging) {
  // Record 3's next link is changed: into itself, back to record 2, beyond
  // the file, and negative. Each load stops at record 3, and PgDn has no
  // next structure to go to.
  // A link into nowhere is damage and shows the read error; a link back
  // onto the page just ends the walk.
  struct Case { int32_t link; std::vector<int> errors; } cases[] = {
      {3, {}}, {2, {}}, {9999, {100}}, {-5, {100}}};
  for (const Case& c : cases) {
    const int32_t link = c.link;
    SCOPED_TRACE(link);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 5)));
    store::LineRecord r = f.RawRecord(3);
    r.next = link;
    f.PutRecord(3, r);
    f.Edit("<pgdn>");
    EXPECT_EQ(f.ed.page.lineCount, 3);
    EXPECT_TRUE(f.ed.chainEnded);
    EXPECT_EQ(f.ioErrors, c.errors);
    int beeps = f.console.beeps;
    f.More("<pgdn>");
    EXPECT_EQ(f.console.beeps, beeps + 1);
    EXPECT_EQ(f.ed.page.lines[1], "0 @I1@ INDI");
  }
}

TEST(Loader, RunLongerThanThePageIsCutAndTheRestFollowsByPgDn) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 100), Individual("I2", 2)})));
  // Take the mark away: a work file the import would never make.
  store::LineRecord r = f.RawRecord(96);
  store::SetText(r, "1 NOTE I1 line 96");
  f.PutRecord(96, r);
  f.Edit("<pgdn>");
  EXPECT_EQ(f.ed.page.lineCount, kPageLines);
  EXPECT_EQ(f.ed.page.lines[95], "1 NOTE I1 line 95");
  EXPECT_EQ(f.work.currentNumber, 96);
  f.More("<pgdn><pgdn><pgdn><pgdn>");
  EXPECT_EQ(f.ed.page.screenNumber, 5);
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 77");
  EXPECT_EQ(f.Field(19), "1 NOTE I1 line 95");
  f.More("<pgdn>");
  EXPECT_EQ(f.Field(1), "1 NOTE I1 line 96");
  EXPECT_EQ(f.Field(5), "1 NOTE I1 line 100");
  EXPECT_EQ(f.Row(9), kFillerRow);
  f.More("<pgdn>");
  EXPECT_EQ(f.Field(1), "0 @I2@ INDI");
  EXPECT_EQ(f.Document().size(), 104u);
}

TEST(WriteBack, FillerRowWritesNothing) {
  EditorFixture f;
  f.Load(Gedcom({}));
  f.Edit("");
  int writes = f.files.writes;
  page::WriteBackLine(f.ed, 5);
  EXPECT_EQ(f.files.writes, writes);
}

// The cursor leaves every line it moves over: a line (a marked one too)
// that holds what its record holds is not written again.
TEST(WriteBack, ALineAsItsRecordHoldsItIsNotWritten) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 4), {Marked("1 NOTE marked")}})));
  f.Edit("<pgdn><down><down><down><down><up><up><up><up>");
  const int writes = f.files.writes;
  for (int row = 1; row <= 5; ++row) page::WriteBackLine(f.ed, row);
  f.More("<down><down><down><down><up>");
  EXPECT_EQ(f.files.writes, writes);
  f.ed.page.lines[2] = "1 SOUR changed";
  page::WriteBackLine(f.ed, 2);
  EXPECT_EQ(f.files.writes, writes + 1);
  EXPECT_EQ(f.Record(2), "1 SOUR changed");
  EXPECT_EQ(f.Record(5), Marked("1 NOTE marked"));
}

TEST(WriteBack, KeepsTheReadPositionAndCurrentRecord) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 4)));
  f.Edit("<pgdn>");
  int32_t number = f.work.currentNumber;
  std::string text(store::Text(f.work.current));
  f.ed.page.lines[2] = "1 SOUR changed";
  page::WriteBackLine(f.ed, 2);
  EXPECT_EQ(f.Record(2), "1 SOUR changed");
  EXPECT_EQ(f.work.currentNumber, number);
  EXPECT_EQ(std::string(store::Text(f.work.current)), text);
}

// A marked line of 80 characters on the page: mark and text do not fit one
// record, so the text is split as the import splits a marked line; the
// record keeps the mark and the first piece, a CONC record the rest (cut
// between two letters), and the page shows both. No character is lost, and
// the saved file reads as the text in another GEDCOM reader.
TEST(WriteBack, MarkedLineOfEightyCharactersKeepsEveryCharacter) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 98), {"0 TRLR"}})));
  test_support::TempDir files(false);
  ASSERT_EQ(gedcom_io::ExportWorkFile(f.work, files.File("before.ged")), 0);
  f.Edit("");
  ASSERT_EQ(store::ReadLine(f.work, 96), 0);
  page::FillPage(f.ed);
  page::LoadStructure(f.ed, false);
  const std::string old = f.ed.page.lines[1];
  const std::string before = f.ed.page.lines[2];
  std::string text = "1 NOTE " + std::string(60, 'a') + " " + std::string(12, 'b');
  ASSERT_EQ(text.size(), 80u);
  f.ed.page.lines[1] = text;
  page::WriteBackLine(f.ed, 1);

  std::vector<std::string> pieces = store::MarkedPieces(text);
  ASSERT_EQ(pieces, (std::vector<std::string>{Marked(text.substr(0, 79)), "2 CONC b"}));
  EXPECT_EQ(f.Record(96), pieces[0]);
  EXPECT_EQ(f.ed.page.lines[1], pieces[0].substr(1));
  EXPECT_EQ(f.ed.page.lines[2], pieces[1]);
  EXPECT_EQ(f.ed.page.lines[3], before);
  EXPECT_EQ(f.ed.page.lineCount, 4);
  EXPECT_EQ(f.ed.page.recordNumbers[2], f.RawRecord(96).next);
  EXPECT_EQ(f.Record(f.ed.page.recordNumbers[2]), pieces[1]);
  // Written back again, unchanged, nothing more is inserted.
  int64_t records = store::LineRecordCount(f.work);
  page::WriteBackLine(f.ed, 1);
  page::WriteBackLine(f.ed, 2);
  EXPECT_EQ(store::LineRecordCount(f.work), records);
  EXPECT_EQ(store::CheckWorkFiles(f.work), std::vector<std::string>{});

  // The saved file, read by the independent reader, is the file before
  // with the one line changed.
  std::string want = test_support::ReadFile(files.File("before.ged"));
  ASSERT_NE(want.find(old + "\r\n"), std::string::npos);
  want.replace(want.find(old + "\r\n"), old.size(), text);
  files.Write("want.ged", want);
  ASSERT_EQ(gedcom_io::ExportWorkFile(f.work, files.File("saved.ged")), 0);
  PELORIN_NEED_GEDCOM_READER();
  test_support::ReaderComparison c = test_support::CompareInGedcomReader(files.File("want.ged"), files.File("saved.ged"));
  EXPECT_EQ(c.exitCode, 0) << c.output;
}

// A marked line longer than a record is split as the import splits it at a
// page-break position: once, the mark counted in the first piece's limit,
// with no one-character CONC piece.
TEST(WriteBack, MarkedLongLineIsSplitOnceAsTheImportSplitsIt) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 98), {"0 TRLR"}})));
  f.Edit("");
  ASSERT_EQ(store::ReadLine(f.work, 96), 0);
  page::FillPage(f.ed);
  page::LoadStructure(f.ed, false);
  const std::string text =
      "2 NOTE A baptism event note (the event of baptism (not LDS), performed in infancy or later. See also BAPL "
      "and CHR).";
  f.ed.page.lines[1] = text;
  page::WriteBackLine(f.ed, 1);
  store::SectionCounter sections{store::kPageLines};
  const std::vector<std::string> imported = store::StoredPieces(text, sections);
  ASSERT_EQ(imported, (std::vector<std::string>{Marked(text.substr(0, 79)), "3 CONC " + text.substr(79)}));
  EXPECT_EQ(f.Record(96), imported[0]);
  EXPECT_EQ(f.Record(f.RawRecord(96).next), imported[1]);
  EXPECT_EQ(f.ed.page.lines[1], text.substr(0, 79));
  EXPECT_EQ(f.ed.page.lines[2], imported[1]);
  EXPECT_EQ(store::CheckWorkFiles(f.work), std::vector<std::string>{});
}

TEST(NextScreen, MovesLinesWithTheirRecordsAndEmptyLinesBecomeFiller) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 3)));
  f.Edit("");
  page::ResetEditorState(f.ed);
  for (int i = 1; i <= kPageLines; ++i) {
    f.ed.page.lines[i] = "1 NOTE " + std::to_string(i);
    f.ed.page.recordNumbers[i] = 1000 + i;
  }
  f.ed.page.lines[21] = "";  // an empty line of the structure
  page::NextScreen(f.ed);
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.ed.page.lines[1], "1 NOTE 20");
  EXPECT_EQ(f.ed.page.recordNumbers[1], 1020);
  EXPECT_TRUE(page::IsFillerLine(f.ed.page.lines[2]));
  EXPECT_EQ(f.ed.page.lines[76], "1 NOTE 95");
  EXPECT_EQ(f.ed.page.recordNumbers[76], 1095);
  for (int i = 77; i <= kPageLines; ++i) EXPECT_TRUE(page::IsFillerLine(f.ed.page.lines[i])) << i;
  EXPECT_EQ(test_support::Buffers(f.ed.form)[0], "1 NOTE 20");  // the fields are refreshed
}

TEST(NextScreen, WithNothingBeyondTheScreenReloadsBelowTheChainTop) {
  // Two chain entries: the structure below the top (the header) comes back
  // on its first screen. One entry: nothing is loaded.
  for (int entries : {2, 1}) {
    SCOPED_TRACE(entries);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 3)));
    f.Edit("<pgdn>");
    ASSERT_EQ(f.ed.chain.length, 2);
    if (entries == 1) f.ed.chain.length = 1;
    f.ed.page.screenNumber = 3;
    page::NextScreen(f.ed);
    EXPECT_EQ(f.ed.page.lines[1], entries == 2 ? "0 HEAD" : "0 @I1@ INDI");
    EXPECT_EQ(f.ed.page.screenNumber, entries == 2 ? 1 : 3);
    EXPECT_EQ(f.ed.chain.length, entries);
  }
}

TEST(Chain, RecordPopAndTop) {
  EditorFixture f;
  f.Load(Gedcom({}));
  page::ResetEditorState(f.ed);
  EXPECT_EQ(page::ChainTop(f.ed), 0);
  page::RecordInChain(f.ed, 7);
  page::RecordInChain(f.ed, 9);
  EXPECT_EQ(page::ChainTop(f.ed), 9);
  page::PopChain(f.ed);
  page::PopChain(f.ed);
  EXPECT_EQ(f.ed.chain.length, 1);
  EXPECT_EQ(page::ChainTop(f.ed), 7);
}

TEST(Chain, NoRecordInReportOrSearchModeOrGlobalReplace) {
  EditorFixture f;
  f.Load(Gedcom({}));
  page::ResetEditorState(f.ed);
  f.ed.mode = page::EditorMode::kSearch;
  page::LoadStructure(f.ed, true);
  f.ed.mode = page::EditorMode::kNormal;
  f.ed.globalReplace = true;
  ASSERT_EQ(store::ReadLine(f.work, 0), 0);
  page::LoadStructure(f.ed, true);
  EXPECT_EQ(f.ed.chain.length, 0);
  EXPECT_EQ(f.ed.parent.level, "0");
  EXPECT_EQ(f.ed.parent.tag, "HEAD");
}

TEST(Chain, The4001stNavigationLoadDropsTheOldestWithWorking) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 2)));
  f.Edit("");
  for (int i = 1; i <= page::kChainCapacity; ++i) f.ed.chain.entries[i] = 1000 + i;
  f.ed.chain.length = page::kChainCapacity;
  f.console.history.clear();
  f.More("<pgdn>");
  EXPECT_EQ(f.ed.chain.length, page::kChainCapacity);
  EXPECT_EQ(f.ed.chain.entries[1], 1002);
  EXPECT_EQ(f.ed.chain.entries[3999], 1000 + page::kChainCapacity);
  EXPECT_EQ(page::ChainTop(f.ed), 1);
  bool working = false;
  for (const ui::Screen& s : f.console.history)
    working = working || test_support::TextAt(s, 2, 24, "Working...", ui::kBlack, ui::kYellow);
  EXPECT_TRUE(working);
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, page::kNormalKeyBar, ui::kYellow, ui::kBlack));
}

}  // namespace
}  // namespace editor_test

namespace editor_test {
namespace {

// The page remembers where its structure starts; a reload in place starts
// there even when the chain's top names another structure, and every load
// shows the first screen with fresh fields and no cross-reference mark.
TEST(StartRecord, ReloadInPlaceUsesThePageNotTheChainTop) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 3), Individual("I2", 30)})));  // I1 at 1, I2 at 4
  f.Edit("<pgdn><pgdn>");  // I1, then I2 (both appended)
  ASSERT_EQ(f.ed.page.lines[1], "0 @I2@ INDI");
  EXPECT_EQ(f.ed.page.startRecord, 4);
  // As a chain-list choice or a halted search leaves it: I1 shown, I2 on top.
  ASSERT_EQ(page::ReadStartRecord(f.ed, 1), 0);
  page::FillPage(f.ed);
  page::LoadStructure(f.ed, false);
  EXPECT_EQ(f.ed.page.startRecord, 1);
  EXPECT_EQ(page::ChainTop(f.ed), 4);
  f.ed.page.lines[2] = "1 NOTE typed";  // a field buffer the reload must replace
  ASSERT_EQ(page::ReloadInPlace(f.ed), 0);
  EXPECT_EQ(f.ed.page.lines[1], "0 @I1@ INDI");
  EXPECT_EQ(f.ed.page.lines[2], "1 NOTE I1 line 2");
  EXPECT_EQ(test_support::Row(f.ui.screen, 5).substr(0, 16), "1 NOTE I1 line 2");
  EXPECT_EQ(f.ed.chain.length, 3);
  page::MakeShownStructureTop(f.ed);
  EXPECT_EQ(f.ed.chain.length, 4);
  EXPECT_EQ(page::ChainTop(f.ed), 1);
  page::MakeShownStructureTop(f.ed);  // already the top: nothing more
  EXPECT_EQ(f.ed.chain.length, 4);
}

TEST(StartRecord, EveryLoadShowsTheFirstScreenWithoutTheMark) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 30), Individual("I2", 3)})));
  f.Edit("<pgdn><pgdn>");  // I1, its second screen
  ASSERT_EQ(f.ed.page.screenNumber, 2);
  f.ed.crossReferenceMark = 3;
  ASSERT_EQ(page::ReloadInPlace(f.ed), 0);
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.ed.crossReferenceMark, 0);
  EXPECT_EQ(test_support::Row(f.ui.screen, 4).substr(0, 12), "0 @I1@ INDI ");
}

}  // namespace
}  // namespace editor_test
