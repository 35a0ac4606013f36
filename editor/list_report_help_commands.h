// The commands of the lists (Alt-I, Alt-F, Alt-F5), the family report (F9)
// and the help (F1).
#pragma once

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

void InstallListReportAndHelpCommands(EditorState& ed);

}  // namespace editor
