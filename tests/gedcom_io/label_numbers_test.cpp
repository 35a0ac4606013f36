// The number files of the two indexes: made by the import as a rebuild from
// the index would make them, rebuilt when they disagree, and what they tell
// about a new label without a lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/label_index.h"
#include "store/work_files.h"
#include "tests/support/temp_dir.h"

namespace {

using gedcom_io::ImportOutcome;

std::string Document(const std::vector<std::string>& level0) {
  std::string out = "0 HEAD\r\n1 CHAR UTF-8\r\n";
  for (const std::string& l : level0) out += l + "\r\n1 NOTE x\r\n";
  return out + "0 TRLR\r\n";
}

struct Imported {
  test_support::TempDir dir;
  store::FileLayer files;
  store::WorkFiles w;
  explicit Imported(const std::vector<std::string>& level0) {
    dir.Write("family.ged", Document(level0));
    w.files = &files;
    store::AssignNames(w, dir.File("family.ged"), dir.path());
    EXPECT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path()).outcome, ImportOutcome::kImported);
    EXPECT_EQ(store::OpenWorkFiles(w), 0);
  }
  ~Imported() { store::CloseWorkFiles(w); }
  std::string Bytes(const store::RecordFile& f) { return test_support::ReadFile(store::LabelNumberFileName(f)); }
};

// Labels of every shape: prefixed, zero-filled, of another prefix, longer
// than an index record holds, without a number, a family under a person's
// letter.
const std::vector<std::string> kMixed = {
    "0 @I1@ INDI",   "0 @I0099@ INDI", "0 @P7@ INDI",  "0 @I392005955647@ INDI", "0 @FATHER@ INDI",
    "0 @I12@ INDI",  "0 @F1@ FAM",     "0 @F20@ FAM",  "0 @I500@ FAM",           "0 @F3@ FAM",
};

TEST(LabelNumbers, TheImportWritesWhatARebuildFromTheIndexWrites) {
  Imported im(kMixed);
  const std::string persons = im.Bytes(im.w.idx), families = im.Bytes(im.w.fdx);
  EXPECT_EQ(persons.size(), 6u * store::kNumberRecordSize);
  EXPECT_EQ(families.size(), 4u * store::kNumberRecordSize);
  store::GreatestLabel g;
  ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.idx, g), 0);
  EXPECT_EQ(g.number, 392005955647);
  EXPECT_EQ(g.entry, 3);
  ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.fdx, g), 0);
  EXPECT_EQ(g.number, 500);
  EXPECT_EQ(g.entry, 2);
  // Gone (work files of an earlier version): the first look rebuilds them
  // from the index, byte for byte as the import wrote them.
  store::DeleteLabelNumberFiles(im.w);
  ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.idx, g), 0);
  ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.fdx, g), 0);
  EXPECT_EQ(im.Bytes(im.w.idx), persons);
  EXPECT_EQ(im.Bytes(im.w.fdx), families);
}

// Files that do not describe the index: of the earlier 16-byte layout, cut
// short, a last record of another entry (a crash between the index's write
// and its record's). Each is rebuilt before it is believed.
TEST(LabelNumbers, AFileThatDisagreesIsRebuilt) {
  Imported im({"0 @I1@ INDI", "0 @I7@ INDI", "0 @I3@ INDI"});
  const std::string good = im.Bytes(im.w.idx);
  std::string earlier;  // greatest, entry, CRC per entry, as the earlier version wrote them
  for (int i = 0; i < 3; ++i) earlier += good.substr(size_t(i) * store::kNumberRecordSize, 16);
  std::string stale = good;  // the last record is the one before it again
  const size_t size = store::kNumberRecordSize;
  stale.replace(2 * size, size, good.substr(size, size));
  for (const std::string& bytes : {earlier, good.substr(0, 2 * size), stale}) {
    store::ResetLabelIndex(im.w);
    im.dir.Write("family.IDN", bytes);
    store::GreatestLabel g;
    ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.idx, g), 0);
    EXPECT_EQ(g.number, 7);
    EXPECT_EQ(g.entry, 1);
    EXPECT_EQ(im.Bytes(im.w.idx), good);
  }
}

// What the number files tell about a new label: free, held, or nothing
// (then it is looked up).
TEST(LabelNumbers, WhatTheNumbersTellAboutANewLabel) {
  const std::optional<bool> kFree = false, kHeld = true, kUnknown = std::nullopt;
  const std::vector<std::string> plain = {"0 @I1@ INDI", "0 @I2@ INDI", "0 @F1@ FAM"};
  const std::vector<std::string> shared = {"0 @1@ INDI", "0 @2@ FAM", "0 @3@ INDI", "0 @4@ FAM"};
  struct Case {
    std::vector<std::string> level0;
    std::string label;
    std::optional<bool> inUse;
  } cases[] = {
      {{}, "I1@", kFree},
      {plain, "I3@", kFree},
      {plain, "F2@", kFree},
      {plain, "I2@", kHeld},
      {plain, "I1@", kHeld},
      {plain, "F1@", kHeld},
      // The other index holds labels of the same prefix, up to 7.
      {{"0 @I1@ INDI", "0 @I2@ INDI", "0 @I7@ FAM"}, "I3@", kFree},
      {{"0 @I1@ INDI", "0 @I2@ INDI", "0 @I7@ FAM"}, "I7@", kHeld},
      {{"0 @I1@ INDI", "0 @I2@ INDI", "0 @I7@ FAM"}, "I8@", kFree},
      // ... or of a prefix other than its first numbered label's.
      {{"0 @I1@ INDI", "0 @F1@ FAM", "0 @I7@ FAM"}, "I3@", kFree},
      {{"0 @I1@ INDI", "0 @F1@ FAM", "0 @I7@ FAM"}, "I7@", kHeld},
      {{"0 @I1@ INDI", "0 @F9@ FAM"}, "I2@", kFree},  // F9 says nothing about "I"
      // Numbers shared by both kinds.
      {shared, "4@", kHeld},
      {shared, "2@", kHeld},
      {shared, "5@", kFree},
      // Zeros in front: "I0100@" is not "I100@", nor "I99@" "I0099@".
      {{"0 @I0099@ INDI"}, "I0100@", kFree},
      {{"0 @I0099@ INDI"}, "I0099@", kHeld},
      {{"0 @I0099@ INDI"}, "I99@", kFree},
      // A long label.
      {{"0 @I392005955647@ INDI"}, "I392005955648@", kFree},
      {{"0 @I392005955647@ INDI"}, "I392005955647@", kHeld},
      {{"0 @I392005955647@ INDI"}, "I092005955647@", kFree},  // its last characters agree
      // What is no numbered label of the plain form the numbers cannot tell.
      {{"0 @I1@ INDI"}, "I5", kUnknown},
      {{"0 @I1@ INDI"}, "I@5@", kUnknown},
      {{"0 @I1@ INDI"}, "FATHER@", kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " after " + (c.level0.empty() ? std::string("nothing") : c.level0.back()));
    Imported im(c.level0);
    EXPECT_EQ(store::LabelInUseByNumber(im.w, c.label), c.inUse);
  }
}

// An entry of a label an older import cut short (ten characters, no "@")
// may stand for any longer label that starts with it: once one is in an
// index, the numbers tell nothing.
TEST(LabelNumbers, ACutLabelLeavesEveryLabelToTheLookup) {
  Imported im({"0 @I1@ INDI", "0 @F1@ FAM"});
  ASSERT_EQ(store::LabelInUseByNumber(im.w, "I2@"), false);
  store::IndexRecord entry;
  store::SetLabel(entry, "I123456789");
  entry.record = 2;
  im.w.indexBuffer = entry;
  ASSERT_EQ(store::AppendIndex(im.w, im.w.fdx), 0);
  ASSERT_EQ(store::NoteAppendedEntry(im.w, im.w.fdx, 2, "I123456789"), 0);
  EXPECT_EQ(store::LabelInUseByNumber(im.w, "I2@"), std::nullopt);
  EXPECT_EQ(store::LabelInUseByNumber(im.w, "I1234567890@"), std::nullopt);
}

// The greatest label still there when F4 took structures away (their
// entries stay): from the number records back, reading the entries only
// past one that is gone.
TEST(LabelNumbers, TheGreatestLabelStillThere) {
  struct Case {
    std::vector<std::string> persons;
    std::set<int64_t> gone;
    int64_t entry;  // -1: none
    int64_t number;
  } cases[] = {
      {{"I1", "I2", "I3"}, {}, 2, 3},
      {{"I1", "I2", "I3"}, {2}, 1, 2},
      {{"I5", "I30", "I7", "I12"}, {1}, 3, 12},  // after the one gone
      {{"I5", "I30", "I7", "I12"}, {1, 3}, 2, 7},
      {{"I5", "I30", "I7", "I12"}, {1, 2, 3}, 0, 5},
      {{"I5", "I30", "I7", "I12"}, {0, 1, 2, 3}, -1, -1},
      {{"P50", "FATHER", "I10", "I60"}, {3}, 0, 50},  // any prefix
      {{"I392005955647", "I5", "I392005955640"}, {0}, 2, 392005955640},  // long labels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persons.back() + " " + std::to_string(c.gone.size()));
    std::vector<std::string> level0;
    for (const std::string& p : c.persons) level0.push_back("0 @" + p + "@ INDI");
    Imported im(level0);
    std::set<int32_t> goneRecords;
    store::WorkFiles copy = im.w;
    for (int64_t e : c.gone) {
      ASSERT_EQ(store::ReadIndex(copy, copy.idx, e), 0);
      goneRecords.insert(copy.indexBuffer.record);
    }
    store::GreatestLabel g;
    ASSERT_EQ(store::FindGreatestLiveLabel(
                  im.w, im.w.idx, [&](const store::IndexRecord& entry) { return !goneRecords.count(entry.record); }, g),
              0);
    EXPECT_EQ(g.entry, c.entry);
    EXPECT_EQ(g.number, c.number);
  }
}

// Made again a slice at a time (the editor's idle routine), going on where
// the last slice stopped, and right however the index changed between two
// slices: an entry appended, entries taken back.
TEST(LabelNumbers, AFileMadeAgainInSlices) {
  Imported im({"0 @I1@ INDI", "0 @I7@ INDI", "0 @I3@ INDI", "0 @P9@ INDI", "0 @I4@ INDI"});
  const std::string whole = im.Bytes(im.w.idx);
  store::DeleteLabelNumberFiles(im.w);
  EXPECT_FALSE(store::MendLabelNumberFiles(im.w, 2));
  EXPECT_EQ(im.Bytes(im.w.idx), whole.substr(0, 2 * store::kNumberRecordSize));
  EXPECT_FALSE(store::MendLabelNumberFiles(im.w, 2));
  EXPECT_TRUE(store::MendLabelNumberFiles(im.w, 2));
  EXPECT_EQ(im.Bytes(im.w.idx), whole);
  EXPECT_TRUE(store::MendLabelNumberFiles(im.w, 2));  // nothing to do

  // Half made, then an entry appended: the append finishes the file.
  store::DeleteLabelNumberFiles(im.w);
  EXPECT_FALSE(store::MendLabelNumberFiles(im.w, 2));
  store::IndexRecord entry;
  store::SetLabel(entry, "I12@");
  entry.record = 3;
  im.w.indexBuffer = entry;
  ASSERT_EQ(store::AppendIndex(im.w, im.w.idx), 0);
  ASSERT_EQ(store::NoteAppendedEntry(im.w, im.w.idx, 5, "I12@"), 0);
  const std::string appended = im.Bytes(im.w.idx);
  ASSERT_EQ(appended.size(), 6u * store::kNumberRecordSize);
  EXPECT_EQ(appended.substr(0, whole.size()), whole);
  store::GreatestLabel g;
  ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.idx, g), 0);
  EXPECT_EQ(g.number, 12);

  // Half made past entries an undo then takes back, and another entry in
  // their place (without its record): made from the start.
  store::DeleteLabelNumberFiles(im.w);
  EXPECT_FALSE(store::MendLabelNumberFiles(im.w, 4));
  std::filesystem::resize_file(im.w.idx.name, 2 * store::kIndexRecordSize);
  store::SetLabel(entry, "I20@");
  im.w.indexBuffer = entry;
  ASSERT_EQ(store::AppendIndex(im.w, im.w.idx), 0);
  EXPECT_TRUE(store::MendLabelNumberFiles(im.w, 4));
  const std::string mended = im.Bytes(im.w.idx);
  store::DeleteLabelNumberFiles(im.w);
  ASSERT_EQ(store::FindGreatestLabel(im.w, im.w.idx, g), 0);
  EXPECT_EQ(g.number, 20);
  EXPECT_EQ(mended, im.Bytes(im.w.idx));
}

}  // namespace
