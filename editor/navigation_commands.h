// The commands of going to a cross-reference (F5) and of search and
// replace (F6, Alt-F6), from navigation/; the key table (key_table.cpp)
// names them.
#pragma once

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

void GoToCrossReference(EditorState& ed, int& row);  // F5
void SearchFromCursor(EditorState& ed, int& row);    // F6
void SearchWholeFile(EditorState& ed, int& row);     // Alt-F6

}  // namespace editor
