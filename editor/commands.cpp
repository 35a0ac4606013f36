#include "editor/commands.h"

#include "editor/list_report_help_commands.h"

namespace editor {

void InstallEditorCommands(EditorState& ed) {
  // Each area adds one call here, e.g. InstallNavigationCommands(ed);
  InstallListReportAndHelpCommands(ed);
}

}  // namespace editor
