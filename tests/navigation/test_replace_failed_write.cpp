// A write of the work file that fails in the middle of a global replace,
// after the journal took it: the work files are mended before the next
// change, the editing goes on, the work-file checker finds nothing, and the
// save holds exactly the changes reported as made. On a disk that stays
// full, every change is refused until space is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/journal.h"
#include "tests/navigation/navigation_fixture.h"
#include "tests/support/full_disk.h"

namespace navigation_test {
namespace {

const std::string kLater = "<wait:1>";  // a key after the search began
// Replace "line" by "LINE", ask first N, global Y, case kept.
const std::string kReplace = "<F6><tab><ret>line<ret>nLINE<ret>ny";

struct Session {
  test_support::FullDisk disk;
  NavFixture f;
  std::vector<std::string> replaced;  // the document after the replace
  Session() {
    f.work.files = &disk;
    f.Load(Gedcom(Join({Individual("I1", 4), Individual("I2", 4)})));
    EXPECT_EQ(store::OpenJournal(f.work), "");
    for (std::string line : f.Document()) {
      if (size_t at = line.find("line"); at != std::string::npos) line.replace(at, 4, "LINE");
      replaced.push_back(line);
    }
  }
  // The saved file, "" when the save was refused (its error in *error).
  std::string Saved(int* error = nullptr) {
    const std::string path = f.dir.File("SAVED.GED");
    const int e = gedcom_io::ExportWorkFile(f.work, path);
    if (error) *error = e;
    return e ? "" : test_support::ReadFile(path);
  }
};

std::string Text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

TEST(ReplaceFailedWrite, AWriteThatFailsOnceIsMendedAndTheEditingGoesOn) {
  Session s;
  s.disk.full = s.disk.transient = true;
  s.disk.room = 0;  // the commit's write of the work file (neighbouring records go out in one write)
  // The replace, its message, then a line edit on @I1@'s second line.
  s.f.Edit("<pgdn>" + kReplace + kLater + "x<down><end>Z<ret>");
  EXPECT_EQ(s.disk.failed, 1);
  EXPECT_TRUE(s.f.EverShown("6 changes made. Press any key.")) << test_support::Dump(s.f.console.shown);
  EXPECT_EQ(s.f.ioErrors, std::vector<int>{});
  std::vector<std::string> expected = s.replaced;
  expected[2] += "Z";
  EXPECT_EQ(s.f.Document(), expected);
  ExpectClean(s.f);
  EXPECT_EQ(s.Saved(), Text(expected));
}

TEST(ReplaceFailedWrite, OnAFullDiskEveryChangeIsRefusedUntilSpaceIsFreed) {
  Session s;
  s.disk.full = true;
  s.disk.room = 0;
  // The replace is in the journal when its write fails: it is made (a
  // restart has it), and the message says so after the error.
  s.f.Edit("<pgdn>" + kReplace + kLater + "x");
  EXPECT_EQ(s.f.ioErrors, std::vector<int>{store::kErrShortWrite});
  EXPECT_TRUE(s.f.EverShown("6 changes made. Press any key."));
  EXPECT_TRUE(store::WorkFilesUnmended(s.f.work));
  // A line edit is refused with its own message; so is the save.
  s.f.More("<down><end>Z<ret>");
  EXPECT_EQ(s.f.ioErrors, (std::vector<int>{store::kErrShortWrite, store::kErrWorkFilesUnmended}));
  int error = 0;
  EXPECT_EQ(s.Saved(&error), "");
  EXPECT_EQ(error, store::kErrWorkFilesUnmended);
  // Space freed. The next edit mends the work files; it was typed on the
  // line as the torn file showed it, so it is refused and the line shown
  // again as it now is; typed again, it is made. Moving over a line writes
  // nothing and is never refused.
  s.disk.full = false;
  s.f.More("<down><end>Y<ret>");
  EXPECT_FALSE(store::WorkFilesUnmended(s.f.work));
  EXPECT_EQ(s.f.ioErrors,
            (std::vector<int>{store::kErrShortWrite, store::kErrWorkFilesUnmended, store::kErrWorkFilesMended}));
  EXPECT_EQ(s.f.Document(), s.replaced);
  EXPECT_EQ(s.f.Field(4), "1 NOTE I1 LINE 4");
  s.f.More("<up><end>Y<ret>");
  EXPECT_EQ(s.f.ioErrors.size(), 3u);
  std::vector<std::string> expected = s.replaced;
  expected[4] += "Y";
  EXPECT_EQ(s.f.Document(), expected);
  ExpectClean(s.f);
  EXPECT_EQ(s.Saved(), Text(expected));
}

}  // namespace
}  // namespace navigation_test
