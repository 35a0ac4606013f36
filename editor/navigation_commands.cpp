#include "editor/navigation_commands.h"

#include "navigation/go_to.h"

namespace editor {

void InstallNavigationCommands(EditorState& ed) {
  ed.commands.goToLabel = [](EditorState& e, int& row) { navigation::GoToLabel(e, row); };
}

}  // namespace editor
