// Error reporting, the disk-full stop and the command shell on the scripted
// console.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/editor.h"
#include "store/work_files.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace {

using test_support::Dump;
using test_support::FindOnRow;
using test_support::ProgramFixture;
using test_support::RunResult;
using test_support::TextAt;

// Something on the screen to come back to: the main menu's frame and a
// line in the work area.
void DrawSomething(app::Program& p) {
  app::DrawMainFrame(p);
  ui::WriteText(p.ui.screen, 1, 10, ui::kBlue, ui::kLightGrey, "0 @I1@ INDI");
  ui::SetCursor(p.ui.screen, 5, 10);
  ui::ShowCursor(p.ui.screen, true);
}

// The work file and both index files of a loaded family.ged, created and open.
store::WorkFiles& CreateWorkFiles(ProgramFixture& f) {
  store::WorkFiles& w = f.p().work;
  store::AssignNames(w, f.dir.File("family.ged"), f.dir.path());
  for (store::RecordFile* file : {&w.wrk, &w.idx, &w.fdx}) EXPECT_EQ(store::CreateRecordFile(w, *file), 0);
  return w;
}

TEST(IoErrorText, TableAndUnknownNumbers) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      {2, "File not found"},          {3, "Path not found"},           {4, "Too many open files"},
      {5, "File access denied"},      {6, "Invalid or trashed filename"}, {15, "Invalid disk drive"},
      {100, "Disk read error"},       {101, "Disk write error"},       {102, "No filename"},
      {103, "File not open"},         {104, "File not open for reading"}, {105, "File not open for writing"},
      {150, "Write-protected disk"},  {152, "Drive not ready"},        {154, "CRC error"},
      {156, "Disk seek error"},       {157, "Unknown media type"},     {158, "Sector not found"},
      {159, "Printer out of paper"},  {160, "Device write fault"},     {161, "Device read fault"},
      {162, "Hardware failure"},
      {0, "An unknown error has occured"},   {1, "An unknown error has occured"},
      {7, "An unknown error has occured"},   {151, "An unknown error has occured"},
      {153, "An unknown error has occured"}, {255, "An unknown error has occured"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::IoErrorText(c.number), c.text) << c.number;
}

// The message as it waits for the key, after the flash; and the flash itself.
TEST(ReportIoError, ShowsTheTextFlashedThenWithThePrompt) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {{2, "File not found"}, {151, "An unknown error has occured"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ProgramFixture f;
    RunResult r = f.Run([&] {
      DrawSomething(f.p());
      app::ReportIoError(f.p(), c.number);
    });
    ASSERT_TRUE(r.scriptEnded);
    const std::string waiting = std::string(c.text) + ". PRESS ANY KEY (ESC terminates Pelorin)";
    EXPECT_TRUE(TextAt(f.screen(), 2, 24, waiting, ui::kYellow, ui::kBlack));
    // The first phase: the bare text in brown on light cyan for 800 ms, after one beep.
    bool flashed = false;
    for (const ui::Screen& s : f.console.history) {
      flashed = flashed || TextAt(s, 2, 24, c.text, ui::kBrown, ui::kLightCyan);
    }
    EXPECT_TRUE(flashed);
    EXPECT_EQ(f.console.beeps, 1);
    EXPECT_EQ(f.console.sleeps, std::vector<int>{800});
  }
}

TEST(ReportIoError, AnyKeyButEscReturnsWithTheScreenAsBefore) {
  for (const char* key : {"x", "<ret>", "<rclick:10,10>", "<lclick:2,24>", "<F1>"}) {
    SCOPED_TRACE(key);
    ProgramFixture f(key);
    f.Prepare();
    DrawSomething(f.p());
    const ui::Screen before = f.p().ui.screen;
    RunResult r = f.Run([&] { app::ReportIoError(f.p(), 2); });
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.scriptEnded);
    EXPECT_EQ(f.p().ui.screen, before) << Dump(f.p().ui.screen);
    EXPECT_EQ(f.screen(), before);
    EXPECT_TRUE(f.p().ui.slots.empty());
  }
}

// The terminal reports every move of the mouse: a move is not the key these
// messages wait for, so it neither dismisses them nor ends the program.
TEST(WaitingMessages, PointerMotionIsNotTheKey) {
  struct Case {
    const char* name;
    std::function<void(app::Program&)> show;
  } cases[] = {
      {"io error", [](app::Program& p) { app::ReportIoError(p, 2); }},
      {"no file loaded", [](app::Program& p) { app::ReportNoFileLoaded(p); }},
      {"disk full", [](app::Program& p) { app::HandleDiskFull(p); }},
      {"exit screen", [](app::Program& p) { app::ShowExitScreen(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture f("<move:10,10><move:11,10><move:40,24>");
    RunResult r = f.Run([&] { c.show(f.p()); });
    EXPECT_TRUE(r.scriptEnded);
    EXPECT_FALSE(r.ended);
  }
}

TEST(ReportIoError, EscEndsAtOnceWithoutTheExitScreen) {
  ProgramFixture f("<esc>");
  f.Prepare();
  // A loaded file's work files: ESC neither closes nor deletes them.
  store::WorkFiles& w = CreateWorkFiles(f);
  ASSERT_FALSE(HasFailure());
  RunResult r = f.Run([&] {
    DrawSomething(f.p());
    app::ReportIoError(f.p(), 101);
  });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(f.console.shutdowns, 1);
  EXPECT_FALSE(f.console.EverShown(24, "< Press any key >"));
  EXPECT_TRUE(store::IsOpen(w));
  for (const char* name : {"family.WRK", "family.IDX", "family.FDX"}) EXPECT_TRUE(f.dir.Exists(name)) << name;
}

// The same through the frame services, as the lower floors call it, from
// inside the running main menu's program.
TEST(ReportIoError, ReachesLowerFloorsThroughTheFrameServices) {
  ProgramFixture f("<esc>");
  f.Prepare();
  ASSERT_TRUE(f.p().frame.services.reportIoError);
  ASSERT_TRUE(f.p().frame.services.reportNoFileLoaded);
  ASSERT_TRUE(f.p().frame.services.handleDiskFull);
  RunResult r = f.Run([&] { f.p().frame.services.reportIoError(5); });
  EXPECT_TRUE(r.ended);
  EXPECT_TRUE(f.console.EverShown(24, "File access denied. PRESS ANY KEY (ESC terminates Pelorin)"));
}

TEST(ReportNoFileLoaded, FlashesAndLeavesTheMessage) {
  ProgramFixture f("x");
  RunResult r = f.Run([&] {
    DrawSomething(f.p());
    app::ReportNoFileLoaded(f.p());
  });
  EXPECT_FALSE(r.ended);
  const char* text = "You must first load a GedCom File. PRESS ANY KEY.";
  EXPECT_TRUE(TextAt(f.p().ui.screen, 2, 24, text, ui::kYellow, ui::kBlack));
  bool flashed = false;
  for (const ui::Screen& s : f.console.history) flashed = flashed || TextAt(s, 2, 24, text, ui::kBrown, ui::kLightCyan);
  EXPECT_TRUE(flashed);
  EXPECT_EQ(f.console.beeps, 1);
}

// Disk full: the message, the three files closed and deleted, a key, then
// the exit screen, a key, and the end with exit code 0.
TEST(HandleDiskFull, DeletesTheWorkFilesAndEndsThroughTheExitScreen) {
  ProgramFixture f("xy");
  f.Prepare();
  store::WorkFiles& w = CreateWorkFiles(f);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(f.dir.Exists("family.WRK"));
  RunResult r = f.Run([&] { app::HandleDiskFull(f.p()); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(f.console.EverShown(24, "Disk full. Free up some additional space and try again. Press any key"));
  EXPECT_TRUE(f.console.EverShown(24, "< Press any key >"));
  EXPECT_GE(f.console.beeps, 1);
  for (const char* name : {"family.WRK", "family.IDX", "family.FDX", "family.ORG"}) EXPECT_FALSE(f.dir.Exists(name)) << name;
  EXPECT_FALSE(store::IsOpen(w));
}

TEST(HandleDiskFull, WaitsForAKeyWithTheMessageShown) {
  ProgramFixture f;
  RunResult r = f.Run([&] { app::HandleDiskFull(f.p()); });
  ASSERT_TRUE(r.scriptEnded);
  EXPECT_TRUE(TextAt(f.screen(), 2, 24, "Disk full. Free up some additional space and try again. Press any key",
                     ui::kYellow, ui::kBlack));
}

TEST(Shell, ProgramPathFromTheEnvironment) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* expected;
  } cases[] = {
      {"/usr/bin/zsh", "/bin/bash", "/usr/bin/zsh"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {nullptr, "", "/bin/sh"},
      {nullptr, nullptr, "/bin/sh"},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::ShellProgram(c.comspec, c.shell), c.expected);
}

// F8's shell: the banner on a cleared screen, the shell run from the start
// directory, then the same screen (cursor too) and the start directory
// again, even though the shell moved elsewhere.
TEST(Shell, ReturnsToTheSameScreenAndTheStartDirectory) {
  ProgramFixture f;
  test_support::TempDir elsewhere(false);
  f.Prepare();
  DrawSomething(f.p());
  const ui::Screen before = f.p().ui.screen;
  std::string ranIn;
  ui::Screen shownWhileRunning;
  f.console.onRunProgram = [&](const std::string&) {
    ranIn = test_support::CurrentDirectory();
    shownWhileRunning = f.console.shown;
    std::filesystem::current_path(elsewhere.path());
    return 0;
  };
  std::filesystem::current_path(elsewhere.path());  // the editor may have wandered too
  ui::SaveScreen(f.p().ui, 1);                      // as the F8 handler does
  RunResult r = f.Run([&] { app::RunDosShell(f.p(), "/bin/myshell", ""); });
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(f.console.programsRun, std::vector<std::string>{"/bin/myshell"});
  EXPECT_EQ(f.console.banners, std::vector<std::string>{"Type EXIT to return to Pelorin"}) << "shown on the plain terminal too";
  EXPECT_EQ(ranIn, f.dir.path());
  EXPECT_EQ(test_support::Row(shownWhileRunning, 1).substr(0, 30), "Type EXIT to return to Pelorin");
  EXPECT_EQ(test_support::Row(shownWhileRunning, 10), std::string(80, ' '));
  EXPECT_EQ(f.p().ui.screen, before);
  EXPECT_EQ(f.screen(), before);
  EXPECT_TRUE(f.p().ui.slots.empty());
  EXPECT_EQ(test_support::CurrentDirectory(), f.dir.path());
}

TEST(Shell, AShellThatCannotStartJustComesBack) {
  ProgramFixture f;
  f.Prepare();
  DrawSomething(f.p());
  const ui::Screen before = f.p().ui.screen;
  f.console.onRunProgram = [](const std::string&) { return -1; };
  RunResult r = f.Run([&] { app::RunDosShell(f.p(), "", ""); });
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(f.p().ui.screen, before);
  EXPECT_EQ(f.console.beeps, 0);
}

// The editor reaches the shell through its services.
TEST(Shell, EditorServiceRunsTheShell) {
  ProgramFixture f;
  f.Prepare();
  ASSERT_TRUE(f.p().editor.services.runDosShell);
  f.p().editor.services.runDosShell("/bin/true", "");
  EXPECT_EQ(f.console.programsRun, std::vector<std::string>{"/bin/true"});
}

}  // namespace
