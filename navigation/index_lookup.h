// Finding a structure by its cross-reference label through the index files
// of the persons (.IDX) and the families (.FDX), and loading it.
//
// Index labels are the form the index files store: without the leading
// "@", with the closing one ("I21@", "F3@", "I392005955647@"). Labels compare
// whole and case-sensitively, of any length. A record's kind is its tag's:
// "0 @FATHER@ INDI" is in the persons' index, "0 @33076125@ FAM" in the
// families'; a lookup that does not name a kind looks in both, persons
// first. Each lookup takes the same few reads whatever the index's size and
// order (store/label_index.h).
//
// An index entry is trusted only when the work file agrees with it
// (IsLiveStructureStart): its record is in the file, is linked into the
// chain (the record before it leads to it, or it is record 0), and its text
// begins with "0 @" followed by the label. An entry that fails this (a
// stale entry after F4 deleted its structure, a damaged or foreign index)
// counts as not found; nothing is loaded from it. Every user of the index
// (go-to, the lists, F7, the family report, the checks) goes through these
// procedures, so no one loads a structure the work file contradicts.
// A label cut short by an older import ("I123456" for "@I1234567@") is the
// start of its line's label: the entry stays live for the lists, while a
// lookup of the whole label "I1234567@" misses it (F5 then offers the scan
// of the level-0 lines).
//
// The lookup reads through the index files the load left open (w.idx,
// w.fdx) and closes nothing; a missing index file is an empty index.
//
// Typical use:
//   int32_t r = navigation::FindIndexedRecord(*ed.work, "I21@");   // -1: not there
//   if (navigation::IsLiveStructureStart(*ed.work, r, "I21@")) ...
//   bool shown = navigation::LookUpIndexedStructure(ed, "I21@");     // F5, the lists, the report
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/editor_state.h"
#include "store/line_model.h"
#include "store/work_files.h"

namespace navigation {

// The index file a label's first letter names: .IDX for "I...", .FDX for
// "F..." (capitals only); nullptr for any other label. Only the "not found"
// message goes by it: the lookups go by the records' tags.
store::RecordFile* IndexFileFor(store::WorkFiles& w, std::string_view label);

// The number written between the label's first character and its first
// "@" ("I21@" -> 21), when it is a plain decimal number that fits 32 bits;
// nothing for "I@", "IX@", "I-3@" or "I99999999999@".
std::optional<int64_t> LabelNumber(std::string_view label);

// The trust check of an index entry (see above). Reads the work file; the
// current record, its number and the file position are put back as they
// were, so it can be called in the middle of a walk or a load.
bool IsLiveStructureStart(store::WorkFiles& w, int32_t record, std::string_view label);

// The record number of the structure that carries `label`, from the index
// of `kind` (kNone: the persons', then the families'), or -1 when no trusted
// entry holds it (also for missing index files). The first trusted entry in
// index order wins. The index buffer is left as it was. File errors are not
// reported (they count as "not in the index").
int32_t FindIndexedRecord(store::WorkFiles& w, std::string_view label,
                          store::IndexKind kind = store::IndexKind::kNone);

// Loads the structure that begins at work-file record `record` into the
// page with a navigation load (the page is filled first). The chain grows
// by `record` only when the load appends it (normal mode, global replace
// off); in report or search mode its top entry is left as it was. Returns false, with the page unchanged, when the
// record cannot be read (the error is reported by the loader's reporter).
bool LoadIndexedRecord(page::EditorState& ed, int32_t record);

// The message of a label that is not in its index: the beep, the message
// line cleared, "@" + label + " not found. Press any key to continue" at
// column 2 of row 24 in yellow on black, and a wait for one key, which is
// returned (the F7 handler looks at it).
ui::Key ShowLabelNotFound(page::EditorState& ed, std::string_view label);

// The service of the index lookup. When the label is in the index of
// `kind` (FindIndexedRecord), its structure is loaded (LoadIndexedRecord)
// and true is returned; when not, false is returned with the page, the
// chain and the work file's current record unchanged, after the "not found"
// message (unless quietWhenMissing) for a lookup of a named kind or a label
// that begins with "I" or "F". lastKey, when given, receives the
// key that answered the message (a found label leaves it alone).
bool LookUpIndexedStructure(page::EditorState& ed, std::string_view label, bool quietWhenMissing = false,
                            ui::Key* lastKey = nullptr, store::IndexKind kind = store::IndexKind::kNone);

}  // namespace navigation
