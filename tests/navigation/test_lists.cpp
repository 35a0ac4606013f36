// The person, family and chain lists: their pages and NEXT entries, what a
// choice loads, and what ESC and the end of a list leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigation/lists.h"
#include "tests/editor/editor_fixture.h"

namespace {

using editor_test::EditorFixture;
using editor_test::Gedcom;

// n persons "0 @Ik@ INDI" / "1 NAME Person k /Test/", then the families.
std::vector<std::string> People(int n, int families = 0) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) {
    out.push_back("0 @I" + std::to_string(i) + "@ INDI");
    out.push_back("1 NAME Person " + std::to_string(i) + " /Test/");
  }
  for (int i = 1; i <= families; ++i) {
    out.push_back("0 @F" + std::to_string(i) + "@ FAM");
    out.push_back("1 HUSB @I" + std::to_string(i) + "@");
  }
  return out;
}

struct ListFixture : EditorFixture {
  // The rows of the pick list on screen (inside its frame), blanks dropped.
  std::vector<std::string> ListRows(const ui::Screen& s) const {
    std::vector<std::string> rows;
    for (int row = 5; row <= 24; ++row) {
      std::string r = test_support::Row(s, row);
      const size_t open = r.find("│");
      if (open == std::string::npos) break;
      const size_t close = r.rfind("│");
      std::string text = r.substr(open + 3, close - open - 3);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      rows.push_back(text);
    }
    return rows;
  }
  // Every list the screens showed, in order (a list kept over several screens counts once).
  std::vector<std::vector<std::string>> ListsShown() const {
    std::vector<std::vector<std::string>> lists;
    for (const ui::Screen& s : console.history) {
      if (test_support::Row(s, 4).find("┌") == std::string::npos) continue;
      std::vector<std::string> rows = ListRows(s);
      if (lists.empty() || lists.back() != rows) lists.push_back(rows);
    }
    return lists;
  }
  bool EverShownText(const std::string& utf8) const {
    for (const ui::Screen& s : console.history)
      for (int row = 1; row <= ui::kScreenRows; ++row)
        if (test_support::Row(s, row).find(utf8) != std::string::npos) return true;
    return false;
  }
  int32_t StartOf(const std::string& head) {
    for (int32_t n = 0; n < 100000; ++n) {
      store::LineRecord r;
      if (store::PeekLine(work, n, r) != 0) break;
      if (store::Text(r) == head) return n;
    }
    ADD_FAILURE() << head;
    return -1;
  }
};

// The chain list shows the lines themselves.
std::vector<std::string> NameLines(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("1 NAME Person " + std::to_string(i) + " /Test/");
  return out;
}

// The person list shows the names.
std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("Person " + std::to_string(i) + " TEST");
  return out;
}

TEST(PersonList, PagesOfNineteenWithNextScreenAndTheEndClosesIt) {
  struct Case {
    int persons;
    std::vector<int> pageSizes;
  } cases[] = {{45, {19, 19, 7}}, {19, {19}}, {38, {19, 19}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persons);
    ListFixture f;
    f.Load(Gedcom(People(c.persons)));
    f.Edit("<pgdn><wait:1>");
    const ui::Screen before = f.screen();
    std::string keys = "<a-i>";
    for (size_t i = 0; i < c.pageSizes.size(); ++i) keys += "<wait:1><ret>";
    f.More(keys + "<wait:1>");
    const auto lists = f.ListsShown();
    ASSERT_EQ(lists.size(), c.pageSizes.size());
    int first = 1;
    for (size_t p = 0; p < lists.size(); ++p) {
      std::vector<std::string> expected = Names(first, first + c.pageSizes[p] - 1);
      expected.push_back("*     NEXT SCREEN     *");
      EXPECT_EQ(lists[p], expected) << p;
      first += c.pageSizes[p];
    }
    // After the last page the editor is as it was, and PgDn goes on.
    EXPECT_EQ(f.screen(), before);
    EXPECT_EQ(f.ed.chain.length, 2);
    f.More("<pgdn><wait:1>");
    EXPECT_EQ(f.Field(1), "0 @I2@ INDI");
  }
}

TEST(PersonList, TheHighlightStartsOnNextScreen) {
  ListFixture f;
  f.Load(Gedcom(People(3)));
  f.Edit("<a-i><wait:1>");
  const ui::Screen& s = f.screen();
  const int row = 5 + 3;  // three names, then NEXT SCREEN
  const int col = test_support::FindOnRow(s, row, "*     NEXT SCREEN     *");
  ASSERT_GT(col, 0) << test_support::Dump(s);
  EXPECT_EQ(ui::CellAt(s, col, row).bg, ui::kRed);
}

TEST(PersonList, AChoiceShowsThatPersonAddsItToTheChainAndEscChangesNothing) {
  ListFixture f;
  f.Load(Gedcom(People(45)));
  // Page 2, the entry above NEXT SCREEN: person 38.
  f.Edit("<a-i><ret><up><ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I38@ INDI");
  EXPECT_EQ(f.cursorRow(), 1);
  EXPECT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(f.ed.lastGoToLabel, "I38@");
  // Alt-F5 lists it last.
  f.More("<a-F5><wait:1><esc><wait:1>");
  EXPECT_EQ(f.ListsShown().back(), (std::vector<std::string>{"0 HEAD", "1 NAME Person 38 /Test/", ""}));
  // ESC in the person list: page, chain and the next PgDn as before.
  const ui::Screen before = f.screen();
  f.More("<a-i><esc><wait:1>");
  EXPECT_EQ(f.screen().cells, before.cells);
  EXPECT_EQ(f.ed.chain.length, 2);
  f.More("<pgdn><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I39@ INDI");
}

TEST(PersonList, OneLineIndividualsAndUnreadableEntries) {
  ListFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "0 @I2@ INDI", "1 NAME Two /Test/", "0 @F1@ FAM", "1 HUSB @I2@"}));
  // An index entry that names a record beyond the file is not listed; a
  // person without a NAME line shows its head line.
  store::SetLabel(f.work.indexBuffer, "I9@");
  f.work.indexBuffer.record = 99999;
  ASSERT_EQ(store::AppendIndex(f.work, f.work.idx), 0);
  f.Edit("<a-i><wait:1><up><ret><wait:1>");
  EXPECT_EQ(f.ListsShown().front(), (std::vector<std::string>{"0 @I1@ INDI", "Two TEST", "*     NEXT SCREEN     *"}));
  EXPECT_EQ(f.Field(1), "0 @I2@ INDI");
  // The family list names husband and wife ("?" for one not there).
  f.More("<a-f><wait:1><esc>");
  EXPECT_EQ(f.ListsShown().back(), (std::vector<std::string>{"Two TEST & ?", "*     NEXT SCREEN     *"}));
}

TEST(PersonList, AChoiceLoadsItsOwnIndexRecordEvenWithDuplicateLabels) {
  ListFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NAME First /Dup/", "0 @I1@ INDI", "1 NAME Second /Dup/"}));
  f.Edit("<a-i><wait:1><up><ret><wait:1>");
  ASSERT_EQ(f.ListsShown().front(),
            (std::vector<std::string>{"First DUP", "Second DUP", "*     NEXT SCREEN     *"}));
  EXPECT_EQ(f.Field(2), "1 NAME Second /Dup/");
}

TEST(PersonList, NamesWithYearsHusbandAndWifeAndDeletedPersonsLeftOut) {
  ListFixture f;
  f.Load(Gedcom({"0 @I1@ INDI", "1 NAME John /Smith/ Jr", "1 BIRT", "2 PLAC Leeds", "2 DATE 12 MAR 1850",
                 "1 DEAT", "2 DATE ABT 1910", "0 @I2@ INDI", "1 SEX F", "1 NAME Mary /Jones/", "1 BIRT",
                 "2 DATE 1855", "0 @I3@ INDI", "1 NAME Gone /Away/", "0 @I4@ INDI", "1 NAME /Nobody/",
                 "0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@"}));
  // I3 deleted with F4: not listed.
  f.Edit("<pgdn><pgdn><pgdn><F4><wait:1000><a-i><wait:1><esc><a-f><wait:1><esc>");
  const auto lists = f.ListsShown();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0], (std::vector<std::string>{"John SMITH Jr (1850-1910)", "Mary JONES (1855-)", "NOBODY",
                                                "*     NEXT SCREEN     *"}));
  EXPECT_EQ(lists[1], (std::vector<std::string>{"John SMITH Jr & Mary JONES", "*     NEXT SCREEN     *"}));
}

TEST(PersonList, PgUpPagesBackAndTypingJumpsToTheName) {
  ListFixture f;
  std::vector<std::string> lines = People(45);
  lines[2 * 40 + 1] = "1 NAME Anna /Smith/";   // person 41
  lines[2 * 41 + 1] = "1 NAME Bert /Smithson/";  // person 42
  f.Load(Gedcom(lines));
  // Page 1, PgDn to page 2, PgDn to page 3, PgUp back to page 2, ENTER on
  // the highlight (NEXT SCREEN): page 3 again.
  f.Edit("<a-i><wait:1><pgdn><wait:1><pgdn><wait:1><pgup><wait:1><esc>");
  auto lists = f.ListsShown();
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[1], lists[3]);
  EXPECT_EQ(lists[1].front(), "Person 20 TEST");
  // "smi" reaches the Smiths (a surname counts as a word of the name); the
  // highlight is on Anna; ENTER shows her. PgUp on the first page stays.
  f.More("<a-i><wait:1><pgup><wait:1>smi<wait:1><ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I41@ INDI");
  f.More("<a-i><wait:1>smiths<wait:1><ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I42@ INDI");
  // Letters no name begins with: the beep, the highlight stays.
  f.More("<a-i><wait:1>q<wait:1><esc>");
  EXPECT_EQ(f.console.beeps, 1);
}

TEST(PersonList, SlashFindsThePersonsWhoseNameContainsAText) {
  ListFixture f;
  std::vector<std::string> lines = People(45);
  for (int p : {3, 25, 44}) lines[size_t(2 * (p - 1) + 1)] = "1 NAME Ann" + std::to_string(p) + " /McSmith/";
  f.Load(Gedcom(lines));
  // Letters compared without case, anywhere in the name; a deleted person
  // is left out; the third match is chosen.
  f.Edit("<pgdn><pgdn><pgdn><F4><wait:1000><a-i><wait:1>/smx<bs>I<ret><wait:1><down><ret><wait:1>");
  const auto lists = f.ListsShown();
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists.back(), (std::vector<std::string>{"Ann25 MCSMITH", "Ann44 MCSMITH"}));
  EXPECT_EQ(f.Field(1), "0 @I44@ INDI");
  // Matches a page at a time: the 42 persons named "Person k" match
  // "person"; the first page of 19 comes with NEXT SCREEN, which searches on.
  const navigation::NameSearchPage first = navigation::SearchNames(f.work, "PERSON", 0, 19);
  ASSERT_EQ(first.entries.size(), 19u);
  EXPECT_EQ(first.entries.front(), "Person 1 TEST");
  const navigation::NameSearchPage rest = navigation::SearchNames(f.work, "PERSON", first.next, 19);
  EXPECT_EQ(rest.entries.front(), "Person 21 TEST");  // 1, 2, 4 to 20 before it
  // A text no name holds: the message, and back to the list.
  f.More("<a-i><wait:1>/zzz<ret><wait:1><ret><esc>");
  EXPECT_TRUE(f.console.EverShown(24, "No name contains \"zzz\". Press any key."));
}

// A file in the style of web exports: 14-character person labels, 8-digit
// family labels, "@FATHER@ INDI", "@PARENTS@ FAM" and a person of 300 lines.
std::vector<std::string> WebExport() {
  std::vector<std::string> lines{"0 @I392005955647@ INDI", "1 NAME John /Smith/", "1 BIRT", "2 DATE 1850",
                                 "1 FAMS @33076125@", "0 @I392005955648@ INDI", "1 NAME Mary /Jones/",
                                 "1 FAMS @33076125@", "0 @FATHER@ INDI", "1 NAME Old /Smith/", "1 FAMS @PARENTS@"};
  lines.push_back("0 @I392005955649@ INDI");
  lines.push_back("1 NAME Long /Record/");
  for (int i = 3; i <= 300; ++i) lines.push_back("1 NOTE line " + std::to_string(i));
  for (const char* l : {"0 @33076125@ FAM", "1 HUSB @I392005955647@", "1 WIFE @I392005955648@",
                               "0 @PARENTS@ FAM", "1 HUSB @FATHER@", "1 CHIL @I392005955647@"})
    lines.push_back(l);
  return lines;
}

TEST(WebExport, F5ListsF7AndTheLongRecordWorkAndCtrlZTakesEachBack) {
  ListFixture f;
  f.Load(Gedcom(WebExport()));
  ASSERT_EQ(store::OpenJournal(f.work), "");
  const std::vector<std::string> loaded = f.Document();
  // F5 to a person and to a family: direct, no offer of the scan.
  f.Edit("<F5>i392005955648<ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I392005955648@ INDI");
  f.More("<F5>parents<ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @PARENTS@ FAM");
  EXPECT_FALSE(f.EverShownText("not in index"));
  // Alt-I and Alt-F show the names.
  f.More("<a-i><wait:1><esc><a-f><wait:1><esc>");
  const auto lists = f.ListsShown();
  ASSERT_GE(lists.size(), 2u);
  EXPECT_EQ(lists[lists.size() - 2], (std::vector<std::string>{"John SMITH (1850-)", "Mary JONES", "Old SMITH",
                                                               "Long RECORD", "*     NEXT SCREEN     *"}));
  EXPECT_EQ(lists.back(), (std::vector<std::string>{"John SMITH & Mary JONES", "Old SMITH & ?",
                                                    "*     NEXT SCREEN     *"}));
  // F7 for a person and a family; each Ctrl-Z takes one back.
  f.More("<F7><ret><space><ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I392005955650@ INDI");
  f.More("<F7><down><ret><space><ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @33076126@ FAM");
  f.More("<c-z><c-z>");
  EXPECT_EQ(f.Document(), loaded);
  // F2 and F3 on line 10 of the 300-line record.
  f.More("<F5>i392005955649<ret><wait:1>" + editor_test::Downs(9) + "<F2>");
  EXPECT_EQ(f.Field(10), "1 NOTE line 10");
  EXPECT_EQ(f.Field(11), "2 CONT");
  f.More("<F3><ret>");
  EXPECT_EQ(f.Field(11).substr(0, 2), "1 ");
  f.More("<c-z><c-z>");
  EXPECT_EQ(f.Document(), loaded);
  EXPECT_EQ(f.console.beeps, 0);
  editor_test::ExpectClean(f);
}

TEST(PersonList, EmptyAndMissingIndexFilesAreEmptyLists) {
  ListFixture f;
  f.Load(Gedcom(People(2)));
  f.Edit("<pgdn><wait:1>");
  const ui::Screen before = f.screen();
  f.More("<a-f><wait:1>");  // no families
  EXPECT_EQ(f.screen(), before);
  store::CloseRecordFile(f.work, f.work.idx);  // a missing .IDX
  f.More("<a-i><wait:1>");
  EXPECT_EQ(f.screen(), before);
  EXPECT_EQ(f.console.beeps, 0);
  f.More("<pgdn><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I2@ INDI");
}

TEST(PersonList, PagesPastSixtyFiveThousandFiveHundredAndThirtyFivePersons) {
  ListFixture f;
  f.Load(Gedcom(People(3)));
  // 70,000 entries, all naming the three persons in turn.
  for (int i = 4; i <= 70000; ++i) {
    const std::string label = "I" + std::to_string(1 + i % 3) + "@";
    store::SetLabel(f.work.indexBuffer, label);
    f.work.indexBuffer.record = f.StartOf("0 @" + label + " INDI");
    ASSERT_EQ(store::AppendIndex(f.work, f.work.idx), 0);
  }
  const navigation::IndexListPage page = navigation::BuildIndexListPage(f.work, navigation::IndexKind::kPersons, 65530);
  ASSERT_EQ(page.entries.size(), 19u);
  EXPECT_EQ(page.numbers[0], 65530);
  EXPECT_EQ(page.numbers[18], 65548);
  EXPECT_EQ(page.next, 65549);
  EXPECT_EQ(page.entries[0], "Person " + std::to_string(1 + 65531 % 3) + " TEST");
  const navigation::IndexListPage last = navigation::BuildIndexListPage(f.work, navigation::IndexKind::kPersons, 69990);
  EXPECT_EQ(last.entries.size(), 10u);
}

TEST(ChainList, SixtyEntriesShowFortyNineAndNextListThenTheRest) {
  ListFixture f;
  f.Load(Gedcom(People(60, 3)));
  f.Edit("<wait:1>");
  // A chain of 60: I1..I57, then F1..F3 (as PgDn would make it).
  f.ed.chain.length = 0;
  for (int i = 1; i <= 57; ++i) page::RecordInChain(f.ed, f.StartOf("0 @I" + std::to_string(i) + "@ INDI"));
  for (int i = 1; i <= 3; ++i) page::RecordInChain(f.ed, f.StartOf("0 @F" + std::to_string(i) + "@ FAM"));
  // A page-break mark on F2's head line never shows.
  const int32_t f2 = f.StartOf("0 @F2@ FAM");
  store::LineRecord marked = f.RawRecord(f2);
  store::SetText(marked, std::string(1, char(store::kPageBreak)) + "0 @F2@ FAM");
  f.PutRecord(f2, marked);
  f.More("<a-F5><wait:1><end><wait:1><ret><wait:1><down><down><ret><wait:1>");
  const auto lists = f.ListsShown();
  ASSERT_GE(lists.size(), 3u);
  std::vector<std::string> page1 = lists[0];
  ASSERT_EQ(page1.size(), 20u);  // 20 rows visible; the list has 50
  EXPECT_EQ(page1[0], "1 NAME Person 1 /Test/");
  EXPECT_TRUE(f.console.EverShown(24, "ENTER=Select"));
  EXPECT_EQ(lists[1].back(), "*     NEXT LIST    *");
  std::vector<std::string> page2 = lists[2];
  std::vector<std::string> expected = NameLines(50, 57);
  for (const char* fam : {"0 @F1@ FAM", "0 @F2@ FAM", "0 @F3@ FAM"}) expected.push_back(fam);
  expected.push_back("");
  EXPECT_EQ(page2, expected);
  // Choosing entry 52 (row 3 of page 2) showed I52; the chain is unchanged.
  EXPECT_EQ(f.Field(1), "0 @I52@ INDI");
  EXPECT_EQ(f.ed.chain.length, 60);
  EXPECT_EQ(f.ed.chain.listPage, 0);
  EXPECT_EQ(f.ed.chain.entries[60], f.StartOf("0 @F3@ FAM"));
}

TEST(ChainList, EscShowsTheTopAndTheEmptyEntryLoadsNothing) {
  ListFixture f;
  f.Load(Gedcom(People(49)));
  std::string keys;
  for (int i = 0; i < 48; ++i) keys += "<pgdn>";
  f.Edit(keys + "<wait:1>");  // HEAD, I1..I48: a chain of 49
  ASSERT_EQ(f.ed.chain.length, 49);
  ASSERT_EQ(f.Field(1), "0 @I48@ INDI");
  // Choose I2, then ESC: the chain top (I48) again, from its first screen.
  f.More("<a-F5><down><down><ret><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I2@ INDI");
  f.More("<a-F5><esc><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I48@ INDI");
  // A full page of 49 and nothing more: entry 50 is empty, and loads nothing.
  f.More("<a-F5><end><wait:1><esc><wait:1>");
  EXPECT_EQ(f.ListsShown().back().back(), "");
  f.More("<a-F5><down><ret><wait:1>");  // I1
  const ui::Screen before = f.screen();
  f.More("<a-F5><end><ret><wait:1>");
  EXPECT_EQ(f.screen().cells, before.cells);
  f.More("<a-F5><end><esc><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(f.ed.chain.length, 49);
}

TEST(ChainList, FourThousandEntriesPageThroughToTheEnd) {
  ListFixture f;
  f.Load(Gedcom(People(3)));
  f.Edit("<wait:1>");
  f.ed.chain.length = 0;
  for (int i = 0; i < 4000; ++i) page::RecordInChain(f.ed, f.StartOf("0 @I" + std::to_string(1 + i % 3) + "@ INDI"));
  ASSERT_EQ(f.ed.chain.length, 4000);
  std::string keys = "<a-F5>";
  for (int p = 0; p < 81; ++p) keys += "<end><ret>";
  f.More(keys + "<end><wait:1><esc><wait:1>");
  // 81 pages end in NEXT LIST; the 82nd holds entries 3970..4000 and the
  // empty entry (the only page that ends in one).
  const auto lists = f.ListsShown();
  ASSERT_GE(lists.size(), 2u);
  const std::vector<std::string>& last = lists.back();
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ(last.back(), "");
  EXPECT_EQ(last[last.size() - 2], "1 NAME Person 1 /Test/");  // entry 4000 names I1
  for (size_t i = 0; i + 1 < lists.size(); ++i) EXPECT_NE(lists[i].back(), "");
  EXPECT_EQ(f.ed.chain.listPage, 0);
  EXPECT_EQ(f.ed.chain.length, 4000);
}

TEST(ChainList, AReadErrorWhileTheListHoldsTheScreenDoesNotCostItsSlot) {
  ListFixture f;
  // The error reporter of the program: it saves slot 1 and releases it.
  f.frame.services.reportIoError = [&f](int e) {
    f.ioErrors.push_back(e);
    ui::SaveScreen(f.ui, ui::kSlotMessages);
    ui::WriteText(f.ui.screen, 2, 24, ui::kYellow, ui::kBlack, "error");
    ui::RestoreScreen(f.ui, ui::kSlotMessages);
    ui::ReleaseSlot(f.ui, ui::kSlotMessages);
  };
  f.Load(Gedcom(People(2)));
  f.Edit("<pgdn><wait:1>");
  const ui::Screen before = f.screen();
  f.ed.chain.entries[1] = 999999;  // an entry beyond the file
  f.More("<a-F5><ret><wait:1>");
  EXPECT_EQ(f.ioErrors.size(), 1u);
  EXPECT_EQ(f.screen(), before);
  EXPECT_TRUE(f.ui.slots.empty());
}

}  // namespace
