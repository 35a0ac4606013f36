// The whole program on the scripted console: the typical run of a load,
// browsing, an edit accepted with ENTER, leaving the editor, saving.
#include <gtest/gtest.h>

#include <string>

#include "store/journal.h"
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

// Alt-C after a resume with no change lists the kept problems at once (no
// check runs: no "Checking:" on any screen); a kept result of the earlier
// form (counts only) still gives the line at once, and Alt-C checks again.
TEST(TypicalRun, AltCAfterAResumeListsTheKeptProblemsAtOnce) {
  const std::string load = "<ret><ret>harwood.ged<ret>";
  std::string demo = test_support::ReadFile(std::string(PELORIN_SOURCE_DIR) + "/demo/harwood.ged");
  const size_t date = demo.find("2 DATE 3 FEB 1901");
  ASSERT_NE(date, std::string::npos);
  demo.replace(date, 17, "2 DATE 31 FEB 1901");
  auto checking = [](const test_support::ProgramFixture& f) {
    int n = 0;
    for (const ui::Screen& s : f.console.history)
      for (int row = 1; row <= 25; ++row) n += test_support::Row(s, row).find("Checking:") != std::string::npos;
    return n;
  };
  test_support::ProgramFixture f;
  f.dir.Write("harwood.ged", demo);
  f.console.AddKeys(load + "<wait:50><esc>Y" + load + "<a-c>");
  ASSERT_TRUE(f.Start().scriptEnded);
  EXPECT_NE(test_support::Dump(f.screen()).find("Dates (warnings): 1"), std::string::npos) << test_support::Dump(f.screen());
  EXPECT_EQ(checking(f), 0);

  // The kept file in its earlier form: magic, position and counts, CRC.
  const std::string kept = test_support::ReadFile(f.dir.File("harwood.CHK"));
  ASSERT_GT(kept.size(), 40u + 4 + 8 * 24);
  std::string old = "PELCHK01" + kept.substr(8, 32 + 4 + 8 * 24);
  const uint32_t crc = store::Crc32(old.data(), old.size());
  for (int i = 0; i < 4; ++i) old += char(crc >> (8 * i));
  f.dir.Write("harwood.CHK", old);
  f.program = std::make_unique<app::Program>();
  f.program->work.files = &f.files;
  f.console.history.clear();
  f.console.AddKeys(load);
  ASSERT_TRUE(f.Start().scriptEnded);
  EXPECT_EQ(CheckLine(f.screen()), "The file has 1 problem; Alt-C lists it.");
  f.program = std::make_unique<app::Program>();
  f.program->work.files = &f.files;
  f.console.AddKeys(load + "<a-c>");
  ASSERT_TRUE(f.Start().scriptEnded);
  EXPECT_NE(test_support::Dump(f.screen()).find("Dates (warnings): 1"), std::string::npos);
  EXPECT_GT(checking(f), 0);
}

TEST(TypicalRun, SaveWritesTheEditInItsPlace) {
  ProgramRun run(std::string(kLoadAndEdit) + "S<ret>Y");
  ASSERT_TRUE(run.result.scriptEnded);
  std::string saved = test_support::ReadFile(run.f.dir.File("harwood.ged"));
  EXPECT_NE(saved.find("1 BIRT\r\n2 DATE 3 FEB 1902\r\n2 PLAC Millbrook"), std::string::npos) << saved.substr(0, 600);
  EXPECT_FALSE(run.f.dir.Exists("harwood.WRK"));
}

}  // namespace
