// The command line: the parser's table of cases, the real binary's options
// and exit codes without a terminal, and a file named on the command line
// loaded at start-up on the scripted console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

// Tests the command line at three depths: the parser called directly, the built binary run as a
// child process, and start-up with a file driven by scripted keys. The option table is the shared
// reference, so each option in it must also appear in the usage text and in the manual page. The
// binary tests pass through RunBinary, which returns exit code and both outputs as one Outcome.
// The console tests build a ProgramFixture with its keys, write their files into its directory and
// only then start the program, because the file is loaded at once.
extern char** environ;

namespace {

using app::CommandAction;
using test_support::Dump;
using test_support::ProgramFixture;
using test_support::RunResult;
using test_support::TextAt;

struct ParseCase {
  std::vector<std::string_view> args;
  CommandAction action;
  // The expected FILE operand; it is not compared in kBadUsage rows, where the empty text is only
  // a filler.
  const char* file;
  const char* error;  // a part of the error text; "" for none
};

TEST(CommandLine, ParseTable) {
  // Order matters in some rows: "--version --help" gives kVersion, yet "--help --bogus" is bad
  // usage, so a later unknown option overrides an earlier valid one. After "--" even "--help" is a
  // file name.
  const ParseCase cases[] = {
      {{}, CommandAction::kEdit, "", ""},
      {{"family.ged"}, CommandAction::kEdit, "family.ged", ""},
      {{"../gen/My Family 2020.ged"}, CommandAction::kEdit, "../gen/My Family 2020.ged", ""},
      {{"-"}, CommandAction::kEdit, "-", ""},  // a lone dash is a name
      {{"--", "-odd.ged"}, CommandAction::kEdit, "-odd.ged", ""},
      {{"--help"}, CommandAction::kHelp, "", ""},
      {{"-h"}, CommandAction::kHelp, "", ""},
      {{"family.ged", "--help"}, CommandAction::kHelp, "family.ged", ""},
      {{"--version"}, CommandAction::kVersion, "", ""},
      {{"--version", "--help"}, CommandAction::kVersion, "", ""},  // the first one decides
      {{"--bogus"}, CommandAction::kBadUsage, "", "unknown option '--bogus'"},
      {{"-x", "family.ged"}, CommandAction::kBadUsage, "", "unknown option '-x'"},
      {{"--help", "--bogus"}, CommandAction::kBadUsage, "", "unknown option '--bogus'"},
      {{"--help=yes"}, CommandAction::kBadUsage, "", "takes no argument"},
      {{"--", "--help"}, CommandAction::kEdit, "--help", ""},
      {{"a.ged", "b.ged"}, CommandAction::kBadUsage, "", "only one FILE"},
      {{""}, CommandAction::kBadUsage, "", "empty"},
  };
  for (const ParseCase& c : cases) {
    // The brackets keep argument borders visible in a failure: two files show as [a.ged][b.ged],
    // one empty argument as [], and no arguments as nothing.
    std::string shown;
    for (std::string_view a : c.args) shown += "[" + std::string(a) + "]";
    SCOPED_TRACE(shown);
    app::CommandLine got = app::ParseCommandLine(std::span<const std::string_view>(c.args));
    EXPECT_EQ(got.action, c.action);
    // The help row with "family.ged" still expects the name, so the parser must keep FILE even
    // when another action wins.
    if (c.action != CommandAction::kBadUsage) {
      EXPECT_EQ(got.file, c.file);
    }
    // Searching for an empty text succeeds at position 0, so rows without an error pass here
    // whatever the parser wrote; the exact comparison below covers them.
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
    if (!*c.error) {
      EXPECT_EQ(got.error, "");
    }
  }
}

TEST(CommandLine, UsageNamesEveryOptionOfTheTable) {
  const std::string usage = app::UsageText();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(usage.rfind("Usage: pelorin [OPTION]... [FILE]\n", 0), 0u) << usage;
  for (const app::CommandOption& o : app::kCommandOptions) {
    EXPECT_NE(usage.find(o.longName), std::string::npos) << o.longName;
    EXPECT_NE(usage.find(o.description), std::string::npos) << o.longName;
  }
  EXPECT_EQ(usage.back(), '\n');
}

// The manual page documents every option of the table (in roff, "-" is
// written "\-").
TEST(CommandLine, TheManualPageNamesEveryOption) {
  const std::string page = test_support::ReadFile(std::string(PELORIN_SOURCE_DIR) + "/doc/pelorin.1");
  ASSERT_FALSE(page.empty());
  // Turns "--help" into "\-\-help", the spelling that is searched for in the page source.
  auto roff = [](std::string_view option) {
    std::string text;
    for (char c : option) text += c == '-' ? std::string("\\-") : std::string(1, c);
    return text;
  };
  const size_t from = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(from, std::string::npos);
  // Only the OPTIONS section counts, so an option named elsewhere in the page does not pass. The
  // search for the next heading starts at from + 1 to step over this one. If OPTIONS is the last
  // section, find returns npos, and substr cuts the oversized length at the end of the page.
  const std::string options = page.substr(from, page.find("\n.SH ", from + 1) - from);
  for (const app::CommandOption& o : app::kCommandOptions) {
    EXPECT_NE(options.find(roff(o.longName)), std::string::npos) << o.longName;
    // An empty short name would be found in any text, so the check would prove nothing.
    if (!o.shortName.empty()) {
      EXPECT_NE(options.find(roff(o.shortName)), std::string::npos) << o.shortName;
    }
  }
}

// ---- The real binary ----------------------------------------------------------

struct Outcome {
  // Stays -1 when the program could not be started or was ended by a signal; a real exit code is 0
  // to 255 and cannot be confused with it.
  int exitCode = -1;
  std::string out, err;
};

// Runs the program with `args`, standard input from /dev/null and the two
// outputs into files (no terminal anywhere).
Outcome RunBinary(const std::vector<std::string>& args) {
  test_support::TempDir dir;
  const std::string outPath = dir.File("out"), errPath = dir.File("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these opens before the program is loaded, each one replacing the inherited
  // descriptor 0, 1 or 2.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // words owns writable copies of the arguments, with the program path first as argv[0]. argv only
  // points into them, so words must not change once the pointers are taken.
  std::vector<std::string> words{PELORIN_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = 0;
  // posix_spawn returns an error number rather than setting errno, so 0 means a child exists and
  // must be waited for.
  if (posix_spawn(&pid, PELORIN_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waiting for the child also ensures that its output is complete before the two files are
    // read.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  o.out = test_support::ReadFile(outPath);
  o.err = test_support::ReadFile(errPath);
  return o;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(CommandLineBinary, HelpAndVersionPrintToStandardOutputAndExitZero) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    Outcome o = RunBinary({option});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, app::UsageText());
    EXPECT_EQ(o.err, "");
  }
  Outcome v = RunBinary({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "pelorin " + std::string(pelorin::kVersion) + "\n");
  EXPECT_EQ(v.err, "");
}

TEST(CommandLineBinary, BadUsagePrintsTheUsageToStandardErrorAndExitsTwo) {
  const std::vector<std::vector<std::string>> cases = {{"--bogus"}, {"-q", "family.ged"}, {"a.ged", "b.ged"},
                                                       {"--version=2"}};
  for (const auto& args : cases) {
    // Relies on each case having at least one argument.
    SCOPED_TRACE(args[0]);
    Outcome o = RunBinary(args);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("pelorin: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(app::UsageText()), std::string::npos) << o.err;
  }
}

// Without a terminal the full-screen program does not start: one line on
// standard error, exit code 1, nothing on standard output (no escape codes).
TEST(CommandLineBinary, NoTerminalGivesOneLineAndExitCodeOne) {
  // The first element spells out its type because the bare braces of the second give none to
  // deduce. The cases are no argument and one FILE.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"family.ged"}}) {
    Outcome o = RunBinary(args);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find("terminal"), std::string::npos) << o.err;
  }
}

// ---- A file on the command line, on the scripted console ---------------------

const char kFamily[] =
    "0 HEAD\r\n1 SOUR X\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 @I2@ INDI\r\n1 NAME Bob /Lee/\r\n0 TRLR\r\n";

// Leave the editor (ESC, Y), then wait in the main menu.
constexpr const char* kLeaveEditor = "<esc>Y<wait:1>";

TEST(CommandLineFile, IsLoadedAtOnceAndTheMenuFollowsTheEditor) {
  ProgramFixture f(std::string("<wait:1>") + kLeaveEditor);
  f.dir.Write("family.ged", kFamily);
  RunResult r = f.Start("family.ged");
  // The run must stop because the keys ran out while the program was still waiting, not because it
  // exited; the screen checks below look at that last state.
  ASSERT_TRUE(r.scriptEnded);
  // The editor is gone by the end of the run, so its rows are looked up among the earlier screens.
  EXPECT_TRUE(f.console.EverShown(4, "0 HEAD"));
  EXPECT_TRUE(f.console.EverShown(2, "Editing: " + f.dir.File("family.ged")));
  EXPECT_TRUE(f.dir.Exists("family.WRK"));
  // Back in the main menu with the file loaded, as after the menu's load.
  EXPECT_TRUE(TextAt(f.screen(), 24, 3, "ESC to exit          F1 for Help", ui::kYellow, ui::kBlack)) << Dump(f.screen());
  // kFamily holds two INDI records, @I1@ and @I2@.
  EXPECT_TRUE(TextAt(f.screen(), 5, 23, "[ Persons 2 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_EQ(f.p().frame.currentFileName, f.dir.File("family.ged"));
  EXPECT_EQ(f.p().frame.fileMask, "*.GED");
}

TEST(CommandLineFile, PathsAreTakenFromTheStartDirectory) {
  struct Case {
    std::string given, loaded;
  };
  test_support::TempDir probe(false);  // only for the absolute case's own directory
  probe.Write("abs.ged", kFamily);
  // Both spellings must reduce to gen/tree.ged: the first by cancelling "gen/..", the second by
  // dropping "./" and the doubled slash.
  const Case cases[] = {{"gen/../gen/tree.ged", "gen/tree.ged"}, {"./gen//tree.ged", "gen/tree.ged"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ProgramFixture f(std::string("<wait:1>") + kLeaveEditor);
    std::filesystem::create_directory(f.dir.File("gen"));
    f.dir.Write("gen/tree.ged", kFamily);
    ASSERT_TRUE(f.Start(c.given).scriptEnded);
    EXPECT_EQ(f.p().frame.currentFileName, f.dir.File(c.loaded));
    EXPECT_TRUE(f.dir.Exists("gen/tree.WRK")) << "the work files go beside the file";
    EXPECT_FALSE(f.dir.Exists("tree.WRK"));
  }
  ProgramFixture f(std::string("<wait:1>") + kLeaveEditor);
  // The absolute path lies outside the fixture's directory, so joining it to the start directory
  // would break both the name and the place of the work file.
  ASSERT_TRUE(f.Start(probe.File("abs.ged")).scriptEnded);
  EXPECT_EQ(f.p().frame.currentFileName, probe.File("abs.ged"));
  EXPECT_TRUE(probe.Exists("abs.WRK"));
  EXPECT_FALSE(f.dir.Exists("abs.WRK"));
}

// A second start with the same file resumes its work file: an edit made in
// the first run is still there.
TEST(CommandLineFile, ASecondStartResumesTheWorkFile) {
  // The keys go from the header to the record @I1@, down to its NAME line and to the line's end,
  // where " Edited" is typed.
  ProgramFixture first("<wait:1><pgdn><down><end> Edited<ret>" + std::string(kLeaveEditor));
  first.dir.Write("family.ged", kFamily);
  ASSERT_TRUE(first.Start("family.ged").scriptEnded);
  ASSERT_TRUE(first.dir.Exists("family.WRK"));
  const std::string work = test_support::ReadFile(first.dir.File("family.WRK"));
  // Without the edit in the work file, the comparison after the second run would say nothing about
  // resuming.
  ASSERT_NE(work.find("Edited"), std::string::npos);

  // A fresh Program drops everything held in memory, so the edit can come back only from disk. The
  // fixture owns the new object, and its files must be attached before StartProgram runs.
  app::Program& again = *(first.program = std::make_unique<app::Program>());
  again.work.files = &first.files;
  first.console.AddKeys(std::string("<wait:1><pgdn><wait:1>") + kLeaveEditor);
  // Removes the first run's screens, so that the checks below judge the second run alone.
  first.console.history.clear();
  RunResult r = test_support::RunCatching([&] { app::StartProgram(again, first.console, "family.ged"); });
  ASSERT_TRUE(r.scriptEnded);
  EXPECT_TRUE(first.console.EverShown(5, "1 NAME Ann /Lee/ Edited")) << Dump(first.console.history.back());
  EXPECT_FALSE(first.console.EverShown(24, "Creating work file:"));
  EXPECT_EQ(test_support::ReadFile(first.dir.File("family.WRK")), work) << "resumed, not imported again";
}

// What the load would report from the picker, it reports here: a missing
// file, a directory, a refused header. Then the main menu follows with no
// file loaded and no work file made.
TEST(CommandLineFile, ALoadThatFailsReportsItAndTheMenuFollows) {
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"missing.ged", "File not found"}, Case{"bad.ged", "Not a valid GedCom Header"},
                        Case{"folder.ged", "File access denied"}}) {
    SCOPED_TRACE(c.name);
    // The blank between the two waits is a key press that answers the error message and lets the
    // menu follow.
    ProgramFixture f("<wait:1> <wait:1>");
    // "HEAD" without its level number makes the header invalid. All the files are set up in each
    // round, but only c.name is opened.
    f.dir.Write("bad.ged", "HEAD\r\n0 TRLR\r\n");
    std::filesystem::create_directory(f.dir.File("folder.ged"));
    RunResult r = f.Start(c.name);
    ASSERT_TRUE(r.scriptEnded);
    EXPECT_TRUE(f.console.EverShown(24, c.message)) << Dump(f.console.history.front());
    EXPECT_TRUE(TextAt(f.screen(), 24, 3, "ESC to exit          F1 for Help", ui::kYellow, ui::kBlack))
        << Dump(f.screen());
    EXPECT_EQ(f.p().frame.currentFileName, "");
    EXPECT_FALSE(f.dir.Exists("missing.WRK"));
    EXPECT_FALSE(f.dir.Exists("bad.WRK"));
  }
}

}  // namespace

// --check: compiler-style lines on standard output and the exit code tells
// clean (0), some error (1), warnings alone (3) or unreadable (2); nothing
// needs a terminal.
TEST(CommandLineBinary, CheckPrintsFileLineMessageAndTheExitCodeTellsTheOutcome) {
  test_support::TempDir dir;
  const std::string head = "0 HEAD\n1 SOUR T\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n1 SUBM @U@\n"
                           "0 @U@ SUBM\n1 NAME Ann\n";  // nine lines
  dir.Write("clean.ged", head + "0 @I1@ INDI\n1 FAMS @F1@\n0 @F1@ FAM\n1 HUSB @I1@\n0 TRLR\n");
  dir.Write("oneway.ged", head + "0 @I1@ INDI\n0 @F1@ FAM\n1 HUSB @I1@\n0 TRLR\n");
  dir.Write("broken.ged", head + "0 @I1@ INDI\n1 FAMS @F9@\n1 SEX male\n1 BIRT\n2 DATE 31 FEB 1900\n0 TRLR\n");
  Outcome clean = RunBinary({"--check", dir.File("clean.ged")});
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");
  Outcome oneWay = RunBinary({"--check", dir.File("oneway.ged")});
  EXPECT_EQ(oneWay.exitCode, 3);
  EXPECT_EQ(oneWay.out, dir.File("oneway.ged") + ":12: warning: @I1@ has no FAMS @F1@ back\n");
  const std::string broken = dir.File("broken.ged");
  // Here the file is joined with "=", while the other runs pass it as a separate word; both forms
  // must work.
  Outcome o = RunBinary({"--check=" + broken});
  // The file yields errors and a warning together, and the errors decide the code.
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, broken + ":12: error: SEX must be one of M, F, U (5.5.1), got \"male\"\n" + broken +
                       ":14: warning: \"31 FEB 1900\" names a day its month does not have\n" + broken +
                       ":11: error: @F9@ names no record\n");
  EXPECT_EQ(o.err, "");
  Outcome missing = RunBinary({"--check", dir.File("none.ged")});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "pelorin: " + dir.File("none.ged") + ": cannot be read: File not found\n");
  // A missing FILE shares exit code 2 with an unreadable one, but is told apart by the usage text.
  Outcome noFile = RunBinary({"--check"});
  EXPECT_EQ(noFile.exitCode, 2);
  EXPECT_NE(noFile.err.find(app::UsageText()), std::string::npos);
}
