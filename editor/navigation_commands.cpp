#include "editor/navigation_commands.h"

#include "navigation/go_to.h"
#include "navigation/search.h"

namespace editor {

void InstallNavigationCommands(EditorState& ed) {
  ed.commands.goToLabel = [](EditorState& e, int& row) { navigation::GoToLabel(e, row); };
  ed.commands.search = [](EditorState& e, int& row) { navigation::SearchCommand(e, row, false); };
  ed.commands.fullSearch = [](EditorState& e, int& row) { navigation::SearchCommand(e, row, true); };
}

}  // namespace editor
