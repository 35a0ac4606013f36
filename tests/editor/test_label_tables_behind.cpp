// The store's label lookup tables made in slices behind the editor: a lookup
// while they are being made is right and finishes them, the editor's idle
// time makes them once the check after the load is done, and keys typed
// meanwhile come first.
#include "tests/editor/editor_fixture.h"

#include "navigation/index_lookup.h"
#include "store/label_index.h"

namespace {

using editor_test::EditorFixture;
using editor_test::Gedcom;

// Individuals I1..In (two lines each) and families F1..Fm.
std::string People(int persons, int families) {
  std::vector<std::string> lines;
  for (int i = 1; i <= persons; ++i) {
    lines.push_back("0 @I" + std::to_string(i) + "@ INDI");
    lines.push_back("1 NAME Person " + std::to_string(i));
  }
  for (int i = 1; i <= families; ++i) lines.push_back("0 @F" + std::to_string(i) + "@ FAM");
  return Gedcom(lines);
}

// Record of "0 @I<n>@ INDI" in People(): after the header, two lines each.
int32_t PersonRecord(int n) { return 1 + 2 * (n - 1); }

bool NeverMore() { return false; }

TEST(LabelTablesBehind, ALookupDuringTheBuildIsRightAndTheTablesFollowTheIndex) {
  // 10000 individuals: three blocks of entries; one block a call.
  EditorFixture f;
  f.Load(People(10000, 5));
  store::WorkFiles& w = f.work;
  EXPECT_FALSE(store::LabelTablesCurrent(w));
  EXPECT_FALSE(store::BuildLabelTables(w, NeverMore));
  EXPECT_FALSE(store::LabelTablesCurrent(w));
  // Labels in the part made and in the part still to come.
  EXPECT_EQ(navigation::FindIndexedRecord(w, "I7@"), PersonRecord(7));
  EXPECT_EQ(navigation::FindIndexedRecord(w, "I9999@"), PersonRecord(9999));
  EXPECT_EQ(navigation::FindIndexedRecord(w, "I10001@"), -1);
  // The lookup finished the individuals' table; the families' one is made
  // in the next call.
  EXPECT_TRUE(store::BuildLabelTables(w, NeverMore));
  EXPECT_TRUE(store::LabelTablesCurrent(w));
  EXPECT_EQ(navigation::FindIndexedRecord(w, "F5@"), PersonRecord(10001) + 4);

  // Entries dropped from the end (an undo) under a table half made: it is
  // made again from the index as it now stands.
  EditorFixture g;
  g.Load(People(10000, 0));
  ASSERT_FALSE(store::BuildLabelTables(g.work, NeverMore));
  ASSERT_FALSE(store::BuildLabelTables(g.work, NeverMore));  // 8192 entries in
  ASSERT_EQ(g.files.Truncate(g.work.idx.fd, 3000 * store::kIndexRecordSize), 0);
  EXPECT_EQ(navigation::FindIndexedRecord(g.work, "I3000@"), PersonRecord(3000));
  EXPECT_EQ(navigation::FindIndexedRecord(g.work, "I5000@"), -1);
  // An entry appended: the table is behind until it takes it in.
  EXPECT_TRUE(store::LabelTablesCurrent(g.work));
  store::SetLabel(g.work.indexBuffer, "I5000@");
  g.work.indexBuffer.record = PersonRecord(5000);
  ASSERT_EQ(store::AppendIndex(g.work, g.work.idx), 0);
  EXPECT_FALSE(store::LabelTablesCurrent(g.work));
  EXPECT_EQ(navigation::FindIndexedRecord(g.work, "I5000@"), PersonRecord(5000));
  EXPECT_TRUE(store::LabelTablesCurrent(g.work));
}

TEST(LabelTablesBehind, IdleTimeAfterTheCheckMakesThemAndALookupThenReadsNoIndexPass) {
  EditorFixture f;
  f.Load(People(10000, 3));
  f.console.msPerClockLook = 1;
  // The check behind the editor ends, then the idle time makes the tables.
  f.EditNow("<wait:2000>");
  ASSERT_TRUE(store::LabelTablesCurrent(f.work));
  EXPECT_GT(store::LabelTableBytes(f.work), 0u);
  // The last entry the table knows, the entry, the line and the one before.
  const int reads = f.files.reads;
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "I4321@"), PersonRecord(4321));
  EXPECT_EQ(f.files.reads - reads, 4);

  // A moment of waiting only: the check is still running; the tables are
  // not made on top of its own label table.
  EditorFixture g;
  g.Load(People(10000, 3));
  g.console.msPerClockLook = 1;
  g.EditNow("<wait:1>");
  EXPECT_FALSE(store::LabelTablesCurrent(g.work));
}

TEST(LabelTablesBehind, TheTableGrowsWithTheEntriesAppendedAndFindsEachOne) {
  // Entries appended one by one past the point where the table is made
  // again larger (more than 4 in 5 slots taken), each found at its number.
  EditorFixture f;
  f.Load(People(10, 0));
  store::WorkFiles& w = f.work;
  for (int i = 11; i <= 300; ++i) {
    store::SetLabel(w.indexBuffer, "I" + std::to_string(i) + "@");
    w.indexBuffer.record = 0;
    ASSERT_EQ(store::AppendIndex(w, w.idx), 0);
    if (i % 7 != 0 && i != 300) continue;
    for (int j = 1; j <= i; j += (j < 20 ? 1 : 13)) {
      int64_t found = -1;
      store::ForEachCandidate(w, w.idx, "I" + std::to_string(j) + "@", [&](int64_t entry, const store::IndexRecord&) {
        found = entry;
        return true;
      });
      ASSERT_EQ(found, j - 1) << i << " entries, label I" << j;
    }
  }
  EXPECT_LE(store::LabelTableBytes(w), size_t(300 * 15 / 10 * 4 * 2));
}

// The check after the load is over by 210 virtual ms, and the idle time has
// not yet begun the tables. From there a key every millisecond: the idle
// routine sets the build going, and each wait between two keys does one
// block of it (a key waiting ends a slice).
constexpr char kCheckOver[] = "<wait:210>";

TEST(LabelTablesBehind, KeysTypedWhileTheTablesAreMadeComeFirst) {
  EditorFixture f;
  f.Load(People(60000, 0));  // 15 blocks of entries
  f.console.msPerClockLook = 1;
  std::string keys = kCheckOver;
  for (int i = 0; i < 6; ++i) keys += "<wait:1><pgdn>";
  f.EditNow(keys);
  EXPECT_EQ(f.Field(1), "0 @I6@ INDI");  // every key, in order
  const int64_t covered = f.work.labelIndex->tables[0].covered;
  EXPECT_GT(covered, 0);  // the build went on between the keys
  EXPECT_LT(covered, 60000);
}

TEST(LabelTablesBehind, AWrittenPointerLineDuringTheBuildIsCheckedRight) {
  struct Case {
    const char* line;
    bool found;
  };
  for (const Case c : {Case{"1 ASSO @I59999@", true}, Case{"1 ASSO @I99999@", false}}) {
    SCOPED_TRACE(c.line);
    EditorFixture f;
    f.Load(People(60000, 0));
    f.console.msPerClockLook = 1;
    // Three blocks of the build made when the line is written (of 15).
    f.EditNow(std::string(kCheckOver) + "<wait:1><pgdn><wait:1><pgdn><wait:1><down><a-d>" + c.line + "<ret><up>");
    const std::vector<std::string> doc = f.Document();
    EXPECT_NE(std::find(doc.begin(), doc.end(), c.line), doc.end());
    bool said = false;
    for (const ui::Screen& s : f.console.history)
      said = said || test_support::Row(s, 24).find("@I99999@ names no record") != std::string::npos;
    EXPECT_EQ(said, !c.found);
    EXPECT_TRUE(store::LabelTablesCurrent(f.work));  // the lookup finished what the idle time began
  }
}

}  // namespace

namespace {

// A command's prompt reads keys in the idle routine's time while the check
// after the load waits for the command to end: the tables are not begun
// then, and the check still ends and says its line.
TEST(LabelTablesBehind, APromptDuringTheCheckNeitherBeginsTheTablesNorDropsTheCheck) {
  EditorFixture f;
  f.Load(People(60000, 0));
  f.console.msPerClockLook = 1;
  f.EditNow("<wait:1><F5><wait:1000>");
  EXPECT_EQ(f.work.labelIndex->tables[0].covered, 0);
  EditorFixture g;
  g.Load(People(60000, 0));
  g.console.msPerClockLook = 1;
  g.EditNow("<wait:1><F5><wait:1000><esc><wait:2000>");
  EXPECT_NE(g.Row(24).find("Alt-C lists them."), std::string::npos) << g.Row(24);
}

}  // namespace
