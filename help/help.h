// The help windows: one page at a time in a framed window, the topics of
// several pages, the editor's topic menu and the main menu's help hook.
// Every help puts the screen back exactly as it found it.
#pragma once

#include "help/help_texts.h"
#include "ui/key.h"
#include "ui/ui.h"

namespace help {

// The help window: columns 25..77, rows 6..21, double frame, yellow on blue.
void OpenHelpWindow(ui::Ui& ui);
// Shows one page and waits for a key or a mouse button (pointer motion does
// not close it); the window is removed before it returns the key.
ui::Key ShowHelpPage(ui::Ui& ui, const HelpPage& page);
// Shows a topic's pages, each page break ruled by the topic's page break.
void ShowHelp(ui::Ui& ui, HelpTopic topic);

// F1 in the editor: the topic menu, then the topic picked (nothing on ESC
// or the right button).
void ShowHelpTopicMenu(ui::Ui& ui);
// The main menu's help hook: on F1, the help of the highlighted heading
// (subPick 0) or item. The key is left as it is.
void MenuHelpHook(ui::Ui& ui, ui::Key& key, int mainPick, int subPick);
// The help the main menu shows for a heading and item; false for an item
// that has none.
bool MenuHelpTopic(int mainPick, int subPick, HelpTopic& topic);

}  // namespace help
