// F6 and Alt-F6: search, and search and replace, over the work file.
//
// The handler (SearchCommand) asks for the mode (Find or Replace), the
// search text, ignore case and, for Replace, the replacement, ask first and
// global; then it runs SearchAndReplace and lays out the display.
//
// SearchAndReplace walks the chain structure by structure with block reads
// (store/line_cache.h) and tests each line's text in place: the page is
// loaded only for a structure with a hit (or where the user halts). A
// structure is cut exactly as the page loader cuts it (its end found by
// the levels and the page's 95 lines, never by filler), so a hit's line
// number is its page line. The walk reads at most the work file's record
// count of lines, so a damaged chain never hangs it (the walk: search_walk.h).
// A hit in Replace mode is edited by EditHit (replace.h); what a deletion
// changed around the walk (the structure at hand, the chain, the position
// to put back) is followed up here.
//
// Rules of a change (each refused change is counted and named at the end):
//  - only the first occurrence in a line is replaced; the scan goes on
//    with the line after it (and after any line the change added);
//  - a result longer than the record holds (80 characters, 79 with the
//    page-break mark) keeps the rest in CONC lines inserted after it
//    (store::SplitLongLine, the split the write-back makes too);
//  - a result that is empty, begins with a blank or the filler, or whose
//    first character is no level character is not written; nor is a change
//    of the "0 HEAD" line, or a result "0 TRLR" (the save would stop there);
//  - line deletion (a search text ending in "*") unlinks the line with its
//    subordinate lines; a level-0 line is never deleted. A deleted
//    page-break mark passes to the first surviving line of the structure
//    (store::MarkLine, as F4 passes it on), and what named the deleted
//    section start (the page, the chain) names that line instead;
//  - a write error ends the search with the error message.
// Ignore case compares case-folded characters of the document's set
// (text::FindText): a match never begins or ends inside a character.
// ESC or the right button (polled about every 50 ms) asks "Halt Search? ".
#pragma once

#include <cstdint>
#include <string>

#include "page/editor_state.h"

namespace navigation {

enum class SearchMode { kFind, kReplace };

enum class SearchEnding {
  kHit,        // Find: the structure with the hit is on the page; Replace: a single change (or its refusal)
  kNotFound,   // the end of the file: the message was shown, the display put back
  kHalted,     // "Halt Search? " answered yes: the structure reached is on the page
  kCancelled,  // "Replace? " left with ESC: the structure with the hit is on the page
  kFailed,     // a write error (reported): the display put back
};

struct SearchOutcome {
  SearchEnding ending = SearchEnding::kNotFound;
  int resultRow = 1;   // Find: the hit's line in its structure (1..95); Replace: the window row; else 1
  int64_t changes = 0; // changes written
  int64_t refused = 0; // changes found but left as they were
};

// The engine. Starts at the structure that begins at `startRecord`, at its
// line `startRow` (counted from the structure's first line); later
// structures from their first line. Uses ed.search and ed.globalReplace.
SearchOutcome SearchAndReplace(page::EditorState& ed, SearchMode mode, int32_t startRecord, int startRow);

// The F6 (fromHead false) and Alt-F6 (fromHead true) handler. `row` is the
// cursor row; it is set to the row the cursor goes to.
void SearchCommand(page::EditorState& ed, int& row, bool fromHead);

// The final message of a global replace: "3 changes made. Press any key."
// or "3 changes made, 1 left as it was. Press any key.".
std::string ChangesMessage(int64_t changes, int64_t refused);


}  // namespace navigation
