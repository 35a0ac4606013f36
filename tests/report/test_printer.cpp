// The printer output: files appended to, commands piped into, and the
// refusals that must end in a problem text instead of a crash.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"
#include "ui/printer.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;

TEST(Printer, AFileIsAppendedToReportAfterReport) {
  TempDir dir;
  ui::Printer printer{dir.File("LPT1.PRN")};
  dir.Write("LPT1.PRN", "earlier\r\n");
  std::string problem;
  EXPECT_TRUE(ui::PrintReportBytes(printer, "one\r\n", problem)) << problem;
  // Each report is on disk when it ends (the file is written and closed).
  EXPECT_EQ(ReadFile(dir.File("LPT1.PRN")), "earlier\r\none\r\n");
  EXPECT_TRUE(ui::PrintReportBytes(printer, std::string("two\x1b-\0", 6), problem));
  EXPECT_EQ(ReadFile(dir.File("LPT1.PRN")), std::string("earlier\r\none\r\ntwo\x1b-\0", 20));
}

TEST(Printer, TheDefaultIsLpt1InTheStartDirectoryUnlessTheEnvironmentNamesOne) {
  const char* old = std::getenv("PELORIN_PRINTER");
  const std::string kept = old ? old : "";
  unsetenv("PELORIN_PRINTER");
  EXPECT_EQ(ui::PrinterTargetFromEnvironment("/home/ann"), "/home/ann/LPT1.PRN");
  setenv("PELORIN_PRINTER", "", 1);
  EXPECT_EQ(ui::PrinterTargetFromEnvironment("/home/ann"), "/home/ann/LPT1.PRN");
  setenv("PELORIN_PRINTER", "|lp -d office", 1);
  EXPECT_EQ(ui::PrinterTargetFromEnvironment("/home/ann"), "|lp -d office");
  if (old) setenv("PELORIN_PRINTER", kept.c_str(), 1); else unsetenv("PELORIN_PRINTER");
}

TEST(Printer, ACommandGetsEachReportThroughAPipeOfItsOwn) {
  TempDir dir;
  ui::Printer printer{"|cat >>'" + dir.File("out.txt") + "'"};
  std::string problem;
  ASSERT_TRUE(ui::PrintReportBytes(printer, "first\r\n", problem)) << problem;
  // The pipe is closed and the command has ended when the report returns.
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "first\r\n");
  ASSERT_TRUE(ui::PrintReportBytes(printer, "second\r\n", problem));
  EXPECT_EQ(ReadFile(dir.File("out.txt")), "first\r\nsecond\r\n");
}

TEST(Printer, RefusalsGiveAProblemTextAndNeverEndTheProgram) {
  TempDir dir;
  const std::string big(1 << 20, 'x');  // more than a pipe holds: the write meets the closed pipe
  struct Case {
    std::string target;
    std::string bytes;
    std::string problemHas;
  } cases[] = {
      {dir.File("no/such/dir/LPT1.PRN"), "x", "cannot open"},
      {"|true", big, "|true"},
      {"|exit 3", big, "|exit 3 exited with status 3"},
      {"|exit 1", "x", "|exit 1 exited with status 1"},
      {"|cat >/dev/null; exit 2", "x", "exited with status 2"},
      {"|cat >/dev/null; kill -TERM $$", "x", "was ended by signal 15"},
      {"|/no/such/program", big, "/no/such/program"},
      {"", "x", "no printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ui::Printer printer{c.target};
    std::string problem;
    EXPECT_FALSE(ui::PrintReportBytes(printer, c.bytes, problem));
    EXPECT_NE(problem.find(c.problemHas), std::string::npos) << problem;
  }
  // A small report to a command that reads nothing: taken or refused, but
  // no signal ends the test program and nothing hangs.
  ui::Printer quick{"|true"};
  std::string problem;
  ui::PrintReportBytes(quick, "tiny", problem);
}

// A command still at work once it has the report: the caller is asked
// while it runs; when it stops waiting, the command goes on by itself and
// is reaped at a later report.
TEST(Printer, ACommandStillRunningIsWaitedForOnlyAsLongAsTheCallerWants) {
  TempDir dir;
  int asked = 0;
  const ui::PrintWait stop = [&] {
    ++asked;
    return false;
  };
  struct Case {
    const char* target;
    std::string bytes;
    bool taken;
    const char* problemHas;
  } cases[] = {
      {"|cat >/dev/null; sleep 30", "report", true, ""},
      // It never reads: the report is not handed over whole.
      {"|sleep 30", std::string(1 << 20, 'x'), false, "stopped waiting for |sleep 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    asked = 0;
    ui::Printer printer{c.target};
    std::string problem;
    EXPECT_EQ(ui::PrintReportBytes(printer, c.bytes, problem, stop), c.taken) << problem;
    EXPECT_NE(problem.find(c.problemHas), std::string::npos) << problem;
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(printer.background.size(), 1u);
    const pid_t pid = printer.background[0];
    EXPECT_EQ(kill(pid, 0), 0);  // still running: not waited for
    kill(pid, SIGKILL);
    // The next report reaps it.
    printer.target = dir.File("LPT1.PRN");
    for (int i = 0; i < 100 && !printer.background.empty(); ++i) {
      usleep(10 * 1000);
      ASSERT_TRUE(ui::PrintReportBytes(printer, "x", problem)) << problem;
    }
    EXPECT_TRUE(printer.background.empty());
  }
  // Waited for to its end while the caller wants: its status counts.
  ui::Printer slow{"|cat >/dev/null; sleep 0.3; exit 5"};
  std::string problem;
  EXPECT_FALSE(ui::PrintReportBytes(slow, "report", problem, [&] { return ++asked > 0; }));
  EXPECT_EQ(problem, "|cat >/dev/null; sleep 0.3; exit 5 exited with status 5");
  EXPECT_TRUE(slow.background.empty());
}

TEST(Printer, ADeviceThatIsNotReadyFailsAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("lp0");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // a device with no one reading
  ui::Printer printer{fifo};
  std::string problem;
  EXPECT_FALSE(ui::PrintReportBytes(printer, "x", problem));
  EXPECT_NE(problem.find("cannot open"), std::string::npos) << problem;
}

TEST(Printer, TheTestSinkKeepsTheBytesAndRefusesOnDemand) {
  ui::PrinterTestSink sink;
  ui::Printer printer;
  printer.testSink = &sink;
  std::string problem;
  EXPECT_TRUE(ui::PrintReportBytes(printer, "abc", problem));
  sink.failAfterBytes = 5;
  EXPECT_FALSE(ui::PrintReportBytes(printer, "defg", problem));
  EXPECT_EQ(sink.bytes, "abcde");
  sink.refuseOpen = true;
  EXPECT_FALSE(ui::PrintReportBytes(printer, "h", problem));
  EXPECT_EQ(sink.reports, 2);
}

}  // namespace
