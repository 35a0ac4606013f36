/*
 * Forwards each key command to the help, report or list code, giving them all the same signature
 * with the cursor row.
 */
#include "editor/list_report_help_commands.h"

#include "help/help.h"
#include "navigation/lists.h"
#include "report/family_report.h"

namespace editor {

void ShowHelpTopics(EditorState& ed, int&) { help::ShowHelpTopicMenu(*ed.ui); }

void ShowFamilyReport(EditorState& ed, int&) { report::PrintFamilyOnScreen(ed); }

void ShowIndividualList(EditorState& ed, int& row) {
  // When the call returns false, row is left alone and the cursor stays on its line.
  if (navigation::ShowIndexList(ed, navigation::IndexKind::kPersons)) row = 1;
}

void ShowFamilyList(EditorState& ed, int& row) {
  if (navigation::ShowIndexList(ed, navigation::IndexKind::kFamilies)) row = 1;
}

void ShowChainList(EditorState& ed, int& row) {
  if (navigation::ShowChainList(ed)) row = 1;
}

}  // namespace editor
