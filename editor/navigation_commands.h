// The commands of going to a cross-reference (F5) and of search and
// replace (F6, Alt-F6), from navigation/.
#pragma once

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

void InstallNavigationCommands(EditorState& ed);

}  // namespace editor
