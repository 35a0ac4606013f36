// A hang-up at any prompt of a global replace: what a restart finds on disk
// is the replace whole or not at all, and it is whole exactly when the last
// message said the changes were made. The console hangs up (the files are
// taken as they are on disk, as the process ending at once leaves them) the
// moment the program waits for a key that the script does not have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/journal.h"
#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

const char* const kNames[] = {"FAMILY.WRK", "FAMILY.IDX", "FAMILY.FDX", "FAMILY.JNL"};

// The bytes of the work files and the journal when the line went dead, and
// the message row then.
struct AtHangUp {
  bool happened = false;
  std::vector<std::string> files;
  std::string messageRow;
};

class HangUpConsole : public test_support::RecordingConsole {
 public:
  std::function<void()> onHangUp;
  bool ReadKey(ui::Key& key, int timeoutMs) override {
    if (ScriptEmpty() && onHangUp && timeoutMs != 0) {  // a wait, not a look for ESC
      onHangUp();
      onHangUp = nullptr;
    }
    return RecordingConsole::ReadKey(key, timeoutMs);
  }
};

// The document a restart finds in the files as they were at the hang-up.
std::vector<std::string> AfterRestart(NavFixture& f, const AtHangUp& h) {
  store::CloseWorkFiles(f.work);
  for (size_t i = 0; i < h.files.size(); ++i) f.dir.Write(kNames[i], h.files[i]);
  EditorFixture again;
  again.work = store::WorkFiles{};
  again.work.files = &again.files;
  store::AssignNames(again.work, f.dir.File("FAMILY.GED"), f.dir.path());
  EXPECT_EQ(store::OpenWorkFiles(again.work), 0);
  EXPECT_EQ(store::OpenJournal(again.work), "");
  std::vector<std::string> doc = again.Document();
  std::vector<std::string> problems = store::CheckWorkFiles(again.work);
  EXPECT_TRUE(problems.empty()) << problems.front();
  store::CloseWorkFiles(again.work);
  return doc;
}

TEST(ReplaceHangUp, AtEveryPromptTheRestartHasTheReplaceWholeOrNotAtAllAsTheLastMessageSaid) {
  const std::string later = "<wait:1>";  // keys after the search began: not dropped by its poll
  const std::string prompts = "<F6><tab><ret>line<ret>nLINE<ret>";
  struct Case {
    const char* name;
    std::string keys;  // the keys before the hang-up
    bool whole;
  } cases[] = {
      {"Choose:", "<F6>", false},
      {"Search For:", "<F6><tab><ret>", false},
      {"Ignore case?", "<F6><tab><ret>line<ret>", false},
      {"Replace with:", "<F6><tab><ret>line<ret>n", false},
      {"Ask 1st?", prompts, false},
      {"Global?", prompts + "y", false},
      {"the first Replace?", prompts + "yy", false},
      {"the third Replace?", prompts + "yy" + later + "y" + later + "n", false},
      {"the last Replace?", prompts + "yy" + later + "y" + later + "n" + later + "y", false},
      {"changes made, asked first", prompts + "yy" + later + "y" + later + "n" + later + "y" + later + "y", true},
      {"changes made, not asked", prompts + "ny", true},
  };
  const std::vector<std::string> lines = Join({Individual("I1", 3), Individual("I2", 3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavFixture f;
    HangUpConsole console;
    f.ui.console = &console;
    f.Load(Gedcom(lines));
    ASSERT_EQ(store::OpenJournal(f.work), "");
    const std::vector<std::string> loaded = f.Document();
    AtHangUp h;
    console.onHangUp = [&] {
      h.happened = true;
      for (const char* name : kNames) h.files.push_back(test_support::ReadFile(f.dir.File(name)));
      h.messageRow = test_support::Row(console.shown, 24);
    };
    console.AddKeys("<pgdn>" + c.keys);
    try {
      editor::StartEditing(f.ed);
    } catch (const ui::ScriptEnded&) {
    }
    ASSERT_TRUE(h.happened);
    const std::vector<std::string> restarted = AfterRestart(f, h);
    const bool said = h.messageRow.find("changes made") != std::string::npos;
    EXPECT_EQ(said, c.whole) << h.messageRow;
    if (c.whole) {
      std::vector<std::string> replaced = loaded;
      size_t changes = 0;
      for (std::string& l : replaced) {
        const size_t at = l.find("line");
        if (at == std::string::npos) continue;
        // Asked first, the second hit is declined.
        if (++changes == 2 && std::string(c.name).find("asked first") != std::string::npos) continue;
        l.replace(at, 4, "LINE");
      }
      EXPECT_EQ(restarted, replaced);
      const std::string count = std::string(c.name).find("asked first") != std::string::npos ? "3" : "4";
      EXPECT_NE(h.messageRow.find(count + " changes made"), std::string::npos) << h.messageRow;
    } else {
      EXPECT_EQ(restarted, loaded);
    }
  }
}

}  // namespace
}  // namespace navigation_test
