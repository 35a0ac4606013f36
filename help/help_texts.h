// The help texts: every help page and every topic (the pages it shows one
// after the other and the rule at each page break), as data in one place.
// A new key or command gets its help by adding lines here.
#pragma once

#include <string_view>
#include <vector>

namespace help {

constexpr int kHelpLineWidth = 50;  // a padded help line covers its row of the window

struct HelpPage {
  std::string_view title;
  int titleCol = 0;      // on the window's top frame row
  int firstRow = 8;      // the lines fill rows firstRow.. (7 or 8) to 20
  std::vector<std::string_view> lines;
  bool padded = true;    // lines are padded with spaces to 50 characters
  int blackRow = 0;      // a row written yellow on black instead of on blue (0: none)
};

// What the key that closed a page (not the last) does to the topic.
enum class PageBreak {
  kEscEnds,          // ESC ends; any other key or button goes on
  kEscOrRightEnds,   // ESC or the right button ends; anything else goes on
  kAlwaysOn,         // the next page follows whatever the key
};

enum class HelpTopic {
  kMainMenu,
  kLoad,
  kDirectory,
  kDirectoryFunctions,  // F1 in the file picker
  kAbortChanges,
  kSaveGedcom,          // the Save page, then the Save GEDCOM page
  kSaveAs,              // the Save page, then the Save As page
  kMenuFamilyReport,    // the main-menu report page, then the editor's
  kLevel,
  kTag,
  kMoving,
  kAddIns,
  kDelete,
  kGoTo,
  kSearch,
  kAddStructure,
  kFamilyReport,
  kKeys,
};

struct HelpTopicText {
  std::vector<const HelpPage*> pages;
  PageBreak pageBreak = PageBreak::kEscEnds;
};

const HelpTopicText& TopicText(HelpTopic topic);
// Every topic, for tests and tools that go over all the texts.
const std::vector<HelpTopic>& AllTopics();

// The editor's topic menu: its choice list and the topic of each choice.
inline constexpr std::string_view kTopicChoices =
    "^LEVEL TAG Moving Ins(F2/F3) Del(F4) GoTo(F5) Search(F6) Add(F7) Report(F9) Keys";
HelpTopic TopicOfChoice(int choice);  // choice 1..10

}  // namespace help
