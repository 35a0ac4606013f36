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

TEST(TypicalRun, SaveWritesTheEditInItsPlace) {
  ProgramRun run(std::string(kLoadAndEdit) + "S<ret>Y");
  ASSERT_TRUE(run.result.scriptEnded);
  std::string saved = test_support::ReadFile(run.f.dir.File("harwood.ged"));
  EXPECT_NE(saved.find("1 BIRT\r\n2 DATE 3 FEB 1902\r\n2 PLAC Millbrook"), std::string::npos) << saved.substr(0, 600);
  EXPECT_FALSE(run.f.dir.Exists("harwood.WRK"));
}

}  // namespace
