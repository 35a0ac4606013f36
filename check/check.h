// The integrity checks of a GEDCOM document: what a file can hold that
// breaks it, named with the line it is on. Nothing here ever changes the
// document; the checks only read.
//
// The checker is a stream: each line is handed to CheckLine in document
// order, and FinishCheck adds what only the whole document can tell (the
// pointers and family links). Problems go to the sink as they are found:
// first those a line shows by itself (in line order; a structure that lacks
// a substructure it must have is said when the structure ends), then, at
// the finish, those between lines (in line order among themselves).
//
// The structures are judged by the grammar of the version the header names
// (HEAD.GEDC.VERS: 5.5 and 5.5.1, 7.0, 7.1; none or another means 5.5.1 and
// a warning), from the tables in check/grammar_tables.h: which tag may stand
// under which, how often, and what its payload must be. The header's lines
// are held until it ends, so that they are judged by its own version too.
//
// Memory stays small on files of millions of lines: every label is kept as
// one 64-bit key (the label's bytes themselves when they fit, a hash and the
// text otherwise) with its line and kind, and the family links as pairs of
// 32-bit numbers in blocks, grouped by the record that holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check/grammar_tables.h"
#include "store/file_layer.h"
#include "store/work_files.h"

namespace check {

// In the order of what a user loses by them.
enum class ProblemKind : uint8_t {
  kPointer = 1,        // a pointer to no record, or to a record of the wrong kind
  kOneWayLink = 2,     // a family link without its link back
  kDuplicateLabel = 3, // two records with one label
  kBadLine = 4,        // not a GEDCOM line, or a level jump
  kEmptyPointer = 5,   // an empty pointer, or a pointer tag holding text
  kContinuation = 6,   // a CONT or CONC with subordinates, or under a line without text
  kDate = 7,           // a DATE value outside the date grammar
  kWorkFiles = 8,      // the work file and its index files disagree
  kSchema = 9,         // a structure where the grammar has none, too often, or without a required one
  kPayload = 10,       // a value of the wrong type for its structure
  kLexical = 11,       // a line against the line grammar (blanks, levels, labels, characters)
};
constexpr int kKindCount = 11;

// An error breaks the standard's grammar; a warning is legal but suspicious
// (a one-way family link, a day its month does not have, an undocumented
// extension tag, a version the header does not name).
enum class Severity : uint8_t { kError = 0, kWarning = 1 };

// The heading of a group of problems in the editor's list.
const char* KindTitle(ProblemKind kind);

struct Problem {
  ProblemKind kind = ProblemKind::kBadLine;
  uint64_t line = 0;    // 1-based line of the document; 0: no line (a work-file entry)
  int32_t record = -1;  // the work-file record of that line; -1 when checked from text
  std::string message;
  Severity severity = Severity::kError;
  // Found by the line checks alone (CheckPart::kLines) on a level-0 line
  // with a label: the whole check says it only when that label is not one
  // used before (a label used twice hides the other problems of its line).
  bool unlessLabelTwice = false;
};

using ProblemSink = std::function<void(const Problem&)>;

struct CheckTables;  // the label table and the link lists (check.cpp)

// Which checks a run makes. kLines: those a line shows in its place, with
// what the lines before it say (kinds 4, 5, 6, 7, 9, 10 and 11, the grammar
// included), which need no table of the labels; kBetweenLines: those between
// lines (kinds 1, 2 and 3, and the work files); together they are kAll.
// A fresh import runs kLines in its own pass, the check behind the editor
// then kBetweenLines.
enum class CheckPart : uint8_t { kAll, kLines, kBetweenLines };

// The labels the checks between lines hold in memory at most (about 55
// bytes each, for the 64 MB the check may take); a document with more goes
// through a temporary file a part of the labels at a time (check/spill.h),
// with the same result in the same order.
constexpr size_t kLabelBudget = 1150000;
// ... and about how many labels each part then holds.
constexpr size_t kLabelsPerPart = 16384;
// A GEDCOM text's labels are judged before it is read from its size: about
// one to this many bytes.
constexpr int64_t kTextBytesPerLabel = 192;

struct Checker {
  ProblemSink sink;
  std::unique_ptr<CheckTables> tables;
  // The label budget and part size (tests make them small).
  size_t labelBudget = kLabelBudget;
  size_t labelsPerPart = kLabelsPerPart;
  uint64_t line = 0;     // lines seen so far
  uint64_t problems = 0; // problems sent to the sink
  uint64_t errors = 0;   // ... of them errors (the rest are warnings)
  Checker();
  ~Checker();
};

// The grammar the check reads the document by (known once the header ended).
grammar::Version CheckedVersion(const Checker& c);

// Starts a fresh check whose problems go to `sink`.
void StartCheck(Checker& c, ProblemSink sink, CheckPart part = CheckPart::kAll);
// The next line of the document (without its line end). `record` is the
// work-file record the line is in, or -1. Empty lines are counted and skip
// every check. A leading page-break mark is not part of the line.
void CheckLine(Checker& c, std::string_view text, int32_t record = -1);
// The checks between lines. The label table stays for LookUpLabel.
void FinishCheck(Checker& c);
// The same a part at a time (about `budget` pointers, records or problems
// each), for a check run in steps: true once finished.
bool FinishCheckStep(Checker& c, size_t budget = 65536);
// Frees the checker's tables (its labels and links); look-ups find nothing after.
void ReleaseCheck(Checker& c);
// The same a part at a time (about `budget` blocks of a table each call),
// for a check run in steps: true once the tables are gone. The checker is
// not to be used for anything else until then.
bool ReleaseCheckStep(Checker& c, size_t budget = 16);
// Sends a problem found outside the line checks (the work files) to the sink.
void AddProblem(Checker& c, Problem p);

// ---- A document too large for the label table ---------------------------

// From now on the checks between lines go through a temporary file beside
// `stem` (the document's work files without their extension), for about
// `labels` labels: the document is read twice, first by SpillLabelWalk
// lines (CheckLine takes them), then, after SpillLabelsDone, again from its
// first line as usual. 0 or the I/O error of making the file.
int StartSpill(Checker& c, store::FileLayer& files, const std::string& stem, size_t labels);
bool Spilling(const Checker& c);
// Whether the first of the two readings is under way.
bool SpillLabelWalk(const Checker& c);
// The first reading has ended: settles its labels, about `budget` of them
// a call; true once the second reading may begin (the line count is back at 0).
bool SpillLabelsDone(Checker& c, size_t budget = 65536);
// Back to the label table before the second reading began (the line count at 0).
void StopSpill(Checker& c);
// The I/O error of the temporary file (0: none); a check with one ends.
int SpillError(const Checker& c);


// ---- What a finished check knows about labels -----------------------------

enum class RecordKind : uint8_t {
  kNone,  // no record has that label
  kIndividual, kFamily, kSource, kNote, kSharedNote, kObject, kRepository, kSubmitter, kSubmission,
  kOther,
};
struct LabelInfo {
  RecordKind kind = RecordKind::kNone;
  uint64_t line = 0;    // line of the level-0 line that holds it
  int32_t record = -1;  // its work-file record (-1 when checked from text)
};
// The record a label ("@I21@") names, after FinishCheck.
LabelInfo LookUpLabel(const Checker& c, std::string_view label);
// Adds or changes a label (a level-0 line written in the editor), so that
// later look-ups see it; kind kNone forgets the label.
void SetLabel(Checker& c, std::string_view label, RecordKind kind, int32_t record);
// Puts into `to`'s label table (started with StartCheck) the labels of
// `from`'s finished check that name records the index files do not hold
// (all but individuals and families), with their kind and record: what the
// check of a written line looks up beside the index files, small where
// the full table is large.
void KeepOtherLabels(const Checker& from, Checker& to);
// The same a part at a time: `budget` of `from`'s label numbers from `next`
// on each call (`next` moves on); true once all are done.
bool KeepOtherLabelsStep(const Checker& from, Checker& to, size_t& next, size_t budget);
// Whether the index files hold records of this kind.
bool IndexedKind(RecordKind kind);
// The kind a level-0 line's tag makes ("INDI" -> kIndividual).
RecordKind RecordKindOfTag(std::string_view tag);

// ---- The parts of a line the checks look at -----------------------------

struct LineParts {
  bool valid = false;
  std::string_view why;  // for an invalid line: "it has no level" etc.
  int level = -1;
  std::string_view label;  // "@I1@" or empty
  std::string_view tag;
  std::string_view value;
  // Its parts are not set apart the one way the line grammar has: blanks
  // before the level, more than one blank between parts, a blank after the
  // tag and no value, a level with a leading zero.
  bool irregular = false;
};
LineParts ParseLine(std::string_view text);

// Whether a line of level `level` may follow one of level `previous` (-1:
// none before it): one level deeper at most. And what is said when it may not.
bool LevelMayFollow(int level, int previous);
std::string LevelJumpMessage(int level, int previous);

// The problems a line shows by itself, with the level of the line before it
// (-1: none) and the kind of its structure: kinds 4 and 5 (and 7 when
// withDates), with the messages of the full check. Used by the check of a
// line written in the editor.
std::vector<Problem> CheckLineAlone(std::string_view text, int previousLevel, RecordKind structure,
                                    bool withDates = false);
// The grammar problems of a line whose superstructures have the tags
// `path` (from level 0 down to its parent; empty for a level-0 line), read
// by `version`: its tag under that parent and its payload, with the
// messages of the full check. Nothing when a tag of the path is unknown.
std::vector<Problem> CheckLineGrammar(std::string_view text, grammar::Version version,
                                      const std::vector<std::string>& path);
// The message of a family link without its link back: `target` (the record
// the line names) has no link back to `self`; person: the line is in an
// individual (FAMS, FAMC), child: it is a child link (FAMC, CHIL).
std::string OneWayLinkMessage(std::string_view target, std::string_view self, bool person, bool child);
// A pointer value "@X@" (not "@@", "@VOID@" or an escape "@#...").
bool IsPointerValue(std::string_view value);
// The kind of record a pointer under `tag` must name (kNone: any record).
RecordKind ExpectedKind(std::string_view tag, int level);
// A pointer that wants a record of kind `expected` (kNone: any) and names
// one of kind `found` (kNone: none) names no record or the wrong kind.
bool KindsDisagree(RecordKind expected, RecordKind found);
// The problem of a pointer whose target has kind `found` ("" when none).
std::string PointerProblem(std::string_view tag, std::string_view pointer, RecordKind expected, RecordKind found);

// ---- Dates -------------------------------------------------------------------

// True when the GEDCOM date grammar accepts the value: day, month and year
// forms of the Gregorian, Julian, Hebrew and French calendars, ABT, CAL,
// EST, BEF, AFT, BET ... AND ..., FROM ... TO ..., INT with a phrase in
// parentheses, and a phrase alone. Days must exist ("31 FEB 1900" does
// not). Keywords and months are read without regard to case.
bool IsValidGedcomDate(std::string_view value);

// A date read by one version's grammar as a payload of type `form` (kDate,
// kDateExact, kDatePeriod): keywords and months in capitals, calendars and
// epochs as that version writes them, a day its month has.
enum class DateVerdict : uint8_t { kValid, kInvalid, kNoSuchDay };
DateVerdict JudgeDate(std::string_view value, grammar::Version version, grammar::Payload form);

// ---- The grammar tables put to use --------------------------------------------

// The version a HEAD.GEDC.VERS value names; false for none the check knows.
bool VersionOf(std::string_view vers, grammar::Version& version);
const char* VersionName(grammar::Version version);
// The structure (in grammar::kStructures) of a level-0 line's tag, or -1.
int RecordStructure(grammar::Version version, std::string_view tag);
// The structure a tag makes under `parent` (its value tells a pointer from
// text where the tag stands for both), or -1 when it may not stand there.
// position: where it is among the parent's substructures (-1: allowed anywhere).
int ChildStructure(grammar::Version version, int parent, std::string_view tag, std::string_view value,
                   int* position = nullptr);
// What is wrong with a payload of `structure` ("" when nothing); warning:
// the problem is a warning.
std::string PayloadProblem(grammar::Version version, int structure, std::string_view value, bool& warning);

// ---- Whole files --------------------------------------------------------------

// Reads a GEDCOM text file ("-": standard input) and checks it. Returns the
// I/O error that stopped the reading (0: read to the end); problems found
// before it have gone to the sink.
int CheckGedcomFile(Checker& c, store::FileLayer& files, const std::string& path);

// Checks the document in the open work files along the chain from record 0
// to "0 TRLR", and the work files themselves: the chain linked both ways to
// its end, every index entry naming a level-0 line of the chain that holds
// its label, every individual and family with one entry. Returns the I/O
// error of a failed read (0: none).
int CheckStoredDocument(Checker& c, store::WorkFiles& w);

// The same check a step of about a hundred lines at a time, so that it can run
// behind the editor: Start, then Continue until it returns true (ended).
// Continue asks goOn() between steps and returns false when it says stop;
// error is the I/O error that ended the check (0: none). The check reads the
// work files as they are between its steps: a caller whose document changes
// meanwhile starts it again.
struct StoredDocumentCheck {
  struct State;
  std::unique_ptr<State> state;
  StoredDocumentCheck();
  ~StoredDocumentCheck();
  StoredDocumentCheck(StoredDocumentCheck&&) noexcept;
  StoredDocumentCheck& operator=(StoredDocumentCheck&&) noexcept;
};
void StartStoredDocumentCheck(StoredDocumentCheck& run, Checker& c, store::WorkFiles& w);
bool ContinueStoredDocumentCheck(StoredDocumentCheck& run, const std::function<bool()>& goOn, int& error);
// How far it is, 0 to 100.
int StoredDocumentCheckPercent(const StoredDocumentCheck& run);

// Where lines are: for each of `lines` (sorted, 1-based), its record, the
// level-0 line of its structure and the first line of its page section (a
// level-0 line or a page-break mark), in one walk along the chain; -1 for
// a line past the end.
struct LineLocation {
  int32_t record = -1, structure = -1, section = -1;
};
std::vector<LineLocation> LocateLines(store::WorkFiles& w, const std::vector<uint64_t>& lines);

// Puts every label of a level-0 line along the chain into the checker's
// label table (with its kind and record), as the full check would; with
// withIndexed false only those of records the index files do not hold.
void AddLevel0Labels(Checker& c, store::WorkFiles& w, bool withIndexed = true);
// The same for the level-0 lines linked in among records first..end-1
// (those appended since the table was made), read by their numbers.
void AddLevel0LabelsOf(Checker& c, store::WorkFiles& w, int64_t first, int64_t end, bool withIndexed = true);

// All problems of a check, errors before warnings, each sorted by kind and then line.
std::vector<Problem> SortedByKind(std::vector<Problem> problems);

}  // namespace check
