// Finding index entries by their label without reading the whole index, and
// the greatest label number of each index without reading it at all.
//
// Lookups. A table in memory maps each entry's key (its length byte and the
// characters it stores, store.h) to its entry number (6 to 7.5 bytes an
// entry, label_index.cpp); it is built by one
// pass over the index, in slices in the editor's idle time (BuildLabelTables)
// or else at the first lookup, and then follows the index: the
// entries appended since are added, and an index that lost entries (an undo)
// or whose last entry the table knew has changed is read again. A key that
// agrees is only a candidate: the caller confirms it against the work file
// (a long label's whole text is on its line).
//
// Greatest label numbers. Beside each index file, "family.IDN" and
// "family.FDN" hold one 32-byte record per index entry (label_index.cpp has
// the layout) of what entries 0..i tell: the greatest label number and the
// entry that carries it, the greatest number among labels of another prefix
// than the first numbered one's, whether any label is not of the plain
// "...@" form, and the CRC-32 of index entry i, which tells whether the
// record still describes that entry. F7 reads the record of the last entry:
// constant time whatever the index's size. The import writes the files as
// it makes the entries; an append writes the record of the new entry; an
// undo that drops entries leaves the records of those that stay valid. A
// missing or disagreeing record (work files of an earlier version, a crash
// between the two writes) has the file rebuilt by one pass over the index.
// The files are derived data: the import and the deletion of the index
// files remove them.
//
// A new label above the greatest numbers is known to be free without a
// lookup (LabelInUseByNumber): no label of either index can be equal to it.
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
#include <vector>

#include "store/work_files.h"

namespace store {

class FileLayer;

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

// Builds the lookup tables of both indexes as the first lookup would, a
// block of entries at a time while more() says to go on (at least one block
// a call), each call going on where the last stopped; a lookup before the
// end finishes the table it needs from there. The editor's idle time calls
// it, so the first lookup after a load finds the tables made. True when
// both tables cover their index as it stands.
bool BuildLabelTables(WorkFiles& w, const std::function<bool()>& more);
// Whether both tables cover their index as it stands (reads the last entry
// of each).
bool LabelTablesCurrent(const WorkFiles& w);
// The memory the tables hold.
size_t LabelTableBytes(const WorkFiles& w);

// The entry of index f whose label has the greatest number (-1: none has a
// number) and that number. Returns the first I/O error.
struct GreatestLabel {
  int64_t entry = -1;
  int64_t number = -1;
};
int FindGreatestLabel(WorkFiles& w, RecordFile& f, GreatestLabel& out);
// The same among the entries whose structure is still there (live(entry);
// F4 takes structures away and leaves their entries). Reads back from the
// last entry's number record: the greatest of entries 0..i is in record i,
// so only the entries after one that is gone are read, one by one.
int FindGreatestLiveLabel(WorkFiles& w, RecordFile& f, const std::function<bool(const IndexRecord&)>& live,
                          GreatestLabel& out);
// After entry n of index f was appended with `label`: its number record.
int NoteAppendedEntry(WorkFiles& w, RecordFile& f, int64_t n, std::string_view label);

// Whether `label` ("I22@") is held by an entry of either index, or starts
// with a label an older import cut short, as far as the number files tell:
// a number above the greatest of its prefix in an index is not there; at
// or below it, only the entries from the first whose record reaches the
// number can hold it (the greatest of entries 0..i grows with i), and they
// are read when they are few. Nothing when the numbers cannot tell: a label
// of no number, a label of another form in an index, too many entries to
// read. Then the label is to be looked up.
std::optional<bool> LabelInUseByNumber(WorkFiles& w, std::string_view label);

// One number record (the layout is label_index.cpp's).
constexpr int kNumberRecordSize = 32;
struct NumberRecord {
  int64_t number = -1;       // the greatest label number
  int32_t entry = -1;        // the entry that carries it
  uint32_t crc = 0;          // of the entry the record describes
  int64_t otherNumber = -1;  // the greatest of labels whose prefix is not the reference one
  uint32_t referenceHash = 0;
  uint8_t flags = 0;
};
// The record of entry `entry` (whose whole label is `label`, its bytes
// `entryBytes`) after the record `before` of the entry before it.
NumberRecord NextNumberRecord(const NumberRecord& before, std::string_view label, int64_t entry,
                              const uint8_t entryBytes[kIndexRecordSize]);

// The number file of an index written as a fresh import makes its entries,
// under a name of its own until Finish puts it in place. Each call returns
// the first I/O error (which ends the writing).
class LabelNumberWriter {
 public:
  LabelNumberWriter() = default;
  LabelNumberWriter(const LabelNumberWriter&) = delete;
  LabelNumberWriter& operator=(const LabelNumberWriter&) = delete;
  ~LabelNumberWriter();  // abandons a file not finished
  // Creates the file to be named `name` (LabelNumberFileName of the index).
  int Begin(FileLayer& files, const std::string& name);
  // The next entry, its whole label and its 15 bytes.
  void Add(std::string_view label, const uint8_t entry[kIndexRecordSize]);
  size_t Pending() const { return buffer_.size(); }
  bool Full() const { return buffer_.size() + kNumberRecordSize > kBufferBytes; }
  int Flush();
  // Writes what is left, closes the file and gives it its name (a file
  // that failed is deleted).
  int Finish();
  // Closes and deletes the file.
  void Abandon();

 private:
  static constexpr size_t kBufferBytes = 1 << 16;
  FileLayer* files_ = nullptr;
  std::string name_, temp_;
  int fd_ = -1;
  int64_t offset_ = 0, entries_ = 0;
  int error_ = 0;
  NumberRecord record_;
  std::vector<uint8_t> buffer_;
};

// Rebuilds a number file that does not agree with its index, at most
// `most` records a call, each call going on where the last stopped (the
// editor's idle routine: work files of an earlier version, or a record a
// crash kept from being written, are mended before an F7 needs them).
// True when both files agree.
bool MendLabelNumberFiles(WorkFiles& w, int64_t most);

// "dir/family.IDN" for "dir/family.IDX".
std::string LabelNumberFileName(const RecordFile& f);
// Forgets the tables and closes the number files (the work files are closed
// or made anew); DeleteLabelNumberFiles also removes the files.
void ResetLabelIndex(WorkFiles& w);
void DeleteLabelNumberFiles(WorkFiles& w);

}  // namespace store
