// A long session on real files: PgDn from the header to "0 TRLR" shows
// every line of the document exactly once, in order, and PgUp, Ctrl-PgUp
// and Up at row 1 walk back along the same structures and screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/editor/editor_fixture.h"
#include "tests/support/outside_checks.h"

namespace editor_test {
namespace {

std::string ReadSample(const std::string& samples, const std::string& name) {
  return test_support::ReadFile(samples + "/" + name);
}

// What one screen shows: the structure (its chain entry), the screen number
// and the records of the rows that hold a line.
struct Shown {
  int32_t start;
  int screen;
  std::vector<int32_t> records;
  bool operator==(const Shown&) const = default;
};

Shown Now(EditorFixture& f) {
  Shown s{page::ChainTop(f.ed), f.ed.page.screenNumber, {}};
  for (int r = 1; r <= page::kScreenLines; ++r) {
    if (page::IsFillerLine(f.ed.page.lines[r])) continue;
    s.records.push_back(f.ed.page.recordNumbers[r]);
    // The field shows the page line.
    EXPECT_EQ(test_support::Buffers(f.ed.form)[r - 1], f.ed.page.lines[r]) << "row " << r;
  }
  return s;
}

// Presses `key` once; true when it was rejected with the beep.
bool Press(EditorFixture& f, const std::string& key) {
  int beeps = f.console.beeps;
  f.console.history.clear();  // a long run would keep every screen otherwise
  f.More(key);
  return f.console.beeps != beeps;
}

// The record numbers of the document from record 0 up to, without, "0 TRLR".
std::vector<int32_t> DocumentRecords(EditorFixture& f) {
  std::vector<int32_t> out;
  store::WorkFiles copy = f.work;
  for (int32_t n = 0; store::ReadLine(copy, n) == 0 && store::Text(copy.current) != "0 TRLR";
       n = copy.current.next) {
    out.push_back(n);
    if (out.size() > 1000000) break;
  }
  return out;
}

// PgDn from the screen shown up to the trailer; the screens on the way.
std::vector<Shown> PgDnToTheEnd(EditorFixture& f, size_t bound) {
  std::vector<Shown> screens{Now(f)};
  while (screens.size() <= bound && !Press(f, "<pgdn>")) screens.push_back(Now(f));
  return screens;
}

TEST(LongSession, PgDnThroughSampleFilesAndBack) {
  PELORIN_NEED_SAMPLES(samples);
  for (const char* name : {"EnglishTudorRoyalFamily.ged", "gedcom7-date-all.ged", "pres2020.ged"}) {
    SCOPED_TRACE(name);
    EditorFixture f;
    f.Load(ReadSample(samples, name));
    f.Edit("");
    const std::vector<int32_t> document = DocumentRecords(f);
    ASSERT_GT(document.size(), 1000u);

    std::vector<Shown> forward = PgDnToTheEnd(f, document.size());
    EXPECT_EQ(std::string(store::Text(f.work.current)), "0 TRLR");
    std::vector<int32_t> seen;
    std::vector<int32_t> starts;  // the structures, in the order shown
    for (const Shown& s : forward) {
      seen.insert(seen.end(), s.records.begin(), s.records.end());
      if (s.screen == 1) starts.push_back(s.start);
      EXPECT_EQ(s.records.empty(), false);
    }
    ASSERT_EQ(seen, document) << "every line once, in order";
    const size_t kept = std::min<size_t>(starts.size(), page::kChainCapacity);
    EXPECT_EQ(f.ed.chain.length, static_cast<int>(kept));

    // PgUp back along the chain, screen 1 of each structure.
    for (size_t i = starts.size() - 1; i > starts.size() - kept; --i) {
      ASSERT_FALSE(Press(f, "<pgup>")) << i;
      ASSERT_EQ(f.ed.page.recordNumbers[1], starts[i - 1]);
      ASSERT_EQ(f.ed.page.screenNumber, 1);
    }
    EXPECT_EQ(f.ed.chain.length, 1);
    EXPECT_TRUE(Press(f, "<pgup>"));

    // Ctrl-PgUp: the header, a chain of one, and the same walk again.
    EXPECT_FALSE(Press(f, "<c-pgup>"));
    EXPECT_EQ(f.ed.page.lines[1], "0 HEAD");
    EXPECT_EQ(f.ed.chain.length, 1);
    ASSERT_EQ(PgDnToTheEnd(f, document.size()), forward);

    // Up at row 1, again and again: every screen back in reverse order, as
    // far as the chain reaches.
    std::vector<Shown> backward{Now(f)};
    for (size_t guard = 0; guard < forward.size(); ++guard) {
      Press(f, "<lclick:5,4>");
      ASSERT_EQ(f.cursorRow(), 1);
      if (f.ed.chain.length == 1 && f.ed.page.screenNumber == 1) break;
      Press(f, "<up>");
      backward.push_back(Now(f));
      ASSERT_EQ(f.ed.page.lines[f.cursorRow()].empty(), false);
      ASSERT_FALSE(page::IsFillerLine(f.ed.page.lines[f.cursorRow()]));
    }
    std::vector<Shown> expected(forward.rbegin(), forward.rend());
    const int32_t bottom = starts[starts.size() - kept];
    while (!expected.empty() && expected.back().start != bottom) expected.pop_back();
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(store::CheckWorkFiles(f.work), std::vector<std::string>{});
  }
}

// Down from the header to the trailer: the cursor stands on every line once,
// in order, and each line it leaves is written back. Afterwards the work
// file holds the same document (the header's source lines as the page shows
// them), page-break marks included.
TEST(LongSession, DownThroughASampleFileRewritesEveryLineUnchanged) {
  PELORIN_NEED_SAMPLES(samples);
  EditorFixture f;
  f.Load(ReadSample(samples, "EnglishTudorRoyalFamily.ged"));
  std::vector<std::string> before = f.Document();
  const std::vector<int32_t> document = DocumentRecords(f);
  f.Edit("");
  std::vector<int32_t> visited{f.ed.page.recordNumbers[f.cursorRow()]};
  for (size_t guard = 0; guard < 2 * document.size(); ++guard) {
    const int32_t at = f.ed.page.recordNumbers[f.cursorRow()];
    // Down on row 19 with an "@" line below after a Down only marks it; the
    // user goes on with PgDn and a click on row 1.
    const bool held = f.cursorRow() == page::kScreenLines && f.ed.crossReferenceMark == page::kScreenLines + 1;
    if (Press(f, held ? "<pgdn><lclick:5,4>" : "<down>")) break;
    if (f.ed.page.recordNumbers[f.cursorRow()] != at) visited.push_back(f.ed.page.recordNumbers[f.cursorRow()]);
  }
  EXPECT_EQ(std::string(store::Text(f.work.current)), "0 TRLR");
  EXPECT_EQ(visited, document);
  std::vector<std::string> after = f.Document();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].rfind("1 SOUR", 0) == 0 && i < 5) continue;  // the header's source line
    if (before[i].rfind("2 VERS", 0) == 0 && i < 5) continue;
    EXPECT_EQ(after[i], before[i]) << i;
  }
  EXPECT_EQ(store::CheckWorkFiles(f.work), std::vector<std::string>{});
}

}  // namespace
}  // namespace editor_test
