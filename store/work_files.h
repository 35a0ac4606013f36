// The three open files of the current load and the one-record buffers that
// every part of the program reads and writes through.
//
// All operations return the I/O error number of the failed call (0 when all
// went well; see file_layer.h for the numbers) and report nothing themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/journal.h"
#include "store/store.h"

namespace store {

class FileLayer;  // file_layer.h: POSIX files behind a thin, fault-injectable interface
class OriginalForms;  // original_forms.h: the lines' original forms

// A file of fixed-size records.
struct RecordFile {
  std::string name;
  int fd = -1;
  int recordSize = 0;
  int64_t position = 0;  // record number the next read or write uses
  int64_t groupRecords = -1;  // while a journal group is open: the records it sees (else -1)
};

// The lookup tables and the number files of the two index files
// (label_index.h), shared by every copy of a WorkFiles.
struct LabelIndexState {
  struct Table {
    bool built = false;
    std::vector<uint32_t> slots;  // a tag and the entry number + 1 (0: empty), open addressing
    int64_t covered = 0;          // entries 0..covered-1 are in the table
    uint8_t last[kIndexRecordSize] = {};  // entry covered-1 as it was added
  };
  Table tables[2];            // .IDX, .FDX
  int numberFd[2] = {-1, -1}; // .IDN, .FDN when open
  int64_t rebuiltUpTo[2] = {0, 0};  // a number file rebuilt in slices: the records written so far
  // The level-0 lines linked in among the records appended after the
  // import's, as last read (level0_landmarks.h): records from..upTo-1 when
  // the work file had seen lineWrites writes.
  struct Appended {
    int64_t from = -1, upTo = -1;
    uint64_t lineWrites = 0;
    bool trailer = false, cut = false, tie = false;
    int32_t greatestS = -1;
    int64_t greatestSNumber = -1;
  };
  Appended appended;
};

struct WorkFiles {
  FileLayer* files = nullptr;  // never null once the program runs
  RecordFile wrk, idx, fdx;
  LineRecord current;          // the record last read (or about to be written)
  int32_t currentNumber = -1;  // its record number; -1 before the first read
  IndexRecord indexBuffer;
  std::string lineBeingSplit;  // at most 255 characters
  uint32_t personCount = 0;  // records in .IDX (32-bit: large files must not wrap)
  uint32_t familyCount = 0;  // records in .FDX
  // Set once a work file has been opened (imported or resumed) in this run;
  // a save needs it (after "Look (Directory)" the file name alone says
  // nothing about which work files are open).
  bool openedSinceStart = false;
  // Bumped by every write of line records to the work file (WriteLine, and
  // so AppendLine and the chain operations, or the journal's writes of its
  // groups): a cache of line records read before it changed is stale
  // (line_cache.h).
  uint64_t lineWrites = 0;
  // The journal beside the three files (journal.h); every write below goes
  // through it while it is open. A copy of a WorkFiles (a reader that must
  // not move the current record) shares it, as it shares the open files.
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  // The lock that keeps a second program off these files while they are
  // loaded (document_lock.h), and the record of the GEDCOM file they were
  // made from (family.LCK, family.SRC beside family.WRK).
  std::string lockName, sourceName;
  int lockFd = -1;
  // The side file of the lines' original forms (original_forms.h), made by
  // the import and read-only after it; null while closed, and for work
  // files made before it existed, which then save as that version did.
  std::string formsName;
  std::shared_ptr<OriginalForms> forms;
  std::shared_ptr<LabelIndexState> labelIndex = std::make_shared<LabelIndexState>();
  // The last full check's result (family.CHK), tied to the journal's
  // position: the editor's; the journal deletes it whenever it begins anew.
  std::string keptCheckName;
};

// Names of the three files (and the journal) for a GEDCOM path, in directory `dir`:
// "dir/family_2020.WRK" etc. for ".../family_2020.ged".
void AssignNames(WorkFiles& w, const std::string& gedcomPath, const std::string& dir);
// The same for a name part given: "dir/base.WRK" etc.
void AssignNamesAt(WorkFiles& w, const std::string& dir, const std::string& base);

// Where the work files of a GEDCOM file go. Beside the file (`realPath`,
// its links followed), under its name part, as a swap file goes: two files
// of one name in two folders never share work. When that folder cannot be
// written they go to the start folder, under the name part followed by "-"
// and 16 hex digits of a hash of the file's full path, so that they meet
// no other file's work there (`fallback` is then set).
struct WorkFilesPlace {
  std::string dir, base;
  bool fallback = false;
};
WorkFilesPlace PlaceWorkFiles(FileLayer& files, const std::string& realPath, const std::string& startDir);

// The first name of the set (work, index, label number, journal, its temporary and its checkpoint, original forms, lock, source and kept check files) under which
// something other than a plain file stands: a symbolic link, a directory,
// a pipe. "" when there is none. Such a name is never used.
std::string NotAPlainWorkFile(const WorkFiles& w);

bool IsOpen(const WorkFiles& w);       // the work file is open
// Opens the three existing files (not the journal), and the side file of
// original forms when there is one that fits the work file.
[[nodiscard]] int OpenWorkFiles(WorkFiles& w);
// Deletes the side file of original forms (closed first).
[[nodiscard]] int DeleteOriginalForms(WorkFiles& w);
void CloseWorkFiles(WorkFiles& w);     // closes whichever are open, the journal too
int64_t LineRecordCount(const WorkFiles& w);  // records in the work file

// Reads record n of the work file into `current` (sets currentNumber).
[[nodiscard]] int ReadLine(WorkFiles& w, int32_t n);
// Writes `current` as record n.
[[nodiscard]] int WriteLine(WorkFiles& w, int32_t n);
// Reads record n into `out`, leaving `current`, its number and the file
// position as they are (a look at a record in the middle of a walk).
[[nodiscard]] int PeekLine(const WorkFiles& w, int32_t n, LineRecord& out);
// Appends `current`; its number is returned through `number`.
[[nodiscard]] int AppendLine(WorkFiles& w, int32_t& number);

// Index files: read record n into the index buffer; append the buffer.
[[nodiscard]] int ReadIndex(WorkFiles& w, RecordFile& f, int64_t n);
[[nodiscard]] int AppendIndex(WorkFiles& w, RecordFile& f);
int64_t IndexRecordCount(const RecordFile& f);

// Chain operations. InsertLineAfter returns the new record's number (-1 on
// an I/O error, with the error in `error` when given). The new record is
// appended before any link is changed, so a failed write never breaks the
// chain.
int32_t InsertLineAfter(WorkFiles& w, int32_t c, std::string_view text, int* error = nullptr);
// Removes the lines from f up to the line before n from the chain. An n
// outside the file removes them up to the end; the line before f then ends
// the chain.
[[nodiscard]] int UnlinkLines(WorkFiles& w, int32_t f, int32_t n);

// ---- Added by the store ----------------------------------------------------

// The file layer w works through: w.files, or plain POSIX files when unset.
FileLayer& FilesOf(const WorkFiles& w);

// The name part of a path: without directory and extension
// ("/gen/family_2020.ged" -> "family_2020").
std::string NamePart(const std::string& path);

// Single files: open existing (read and write), create (emptied), close,
// delete (closes it first). Position is set to record 0.
[[nodiscard]] int OpenRecordFile(WorkFiles& w, RecordFile& f);
[[nodiscard]] int CreateRecordFile(WorkFiles& w, RecordFile& f);
void CloseRecordFile(WorkFiles& w, RecordFile& f);
[[nodiscard]] int DeleteRecordFile(WorkFiles& w, RecordFile& f);

// Walking the chain one read at a time. Each reads the next (previous)
// record of `current` into `current` and returns true; false at the end of
// the chain: a link outside the file, no steps left (a cycle; start with
// stepsLeft = LineRecordCount), or a read error (then in *error).
bool ReadNextLine(WorkFiles& w, int64_t& stepsLeft, int* error = nullptr);
bool ReadPreviousLine(WorkFiles& w, int64_t& stepsLeft, int* error = nullptr);

// Gives line n, whose stored text is `text` (without the mark), the
// page-break mark: the record keeps the mark and the first piece, and a text
// of 80 characters keeps its end in continuation lines inserted after it
// (MarkedPieces). `inserted` (may be null) gets the number of those lines,
// `last` (may be null) the last record written. Returns the first I/O error.
[[nodiscard]] int MarkLine(WorkFiles& w, int32_t n, std::string_view text, int* inserted = nullptr, int32_t* last = nullptr);

// Sets the page-break marks along the chain from record 0 so that no page
// section holds more than 95 lines. A marked line of 80 characters keeps its
// last characters in a continuation line inserted after it. onLevel0 (may be
// empty) is called with every level-0 line passed. Returns the first I/O error.
[[nodiscard]] int MarkSections(WorkFiles& w, const std::function<void(std::string_view)>& onLevel0 = {});

// The consistency checker: file sizes whole records, text and label lengths
// in range, the chain from record 0 linked both ways without cycles up to
// its end, index records pointing at lines that hold their labels. Returns
// the problems found (empty when none).
std::vector<std::string> CheckWorkFiles(WorkFiles& w);

}  // namespace store
