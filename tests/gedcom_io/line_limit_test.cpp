// Lines longer than the reader takes: refused with their line number, the
// rest of the file not read, nothing loaded and no work file left behind;
// /dev/zero and a sparse file of zeros end at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/work_files.h"
#include "tests/support/program_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using gedcom_io::kMaxLineBytes;

TEST(LineLimit, TheReaderRefusesALineOverTheLimitAndNamesIt) {
  test_support::TempDir dir;
  store::FileLayer files;
  const std::string atLimit(kMaxLineBytes, 'a');
  const std::string over(kMaxLineBytes + 1, 'b');
  struct Case {
    const char* name;
    std::string bytes;
    int lines;         // lines handed out before the reading stops
    int64_t tooLong;   // 0: read to the end
  } cases[] = {
      {"at the limit, LF", "0 HEAD\n" + atLimit + "\n0 TRLR\n", 3, 0},
      {"at the limit, no line end", "0 HEAD\r\n" + atLimit, 2, 0},
      {"over, third line", "0 HEAD\r\n1 X\r\n" + over + "\r\n0 TRLR\r\n", 2, 3},
      {"over, the last line without an end", "0 HEAD\r" + over, 1, 2},
      {"over, first line", over + "\n", 0, 1},
      {"CR LF counts once", "0 HEAD\r\n\r\n\n\r" + over, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("f.ged", c.bytes);
    int fd = -1;
    ASSERT_EQ(files.Open(dir.File("f.ged"), fd, true), 0);
    gedcom_io::GedcomLineReader reader(files, fd);
    std::string line;
    int lines = 0;
    while (reader.Next(line)) {
      ++lines;
      EXPECT_LE(line.size(), kMaxLineBytes);
    }
    files.Close(fd);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(reader.tooLongLine(), c.tooLong);
    EXPECT_EQ(reader.error(), c.tooLong ? gedcom_io::kErrLineTooLong : 0);
  }
  EXPECT_EQ(gedcom_io::LineTooLongText(3), "line 3 is longer than 1048576 bytes");
}

// A file of zeros (sparse: 2 GB that take no room) and /dev/zero.
TEST(LineLimit, EndlessInputIsRefusedAfterTheLimit) {
  test_support::TempDir dir;
  const std::string zeros = dir.File("zeros.ged");
  const int fd = open(zeros.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, int64_t(2) << 30), 0);
  close(fd);
  store::FileLayer files;
  for (const std::string& path : {zeros, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    std::string line;
    EXPECT_EQ(gedcom_io::ReadFirstLine(files, path, line), gedcom_io::kErrLineTooLong);
    store::WorkFiles w;
    w.files = &files;
    store::AssignNames(w, dir.File("x.ged"), dir.path());
    const gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, path, dir.path());
    EXPECT_EQ(r.outcome, gedcom_io::ImportOutcome::kFailed);
    EXPECT_EQ(r.error, gedcom_io::kErrLineTooLong);
    EXPECT_EQ(r.tooLongLine, 1);
    EXPECT_FALSE(dir.Exists("x.WRK"));
    EXPECT_FALSE(dir.Exists("x.WRK.tmp"));
  }
}

// The same under a 1 GB limit of address space, in a child process: the
// import refuses, and nothing aborts for want of memory.
TEST(LineLimit, AnImportOfEndlessInputEndsNormallyUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
#endif
  test_support::TempDir dir;
  const std::string zeros = dir.File("zeros.ged");
  const int fd = open(zeros.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, int64_t(2) << 30), 0);
  close(fd);
  for (const std::string& path : {zeros, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const pid_t pid = fork();
    if (pid == 0) {
      struct rlimit limit {rlim_t(1) << 30, rlim_t(1) << 30};
      setrlimit(RLIMIT_AS, &limit);
      alarm(60);
      store::FileLayer files;
      store::WorkFiles w;
      w.files = &files;
      store::AssignNames(w, dir.File("x.ged"), dir.path());
      const gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, path, dir.path());
      _exit(r.outcome == gedcom_io::ImportOutcome::kFailed && r.error == gedcom_io::kErrLineTooLong ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// The load names the line and loads nothing, whether the long line is the
// first (the header check) or one further on (the import).
TEST(LineLimit, TheLoadSaysWhichLineIsTooLongAndLoadsNothing) {
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string(kMaxLineBytes + 10, ' ') + "0 HEAD\r\n0 TRLR\r\n",
       "Not loaded: line 1 is longer than 1048576 bytes. Press any key."},
      {"0 HEAD\r\n1 NOTE a\r\n1 NOTE " + std::string(kMaxLineBytes, 'n') + "\r\n0 TRLR\r\n",
       "Not loaded: line 3 is longer than 1048576 bytes. Press any key."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test_support::ProgramFixture f(" ");
    f.dir.Write("long.ged", c.bytes);
    const test_support::RunResult r = f.Start("long.ged");
    EXPECT_TRUE(r.scriptEnded);
    EXPECT_TRUE(f.console.EverShown(24, c.message));
    EXPECT_EQ(f.p().frame.currentFileName, "");
    EXPECT_FALSE(f.dir.Exists("long.WRK"));
    EXPECT_FALSE(f.dir.Exists("long.WRK.tmp"));
  }
}

}  // namespace
