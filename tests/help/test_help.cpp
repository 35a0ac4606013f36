// The help windows: the texts fit their layout, each topic shows its pages
// in order and stops where its page keys say, the topic menu and the main
// menu's hook pick the right help, and the screen is put back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/help.h"
#include "tests/support/screen_expect.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace {

using help::HelpTopic;

// Runs help code against a scripted console and judges it by the screens that console recorded.
// Each test builds a HelpRun from a key script, passes the help call to Run, then reads the
// recorded screens, the page titles from Pages, and the live screen, which should equal the
// snapshot taken at construction. A script that runs dry raises ScriptEnded, so scriptEnded tells
// a help window that closed from one still waiting for a key. Since ui points at the console
// member of the same object, a copied HelpRun would still use the first one's console.
struct HelpRun {
  test_support::RecordingConsole console;
  ui::Ui ui;
  ui::Screen before;
  bool scriptEnded = false;

  explicit HelpRun(const std::string& keys) : console(keys) {
    ui.console = &console;
    // The screen gets its own colours, text and a visible cursor before the snapshot, so help that
    // left a blank or default screen behind would not match it. Anything drawn after the snapshot
    // would break the comparisons in the tests.
    ui::FillScreen(ui.screen, ui::kWhite, ui::kLightGrey);
    ui::WriteText(ui.screen, 1, 10, ui::kBlack, ui::kLightGrey, "what lies beneath the help");
    ui::SetCursor(ui.screen, 12, 10);
    ui::ShowCursor(ui.screen, true);
    before = ui.screen;
  }
  template <typename F>
  void Run(F body) {
    // Only ScriptEnded is caught; any other exception reaches the test framework and fails the
    // test.
    try {
      body(ui);
    } catch (const ui::ScriptEnded&) {
      scriptEnded = true;
    }
  }
  // The titles of the pages shown, one per page (a page is told from the
  // next by its title and its first lines).
  std::vector<std::string> Pages() const {
    std::vector<std::string> titles;
    std::string last;
    for (const ui::Screen& s : console.history) {
      std::string title = test_support::Row(s, 6);
      // A help page needs both a bracketed title and a frame corner on row 6; FindOnRow gives 0
      // when the text is absent. Any other screen clears the signature, so the same page opened
      // again after it counts as a new one.
      if (title.find("[") == std::string::npos || test_support::FindOnRow(s, 6, "╔") == 0) {
        last.clear();
        continue;
      }
      // The title alone is not enough: Add/Ins has three pages in a row titled "continued", told
      // apart by rows 9, 10 and 12. A page presented again unchanged has the same signature and
      // counts once.
      std::string signature = title + test_support::Row(s, 9) + test_support::Row(s, 10) + test_support::Row(s, 12);
      if (signature == last) continue;
      last = signature;
      size_t open = title.find('['), close = title.rfind(']');
      titles.push_back(title.substr(open, close - open + 1));
    }
    return titles;
  }
};

TEST(HelpTexts, EveryPageFitsTheWindowLayout) {
  for (HelpTopic topic : help::AllTopics()) {
    for (const help::HelpPage* page : help::TopicText(topic).pages) {
      SCOPED_TRACE(std::string(page->title));
      // The bottom frame is on row 21, so a page starting on row 7 needs exactly 14 lines and one
      // starting on row 8 needs 13.
      const int rows = 21 - page->firstRow;  // rows firstRow..20
      EXPECT_EQ(int(page->lines.size()), rows);
      EXPECT_TRUE(page->firstRow == 7 || page->firstRow == 8);
      for (std::string_view line : page->lines) EXPECT_LE(line.size(), size_t(help::kHelpLineWidth)) << line;
      // The frame's corners stand in columns 25 and 77, which leaves 26 to 76 for the title. A
      // 14-character title at column 44 ends in column 57.
      EXPECT_LE(page->titleCol + int(page->title.size()) - 1, 76);
      EXPECT_GE(page->titleCol, 26);
    }
  }
}

TEST(HelpTexts, NoDosWordsAndTheKeySummaryHasF10AndF12) {
  std::string all;
  // The newline after each line keeps a search from matching across the end of one line and the
  // start of the next.
  for (HelpTopic topic : help::AllTopics())
    for (const help::HelpPage* page : help::TopicText(topic).pages)
      for (std::string_view line : page->lines) all += std::string(line) + "\n";
  EXPECT_EQ(all.find("DOS"), std::string::npos);
  EXPECT_NE(all.find("Linux file name"), std::string::npos);
  const auto& keys = help::TopicText(HelpTopic::kKeys).pages;
  ASSERT_EQ(keys.size(), 2u);
  // Key names are padded to ten characters so that the descriptions line up from the eleventh.
  EXPECT_EQ(keys[0]->lines[7].substr(0, 10), "F10       ");
  EXPECT_EQ(keys[1]->lines[9].substr(0, 10), "F12       ");
}

TEST(HelpWindow, APageIsDrawnToItsLayoutAndTheScreenComesBackExactly) {
  HelpRun r("<ret>");
  r.Run([&](ui::Ui& u) { help::ShowHelp(u, HelpTopic::kLevel); });
  ASSERT_FALSE(r.scriptEnded);
  ASSERT_FALSE(r.console.history.empty());
  // The last recorded screen is still the help page: closing it restores ui.screen without
  // presenting it.
  const ui::Screen& page = r.console.history.back();
  EXPECT_TRUE(test_support::TextAt(page, 44, 6, "[ Level Help ]", ui::kYellow, ui::kBlue));
  EXPECT_TRUE(test_support::TextAt(page, 25, 6, "╔", ui::kYellow, ui::kBlue));
  EXPECT_TRUE(test_support::TextAt(page, 77, 21, "╝", ui::kYellow, ui::kBlue));
  EXPECT_TRUE(test_support::TextAt(page, 27, 7, " **NEVER ADD A LEVEL 0 RECORD TO A STRUCTURE**  ", ui::kYellow,
                                   ui::kBlack));
  // The Level lines are not padded: the rest of the row is the window's.
  EXPECT_TRUE(test_support::TextAt(page, 27, 11, " A level 0 line starts a structure:", ui::kYellow, ui::kBlue));
  // Row 7 is left out because its warning is yellow on black; from row 8 down the window must be
  // blue throughout.
  EXPECT_TRUE(test_support::ColoursIn(page, 26, 8, 76, 20, ui::kYellow, ui::kBlue));
  EXPECT_FALSE(page.cursorVisible);
  EXPECT_EQ(r.ui.screen, r.before);
  EXPECT_TRUE(r.ui.popups.empty());
}

TEST(HelpWindow, PaddedLinesCoverTheirRowAndTheKeySummaryIsInColumns) {
  HelpRun r("<esc>");
  r.Run([](ui::Ui& u) { help::ShowHelp(u, HelpTopic::kKeys); });
  const ui::Screen& page = r.console.history.back();
  EXPECT_TRUE(test_support::TextAt(page, 39, 6, "[ Function Key Summary ]", ui::kYellow, ui::kBlue));
  // The padded line is 50 characters long, so from column 27 it reaches column 76, the last one
  // inside the frame.
  EXPECT_TRUE(test_support::TextAt(page, 27, 7, "ESC       Get out of just about anywhere.         ", ui::kYellow,
                                   ui::kBlue));
  EXPECT_TRUE(test_support::TextAt(page, 27, 20, "      < ESC to exit. ENTER to continue >          ", ui::kYellow,
                                   ui::kBlue));
  EXPECT_EQ(r.ui.screen, r.before);
}

TEST(HelpWindow, PointerMotionDoesNotCloseAPage) {
  HelpRun r("<move:30,10><move:31,11>");
  r.Run([](ui::Ui& u) { help::ShowHelp(u, HelpTopic::kDelete); });
  EXPECT_TRUE(r.scriptEnded);  // still waiting for a real key
  // The same motion followed by a click does close the page, which shows that the motion was
  // passed over and input still worked.
  HelpRun clicked("<move:30,10><lclick:30,10>");
  clicked.Run([](ui::Ui& u) { help::ShowHelp(u, HelpTopic::kDelete); });
  EXPECT_FALSE(clicked.scriptEnded);
  EXPECT_EQ(clicked.ui.screen, clicked.before);
}

struct TopicCase {
  HelpTopic topic;
  std::string keys;
  std::vector<std::string> pages;
};

TEST(HelpTopics, EachTopicShowsItsPagesAndStopsWhereItsPageKeysSay) {
  const std::string addIns = "[ Add/Ins Help ]", more = "[ Add/Ins Help continued ]";
  const std::string goTo = "[ GoTo Help ]", chain = "[ GoTo Chain link (ALT-F5) ]";
  const std::string keys1 = "[ Function Key Summary ]", keys2 = "[ more Function Key Summary ]";
  const std::string addNew = "[ Add New Structure Help ]", save = "[ Save Help ]";
  const std::string report = "[ Family Report Help]";
  // The closing keys differ by topic: a right click ends GoTo at its first page but leads Add New
  // Structure to its second, and Esc on the first Save page still goes on to the next.
  const std::vector<TopicCase> cases{
      {HelpTopic::kAddIns, "<ret><ret><ret><ret>", {addIns, more, more, more}},
      {HelpTopic::kAddIns, "<ret><esc>", {addIns, more}},
      {HelpTopic::kAddIns, "x<rclick:5,5><lclick:5,5><esc>", {addIns, more, more, more}},
      {HelpTopic::kAddIns, "<esc>", {addIns}},
      {HelpTopic::kGoTo, "<rclick:5,5>", {goTo}},
      {HelpTopic::kGoTo, "<esc>", {goTo}},
      {HelpTopic::kGoTo, "<ret><esc>", {goTo, chain}},
      {HelpTopic::kKeys, "<esc>", {keys1}},
      {HelpTopic::kKeys, "a<ret>", {keys1, keys2}},
      {HelpTopic::kAddStructure, "<esc>", {addNew}},
      {HelpTopic::kAddStructure, "<rclick:5,5><esc>", {addNew, addNew}},
      {HelpTopic::kSaveGedcom, "<esc><esc>", {save, "[ Save GedCom Help]"}},
      {HelpTopic::kSaveAs, "<rclick:5,5><ret>", {save, "[ Save As.. Help]"}},
      {HelpTopic::kMenuFamilyReport, "<esc><esc>", {report, report}},
      {HelpTopic::kDelete, "<ret>", {"[ Delete Help ]"}},
  };
  for (const TopicCase& c : cases) {
    SCOPED_TRACE(c.keys);
    HelpRun r(c.keys);
    r.Run([&](ui::Ui& u) { help::ShowHelp(u, c.topic); });
    // These two checks fix the number of keys read: too short a script would set scriptEnded, and
    // a key left over would fail ScriptEmpty.
    EXPECT_FALSE(r.scriptEnded);
    EXPECT_TRUE(r.console.ScriptEmpty());
    EXPECT_EQ(r.Pages(), c.pages);
    EXPECT_EQ(r.ui.screen, r.before);
  }
}

TEST(HelpTopicMenu, CancelShowsNothingAndEachChoiceShowsItsTopic) {
  for (const std::string cancel : {"<esc>", "<rclick:40,12>"}) {
    HelpRun r(cancel);
    r.Run([](ui::Ui& u) { help::ShowHelpTopicMenu(u); });
    EXPECT_FALSE(r.scriptEnded);
    EXPECT_TRUE(r.Pages().empty());
    EXPECT_EQ(r.ui.screen, r.before);
  }
  HelpRun menu("<ret>");
  menu.Run([](ui::Ui& u) { help::ShowHelpTopicMenu(u); });
  // The first recorded screen is the menu before any key was handled, so LEVEL is still
  // highlighted.
  const ui::Screen& shown = menu.console.history.front();
  EXPECT_TRUE(test_support::TextAt(shown, 31, 7, "[Help on which Topic?]", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(test_support::TextAt(shown, 31, 8, "LEVEL", ui::kBlack, ui::kYellow));  // highlighted
  EXPECT_TRUE(test_support::TextAt(shown, 31, 17, "Keys", ui::kYellow, ui::kBlack));

  const std::vector<std::string> firstTitles{
      "[ Level Help ]",  "[ Tag Help ]",  "[ Moving Help ]",          "[ Add/Ins Help ]",
      "[ Delete Help ]", "[ GoTo Help ]", "[ Search Help F6/ALT-F6]", "[ Add New Structure Help ]",
      "[ Family Report Help]", "[ Function Key Summary ]"};
  // Choice n takes n-1 downs: choice 10 sends nine, reaching "Keys" on row 17, and is compared
  // with firstTitles[9]. One Esc must then close whichever topic opened, Family Report included,
  // although kMenuFamilyReport takes two.
  for (int choice = 1; choice <= 10; ++choice) {
    SCOPED_TRACE(choice);
    std::string keys;
    for (int i = 1; i < choice; ++i) keys += "<down>";
    keys += "<ret><esc>";
    HelpRun r(keys);
    r.Run([](ui::Ui& u) { help::ShowHelpTopicMenu(u); });
    EXPECT_FALSE(r.scriptEnded);
    std::vector<std::string> pages = r.Pages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), firstTitles[size_t(choice - 1)]);
    EXPECT_EQ(r.ui.screen, r.before);
  }
  // Up from the first choice wraps to "Keys".
  HelpRun wrap("<up><ret><esc>");
  wrap.Run([](ui::Ui& u) { help::ShowHelpTopicMenu(u); });
  EXPECT_EQ(wrap.Pages(), std::vector<std::string>{"[ Function Key Summary ]"});
}

TEST(MenuHelpHook, EachHeadingAndItemHasItsHelpAndTheKeyIsLeftAlone) {
  struct Case {
    int main, sub;
    std::string first;  // "" for no help
  };
  const std::vector<Case> cases{
      {1, 0, "[ Main Menu Help]"},   {4, 0, "[ Main Menu Help]"},       {1, 1, "[ Load GedCom Help ]"},
      {1, 7, "[ Directory Help]"},   {2, 1, "[ Abort Changes Help]"},   {3, 1, "[ Save Help ]"},
      {3, 2, "[ Save Help ]"},       {4, 1, "[ Family Report Help]"},   {1, 2, ""},
      {2, 3, ""},                    {3, 3, ""},                        {4, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main) + "/" + std::to_string(c.sub));
    // Two Enters are enough for the two-page topics; entries with fewer pages leave keys unread,
    // so the script is not checked for being empty.
    HelpRun r("<ret><ret>");
    ui::Key key{ui::kF1};
    r.Run([&](ui::Ui& u) { help::MenuHelpHook(u, key, c.main, c.sub); });
    EXPECT_EQ(key, ui::Key{ui::kF1});
    std::vector<std::string> pages = r.Pages();
    if (c.first.empty()) {
      EXPECT_TRUE(pages.empty());
    } else {
      ASSERT_FALSE(pages.empty());
      EXPECT_EQ(pages.front(), c.first);
    }
    EXPECT_EQ(r.ui.screen, r.before);
  }
  // Entry 1/1 has help under F1, so only the key differs here. With an empty script, any attempt
  // to read a key would set scriptEnded, and the empty history shows that nothing was drawn.
  HelpRun other("");
  ui::Key enter{ui::kEnter};
  other.Run([&](ui::Ui& u) { help::MenuHelpHook(u, enter, 1, 1); });
  EXPECT_FALSE(other.scriptEnded);
  EXPECT_TRUE(other.console.history.empty());
}

}  // namespace
