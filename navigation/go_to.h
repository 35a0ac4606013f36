// F5: go to the structure a cross-reference label names.
//
// GoToLabel asks for the label (offering the one on the cursor line), looks
// persons and families up in their index (index_lookup.h) and, for any
// other label or one the index does not hold, offers the scan of the
// level-0 lines from the head of the file.
//
// The scan walks the chain with block reads (store/line_cache.h) and tests
// only lines that begin with "0"; the page is loaded only for the hit. It
// ends at "0 TRLR", at the end of the chain (a link outside the file, a read
// error), after at most the record count of lines (a cycle), and on ESC or
// the right button (polled about every 50 ms). A hit leaves the chain as if
// the user had paged from the head to the structure found; every other
// ending puts the chain and the structure shown before back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/editor_state.h"

namespace navigation {

// The label offered for a cursor line: the text after its first "@" up to
// and including the next "@" ("1 HUSB @I12@" -> "I12@"); empty when there
// is no second "@".
std::string OfferedLabel(std::string_view line);

// The scan pattern for a label: "@" and the label without blanks and
// filler characters ("S1@" -> "@S1@").
std::string ScanPattern(std::string_view label);

enum class ScanOutcome { kFound, kNotFound, kHalted };

// The scan of the level-0 lines for `pattern` (a case-sensitive substring
// of the line). Found: the structure is loaded and shown, with the chain of
// every structure start passed on the way (at most the chain's 4000).
// Not found (the message is shown and a key awaited) and halted: the chain
// as it was and the structure shown before, reloaded from its first screen.
ScanOutcome ScanLevel0Lines(page::EditorState& ed, const std::string& pattern);

// The F5 handler. row is the cursor row (the page line the label is
// offered from); the caller refreshes the fields and redraws the screen.
void GoToLabel(page::EditorState& ed, int row);

// The ESC poll of long walks: true when ESC or the right button is waiting
// (other keys and mouse motion are dropped). Looks at the keyboard at most
// every intervalMs of the console's clock, the first time at once.
struct HaltPoll {
  int64_t lastMs = INT64_MIN / 2;
  int intervalMs = 50;
};
bool HaltRequested(page::EditorState& ed, HaltPoll& poll);

}  // namespace navigation
