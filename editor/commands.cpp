#include "editor/commands.h"

#include "editor/check_commands.h"

namespace editor {

void InstallEditorCommands(EditorState& ed) {
  // Each area with a hook of its own adds one call here; the keys'
  // commands are named by the key table (key_table.cpp).
  InstallCheckCommands(ed);
}

}  // namespace editor
