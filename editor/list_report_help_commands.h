// The commands of the lists (Alt-I, Alt-F, Alt-F5), the family report (F9)
// and the help (F1); the key table (key_table.cpp) names them.
#pragma once

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

void ShowHelpTopics(EditorState& ed, int& row);       // F1
void ShowFamilyReport(EditorState& ed, int& row);     // F9
// A structure loaded by a list is shown from its first line.
void ShowIndividualList(EditorState& ed, int& row);   // Alt-I
void ShowFamilyList(EditorState& ed, int& row);       // Alt-F
void ShowChainList(EditorState& ed, int& row);        // Alt-F5

}  // namespace editor
