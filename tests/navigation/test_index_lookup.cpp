// The index lookup: the direct probe, the search in file order, the trust
// check of an entry, and the load of the structure it names.
#include <gtest/gtest.h>

#include "navigation/index_lookup.h"
#include "tests/editor/editor_fixture.h"

namespace {

using editor_test::EditorFixture;
using editor_test::Gedcom;
using editor_test::Individual;
using editor_test::Join;

struct LookupFixture : EditorFixture {
  // Loads the document and shows its header, as an edit session starts.
  void Open(const std::vector<std::string>& lines) {
    Load(Gedcom(lines));
    page::ResetEditorState(ed);
    page::LoadStructure(ed, true);
  }
  // Appends an index entry to .IDX (or .FDX) by hand.
  void AddEntry(store::RecordFile& f, const std::string& label, int32_t record) {
    store::SetLabel(work.indexBuffer, label);
    work.indexBuffer.record = record;
    ASSERT_EQ(store::AppendIndex(work, f), 0);
  }
  int32_t Find(const std::string& label) { return navigation::FindIndexedRecord(work, label); }
};

std::vector<std::string> Persons(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("0 @I" + std::to_string(i) + "@ INDI");
  return out;
}

TEST(IndexLookup, ALookupReadsOneIndexRecordAndTheLinesItChecks) {
  LookupFixture f;
  f.Open(Persons(9));
  EXPECT_EQ(f.Find("I1@"), 1);  // the first lookup reads the index once
  for (const char* label : {"I7@", "I3@", "I9@"}) {
    const int readsBefore = f.files.reads;
    EXPECT_NE(f.Find(label), -1);
    // The last index entry the table knows (unchanged?), the entry, the
    // line and the line before it: nothing else.
    EXPECT_EQ(f.files.reads - readsBefore, 4) << label;
  }
}

TEST(IndexLookup, LabelsOutOfOrderAndBadNumbersFallBackToTheSearch) {
  LookupFixture f;
  // Records: 0 HEAD, 1 I7, 2 I3, 3 I0, 4 I, 5 IX, 6 I99999999, 7 F2, 8 F1.
  f.Open({"0 @I7@ INDI", "0 @I3@ INDI", "0 @I0@ INDI", "0 @I@ INDI", "0 @IX@ INDI", "0 @I99999999@ INDI",
          "0 @F2@ FAM", "0 @F1@ FAM"});
  const std::pair<std::string, int32_t> cases[] = {
      {"I7@", 1}, {"I3@", 2}, {"I0@", 3}, {"I@", 4}, {"IX@", 5}, {"I99999999@", 6}, {"F2@", 7}, {"F1@", 8},
      {"I8@", -1}, {"I2@", -1}, {"F3@", -1},
      {"I7", -1},             // the closing "@" belongs to the label
      {"i7@", -1},            // case counts
      {"S1@", -1},            // not an indexed kind
      {"", -1},
  };
  for (const auto& [label, record] : cases) EXPECT_EQ(f.Find(label), record) << label;
  EXPECT_EQ(navigation::LabelNumber("I99999999999@"), std::nullopt);  // no overflow into a probe
  EXPECT_EQ(navigation::LabelNumber("I-3@"), std::nullopt);
  EXPECT_EQ(navigation::LabelNumber("I21@"), 21);
  EXPECT_EQ(navigation::LabelNumber("I0021@"), 21);
}

TEST(IndexLookup, LabelsOfAnyLengthAndShapeAreFoundByTheRecordsTag) {
  LookupFixture f;
  f.Open({"0 @I100000@ INDI", "0 @I12345678@ INDI", "0 @I123456789@ INDI", "0 @F20000001@ FAM",
          "0 @I392005955647@ INDI", "0 @I392005955648@ INDI", "0 @33076125@ FAM", "0 @FATHER@ INDI",
          "0 @PARENTS@ FAM", "0 @X392005955647@ INDI"});
  const std::pair<std::string, int32_t> cases[] = {
      {"I100000@", 1}, {"I12345678@", 2}, {"I123456789@", 3}, {"F20000001@", 4},
      {"I392005955647@", 5}, {"I392005955648@", 6},  // the same length and much the same end
      {"33076125@", 7}, {"FATHER@", 8}, {"PARENTS@", 9},
      {"X392005955647@", 10},                         // the same last ten characters as record 5
      {"I392005955649@", -1}, {"392005955647@", -1}, {"I123456789", -1}, {"FATHER", -1},
  };
  for (const auto& [label, record] : cases) EXPECT_EQ(f.Find(label), record) << label;
  // The kind is the tag's: FATHER is a person, 33076125 a family.
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "FATHER@", store::IndexKind::kPerson), 8);
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "FATHER@", store::IndexKind::kFamily), -1);
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "33076125@", store::IndexKind::kFamily), 7);
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "33076125@", store::IndexKind::kPerson), -1);
  ExpectClean(f);
}

TEST(IndexLookup, ALabelLongerThanALineRecordIsFoundOnItsPieces) {
  LookupFixture f;
  const std::string label = "THEXREF" + std::string(76, 'X') + "REFID@";  // the line: 92 bytes
  f.Open({"0 @I1@ INDI", "0 @" + label + " INDI", "1 NAME Long /Label/"});
  EXPECT_EQ(f.Find(label), 2);
  EXPECT_EQ(f.Find("THEXREF" + std::string(76, 'X') + "REFIX@"), -1);
  ExpectClean(f);
}

TEST(IndexLookup, LabelsCutByAnOlderImportMissTheWholeLabel) {
  LookupFixture f;
  f.Open({"0 @I1234567@ INDI"});
  // The entry an older version of the import wrote: 7 characters, no "@".
  ASSERT_EQ(store::CreateRecordFile(f.work, f.work.idx), 0);
  f.AddEntry(f.work.idx, "I123456", 1);
  EXPECT_EQ(f.Find("I1234567@"), -1);
  EXPECT_EQ(f.Find("I123456"), 1);  // the entry itself, as a list shows it, is still live
}

TEST(IndexLookup, EntriesTheWorkFileContradictsAreNotTrusted) {
  LookupFixture f;
  // 0 HEAD, 1 I1, 2 note, 3 I2, 4 I3, 5 TRLR
  f.Open({"0 @I1@ INDI", "1 NOTE x", "0 @I2@ INDI", "0 @I3@ INDI"});
  ASSERT_EQ(f.Find("I2@"), 3);
  // I2 deleted (unlinked): its entry is stale.
  ASSERT_EQ(store::UnlinkLines(f.work, 3, 4), 0);
  EXPECT_EQ(f.Find("I2@"), -1);
  EXPECT_FALSE(navigation::IsLiveStructureStart(f.work, 3, "I2@"));
  // Entries into nowhere, onto a line without the label, onto a line that
  // only mentions it, for a label that exists further on.
  ASSERT_EQ(store::CreateRecordFile(f.work, f.work.idx), 0);
  f.AddEntry(f.work.idx, "I3@", 99);
  f.AddEntry(f.work.idx, "I3@", -5);
  f.AddEntry(f.work.idx, "I3@", 2);
  f.AddEntry(f.work.idx, "I3@", 4);
  EXPECT_EQ(f.Find("I3@"), 4);  // the first trusted entry wins
  EXPECT_FALSE(navigation::IsLiveStructureStart(f.work, 2, "I3@"));
  EXPECT_TRUE(navigation::IsLiveStructureStart(f.work, 4, "I3@"));
  EXPECT_FALSE(navigation::IsLiveStructureStart(f.work, 0, "I3@"));  // the header holds no label
  EXPECT_FALSE(navigation::IsLiveStructureStart(f.work, 5, "I3@"));  // nor the trailer
}

TEST(IndexLookup, EmptyAndMissingIndexFilesFindNothing) {
  LookupFixture f;
  f.Open(Persons(2));
  ASSERT_EQ(store::CreateRecordFile(f.work, f.work.idx), 0);  // emptied
  EXPECT_EQ(f.Find("I1@"), -1);
  store::CloseRecordFile(f.work, f.work.idx);  // gone
  EXPECT_EQ(f.Find("I1@"), -1);
  EXPECT_EQ(f.work.fdx.fd >= 0, true);  // the lookup closes nothing
}

// While a journal group is open its writes are not in the files yet: the
// lookup sees them as every read of the store does (F7 adds a person and
// its index entry in one group).
TEST(IndexLookup, SeesTheWritesOfAnOpenJournalGroup) {
  LookupFixture f;
  f.Open(Persons(2));  // 0 HEAD, 1 I1, 2 I2, 3 TRLR
  ASSERT_EQ(store::OpenJournal(f.work), "");
  store::BeginGroup(f.work, "new person");
  const int32_t added = store::InsertLineAfter(f.work, 2, "0 @I3@ INDI");
  ASSERT_GE(added, 0);
  f.AddEntry(f.work.idx, "I3@", added);
  EXPECT_EQ(f.Find("I3@"), added);  // the probe
  f.AddEntry(f.work.idx, "I77@", added);
  EXPECT_EQ(f.Find("I77@"), -1);    // the search: the entry is there, the line holds another label
  EXPECT_EQ(f.Find("I1@"), 1);
  EXPECT_EQ(store::EndGroup(f.work), 0);
  EXPECT_EQ(f.Find("I3@"), added);
  store::CloseJournal(f.work);
}

TEST(IndexLookup, TheLookupKeepsTheCurrentRecordItWasGiven) {
  LookupFixture f;
  f.Open(Persons(3));
  const int32_t number = f.work.currentNumber;
  const int64_t position = f.work.wrk.position;
  EXPECT_EQ(f.Find("I3@"), 3);
  EXPECT_EQ(f.Find("I4@"), -1);
  EXPECT_EQ(f.work.currentNumber, number);
  EXPECT_EQ(f.work.wrk.position, position);
}

TEST(LookUpIndexedStructure, FoundLoadsTheStructureAndAppendsItToTheChain) {
  LookupFixture f;
  f.Open(Join({Individual("I1", 3), Individual("I2", 25), {"0 @F1@ FAM", "1 HUSB @I1@"}}));
  f.ed.page.screenNumber = 2;
  f.ed.crossReferenceMark = 4;
  ASSERT_TRUE(navigation::LookUpIndexedStructure(f.ed, "I2@"));
  EXPECT_EQ(f.ed.page.lines[1], "0 @I2@ INDI");
  EXPECT_EQ(f.ed.page.lineCount, 25);
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.ed.crossReferenceMark, 0);
  EXPECT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(page::ChainTop(f.ed), 4);
  EXPECT_EQ(f.ed.page.startRecord, 4);
  ASSERT_TRUE(navigation::LookUpIndexedStructure(f.ed, "F1@"));
  EXPECT_EQ(f.ed.page.lines[2], "1 HUSB @I1@");
  EXPECT_EQ(f.ed.page.lines[3], page::FillerLine());  // the longer structure before is gone
  EXPECT_EQ(f.ed.chain.length, 3);

  // In report mode the load leaves the chain alone.
  f.ed.mode = page::EditorMode::kReport;
  ASSERT_TRUE(navigation::LookUpIndexedStructure(f.ed, "I1@"));
  EXPECT_EQ(f.ed.page.lines[1], "0 @I1@ INDI");
  EXPECT_EQ(f.ed.chain.length, 3);
  EXPECT_EQ(page::ChainTop(f.ed), 29);
}

TEST(LookUpIndexedStructure, MissingLabelShowsTheMessageAndChangesNothing) {
  LookupFixture f;
  f.Open(Persons(2));
  const auto lines = f.ed.page.lines;
  const auto chain = f.ed.chain.entries;
  const int32_t current = f.work.currentNumber;
  f.console.AddKeys("x");
  ui::Key key;
  EXPECT_FALSE(navigation::LookUpIndexedStructure(f.ed, "I5@", false, &key));
  EXPECT_EQ(key.code, 'x');
  EXPECT_TRUE(test_support::TextAt(f.screen(), 2, 24, "@I5@ not found. Press any key to continue", ui::kYellow,
                                   ui::kBlack));
  EXPECT_EQ(f.ed.page.lines, lines);
  EXPECT_EQ(f.ed.chain.entries, chain);
  EXPECT_EQ(f.ed.chain.length, 1);
  EXPECT_EQ(f.work.currentNumber, current);
  // Other kinds of label: no message, no key read.
  EXPECT_FALSE(navigation::LookUpIndexedStructure(f.ed, "S1@"));
  EXPECT_TRUE(f.console.ScriptEmpty());
}

}  // namespace
