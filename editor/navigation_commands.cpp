/*
 * Hands each command on with row by reference, so the callee can move the cursor; the searches
 * differ only in the final flag.
 */
#include "editor/navigation_commands.h"

#include "navigation/go_to.h"
#include "navigation/search.h"

namespace editor {

void GoToCrossReference(EditorState& ed, int& row) { navigation::GoToLabel(ed, row); }
void SearchFromCursor(EditorState& ed, int& row) { navigation::SearchCommand(ed, row, false); }
void SearchWholeFile(EditorState& ed, int& row) { navigation::SearchCommand(ed, row, true); }

}  // namespace editor
