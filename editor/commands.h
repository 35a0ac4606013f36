// The editor's commands: each fills its slot of ed.commands. An area of
// commands (navigation, line operations, lists, report, help) installs its
// own slots from a file of its own, so the areas stay apart.
#pragma once

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

// Fills every command slot that has been built. Called once per program
// state, after BindEditorState.
void InstallEditorCommands(EditorState& ed);

}  // namespace editor
