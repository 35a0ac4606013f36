// The whole program on the scripted console: the typical run of a load,
// browsing, an edit accepted with ENTER, leaving the editor, saving.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_fixture.h"

namespace {

const char kLoadAndEdit[] =
    "<ret><ret>harwood.ged<ret>"  // Load / GEDCOM file, the file picked by name
    "<pgdn><pgdn><down><down><down><down><down><down>"  // @I1@, its birth date on row 7
    "<end><bs>2<ret><esc>Y";  // 1901 becomes 1902, ENTER, leave the editor

struct ProgramRun {
  test_support::ProgramFixture f;
  explicit ProgramRun(const std::string& keys) {
    std::string demo = test_support::ReadFile(std::string(PELORIN_SOURCE_DIR) + "/demo/harwood.ged");
    EXPECT_NE(demo.find("2 DATE 3 FEB 1901"), std::string::npos);
    f.dir.Write("harwood.ged", demo);
    f.console.AddKeys(keys);
    result = f.Start();
  }
  test_support::RunResult result;
};

TEST(TypicalRun, LoadingAgainResumesTheEdit) {
  ProgramRun run(std::string(kLoadAndEdit) + "<ret><ret>harwood.ged<ret><pgdn><pgdn>");
  ASSERT_TRUE(run.result.scriptEnded);
  EXPECT_TRUE(run.f.dir.Exists("harwood.WRK"));
  EXPECT_EQ(test_support::Row(run.f.screen(), 10).substr(0, 17), "2 DATE 3 FEB 1902")
      << test_support::Dump(run.f.screen());
}

// The line the check after a load leaves on row 24 (its end trimmed).
std::string CheckLine(const ui::Screen& screen) {
  std::string r = test_support::Row(screen, 24);
  for (const std::string frame : {"\u2502"}) {
    if (r.starts_with(frame)) r.erase(0, frame.size());
    if (r.ends_with(frame)) r.erase(r.size() - frame.size());
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

TEST(TypicalRun, AResumeWithNoChangeReusesTheKeptCheckAndOneAfterAnEditChecksAgain) {
  const std::string load = "<ret><ret>harwood.ged<ret>";
  // Loaded, checked (the pause), left; loaded again with no pause at all:
  // the kept result's line is there at once, no check runs.
  ProgramRun kept(load + "<wait:50><esc>Y" + load);
  ASSERT_TRUE(kept.result.scriptEnded);
  EXPECT_TRUE(kept.f.dir.Exists("harwood.CHK"));
  EXPECT_EQ(CheckLine(kept.f.screen()), "The check found no problems in the file.");
  // An edit after the check: the resume checks again, behind the editor.
  const std::string edit = "<pgdn><pgdn><down><down><down><down><down><down><end><bs>2<ret><esc>Y";
  ProgramRun edited(load + "<wait:50>" + edit + load);
  ASSERT_TRUE(edited.result.scriptEnded);
  EXPECT_EQ(CheckLine(edited.f.screen()).find("problem"), std::string::npos) << CheckLine(edited.f.screen());
  ProgramRun again(load + "<wait:50>" + edit + load + "<wait:50>");
  EXPECT_EQ(CheckLine(again.f.screen()), "The check found no problems in the file.");
  // Save and Abort take the kept result with the work files.
  ProgramRun saved(load + "<wait:50><esc>YS<ret>Y");
  EXPECT_FALSE(saved.f.dir.Exists("harwood.CHK"));
}

TEST(TypicalRun, SaveWritesTheEditInItsPlace) {
  ProgramRun run(std::string(kLoadAndEdit) + "S<ret>Y");
  ASSERT_TRUE(run.result.scriptEnded);
  std::string saved = test_support::ReadFile(run.f.dir.File("harwood.ged"));
  EXPECT_NE(saved.find("1 BIRT\r\n2 DATE 3 FEB 1902\r\n2 PLAC Millbrook"), std::string::npos) << saved.substr(0, 600);
  EXPECT_FALSE(run.f.dir.Exists("harwood.WRK"));
}

}  // namespace
