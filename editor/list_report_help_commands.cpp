#include "editor/list_report_help_commands.h"

#include "help/help.h"
#include "report/family_report.h"

namespace editor {

void InstallListReportAndHelpCommands(EditorState& ed) {
  ed.commands.showHelpTopicMenu = [](EditorState& e, int&) { help::ShowHelpTopicMenu(*e.ui); };
  ed.commands.familyReport = [](EditorState& e, int&) { report::PrintFamilyOnScreen(e); };
}

}  // namespace editor
