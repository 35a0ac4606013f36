#include "editor/list_report_help_commands.h"

#include "help/help.h"
#include "navigation/lists.h"
#include "report/family_report.h"

namespace editor {

void InstallListReportAndHelpCommands(EditorState& ed) {
  ed.commands.showHelpTopicMenu = [](EditorState& e, int&) { help::ShowHelpTopicMenu(*e.ui); };
  ed.commands.familyReport = [](EditorState& e, int&) { report::PrintFamilyOnScreen(e); };
  // A structure loaded by a list is shown from its first line.
  ed.commands.individualList = [](EditorState& e, int& row) {
    if (navigation::ShowIndexList(e, navigation::IndexKind::kPersons)) row = 1;
  };
  ed.commands.familyList = [](EditorState& e, int& row) {
    if (navigation::ShowIndexList(e, navigation::IndexKind::kFamilies)) row = 1;
  };
  ed.commands.chainList = [](EditorState& e, int& row) {
    if (navigation::ShowChainList(e)) row = 1;
  };
}

}  // namespace editor
