// --check on input made to harm: a file full of terminal escape sequences
// leaves no control byte in the output, and endless lines (/dev/zero, a
// sparse file of zeros) are refused at once, also under a 1 GB limit of
// address space, with a message and exit code 2 instead of an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gedcom_io/import_export.h"
#include "tests/support/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Outcome {
  bool exited = false;  // ended by exit, not by a signal
  int exitCode = -1;
  std::string out, err;
};

// Runs the program with `args`, no terminal, at most 60 s, with the address
// space limited to `limitBytes` (0: no limit).
Outcome RunBinary(const std::vector<std::string>& args, rlim_t limitBytes = 0) {
  test_support::TempDir dir(false);
  const std::string outPath = dir.File("out"), errPath = dir.File("err");
  std::vector<std::string> words{PELORIN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limitBytes) {
      struct rlimit limit {limitBytes, limitBytes};
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(60);  // a program that never ends fails the test instead of hanging it
    execv(PELORIN_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    o.exited = WIFEXITED(status);
    if (o.exited) o.exitCode = WEXITSTATUS(status);
  }
  o.out = test_support::ReadFile(outPath);
  o.err = test_support::ReadFile(errPath);
  return o;
}

void ExpectNoControlBytes(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE((b >= 32 && b != 127) || b == '\t' || b == '\n') << "byte " << int(b) << " at " << i << " in\n"
                                                                 << text;
  }
}

TEST(CheckHostileInput, EscapeSequencesInTheFileReachTheOutputAsEscapes) {
  test_support::TempDir dir;
  // Values and labels that would clear the screen, set the window title,
  // fill the clipboard, move the cursor; a name of its own holding ESC.
  const std::string name = dir.File("esc\x1b[2Jape.ged");
  dir.Write("esc\x1b[2Jape.ged",
            "0 HEAD\r\n1 CHAR UTF-8\r\n"
            "0 @I1\x1b[H@ INDI\r\n"
            "1 NAME \x1b]0;title\x07 /Smith\x1b[2J/\r\n"
            "1 BIRT\r\n2 DATE \x1b]0;title\x07\x1b[2J\r\n"
            "1 DEAT\r\n2 DATE \x1b]52;c;cGVsb3Jpbg==\x07\r\n"
            "1 FAMS @F\x9b" "1m@\r\n"
            "1 NOTE bell\x07 back\x08 del\x7f nul" + std::string(1, '\0') + "x\r\n"
            "1 X\x1bY \x1b[6n\r\n"
            "0 TRLR\r\n");
  const Outcome o = RunBinary({"--check", name});
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.exitCode, 1) << o.err;
  ASSERT_NE(o.out, "");
  ExpectNoControlBytes(o.out);
  ExpectNoControlBytes(o.err);
  EXPECT_NE(o.out.find("esc\\x1b[2Jape.ged:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\\x1b]0;title\\x07\\x1b[2J"), std::string::npos) << o.out;
  // A file that cannot be read is named the same way on standard error.
  const Outcome missing = RunBinary({"--check", dir.File("gone\x1b]52;c;eA==\x07.ged")});
  EXPECT_EQ(missing.exitCode, 2);
  ExpectNoControlBytes(missing.err);
  EXPECT_NE(missing.err.find("gone\\x1b]52;c;eA==\\x07.ged: cannot be read"), std::string::npos) << missing.err;
}

TEST(CheckHostileInput, EndlessLinesAreRefusedWithAMessageUnderAMemoryLimit) {
  test_support::TempDir dir;
  const std::string zeros = dir.File("zeros.ged");
  const int fd = open(zeros.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, int64_t(2) << 30), 0);  // 2 GB, sparse
  close(fd);
  dir.Write("late.ged", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 BIRT\n2 DATE 31 FEB 1900\n1 NOTE " +
                            std::string(gedcom_io::kMaxLineBytes, 'x') + "\n0 TRLR\n");
  struct Case {
    std::string path;
    const char* err;
  } cases[] = {
      {"/dev/zero", "pelorin: /dev/zero: cannot be read: line 1 is longer than 1048576 bytes\n"},
      {zeros, "cannot be read: line 1 is longer than 1048576 bytes\n"},
      {dir.File("late.ged"), "cannot be read: line 6 is longer than 1048576 bytes\n"},
  };
  // Sanitizers reserve more address space than the limit allows.
  const rlim_t limit = kSanitized ? 0 : rlim_t(1) << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome o = RunBinary({"--check", c.path}, limit);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
}

}  // namespace
