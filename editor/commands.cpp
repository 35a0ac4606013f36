#include "editor/commands.h"

namespace editor {

void InstallEditorCommands(EditorState& ed) {
  // Each area adds one call here, e.g. InstallNavigationCommands(ed);
  (void)ed;
}

}  // namespace editor
