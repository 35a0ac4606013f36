#include "editor/commands.h"

#include "editor/add_structure.h"
#include "editor/check_commands.h"
#include "editor/line_operations.h"
#include "editor/list_report_help_commands.h"
#include "editor/navigation_commands.h"

namespace editor {

void InstallEditorCommands(EditorState& ed) {
  // Each area adds one call here.
  InstallListReportAndHelpCommands(ed);
  InstallNavigationCommands(ed);
  InstallLineOperations(ed);
  InstallAddStructure(ed);
  InstallCheckCommands(ed);
}

}  // namespace editor
