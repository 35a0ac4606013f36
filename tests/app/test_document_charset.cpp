// The load decides the document's character set: the bytes over the CHAR
// line (said once, at the editor's start), PELORIN_CHARSET for a code page
// the header cannot name, the same choice when the work file is resumed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "store/work_files.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::ProgramFixture;
using test_support::RunResult;

constexpr const char* kLeaveEditor = "<esc>Y<wait:1>";

// PELORIN_CHARSET for the length of a test.
struct CharsetVariable {
  explicit CharsetVariable(const char* value) { setenv("PELORIN_CHARSET", value, 1); }
  ~CharsetVariable() { unsetenv("PELORIN_CHARSET"); }
};

TEST(DocumentCharset, BytesThatContradictTheCharLineDecideAndTheEditorSaysSoOnce) {
  const std::string ged = "0 HEAD\r\n1 CHAR ANSEL\r\n0 @I1@ INDI\r\n1 NAME J\xC3\xBCrgen /Gro\xC3\x9F/\r\n0 TRLR\r\n";
  const std::string notice = "The file says ANSEL but its bytes are UTF-8: shown as UTF-8";
  for (bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed" : "imported");
    ProgramFixture f(std::string("<wait:1><pgdn><wait:1>") + kLeaveEditor);
    f.dir.Write("family.ged", ged);
    if (resumed) {
      ProgramFixture first(std::string("<wait:1>") + kLeaveEditor);
      first.dir.Write("family.ged", ged);
      ASSERT_TRUE(first.Start(first.dir.File("family.ged")).scriptEnded);
      for (const char* ext : {"WRK", "IDX", "FDX", "ORG", "SRC"})
        f.dir.Write(std::string("family.") + ext, test_support::ReadFile(first.dir.File(std::string("family.") + ext)));
    }
    RunResult r = f.Start("family.ged");
    ASSERT_TRUE(r.scriptEnded);
    EXPECT_EQ(f.p().frame.documentCodec.name, "UTF-8");
    EXPECT_TRUE(f.console.EverShown(24, notice));
    EXPECT_TRUE(f.console.EverShown(5, "1 NAME Jürgen /Groß/"));
    // Gone with the first key, and not said again in the session.
    int shown = 0;
    bool before = false;
    for (const ui::Screen& s : f.console.history) {
      const bool now = test_support::FindOnRow(s, 24, notice) != 0;
      if (now && !before) ++shown;
      before = now;
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST(DocumentCharset, PelorinCharsetReadsAnAnsiFileInAnotherCodePage) {
  CharsetVariable cp1250("CP1250");
  ProgramFixture f(std::string("<wait:1><pgdn><down><end> ł<ret><wait:1>") + kLeaveEditor);
  f.dir.Write("family.ged", "0 HEAD\r\n1 CHAR ANSI\r\n0 @I1@ INDI\r\n1 NAME \xA3\xF3\x64\x9F\r\n0 TRLR\r\n");
  RunResult r = f.Start("family.ged");
  ASSERT_TRUE(r.scriptEnded);
  EXPECT_EQ(f.p().frame.documentCodec.name, "CP1250");
  EXPECT_TRUE(f.console.EverShown(5, "1 NAME Łódź ł"));
  EXPECT_TRUE(f.console.EverShown(25, "[ CP1250 ]"));
  store::WorkFiles& w = f.p().work;
  ASSERT_EQ(store::ReadLine(w, 3), 0);
  EXPECT_EQ(store::Text(w.current), "1 NAME \xA3\xF3\x64\x9F \xB3");
}

}  // namespace
