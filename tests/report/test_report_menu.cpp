// The family report from the main menu: it needs an open work file, it runs
// in report mode (the chain does not grow) and the menu's screen is never
// drawn over by the editor's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/program_fixture.h"
#include "tests/support/screen_expect.h"

namespace {

using test_support::ProgramFixture;

std::string DemoFile() {
  std::ifstream in(std::string(PELORIN_SOURCE_DIR) + "/demo/harwood.ged", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MenuReport, WithoutAnOpenWorkFileItSaysSoAndPrintsNothing) {
  ProgramFixture f("p<ret><wait:1>");
  ui::PrinterTestSink sink;
  f.p().ui.printer.testSink = &sink;
  ASSERT_TRUE(f.Start().scriptEnded);
  EXPECT_TRUE(f.console.EverShown(24, "You must first load a GedCom File. PRESS ANY KEY."));
  EXPECT_EQ(sink.reports, 0);
}

TEST(MenuReport, PrintsTheFamilyAskedForAndPutsTheMenuBack) {
  ProgramFixture f;
  f.dir.Write("harwood.ged", DemoFile());
  ui::PrinterTestSink sink;
  f.p().ui.printer.testSink = &sink;
  // Load the demo, leave the editor, then Print Reports / the report.
  f.console.AddKeys("<ret><ret>harwood.ged<ret><esc>Y<wait:1>p<ret><wait:1>");
  f.console.AddKeys("<bs><bs><bs><bs><bs><bs>f2<ret><wait:1>");
  ASSERT_TRUE(f.Start().scriptEnded);
  EXPECT_TRUE(f.console.EverShown(11, "FAMily ID @F1@"));
  ASSERT_EQ(sink.reports, 1);
  EXPECT_TRUE(sink.bytes.find("@F2\r\n") != std::string::npos);
  EXPECT_TRUE(sink.bytes.find("HUSBAND ") != std::string::npos);
  // Back in the main menu, with its own work area: no record was drawn on it.
  const ui::Screen& s = f.screen();
  EXPECT_TRUE(test_support::ColoursIn(s, 1, 4, 80, 22, ui::kBlack, ui::kLightGrey)) << test_support::Dump(s);
  for (int row = 4; row <= 22; ++row) EXPECT_EQ(test_support::Row(s, row), std::string(80, ' ')) << row;
  EXPECT_EQ(f.p().editor.mode, page::EditorMode::kNormal);
  EXPECT_EQ(f.p().editor.familyId, "F2");
  // No screen shown during the report had a record in the work area.
  for (const ui::Screen& shown : f.console.history)
    EXPECT_EQ(test_support::FindOnRow(shown, 4, "0 @"), 0);
}

}  // namespace
