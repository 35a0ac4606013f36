// The tag selection window: the template table of the parent context as a
// pick list, one row picked with ENTER or, with the tagging switch on,
// several tagged with SPACE; picking a starred row ("EVEN*", "SOUR*")
// without tagging descends into its sub-selection, which replaces the list.
//
// Everything the window reads and leaves behind is in TagSelection and the
// parent context the caller passes (the editor keeps its own, set by the
// page loader); the window keeps nothing of its own.
#pragma once

#include <string>

#include "templates/template_table.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace templates {

constexpr int kDisplayWidth = 50;  // characters of one list row

struct TagSelection {
  // The rows of the last list shown; pick.chosenRow and pick.tagFlags index
  // into it.
  TemplateTable table;
  int rowCount = 0;  // rows of the last list shown (0: the context has none)
  // The pick list's shared state: chosen row, exit key, tag flags and the
  // tagging switch (off unless the caller switched it on).
  ui::PickListState pick;
};

// Opens the window for (parentLevel, parentTag) and runs it until a choice
// or a cancel; a descent rewrites the parent context to the sub-selection's.
// The screen is saved in slot 1 before each list and restored after it, so
// the caller's screen (its message line included) comes back exactly. A
// context without rows closes at once as a cancel, with the beep.
void SelectTemplateTag(ui::Ui& ui, std::string& parentLevel, std::string& parentTag, TagSelection& selection);

// The window closed without a choice: ESC, the right mouse button, or a
// list without rows.
bool SelectionCancelled(const TagSelection& selection);

// The list row for template row `row`: level, tag and description with a
// blank between, cut to 50 characters.
std::string DisplayRow(const TemplateRow& row);

}  // namespace templates
