// The main menu's dispatch with a real file: load, the directory look, the
// ways out while a file is loaded, the counters after the editor.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/program.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_expect.h"
#include "ui/screen.h"

namespace {

using test_support::Dump;
using test_support::ProgramFixture;
using test_support::RunResult;
using test_support::TextAt;

std::string DemoFile() {
  std::ifstream in(std::string(PELORIN_SOURCE_DIR) + "/demo/harwood.ged", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Load / GEDCOM file, the demo picked by name, then leave the editor.
constexpr const char* kLoadAndLeave = "<ret><ret>harwood.ged<ret><esc>Y";

struct LoadedRun {
  explicit LoadedRun(const std::string& keys) {
    f.dir.Write("harwood.ged", DemoFile());
    f.console.AddKeys(keys);
    result = f.Start();
  }
  ProgramFixture f;
  RunResult result;
};

TEST(Dispatch, AfterTheEditorTheCountersShowTheLoadedFile) {
  LoadedRun run(std::string(kLoadAndLeave) + "<wait:1>");
  ASSERT_TRUE(run.result.scriptEnded);
  const ui::Screen& s = run.f.screen();
  EXPECT_TRUE(TextAt(s, 5, 23, "[ Persons 8 ]", ui::kBlack, ui::kLightGrey)) << Dump(s);
  EXPECT_TRUE(TextAt(s, 60, 23, "[ Families 2 ]", ui::kBlack, ui::kLightGrey));
  // Back in the main menu: the hint row and heading 1, no pull-down.
  EXPECT_TRUE(TextAt(s, 24, 3, "ESC to exit          F1 for Help", ui::kYellow, ui::kBlack));
  EXPECT_EQ(ui::CellAt(s, 7, 2).bg, ui::kRed);
  // The editor left its work area blank, black on light grey.
  EXPECT_TRUE(test_support::ColoursIn(s, 1, 4, 80, 22, ui::kBlack, ui::kLightGrey));
}

// A save or an abort ends the editing of the file: back in the main menu
// the counters row shows 0 persons and 0 families again.
TEST(Dispatch, AfterASaveOrAnAbortTheCountersShowZero) {
  struct Case {
    const char* name;
    const char* keys;
  } cases[] = {
      {"save under its own name", "s<ret><ret>"},  // the file exists: keep the preset Y
      {"save as", "s<down><ret>copy.ged<ret>"},
      {"abort", "a<ret>y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedRun run(std::string(kLoadAndLeave) + c.keys + "<wait:1>");
    ASSERT_TRUE(run.result.scriptEnded);
    const ui::Screen& s = run.f.screen();
    EXPECT_TRUE(TextAt(s, 5, 23, "[ Persons 0 ]", ui::kBlack, ui::kLightGrey)) << Dump(s);
    EXPECT_TRUE(TextAt(s, 60, 23, "[ Families 0 ]", ui::kBlack, ui::kLightGrey));
    EXPECT_EQ(run.f.p().frame.currentFileName, "");
    EXPECT_FALSE(run.f.dir.Exists("harwood.WRK"));
  }
}

TEST(Dispatch, EscWhileAFileIsLoadedKeepsTheWorkFiles) {
  for (const char* way : {"<esc>x", "<ret><esc>x", "<rclick:30,12>x"}) {
    SCOPED_TRACE(way);
    LoadedRun run(std::string(kLoadAndLeave) + way);
    EXPECT_TRUE(run.result.ended);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_TRUE(run.f.console.EverShown(24, "< Press any key >"));
    for (const char* name : {"harwood.WRK", "harwood.IDX", "harwood.FDX", "harwood.ged"}) {
      EXPECT_TRUE(run.f.dir.Exists(name)) << name;
    }
    EXPECT_FALSE(store::IsOpen(run.f.p().work));
  }
}

// "Look (Directory)" only looks, whether left with ESC or with a file
// picked: Save then asks to rewrite the loaded file, Abort names its work
// file (both answered N here).
TEST(Dispatch, LookKeepsTheLoadedFileForSaveAndAbort) {
  struct Case { const char* look; const char* action; const char* prompt; } cases[] = {
      {"<esc>", "s<ret>n", "harwood.ged will be rewritten. Continue? "},
      {"notes.txt<ret>", "s<ret>n", "harwood.ged will be rewritten. Continue? "},
      {"notes.txt<ret>", "a<ret>n", "harwood.WRK will be erased. Continue? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.look) + c.action);
    LoadedRun run(std::string(kLoadAndLeave) + "<ret><end><ret>" + c.look + c.action + "<wait:1>");
    ASSERT_TRUE(run.result.scriptEnded);
    EXPECT_EQ(run.f.p().frame.currentFileName, run.f.dir.File("harwood.ged"));
    bool asked = false;
    for (int row = 1; row <= 25; ++row) asked = asked || run.f.console.EverShown(row, c.prompt);
    EXPECT_TRUE(asked) << Dump(run.f.screen());
    EXPECT_TRUE(run.f.dir.Exists("harwood.WRK"));
    EXPECT_FALSE(run.f.dir.Exists("notes.WRK"));
  }
}

// The directory look saves the screen and puts it back after the picker;
// nothing is loaded and the current file name stays empty; the file mask is
// "*.*".
TEST(Dispatch, LookPicksAFileWithoutLoadingIt) {
  ProgramFixture f("<ret><end><ret>notes.txt<ret><wait:1>");
  f.dir.Write("notes.txt", "hello\r\n");
  RunResult r = f.Start();
  ASSERT_TRUE(r.scriptEnded);
  EXPECT_EQ(f.p().frame.currentFileName, "");
  EXPECT_EQ(f.p().frame.fileMask, "*.*");
  EXPECT_FALSE(store::IsOpen(f.p().work));
  EXPECT_FALSE(f.dir.Exists("notes.WRK"));
  EXPECT_TRUE(f.p().ui.slots.empty());
  EXPECT_TRUE(TextAt(f.screen(), 24, 3, "ESC to exit          F1 for Help", ui::kYellow, ui::kBlack)) << Dump(f.screen());
  EXPECT_TRUE(test_support::ColoursIn(f.screen(), 1, 4, 80, 22, ui::kWhite, ui::kLightGrey));
}

// The report item sets the editor mode back to normal afterwards.
TEST(Dispatch, ReportItemLeavesTheEditorModeNormal) {
  ProgramFixture f("x");  // the key that answers the no-file-loaded message
  f.Prepare();
  f.p().editor.mode = page::EditorMode::kReport;
  f.p().frame.mainPick = 4;
  f.p().frame.subPick = 1;
  RunResult r = f.Run([&] { app::DispatchMenuChoice(f.p()); });
  EXPECT_FALSE(r.ended);
  EXPECT_FALSE(r.scriptEnded);
  EXPECT_EQ(f.p().editor.mode, page::EditorMode::kNormal);
}

}  // namespace
