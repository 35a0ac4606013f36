#include "editor/list_report_help_commands.h"

#include "help/help.h"

namespace editor {

void InstallListReportAndHelpCommands(EditorState& ed) {
  ed.commands.showHelpTopicMenu = [](EditorState& e, int&) { help::ShowHelpTopicMenu(*e.ui); };
}

}  // namespace editor
