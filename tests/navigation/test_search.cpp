// F6 and Alt-F6: Find positioning, the replace rules, global counts, the
// halt question and the prompts cancelled at each step.
#include <gtest/gtest.h>

#include "navigation/search.h"
#include "tests/navigation/navigation_fixture.h"

namespace navigation_test {
namespace {

// The keys of a Find: the word chooser's first word, the text, ignore case.
std::string FindKeys(const std::string& text, bool ignoreCase = true, const std::string& key = "<F6>") {
  return key + "<ret>" + text + "<ret>" + (ignoreCase ? "y" : "n");
}
// A key for a message or prompt after the search has begun: the pause keeps
// it from the search's poll of the keyboard, which drops what is not ESC.
const std::string kLater = "<wait:1>";

// The keys of a Replace.
std::string ReplaceKeys(const std::string& text, const std::string& with, bool askFirst, bool global,
                        bool ignoreCase = true) {
  return "<F6><tab><ret>" + text + "<ret>" + (ignoreCase ? "y" : "n") + with + "<ret>" + (askFirst ? "y" : "n") +
         (global ? "y" : "n");
}

// A structure of `total` lines with "hit" on the lines given.
std::vector<std::string> WithHits(const std::string& label, int total, const std::vector<int>& hits) {
  std::vector<std::string> lines = Individual(label, total);
  for (int h : hits) lines[static_cast<size_t>(h - 1)] = "1 NOTE hit on line " + std::to_string(h);
  return lines;
}

TEST(Find, IgnoreCaseFindsAnyCaseAndTheMessageShowsThePattern) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NAME John /Smith/"}));
  f.Edit(FindKeys("smith"));
  EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
  EXPECT_EQ(f.cursorRow(), 2);
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(f.ed.searchPattern, "SMITH");
  // Patterns whose first character is no letter, in any case.
  for (std::string text : {"/smith/", "1 name", "@i1@"}) {
    NavFixture h;
    h.Load(Gedcom({"0 @I1@ INDI", "1 NOTE x", "1 NAME John /Smith/"}));
    h.Edit(FindKeys(text));
    EXPECT_EQ(h.Line(1), "0 @I1@ INDI") << text;
    EXPECT_EQ(h.cursorRow(), text == "@i1@" ? 1 : 3) << text;
  }

  NavFixture g;
  g.Load(Gedcom({"0 @I1@ INDI", "1 NAME John /Smith/"}));
  g.Edit(FindKeys("smith", false) + kLater + "x");
  EXPECT_TRUE(g.EverShown("smith not found. Press any key."));
  EXPECT_EQ(g.Line(1), "0 HEAD");
  EXPECT_EQ(g.ChainEntries(), (std::vector<int32_t>{0}));
  EXPECT_EQ(g.cursorRow(), 1);
}

TEST(Find, RepeatedF6WalksTheHitsOnLines19_20_38_95) {
  NavFixture f;
  f.Load(Gedcom(Join({WithHits("I1", 95, {19, 20, 38, 95}), Individual("I2", 3)})));
  f.Edit("<pgdn>" + FindKeys("hit"));
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.cursorRow(), 19);
  f.More(FindKeys("hit"));
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.cursorRow(), 1);
  EXPECT_EQ(f.Line(1), "1 NOTE hit on line 20");
  f.More(FindKeys("hit"));
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.cursorRow(), 19);
  f.More(FindKeys("hit"));
  EXPECT_EQ(f.ed.page.screenNumber, 5);
  EXPECT_EQ(f.cursorRow(), 19);
  EXPECT_EQ(f.Line(19), "1 NOTE hit on line 95");
  // The structure was the chain's top all along: never appended again.
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 1}));
  f.More(FindKeys("hit") + kLater + "x");
  EXPECT_TRUE(f.EverShown("HIT not found. Press any key."));
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
}

TEST(Find, StartRowCountsFromTheStructuresFirstLine) {
  NavFixture f;
  // I1: hits on 4 and 23; the cursor on row 3 of the second screen (line 22).
  f.Load(Gedcom(Join({WithHits("I1", 30, {4, 23}), Individual("I2", 3)})));
  f.Edit("<pgdn><pgdn><down><down>" + FindKeys("hit"));
  EXPECT_EQ(f.ed.page.screenNumber, 2);
  EXPECT_EQ(f.cursorRow(), 4);  // line 23
  EXPECT_EQ(f.Line(4), "1 NOTE hit on line 23");
}

TEST(Find, AltF6StartsAtTheHeadSkippingTheRowsAboveTheCursor) {
  NavFixture f;
  f.Load(Gedcom({"1 NOTE hit in the head", "1 NOTE two", "1 NOTE three", "1 NOTE four", "1 NOTE hit five",
                 "1 NOTE hit six", "0 @I1@ INDI", "1 NOTE hit"}));
  // On I1, cursor row 2: Alt-F6 starts at line 3 of the head.
  f.Edit("<pgdn><down>" + FindKeys("hit", true, "<a-F6>"));
  EXPECT_EQ(f.Line(1), "0 HEAD");
  EXPECT_EQ(f.cursorRow(), 6);
  EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0, 7, 0}));
}

TEST(Find, EmptyLinesDoNotEndTheStructure) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE a", "1 NOTE b", "1 NOTE hit", "0 @I2@ INDI", "1 NOTE hit"}));
  store::LineRecord r = f.RawRecord(2);  // "1 NOTE a" emptied, as "NOTE*" or Alt-D leave it
  store::SetText(r, "");
  f.PutRecord(2, r);
  f.Edit("<pgdn>" + FindKeys("hit"));
  EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
  EXPECT_EQ(f.cursorRow(), 4);
}

TEST(Find, TheTrailerIsNeverSearched) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI"}));
  f.Edit(FindKeys("TRLR") + kLater + "x");
  EXPECT_TRUE(f.EverShown("TRLR not found. Press any key."));
}

TEST(Replace, FirstOccurrenceOnlyCaseKeptAndRepeatedReplaceGoesOn) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NAME John /SMITH/ smith", "1 NOTE Smith"}));
  f.Edit("<pgdn>" + ReplaceKeys("smith", "Smithson", false, false));
  EXPECT_EQ(f.Record(2), "1 NAME John /Smithson/ smith");
  EXPECT_EQ(f.cursorRow(), 2);
  f.More(ReplaceKeys("smith", "Smithson", false, false));  // not the same line again
  EXPECT_EQ(f.Record(2), "1 NAME John /Smithson/ smith");
  EXPECT_EQ(f.Record(3), "1 NOTE Smithson");
  EXPECT_EQ(f.cursorRow(), 3);
}

TEST(Replace, LongResultsGoOnInConcLinesAndNothingIsLost) {
  NavFixture f;
  const std::string value = std::string(35, 'x') + "A" + std::string(35, 'y');  // 78 characters in all
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE " + value}));
  f.Edit("<pgdn>" + ReplaceKeys("A", "0123456789", false, false, false));
  std::vector<std::string> doc = f.Document();
  ASSERT_EQ(doc.size(), 5u);
  EXPECT_LE(doc[2].size(), 80u);
  ASSERT_TRUE(doc[3].starts_with("2 CONC "));
  EXPECT_EQ(doc[2].substr(7) + doc[3].substr(7), std::string(35, 'x') + "0123456789" + std::string(35, 'y'));
  EXPECT_TRUE(store::CheckWorkFiles(f.work).empty());
}

TEST(Replace, TheReplacementTakes78CharactersAndScrolls) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE A"}));
  const std::string with = std::string(40, 'x') + std::string(38, 'y');  // 78 characters
  f.Edit("<pgdn>" + ReplaceKeys("A", with + "zz", false, false, false));  // two more are refused
  std::vector<std::string> doc = f.Document();
  std::string note;
  for (const std::string& line : doc)
    if (line.starts_with("1 NOTE ") || line.starts_with("2 CONC ")) note += line.substr(7);
  EXPECT_EQ(note, with);
  EXPECT_EQ(f.console.beeps, 2);
}

TEST(Replace, LineDeletionTakesTheSubordinatesAndSparesLevel0Lines) {
  NavFixture f;
  f.Load(Gedcom({"0 @N1@ NOTE top", "0 @I1@ INDI", "1 NOTE first", "2 CONT more", "2 SOUR @S1@", "3 PAGE 4",
                 "1 NAME Ann", "1 NOTE second"}));
  f.Edit(ReplaceKeys("NOTE*", "", false, true) + kLater + "x");
  EXPECT_TRUE(f.EverShown("2 changes made, 1 left as it was. Press any key."));
  EXPECT_EQ(f.Document(), (std::vector<std::string>{"0 HEAD", "0 @N1@ NOTE top", "0 @I1@ INDI", "1 NAME Ann",
                                                     "0 TRLR"}));
  EXPECT_TRUE(store::CheckWorkFiles(f.work).empty());
  EXPECT_EQ(f.Line(1), "0 HEAD");  // the structure shown before
}

// A subtree that runs on past a page-break mark goes whole.
TEST(Replace, LineDeletionTakesSubordinatesBeyondAPageBreak) {
  NavFixture f;
  std::vector<std::string> lines = Individual("I1", 94);
  lines.push_back("1 NOTE gone");
  for (int i = 0; i < 5; ++i) lines.push_back("2 CONT gone too " + std::to_string(i));  // the 96th line is marked
  lines.push_back("1 NAME kept");
  f.Load(Gedcom(lines));
  f.Edit(ReplaceKeys("NOTE gone*", "", false, true) + kLater + "x");
  EXPECT_TRUE(f.EverShown("1 changes made. Press any key."));
  std::vector<std::string> doc = f.Document();
  for (const std::string& l : doc) EXPECT_EQ(l.find("gone"), std::string::npos) << l;
  EXPECT_EQ(doc[doc.size() - 2], "\x10" "1 NAME kept");  // the next line takes the mark
  EXPECT_TRUE(store::CheckWorkFiles(f.work).empty());
}

// The longest page section of the document: the lines from a level-0 line
// or a line with the page-break mark up to the next such line.
size_t LongestSection(const std::vector<std::string>& doc) {
  size_t longest = 0, count = 0;
  for (const std::string& l : doc) {
    if (!l.empty() && (l[0] == '0' || l[0] == char(store::kPageBreak))) count = 0;
    longest = std::max(longest, ++count);
  }
  return longest;
}

// A deleted line's page-break mark passes to the first line that stays in
// the structure, so no section grows past 95 lines; a line of 80 characters
// that takes it keeps its end in a CONC line. Lines 96 and 191 carry marks.
TEST(Replace, LineDeletionPassesAPageBreakMarkOn) {
  const std::string mark(1, char(store::kPageBreak));
  const std::string full = "1 NOTE " + std::string(36, 'a') + " " + std::string(36, 'b');  // 80 characters
  struct Case {
    const char* name;
    std::string pattern;
    bool global;
    std::string keysBefore;  // where the page stands when F6 is pressed
    std::string survivor;    // line 97 as loaded
  };
  const std::vector<Case> cases = {
      {"global, from the head", "line 96*", true, "", "1 NOTE I1 line 97"},
      {"global, the marked section on screen", "line 96*", true, Repeat("<pgdn>", 6), "1 NOTE I1 line 97"},
      {"one replace on the marked section", "line 96*", false, Repeat("<pgdn>", 6), "1 NOTE I1 line 97"},
      {"a survivor of 80 characters", "line 96*", true, "", full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> person = Individual("I1", 200);
    person[96] = c.survivor;
    NavFixture f;
    f.Load(Gedcom(Join({person, Individual("I2", 2)})));
    f.Edit(c.keysBefore + ReplaceKeys(c.pattern, "", false, c.global) + (c.global ? kLater + "x" : ""));
    const std::vector<std::string> doc = f.Document();
    ASSERT_GT(doc.size(), 98u);
    for (const std::string& l : doc) EXPECT_EQ(l.find("line 96"), std::string::npos);
    if (c.survivor.size() < 80) {
      EXPECT_EQ(doc[96], mark + c.survivor);
      EXPECT_EQ(doc.size(), 1 + 199 + 2 + 1u);
    } else {
      ASSERT_EQ(doc[96].substr(0, 1), mark);
      ASSERT_TRUE(doc[97].starts_with("2 CONC ")) << doc[97];
      EXPECT_EQ(doc[96].substr(1) + doc[97].substr(7), c.survivor);
    }
    EXPECT_LE(LongestSection(doc), 95u);
    EXPECT_TRUE(store::CheckWorkFiles(f.work).empty());
    // The page never stands on the deleted line: where the marked section
    // was shown, its new first line is.
    if (!c.keysBefore.empty()) {
      EXPECT_NE(f.ed.page.startRecord, 96);
      EXPECT_EQ(f.Line(1), c.survivor);
    }
    for (int32_t entry : f.ChainEntries()) EXPECT_NE(entry, 96);
  }
}

TEST(Replace, GlobalCountsChangesAndRefusals) {
  struct Case {
    std::string text, with;
    std::vector<std::string> lines;
    std::string message;
    std::vector<std::string> after;  // the lines below the header
  } cases[] = {
      {"Smith", "Smyth", {"0 @I1@ INDI", "1 NAME /Smith/", "0 @I2@ INDI", "1 NAME /Smith/", "1 NOTE Smith"},
       "3 changes made. Press any key.",
       {"0 @I1@ INDI", "1 NAME /Smyth/", "0 @I2@ INDI", "1 NAME /Smyth/", "1 NOTE Smyth"}},
      // One structure's last line and the next one's first lines.
      {"x", "y", {"0 @I1@ INDI", "1 NOTE x", "0 @X1@ NOTE x", "1 CONT x"}, "3 changes made. Press any key.",
       {"0 @I1@ INDI", "1 NOTE y", "0 @X1@ NOTE y", "1 CONT y"}},
      {"*", "", {"0 @I1@ INDI", "1 NOTE x"}, "0 changes made. Press any key.", {"0 @I1@ INDI", "1 NOTE x"}},
      // A result that would begin with a blank, or with no level.
      {"1 N", " N", {"0 @I1@ INDI", "1 NOTE a", "1 NAME b"}, "0 changes made, 2 left as it was. Press any key.",
       {"0 @I1@ INDI", "1 NOTE a", "1 NAME b"}},
      {"1", "X", {"0 @I1@ INDI", "1 NOTE a"}, "1 changes made, 1 left as it was. Press any key.",
       {"0 @IX@ INDI", "1 NOTE a"}},
      // The header's first line stays, and no line becomes the trailer.
      {"HEAD", "X", {"0 @I1@ INDI", "1 NOTE HEAD"}, "1 changes made, 1 left as it was. Press any key.",
       {"0 @I1@ INDI", "1 NOTE X"}},
      {"1 NOTE x", "0 TRLR", {"0 @I1@ INDI", "1 NOTE x", "1 NOTE y"}, "0 changes made, 1 left as it was. Press any key.",
       {"0 @I1@ INDI", "1 NOTE x", "1 NOTE y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NavFixture f;
    f.Load(Gedcom(c.lines));
    f.Edit(ReplaceKeys(c.text, c.with, false, true, false) + kLater + "x");
    EXPECT_TRUE(f.EverShown(c.message)) << test_support::Dump(f.console.shown);
    std::vector<std::string> expected{"0 HEAD"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    expected.push_back("0 TRLR");
    EXPECT_EQ(f.Document(), expected);
    EXPECT_EQ(f.ChainEntries(), (std::vector<int32_t>{0}));
    EXPECT_FALSE(f.ed.globalReplace);
  }
}

TEST(Replace, AWriteErrorStopsAGlobalReplace) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE a", "1 NOTE a", "1 NOTE a"}));
  f.files.failWriteAt = f.files.writes + 2;
  f.Edit(ReplaceKeys("a", "b", false, true, false));
  EXPECT_EQ(f.ioErrors.size(), 1u);
  EXPECT_FALSE(f.EverShown("changes made"));
  EXPECT_EQ(f.Record(2), "1 NOTE b");
  EXPECT_EQ(f.Record(4), "1 NOTE a");
  EXPECT_EQ(f.Line(1), "0 HEAD");
}

TEST(Replace, AskFirstMarksTheHitAndTakesYesNoAndEsc) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE a", "1 NOTE a", "1 NOTE a"}));
  // Yes, no, yes: two changes; the mark sits two columns after the line.
  f.Edit("<pgdn>" + ReplaceKeys("a", "b", true, true, false) + "yny" + kLater + "x");
  EXPECT_TRUE(f.EverShown("1 NOTE a <-"));
  EXPECT_TRUE(f.EverShown("2 changes made. Press any key."));
  EXPECT_EQ(f.Record(2), "1 NOTE b");
  EXPECT_EQ(f.Record(3), "1 NOTE a");
  EXPECT_EQ(f.Record(4), "1 NOTE b");

  // ESC at "Replace? " of a global replace: the structure on screen becomes the chain's top.
  NavFixture e;
  e.Load(Gedcom({"0 @I1@ INDI", "1 NOTE a"}));
  e.Edit(ReplaceKeys("a", "b", true, true, false) + kLater + "<esc>");
  EXPECT_EQ(e.Line(1), "0 @I1@ INDI");
  EXPECT_EQ(e.ChainEntries(), (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(e.ed.globalReplace);

  NavFixture g;
  g.Load(Gedcom({"0 @I1@ INDI", "1 NOTE a", "0 @I2@ INDI", "1 NOTE a"}));
  g.Edit(ReplaceKeys("a", "b", true, false, false) + kLater + "<esc>");
  EXPECT_EQ(g.Line(1), "0 @I1@ INDI");
  EXPECT_EQ(g.cursorRow(), 2);
  EXPECT_EQ(g.Record(2), "1 NOTE a");
  EXPECT_EQ(g.ChainEntries(), (std::vector<int32_t>{0, 1}));
}

// The mark of a hit on a line of 80 characters stays on the screen.
TEST(Replace, TheMarkOfAFullLineStaysInsideColumn79) {
  NavFixture f;
  const std::string full = "1 NOTE a" + std::string(72, 'z');  // 80 characters
  f.Load(Gedcom({"0 @I1@ INDI", full}));
  f.Edit("<pgdn>" + ReplaceKeys("a", "b", true, false, false) + kLater + "<esc>");
  bool seen = false;
  for (const ui::Screen& s : f.console.history)
    if (test_support::TextAt(s, 78, 5, "<-", ui::kBlack, ui::kYellow)) seen = true;
  EXPECT_TRUE(seen);
}

TEST(Halt, EscThenNoCarriesOnAndYesStops) {
  for (bool halt : {false, true}) {
    SCOPED_TRACE(halt);
    NavFixture f;
    f.Load(Gedcom({"0 @I1@ INDI", "0 @I2@ INDI", "0 @I3@ INDI", "1 NOTE hit"}));
    f.Edit(FindKeys("hit") + "<esc>" + (halt ? "y" : "n"));
    EXPECT_TRUE(f.EverShown("Halt Search? "));
    EXPECT_EQ(f.Line(1), halt ? "0 @I1@ INDI" : "0 @I3@ INDI");
    EXPECT_EQ(f.cursorRow(), halt ? 1 : 2);
    EXPECT_EQ(page::ChainTop(f.ed), f.ed.page.startRecord);
  }
}

TEST(Prompts, CancelledAtEachStepSearchesNothing) {
  for (std::string keys : {"<F6><esc>", "<F6><rclick:5,5>", "<F6><ret><esc>", "<F6><ret>a<ret><esc>",
                           "<F6><tab><ret>a<ret>y<esc>", "<F6><tab><ret>a<ret>yb<ret><esc>",
                           "<F6><tab><ret>a<ret>yb<ret>n<esc>", "<F6><ret><bs><ret>y"}) {
    SCOPED_TRACE(keys);
    NavFixture f;
    f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE a"}));
    f.ed.search.searchText = "x";
    f.Edit("<pgdn>" + keys);
    EXPECT_EQ(f.Line(1), "0 @I1@ INDI");
    EXPECT_EQ(f.Record(2), "1 NOTE a");
    EXPECT_FALSE(f.EverShown("not found"));
    EXPECT_FALSE(f.ed.globalReplace);
  }
}

TEST(Prompts, TheLastAnswersAreOfferedAgain) {
  NavFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NOTE abc", "1 NOTE abc"}));
  f.Edit("<pgdn>" + FindKeys("abc", false));
  f.More("<F6><ret><ret><ret>");  // the same text, the same answer
  EXPECT_EQ(f.cursorRow(), 3);
  EXPECT_TRUE(f.EverShown("Search For: abc"));
  EXPECT_FALSE(f.ed.search.ignoreCase);
}

}  // namespace
}  // namespace navigation_test
