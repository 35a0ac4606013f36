// F5: the label prompt, the index lookup from the editor, the offer to scan
// and the scan of the level-0 lines with its endings.
#include <gtest/gtest.h>

#include "navigation/go_to.h"
#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

// 0 HEAD; I1 (1..3); I12 (4..5); F1 (6..8); S1 (9..10); TRLR 11.
std::vector<std::string> SmallFile() {
  return {"0 @I1@ INDI", "1 NAME Ann /Smith/", "1 FAMS @F1@",
          "0 @I12@ INDI", "1 NAME Bob /Smith/",
          "0 @F1@ FAM", "1 HUSB @I12@", "1 WIFE @I1@",
          "0 @S1@ SUBM", "1 NAME Submitter"};
}

TEST(OfferedLabel, TextBetweenTheFirstTwoAts) {
  EXPECT_EQ(navigation::OfferedLabel("1 HUSB @I12@"), "I12@");
  EXPECT_EQ(navigation::OfferedLabel("1 NOTE see @I5"), "");
  EXPECT_EQ(navigation::OfferedLabel("1 SOUR @SOURCE123456789@"), "SOURCE123456789@");
  EXPECT_EQ(navigation::OfferedLabel("1 NAME x"), "");
  EXPECT_EQ(navigation::ScanPattern("S 1\xB0@"), "@S1@");
}

TEST(GoTo, OfferedLabelIsFoundThroughTheIndex) {
  NavFixture f;
  f.Load(Gedcom(SmallFile()));
  // F1 on screen, cursor on "1 HUSB @I12@" (row 2).
  f.Edit("<pgdn><pgdn><pgdn><down><F5><ret>");
  EXPECT_TRUE(f.EverShown("GoTo structure @I12@"));
  EXPECT_EQ(f.Line(1), "0 @I12@ INDI");
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1, 4, 6, 4}));
  EXPECT_EQ(f.cursorRow(), 2);  // the cursor keeps its field
  EXPECT_EQ(f.ed.lastGoToLabel, "I12@");
  EXPECT_EQ(f.console.beeps, 0);
}

TEST(GoTo, TypedLabelsReplaceTheOfferAndAreUpperCased) {
  struct Case { std::string typed; std::string shown; } cases[] = {
      {"i1", "0 @I1@ INDI"},      // the first letter replaces "I12@", "@" is appended
      {"@f1", "0 @F1@ FAM"},      // a leading "@" is dropped
      {"I12@", "0 @I12@ INDI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NavFixture f;
    f.Load(Gedcom(SmallFile()));
    f.Edit("<pgdn><pgdn><pgdn><down><F5>" + c.typed + "<ret>");
    EXPECT_EQ(f.Line(1), c.shown);
    EXPECT_EQ(f.console.beeps, 0);
  }
}

TEST(GoTo, CancelledPromptsChangeNothing) {
  for (std::string keys : {"<F5><esc>", "<F5>s1<ret><esc>", "<F5>s1<ret><ret>", "<F5>s1<ret>q<ret>",
                           "<F5>S?\?\?\?\?<ret>"}) {
    SCOPED_TRACE(keys);
    NavFixture f;
    f.Load(Gedcom(SmallFile()));
    f.Edit("<pgdn>" + keys);
    EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
    EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(f.console.beeps, 0);
  }
}

TEST(GoTo, OtherLabelsAreFoundByTheScanAndPgUpWalksBack) {
  NavFixture f;
  f.Load(Gedcom(SmallFile()));
  f.Edit("<pgdn><F5>s1<ret>s<ret>");
  EXPECT_TRUE(f.EverShown("@S1@ not in index. Enter: (s)earch (q)uit"));
  EXPECT_EQ(f.Line(1), "0 @S1@ SUBM");
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1, 4, 6, 9}));
  EXPECT_EQ(f.ed.lastGoToLabel, "@S1@");
  f.More("<pgup><pgup>");
  EXPECT_EQ(f.Line(1), "0 @I12@ INDI");
}

TEST(GoTo, PersonMissingFromTheIndexGoesOnToTheScan) {
  NavFixture f;
  f.Load(Gedcom(SmallFile()));
  store::CloseRecordFile(f.work, f.work.idx);  // as a work file whose .IDX is gone
  f.Edit("<F5>i12<ret>s<ret>");
  EXPECT_TRUE(f.EverShown("@I12@ not in index. Enter: (s)earch (q)uit"));
  EXPECT_EQ(f.Line(1), "0 @I12@ INDI");
  // A full one-character answer field takes "s" in place of "q": no beep.
  EXPECT_EQ(f.console.beeps, 0);
}

TEST(GoTo, TheScanAnswerShowsItsPresetAndTakesItsLetterWhereverTheCursorStands) {
  for (std::string moves : {"", "<end>", "<pgdn>", "<right>", "<home>"}) {
    SCOPED_TRACE(moves);
    NavFixture f;
    f.Load(Gedcom(SmallFile()));
    f.Edit("<pgdn><F5>s1<ret>" + moves + "s<ret>");
    EXPECT_TRUE(f.EverShown("@S1@ not in index. Enter: (s)earch (q)uitq"));  // the preset shown
    EXPECT_EQ(f.console.beeps, moves == "<pgdn>" ? 1 : 0);  // no key of the answer field
    EXPECT_EQ(f.Line(1), "0 @S1@ SUBM");
  }
}

TEST(GoTo, AnEmptyAnswerDoesNothing) {
  for (std::string answer : {"", "@", "@@"}) {
    SCOPED_TRACE(answer);
    NavFixture f;
    f.Load(Gedcom(SmallFile()));
    f.Edit("<pgdn><down><F5>" + answer + "<ret>");  // "1 NAME Ann /Smith/" offers nothing
    EXPECT_FALSE(f.EverShown("not in index"));
    EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
    EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1}));
  }
}

TEST(GoTo, LabelsLongerThanTheOldFieldAreTypedAndFound) {
  NavFixture f;
  f.Load(Gedcom({"0 @I100000@ INDI", "0 @SOURCE123456789@ SOUR", "1 TITL x"}));
  f.Edit("<F5>i100000<ret>");
  EXPECT_EQ(f.Line(1), "0 @I100000@ INDI");
  f.More("<F5>source123456789<ret>s<ret>");  // the field scrolls
  EXPECT_EQ(f.Line(1), "0 @SOURCE123456789@ SOUR");
}

TEST(GoTo, ScanThatFindsNothingPutsTheChainAndScreenBack) {
  NavFixture f;
  f.Load(Gedcom(Join({SmallFile(), Individual("I30", 30)})));
  f.Edit("<pgdn><pgdn><pgdn><pgdn><pgdn><pgdn><F5>x9<ret>s<ret>x");  // I30 on its second screen
  EXPECT_TRUE(f.EverShown("@X9@ not found. Press any key."));
  EXPECT_EQ(f.Line(1), "0 @I30@ INDI");
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1, 4, 6, 9, 11}));
}

// A chain without "0 TRLR" (its last link leads outside the file), a
// cycle, and a read error: each ends the scan with "not found".
TEST(GoTo, ScanEndsWithoutTrailerInACycleAndOnAReadError) {
  enum Damage { kNoTrailer, kCycle, kReadError };
  for (Damage damage : {kNoTrailer, kCycle, kReadError}) {
    SCOPED_TRACE(damage);
    NavFixture f;
    f.Load(Gedcom(SmallFile()));
    store::LineRecord r = f.RawRecord(10);  // "1 NAME Submitter", before the trailer
    if (damage == kNoTrailer) r.next = 500;
    if (damage == kCycle) r.next = 6;
    f.PutRecord(10, r);
    if (damage == kReadError) f.files.failReadAt = f.files.reads + 2;  // the header's load, then the scan's block
    f.Edit("<F5>x9<ret>s<ret>x");
    EXPECT_TRUE(f.EverShown("@X9@ not found. Press any key."));
    EXPECT_EQ(f.Line(1), "0 HEAD");
    EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0}));
    EXPECT_EQ(f.ioErrors.empty(), damage != kReadError);
  }
}

TEST(GoTo, EscHaltsALongScan) {
  NavFixture f;
  std::vector<std::string> lines = SmallFile();
  for (int i = 0; i < 400; ++i) lines.push_back("1 NOTE filler " + std::to_string(i));
  lines.push_back("0 @X9@ NOTE");
  f.Load(Gedcom(lines));
  f.Edit("<pgdn><F5>x9<ret>s<ret><esc>");
  EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(f.EverShown("not found"));
  EXPECT_FALSE(f.ended);  // the ESC halted the scan; it did not reach the session
}

}  // namespace
}  // namespace navigation_test
