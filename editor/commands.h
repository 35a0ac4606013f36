// The editor's hooks: an area whose commands keep state between keys (the
// check's session) fills its slots of ed.commands here. The key commands
// themselves are rows of the key table (key_table.h).
#pragma once

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

// Fills every command slot that has been built. Called once per program
// state, after BindEditorState.
void InstallEditorCommands(EditorState& ed);

}  // namespace editor
