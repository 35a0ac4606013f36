// Finding index entries by their label without reading the whole index, and
// the greatest label number of each index without reading it at all.
//
// Lookups. A table in memory maps each entry's key (its length byte and the
// characters it stores, store.h) to its entry number; it is built by one
// pass over the index at the first lookup and then follows the index: the
// entries appended since are added, and an index that lost entries (an undo)
// or whose last entry the table knew has changed is read again. A key that
// agrees is only a candidate: the caller confirms it against the work file
// (a long label's whole text is on its line).
//
// Greatest label numbers. Beside each index file, "family.IDN" and
// "family.FDN" hold one 16-byte record per index entry: the greatest label
// number among entries 0..i (int64, -1 when none carries a number), the
// entry that carries it (int32), and the CRC-32 of index entry i, which
// tells whether the record still describes that entry. F7 reads the record
// of the last entry: constant time whatever the index's size. An undo that
// drops entries leaves the records of those that stay valid; an append
// writes the record of the new entry. A missing or disagreeing record (work
// files of an earlier version, a crash between the two writes) has the file
// rebuilt by one pass over the index. The files are derived data: the
// import and the deletion of the index files remove them.
//
// Label numbers: the digits before a label's closing "@" ("I21@" -> 21,
// "33076125@" -> 33076125), at most 18 of them; the text before them is the
// label's prefix. "FATHER@" carries none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/work_files.h"

namespace store {

// The label's number and prefix ("I0021@" -> 21, "I", 4 digits).
struct LabelNumberParts {
  std::string prefix;
  int64_t number = 0;
  int digits = 0;
};
std::optional<LabelNumberParts> SplitLabelNumber(std::string_view label);

// The text of a level-0 line whose label goes on in CONC pieces (a label
// longer than a record holds is cut where no cut is safe): the first
// piece's text with the pieces' texts joined on while the label is not
// closed. Any other line's text as it is.
std::string HeadLineText(const WorkFiles& w, const LineRecord& first);

// The whole label an entry stands for: its characters, or for a long entry
// the label of the level-0 line it names ("" when that line does not hold a
// label the entry agrees with).
std::string EntryLabel(const WorkFiles& w, const IndexRecord& entry);

// Calls fn(entry number, entry) for each entry of index f whose key agrees
// with `label`, in entry order, until fn returns true; returns true then.
// Reads as the store does (an open journal group's entries too).
bool ForEachCandidate(WorkFiles& w, RecordFile& f, std::string_view label,
                      const std::function<bool(int64_t, const IndexRecord&)>& fn);

// The entry of index f whose label has the greatest number (-1: none has a
// number) and that number. Returns the first I/O error.
struct GreatestLabel {
  int64_t entry = -1;
  int64_t number = -1;
};
int FindGreatestLabel(WorkFiles& w, RecordFile& f, GreatestLabel& out);
// After entry n of index f was appended with `label`: its number record.
int NoteAppendedEntry(WorkFiles& w, RecordFile& f, int64_t n, std::string_view label);

// "dir/family.IDN" for "dir/family.IDX".
std::string LabelNumberFileName(const RecordFile& f);
// Forgets the tables and closes the number files (the work files are closed
// or made anew); DeleteLabelNumberFiles also removes the files.
void ResetLabelIndex(WorkFiles& w);
void DeleteLabelNumberFiles(WorkFiles& w);

}  // namespace store
