/*
 * Draws help pages in a pop-up window and turns F1 or a menu choice into the topic to show. The
 * main menu's hook and the editor's topic menu both end in ShowHelp, which takes a topic's pages
 * from TopicText and shows them in order. Each page opens and closes its own window and hands back
 * the key that ended it; that key and the topic's page-break rule decide whether another page
 * follows.
 */
#include "help/help.h"

#include <string>

#include "ui/screen.h"
#include "ui/widgets.h"

namespace help {
namespace {

constexpr int kWindowLeft = 25, kWindowTop = 6, kWindowRight = 77, kWindowBottom = 21;
constexpr int kTextCol = 27;
constexpr int kMenuLeft = 29, kMenuTop = 7, kMenuRight = 54, kMenuBottom = 18;

bool GoesOn(PageBreak rule, const ui::Key& key) {
  switch (rule) {
    case PageBreak::kEscEnds: return key.code != ui::kEsc;
    case PageBreak::kEscOrRightEnds: return key.code != ui::kEsc && key.code != ui::kMouseRight;
    case PageBreak::kAlwaysOn: return true;
  }
  // Reached only by a value outside the cases above; the help then stops after the current page.
  return false;
}

}  // namespace

void OpenHelpWindow(ui::Ui& ui) {
  ui::OpenPopUp(ui, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, ui::kYellow, ui::kBlue,
                ui::kFrameDouble);
}

ui::Key ShowHelpPage(ui::Ui& ui, const HelpPage& page) {
  OpenHelpWindow(ui);
  ui::Screen& s = ui.screen;
  const bool cursorWas = s.cursorVisible;
  ui::ShowCursor(s, false);
  ui::WriteText(s, page.titleCol, kWindowTop, ui::kYellow, ui::kBlue, page.title);
  int row = page.firstRow;
  for (std::string_view line : page.lines) {
    std::string text(line.substr(0, kHelpLineWidth));
    if (page.padded) text.resize(kHelpLineWidth, ' ');
    // blackRow is a screen row, not an index into the lines.
    const uint8_t bg = row == page.blackRow ? ui::kBlack : ui::kBlue;
    ui::WriteText(s, kTextCol, row, ui::kYellow, bg, text);
    ++row;
  }
  const ui::Key key = ui::WaitForKey(ui);
  ui::ClosePopUp(ui);  // the screen beneath, cursor included
  ui.screen.cursorVisible = cursorWas;
  return key;
}

void ShowHelp(ui::Ui& ui, HelpTopic topic) {
  const HelpTopicText& text = TopicText(topic);
  for (size_t i = 0; i < text.pages.size(); ++i) {
    const ui::Key key = ShowHelpPage(ui, *text.pages[i]);
    // The rule is asked only between pages, so the last page closes on whatever key it gets.
    if (i + 1 < text.pages.size() && !GoesOn(text.pageBreak, key)) return;
  }
}

void ShowHelpTopicMenu(ui::Ui& ui) {
  ui::OpenPopUp(ui, kMenuLeft, kMenuTop, kMenuRight, kMenuBottom, ui::kYellow, ui::kBlack, ui::kFrameDouble);
  ui::WriteText(ui.screen, 31, kMenuTop, ui::kYellow, ui::kBlack, "[Help on which Topic?]");
  int choice = 1;
  const int exitKey = ui::WordChooser(ui, 31, 8, "", kTopicChoices, choice, ui::kYellow, ui::kBlack);
  ui::ClosePopUp(ui);
  if (exitKey == ui::kEsc || exitKey == ui::kMouseRight) return;
  ShowHelp(ui, TopicOfChoice(choice));
}

// Heading 1 with item 7 gives kDirectory; heading 1 with item 2 is not in the table and gives
// false.
bool MenuHelpTopic(int mainPick, int subPick, HelpTopic& topic) {
  if (subPick == 0) {
    topic = HelpTopic::kMainMenu;
    return mainPick >= 1 && mainPick <= 4;
  }
  struct Entry {
    int main, sub;
    HelpTopic topic;
  };
  static const Entry kEntries[] = {
      {1, 1, HelpTopic::kLoad},         {1, 7, HelpTopic::kDirectory}, {2, 1, HelpTopic::kAbortChanges},
      {3, 1, HelpTopic::kSaveGedcom},   {3, 2, HelpTopic::kSaveAs},    {4, 1, HelpTopic::kMenuFamilyReport},
  };
  for (const Entry& e : kEntries) {
    if (e.main == mainPick && e.sub == subPick) {
      topic = e.topic;
      return true;
    }
  }
  return false;
}

void MenuHelpHook(ui::Ui& ui, ui::Key& key, int mainPick, int subPick) {
  if (key.code != ui::kF1) return;
  HelpTopic topic;
  // topic starts without a value, so it may be read only after MenuHelpTopic returned true.
  if (MenuHelpTopic(mainPick, subPick, topic)) ShowHelp(ui, topic);
}

}  // namespace help
