// The work file's record operations, the chain operations, the page-break
// marks and damaged files.
#include <gtest/gtest.h>

#include <fstream>

#include "store/file_layer.h"
#include "store/line_model.h"
#include "store/work_files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace store;

// A work file in a fresh directory, filled as a fresh import leaves it:
// record n links n - 1 and n + 1.
struct Fixture {
  test_support::TempDir dir;
  FaultyFileLayer files;
  WorkFiles w;

  explicit Fixture(const std::vector<std::string>& lines) {
    w.files = &files;
    AssignNames(w, "/elsewhere/test.ged", dir.path());
    EXPECT_EQ(CreateRecordFile(w, w.idx), 0);
    EXPECT_EQ(CreateRecordFile(w, w.fdx), 0);
    EXPECT_EQ(CreateRecordFile(w, w.wrk), 0);
    for (size_t n = 0; n < lines.size(); ++n) {
      w.current = {};
      SetText(w.current, lines[n]);
      w.current.previous = static_cast<int32_t>(n) - 1;
      w.current.next = static_cast<int32_t>(n) + 1;
      int32_t got = -1;
      EXPECT_EQ(AppendLine(w, got), 0);
      EXPECT_EQ(got, static_cast<int32_t>(n));
    }
  }
  LineRecord Record(int32_t n) {
    EXPECT_EQ(ReadLine(w, n), 0) << n;
    return w.current;
  }
  std::vector<std::string> Document() {
    std::vector<std::string> out;
    EXPECT_EQ(ReadLine(w, 0), 0);
    int64_t steps = LineRecordCount(w);
    do out.emplace_back(Text(w.current));
    while (ReadNextLine(w, steps));
    return out;
  }
  void ExpectConsistent() {
    auto problems = CheckWorkFiles(w);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
};

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("1 L" + std::to_string(i));
  lines[0] = "0 HEAD";
  return lines;
}

TEST(WorkFile, ThreeLinesGive267BytesLinkedInFileOrder) {
  Fixture f({"0 HEAD", "1 CHAR ASCII", "0 TRLR"});
  EXPECT_EQ(LineRecordCount(f.w), 3);
  const std::pair<int32_t, int32_t> links[] = {{-1, 1}, {0, 2}, {1, 3}};
  for (int n = 0; n < 3; ++n) {
    LineRecord r = f.Record(n);
    EXPECT_EQ(r.previous, links[n].first);
    EXPECT_EQ(r.next, links[n].second);
  }
  CloseWorkFiles(f.w);
  std::ifstream in(f.w.wrk.name, std::ios::binary | std::ios::ate);
  EXPECT_EQ(in.tellg(), 267);
}

TEST(WorkFile, PositionAdvancesAndReopenStartsAtZero) {
  Fixture f(Numbered(4));
  EXPECT_EQ(f.w.wrk.position, 4);
  f.Record(1);
  EXPECT_EQ(f.w.wrk.position, 2);
  EXPECT_EQ(f.w.currentNumber, 1);
  CloseWorkFiles(f.w);
  EXPECT_FALSE(IsOpen(f.w));
  EXPECT_EQ(ReadLine(f.w, 0), kErrFileClosed);
  EXPECT_EQ(OpenWorkFiles(f.w), 0);
  EXPECT_TRUE(f.w.openedSinceStart);
  EXPECT_EQ(f.w.wrk.position, 0);
  EXPECT_EQ(Text(f.Record(3)), "1 L3");
}

TEST(WorkFile, IndexRecordsAppendAndReadBack) {
  Fixture f(Numbered(3));
  for (int i = 0; i < 3; ++i) {
    SetLabel(f.w.indexBuffer, "I" + std::to_string(i) + "@");
    f.w.indexBuffer.record = 100000 + i;
    EXPECT_EQ(AppendIndex(f.w, f.w.idx), 0);
  }
  EXPECT_EQ(IndexRecordCount(f.w.idx), 3);
  EXPECT_EQ(ReadIndex(f.w, f.w.idx, 1), 0);
  EXPECT_EQ(Label(f.w.indexBuffer), "I1@");
  EXPECT_EQ(f.w.indexBuffer.record, 100001);
  EXPECT_EQ(ReadIndex(f.w, f.w.idx, 3), kErrShortRead);
}

TEST(Chain, InsertAfterRecordFiveOfTen) {
  Fixture f(Numbered(10));
  int error = -1;
  EXPECT_EQ(InsertLineAfter(f.w, 5, "2 NEW", &error), 10);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(LineRecordCount(f.w), 11);
  EXPECT_EQ(f.Record(5).next, 10);
  EXPECT_EQ(f.Record(10).previous, 5);
  EXPECT_EQ(f.Record(10).next, 6);
  EXPECT_EQ(f.Record(6).previous, 10);
  // Several lines after c: each after the one before gives them in order.
  int32_t at = InsertLineAfter(f.w, 10, "3 A");
  InsertLineAfter(f.w, at, "3 B");
  auto doc = f.Document();
  ASSERT_EQ(doc.size(), 13u);
  EXPECT_EQ(doc[6], "2 NEW");
  EXPECT_EQ(doc[7], "3 A");
  EXPECT_EQ(doc[8], "3 B");
  EXPECT_EQ(doc[9], "1 L6");
  f.ExpectConsistent();
}

TEST(Chain, InsertNeverBreaksTheChainWhenAWriteFails) {
  // Writes of an insert: 1 ending the old last line's link one past the
  // end, 2 the new record, 3 c's next number, 4 m's previous.
  for (int failing = 1; failing <= 4; ++failing) {
    Fixture f(Numbered(10));
    f.files.writes = 0;
    f.files.failWriteAt = failing;
    int error = 0;
    EXPECT_EQ(InsertLineAfter(f.w, 5, "2 NEW", &error), -1) << failing;
    EXPECT_EQ(error, kErrShortWrite);
    auto doc = f.Document();
    // Forwards, the document has either all old lines or the new one in place.
    EXPECT_EQ(doc.size(), failing == 4 ? 11u : 10u) << failing;
    EXPECT_EQ(doc.back(), "1 L9");
  }
}

TEST(Chain, InsertAfterTheLastRecordEndsTheChainWithoutACycle) {
  Fixture f(Numbered(3));  // record 2's next is 3, one past the end
  EXPECT_EQ(InsertLineAfter(f.w, 2, "1 END"), 3);
  LineRecord r = f.Record(3);
  EXPECT_EQ(r.previous, 2);
  EXPECT_NE(r.next, 3);
  EXPECT_EQ(f.Document().size(), 4u);
  f.ExpectConsistent();
}

TEST(Chain, UnlinkRecordsThreeAndFour) {
  Fixture f(Numbered(10));
  EXPECT_EQ(UnlinkLines(f.w, 3, 5), 0);
  EXPECT_EQ(f.Record(2).next, 5);
  EXPECT_EQ(f.Record(5).previous, 2);
  EXPECT_EQ(LineRecordCount(f.w), 10);
  EXPECT_EQ(Text(f.Record(3)), "1 L3");  // still in the file
  EXPECT_EQ(f.Document().size(), 8u);
  f.ExpectConsistent();
}

// Deleting the last lines of a chain that ends one past the end of the file
// (a fresh import without "0 TRLR"): the line left last must end the chain,
// not point at the number the next appended record gets.
TEST(Chain, UnlinkUpToTheEndLeavesNoLinkToTheNextAppendedRecord) {
  Fixture f(Numbered(5));  // record 4's next is 5, one past the end
  EXPECT_EQ(UnlinkLines(f.w, 4, 5), 0);
  EXPECT_EQ(f.Document(), (std::vector<std::string>{"0 HEAD", "1 L1", "1 L2", "1 L3"}));
  EXPECT_EQ(InsertLineAfter(f.w, 1, "2 NEW"), 5);
  EXPECT_EQ(f.Document(), (std::vector<std::string>{"0 HEAD", "1 L1", "2 NEW", "1 L2", "1 L3"}));
  f.ExpectConsistent();
}

TEST(Chain, WalksBackwardsToTheHead) {
  Fixture f(Numbered(6));
  f.Record(5);
  int64_t steps = LineRecordCount(f.w);
  int seen = 1;
  while (ReadPreviousLine(f.w, steps)) ++seen;
  EXPECT_EQ(seen, 6);
  EXPECT_EQ(f.w.currentNumber, 0);
}

std::vector<std::string> LongStructure(int lines, const std::string& body = "1 NOTE x") {
  std::vector<std::string> doc = {"0 HEAD", "0 @I1@ INDI"};
  for (int i = 1; i < lines; ++i) doc.push_back(body);
  doc.push_back("0 TRLR");
  return doc;
}

TEST(MarkSections, StructureOf200LinesIsMarkedOnLines96And191) {
  Fixture f(LongStructure(200));
  std::vector<std::string> level0;
  EXPECT_EQ(MarkSections(f.w, [&](std::string_view t) { level0.emplace_back(t); }), 0);
  EXPECT_EQ(level0, (std::vector<std::string>{"0 HEAD", "0 @I1@ INDI", "0 TRLR"}));
  auto doc = f.Document();
  ASSERT_EQ(doc.size(), 202u);
  for (size_t i = 0; i < doc.size(); ++i) {
    bool marked = !doc[i].empty() && doc[i][0] == '\x10';
    size_t lineOfStructure = i;  // doc[1] is line 1 of the INDI structure
    EXPECT_EQ(marked, lineOfStructure == 96 || lineOfStructure == 191) << i;
  }
  EXPECT_EQ(doc[96], "\x10" "1 NOTE x");
  f.ExpectConsistent();
}

TEST(MarkSections, AMarkedLineOf80CharactersKeepsEveryCharacter) {
  std::string line80 = "1 NOTE " + std::string(60, 'a') + " " + std::string(12, 'b');
  ASSERT_EQ(line80.size(), 80u);
  Fixture f(LongStructure(120, line80));
  EXPECT_EQ(MarkSections(f.w), 0);
  auto doc = f.Document();
  EXPECT_EQ(doc[96], "\x10" "1 NOTE " + std::string(60, 'a') + " " + std::string(11, 'b'));
  EXPECT_EQ(doc[97], "2 CONC b");
  for (const auto& t : doc) EXPECT_LE(t.size(), 80u);
  f.ExpectConsistent();
}

TEST(DamagedWorkFile, ShortFileBadLengthsCyclesAndWildLinksAreReadSafely) {
  Fixture f(Numbered(6));
  // A cycle: record 4 points back to record 1.
  f.Record(4);
  f.w.current.next = 1;
  ASSERT_EQ(WriteLine(f.w, 4), 0);
  EXPECT_EQ(f.Document().size(), 7u);  // stops after as many steps as records
  EXPECT_FALSE(CheckWorkFiles(f.w).empty());
  // A link out of range ends the walk.
  f.Record(2);
  f.w.current.next = 1 << 30;
  ASSERT_EQ(WriteLine(f.w, 2), 0);
  EXPECT_EQ(f.Document().size(), 3u);
  f.Record(2);
  f.w.current.next = -7;
  ASSERT_EQ(WriteLine(f.w, 2), 0);
  EXPECT_EQ(f.Document().size(), 3u);
  // A text length over 80 is clamped.
  uint8_t bad = 250;
  ASSERT_EQ(f.files.WriteAt(f.w.wrk.fd, 89, &bad, 1), 0);
  EXPECT_EQ(Text(f.Record(1)).size(), 80u);
  // A half record at the end does not count and cannot be read.
  ASSERT_EQ(f.files.WriteAt(f.w.wrk.fd, 6 * 89, "xyz", 3), 0);
  EXPECT_EQ(LineRecordCount(f.w), 6);
  EXPECT_EQ(ReadLine(f.w, 6), kErrShortRead);
  EXPECT_FALSE(CheckWorkFiles(f.w).empty());
}

TEST(DamagedWorkFile, EmptyWorkFileHasNoRecordZero) {
  Fixture f({});
  EXPECT_EQ(ReadLine(f.w, 0), kErrShortRead);
  EXPECT_EQ(MarkSections(f.w), kErrShortRead);
}

}  // namespace
