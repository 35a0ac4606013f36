// A line with its subordinates: the one rule F4, the search's line
// deletion and anything else that removes a line use for which lines go
// with it, and for the page-break mark a removed line carried.
//
// The rule, on the page text of the first line (its stored text without
// the mark):
//  1. A line whose level is not a number of one or two digits (empty,
//     letters, a line of one character) takes only itself.
//  2. A level-0 line takes its whole structure: every line up to the next
//     unmarked level-0 line or "0 TRLR", across the page-break marks.
//  3. Any other line takes the lines after it whose level (behind a
//     page-break mark, if any) is a number deeper than its own.
//  4. The walk ends at the end of the chain, after as many steps as the file
//     has records, or at a line seen before (a damaged chain: a cycle).
//  5. When a removed line carried the page-break mark, the first surviving
//     line of the structure takes it (MarkLine), so its section stays within
//     95 lines; a survivor that is a level-0 line, "0 TRLR" or already
//     marked needs none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/work_files.h"

namespace store {

// The level of a page text when it is a number of one or two digits: true
// and the number; false for anything else (empty, blanks, letters, the mark).
bool NumericLevel(std::string_view pageText, int& level);

struct Subtree {
  std::vector<int32_t> records;           // the first line, then its subordinates in chain order
  std::unordered_set<int32_t> members;    // the same records, for look-ups
  int32_t survivor = -1;                  // the first line after them; -1: the chain ends there
  std::string survivorText;               // its stored text
  bool heldMark = false;                  // a line of the subtree carried the page-break mark
  bool wholeStructure = false;            // the first line is a level-0 line (rule 2)
  bool readFailed = false;                // a read failed: nothing may be removed

  bool Holds(int32_t n) const { return members.count(n) != 0; }
  // The survivor is a line of the same structure (not a level-0 line, not
  // "0 TRLR", not the end of the chain).
  bool SurvivorInStructure() const;
};

// Reads line n for the walk: its stored text and its next link. Returns
// false on a read error.
using SubtreeReader = std::function<bool(int32_t n, std::string& stored, int32_t& next)>;

// The subtree of line `first`, whose page text is `pageText`, in a file of
// `records` line records. An empty result (no records) when the first
// line cannot be read.
Subtree FindSubtree(int32_t first, std::string_view pageText, int64_t records, const SubtreeReader& read);
// The same through the work file's own reads (a walk of its own: w's
// current record stays).
Subtree FindSubtree(const WorkFiles& w, int32_t first, std::string_view pageText);

// Removes the subtree from the chain, the mark passed on first (rule 5), so
// that a failed write removes nothing. `inserted` (may be null) gets the
// continuation lines the mark's move inserted, `markTakenBy` (may be null)
// the line that took the mark (-1: none). Returns the first I/O error.
[[nodiscard]] int DeleteSubtree(WorkFiles& w, const Subtree& s, int* inserted = nullptr, int32_t* markTakenBy = nullptr);

}  // namespace store
