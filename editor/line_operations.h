// The line operations: F2 adds an empty continuation line below the cursor
// line, F3 inserts a line made from a template row, F4 deletes a line with
// its subordinate lines, and F10 shows the template of the structure.
//
// Every write goes through the store's chain operations (InsertLineAfter,
// UnlinkLines, WriteLine) on ed.work; a failed one is reported through the
// frame's error reporter and leaves the page as it was shown.
#pragma once

#include <cstdint>

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

void AddContinuationLine(EditorState& ed, int& row);          // F2
void InsertTemplateLine(EditorState& ed, int& row);           // F3
void DeleteLineWithSubordinates(EditorState& ed, int& row);   // F4
void ViewTemplate(EditorState& ed, int& row);                 // F10

// ---- Shared with adding a structure ----------------------------------------

// The number of lines of the page section that holds record n: from the
// line that starts the section (a level-0 line or a line with the
// page-break mark) up to the line before the next such line, "0 TRLR" or
// the end of the chain. The walk stops once the count exceeds `enough`.
int SectionLineCount(EditorState& ed, int32_t n, int enough);

// Sets the parent context from the structure's level-0 line when the page
// starts at a page-break mark (whose level is the mark, not a level).
void ResolveParentContext(EditorState& ed);

// True when record n is in the chain: record 0, or the record its previous
// link names leads to it.
bool IsLinkedRecord(EditorState& ed, int32_t n);

}  // namespace editor
