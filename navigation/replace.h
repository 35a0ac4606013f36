// The edit of a search hit in Replace mode: the line's text replaced (an
// over-long result goes on in CONC lines), or the line deleted with its
// subordinate lines (store/subtree.h, as F4 deletes). The rules of a change
// are listed in search.h; search.cpp walks to the hits and follows up what
// a deletion changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "navigation/search_walk.h"

namespace navigation {

enum class ChangeResult { kWritten, kRefused, kError };

// What a change did to the lines around the hit.
struct Change {
  int inserted = 0;                 // lines added after the hit (CONC)
  std::vector<int32_t> deleted;     // records unlinked (the hit line and its subordinates)
  int32_t firstKept = -1;           // the line after the deleted ones
  bool heldMark = false;            // a deleted line carried the page-break mark
  int32_t markTakenBy = -1;         // the surviving line that took that mark over
  int32_t sectionBefore = -1;       // the start of the section of the line before the deleted ones
};

// Edits the hit at `at` (`length` bytes) in `line`: deletes the line when
// `deletion`, else replaces the occurrence with `replacement`. A refused
// change writes nothing; on kError, `error` holds the write's error.
ChangeResult EditHit(Walk& walk, const WalkLine& line, bool deletion, size_t at, size_t length,
                     const std::string& replacement, Change& change, int& error);

}  // namespace navigation
