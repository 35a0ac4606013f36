// Record layouts, names, the file layer's error numbers and faults.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "store/file_layer.h"
#include "store/store.h"
#include "store/work_files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace store;

TEST(RecordFormat, LineRecordIsByteExact) {
  LineRecord r;
  SetText(r, "0 HEAD");
  // Four different bytes make the byte order visible: 0x01020304 must come out as 4, 3, 2, 1,
  // lowest byte first, while -1 fills its four bytes with 0xFF.
  r.next = 0x01020304;
  r.previous = -1;
  uint8_t b[kLineRecordSize];
  // The filler proves that EncodeLine itself zeroes the unused text bytes 7 to 80; in a buffer
  // that happened to hold zeros, a skipped padding step would pass.
  std::memset(b, 0xAA, sizeof b);
  EncodeLine(r, b);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(std::memcmp(b + 1, "0 HEAD", 6), 0);
  for (int i = 7; i < 81; ++i) EXPECT_EQ(b[i], 0) << i;
  const uint8_t links[8] = {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  // The links start at 81 because one length byte and 80 text bytes come first; next takes 81 to
  // 84 and previous 85 to 88.
  EXPECT_EQ(std::memcmp(b + 81, links, 8), 0);
  LineRecord back = DecodeLine(b);
  EXPECT_EQ(Text(back), "0 HEAD");
  EXPECT_EQ(back.next, 0x01020304);
  EXPECT_EQ(back.previous, -1);
}

TEST(RecordFormat, IndexRecordIsByteExact) {
  IndexRecord r;
  SetLabel(r, "I21@");
  r.record = 70000;  // above 16 bits
  uint8_t b[kIndexRecordSize];
  EncodeIndex(r, b);
  // 70000 is 0x00011170, so its bytes are 70 11 01 00 from offset 11, after the length byte and
  // ten label bytes. Cut to 16 bits it would read back as 4464.
  const uint8_t want[kIndexRecordSize] = {4, 'I', '2', '1', '@', 0, 0, 0, 0, 0, 0, 0x70, 0x11, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(b, want, sizeof want), 0);
  IndexRecord back = DecodeIndex(b);
  EXPECT_EQ(Label(back), "I21@");
  EXPECT_EQ(back.record, 70000);
}

TEST(RecordFormat, LengthsAreClampedAndValuesCut) {
  uint8_t b[kLineRecordSize] = {};
  b[0] = 200;
  EXPECT_EQ(Text(DecodeLine(b)).size(), 80u);
  uint8_t i[kIndexRecordSize] = {};
  i[0] = 99;
  EXPECT_EQ(Label(DecodeIndex(i)).size(), 10u);
  LineRecord r;
  SetText(r, std::string(100, 'x'));
  EXPECT_EQ(r.length, 80);
  // Text must limit the length on its own, since this value never passed through DecodeLine or
  // SetText.
  r.length = 250;  // a damaged record in memory
  EXPECT_EQ(Text(r).size(), 80u);
}

TEST(Names, WorkFilesAreNamedFromTheWholeNamePartInTheGivenDirectory) {
  struct Case { const char* path; const char* dir; const char* wrk; const char* idx; const char* fdx; };
  // Only the last extension of the file name is dropped, so "my.tree.ged" keeps "my.tree", and the
  // dot in the directory "b.c" does not count. A trailing slash on the directory is not doubled.
  const Case cases[] = {
      {"/gen/family_2020.ged", "/start", "/start/family_2020.WRK", "/start/family_2020.IDX", "/start/family_2020.FDX"},
      {"C.GED", "/s/", "/s/C.WRK", "/s/C.IDX", "/s/C.FDX"},
      {"/a/b.c/noext", "/s", "/s/noext.WRK", "/s/noext.IDX", "/s/noext.FDX"},
      {"/a/my.tree.ged", "/s", "/s/my.tree.WRK", "/s/my.tree.IDX", "/s/my.tree.FDX"},
  };
  for (const Case& c : cases) {
    WorkFiles w;
    AssignNames(w, c.path, c.dir);
    EXPECT_EQ(w.wrk.name, c.wrk);
    EXPECT_EQ(w.idx.name, c.idx);
    EXPECT_EQ(w.fdx.name, c.fdx);
  }
}

TEST(FileLayer, ErrnoMapsOntoTheProgramsNumbers) {
  const std::pair<int, int> cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
                                       {EROFS, 5},  {EPERM, 5},   {ENAMETOOLONG, 6}, {ENOSPC, 101},
                                       {EBADF, 103}, {EIO, 255},  {0, 0}};
  for (auto [e, want] : cases) EXPECT_EQ(ErrorFromErrno(e), want) << e;
}

TEST(FileLayer, OpenErrorsTellMissingFileFromMissingDirectory) {
  test_support::TempDir dir;
  FileLayer files;
  int fd = -1;
  EXPECT_EQ(files.Open(dir.File("none.WRK"), fd), 2);
  EXPECT_EQ(files.Open(dir.File("nodir/none.WRK"), fd), 3);
  EXPECT_EQ(files.Create(dir.File("nodir/x"), fd), 3);
  EXPECT_EQ(files.Open("", fd), 6);
  EXPECT_EQ(files.Open(dir.path(), fd), 5);  // a directory is not a record file
  EXPECT_EQ(files.Close(-1), 103);
  ASSERT_EQ(files.Create(dir.File("f"), fd), 0);
  char buf[4];
  // The file was just created and is empty, so a read that cannot fill the buffer is an error, not
  // a short count.
  EXPECT_EQ(files.ReadAt(fd, 0, buf, 4), 100);  // past the end
  files.Close(fd);
}

TEST(FileLayer, FaultyLayerFailsTheNthCallAndReportsTheFreeFigure) {
  test_support::TempDir dir;
  FaultyFileLayer files;
  files.failWriteAt = 2;
  int fd = -1;
  ASSERT_EQ(files.Create(dir.File("f"), fd), 0);
  EXPECT_EQ(files.WriteAt(fd, 0, "ab", 2), 0);
  EXPECT_EQ(files.WriteAt(fd, 2, "cd", 2), 101);
  // The fault hits one call only: the same write at the same offset succeeds when repeated.
  EXPECT_EQ(files.WriteAt(fd, 2, "cd", 2), 0);
  files.failReadAt = 1;
  char buf[2];
  EXPECT_EQ(files.ReadAt(fd, 0, buf, 2), 100);
  EXPECT_EQ(files.ReadAt(fd, 0, buf, 2), 0);
  files.Close(fd);
  int64_t free = 0;
  files.freeBytes = 4999;
  EXPECT_EQ(files.FreeBytes(dir.path(), free), 0);
  EXPECT_EQ(free, 4999);
  // A negative setting is not handed back as the figure, unlike 4999 above.
  files.freeBytes = -1;
  EXPECT_EQ(files.FreeBytes(dir.path(), free), 0);
  EXPECT_GT(free, 0);
}

}  // namespace
