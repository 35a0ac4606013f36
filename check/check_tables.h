// The checker's tables: the labels seen (defined or pointed at) under dense
// numbers, and the family links of every individual and family.
//
// A label's key is 64 bits: a label of up to 7 characters between its "@"
// signs is its own key (its length in the top byte, its bytes below), so it
// needs no other store; a longer one has 0xFF in the top byte, 24 bits of
// its hash and the offset of its text in `longLabels`. Keys are exact, so
// two labels never share one.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <unordered_set>
#include <vector>

#include "check/check.h"
#include "check/spill.h"

namespace check {

// A growing array in fixed blocks: no copy and no doubled peak when it grows.
// A block is small (4096 entries), so that making one takes a few
// microseconds of the step that needs it, not a millisecond. Each block is a
// mapping of its own, not a piece of the heap: freeing one gives its pages
// back at once, a block at a time. On the heap the blocks lay below the
// allocator's threshold for mappings, and tens of megabytes of them went
// back in one call (of 8-16 ms at 200 MB) with the last free at the end.
template <typename T>
struct Blocks {
  static_assert(std::is_trivially_destructible_v<T>);
  static constexpr size_t kShift = 12, kSize = size_t(1) << kShift;
  static size_t MappedBytes() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (kSize * sizeof(T) + page - 1) / page * page;
  }
  struct Unmap {
    void operator()(T* p) const { munmap(p, MappedBytes()); }
  };
  static std::unique_ptr<T[], Unmap> NewBlock() {
    void* at = mmap(nullptr, MappedBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    T* p = static_cast<T*>(at);
    // A new mapping reads as zeros: what an entry of a trivial type starts as.
    if constexpr (!std::is_trivial_v<T>) std::uninitialized_value_construct_n(p, kSize);
    return std::unique_ptr<T[], Unmap>(p);
  }
  std::vector<std::unique_ptr<T[], Unmap>> blocks;
  size_t count = 0;
  void push_back(const T& v) {
    if ((count & (kSize - 1)) == 0 && (count >> kShift) == blocks.size()) blocks.push_back(NewBlock());
    blocks[count >> kShift][count & (kSize - 1)] = v;
    ++count;
  }
  T& operator[](size_t i) { return blocks[i >> kShift][i & (kSize - 1)]; }
  const T& operator[](size_t i) const { return blocks[i >> kShift][i & (kSize - 1)]; }
  size_t size() const { return count; }
  // Empty again; the blocks stay for what comes next and go back with the
  // tables, a few a step (hundreds of them at once were milliseconds of
  // unmapping in one step).
  void clear() { count = 0; }
};

constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr uint32_t kChildLink = 0x80000000u;  // in Link::target: a child link (FAMC / CHIL)
constexpr uint32_t kClaimed = 0x40000000u;    // ... a later record linked back to it
constexpr uint32_t kWifeLink = 0x20000000u;   // ... the line's tag is WIFE (for its message)
constexpr uint32_t kLinkTarget = 0x1FFFFFFFu; // ... the label number
constexpr uint32_t kLinkKey = kLinkTarget | kChildLink;  // what a link back must match

// A family link whose target was not read yet when it was: the target, read
// later, claims it by linking back (FAMS by HUSB or WIFE, FAMC by CHIL and
// the other way round). One to a target that was read before is settled at
// once and not kept.
struct Link {
  uint32_t target;  // label number, with kChildLink, kClaimed and kWifeLink
  uint32_t line;
};

// A problem between lines, kept to the end in 16 bytes (a file may hold
// millions); its message is made when it is sent.
struct LateProblem {
  uint32_t line;
  uint8_t kind;      // ProblemKind: kPointer or kOneWayLink
  uint8_t tag;       // kPointer: TagCode of the pointing line; kOneWayLink: kLateChild | kLatePerson
  uint8_t expected;  // kPointer: the RecordKind wanted
  uint8_t found;     // kPointer: the RecordKind found
  uint32_t a;        // kPointer: the target's label number; kOneWayLink: the linking record's
  uint32_t b;        // kOneWayLink: the target's label number
};
constexpr uint8_t kLateChild = 1, kLatePerson = 2;

// A pointer whose target was not yet defined when it was read.
struct PendingPointer {
  uint32_t target;  // label number, and the TagCode of the pointing line from bit kPendingTagShift
  uint32_t line;
};
constexpr int kPendingTagShift = 27;
constexpr uint32_t kMaxLabels = uint32_t(1) << kPendingTagShift;  // label numbers stay below
constexpr uint32_t kPersonRecord = 0x80000000u;  // in recordId: the record is an individual

enum LabelFlags : uint8_t {
  kDefined = 1, kDuplicated = 2,
  kIndexCount = 12, kIndexOne = 4,  // index entries seen for it: 0, 1, 2 (or more)
};

// What is known of one label, in one place so that a look-up touches one
// cache line (packed: 18 bytes).
#pragma pack(push, 1)
struct LabelEntry {
  uint64_t key = 0;
  uint32_t defLine = 0;          // line of the first level-0 line holding it
  uint32_t linkRecord = kNoId;   // its individual or family in the link lists, or kNoId
  uint8_t kind = 0;              // RecordKind
  uint8_t flags = 0;             // LabelFlags
};
#pragma pack(pop)

struct CheckTables {
  CheckPart part = CheckPart::kAll;
  bool labelledHead = false;    // kLines: the line is a level-0 line with a label
  // Per label number.
  Blocks<LabelEntry> labels;
  Blocks<int32_t> defRecord;    // its work-file record (only when keepRecords)
  bool keepRecords = false;
  std::string longLabels;       // texts of labels over 7 characters: 2-byte length, bytes

  // Open addressing over the label numbers (kNoId: empty).
  std::vector<uint32_t> slots;
  size_t slotBytesGivenBack = 0;  // of the slots' pages, while the tables are freed in steps
  size_t used = 0;

  // Individuals and families, in document order, with their links.
  Blocks<uint32_t> recordId;    // label number, with kPersonRecord for an individual
  Blocks<uint32_t> linkStart;   // first link; the next record's start ends them
  Blocks<Link> links;
  uint32_t currentLinked = kNoId;  // the record being read, when it takes links

  Blocks<PendingPointer> pending;
  // Problems between lines, in up to three runs each in line order: found
  // while reading, from the pointers pending at the end, from the links
  // still open at the end. Blocks: no doubled peak when they are many.
  Blocks<LateProblem> late;

  // The structure being read.
  RecordKind recordKind0 = RecordKind::kNone;  // kind of its level-0 line
  int previousLevel = -1;       // of the last GEDCOM line
  uint8_t previousTag = 0;      // its TagCode
  uint64_t previousLine = 0;
  int32_t previousRecord = -1;
  uint8_t tagAt[100] = {};      // TagCode of the last line of each level
  char tagTextAt[100][16] = {}; // ... and its tag (the first 16 characters)
  uint8_t tagLengthAt[100] = {};
  bool sawLine = false;         // a GEDCOM line was read
  bool blankFirstLine = false;  // a text's first line is blank (so it does not begin with 0 HEAD)
  bool sawTrailer = false;      // ... and "0 TRLR"
  bool finished = false;
  // The finish, a step at a time (FinishCheckStep): its phase, how far it
  // is in it, where the runs of problems between lines begin and how far
  // their merge is.
  int finishPhase = 0;
  size_t finishAt = 0;
  size_t pendingRun = 0, openRun = 0;
  size_t mergeAt[3] = {0, 0, 0};
  uint64_t headLine = 0;        // the header's line (0: none yet)
  uint64_t trailerLine = 0;     // the first trailer's line
  uint64_t lineProblems = 0;    // c.problems when the line being read began

  // The grammar: the version, and the header's lines held until it ends.
  struct HeldLine {
    std::string text;
    uint64_t line;
    int32_t record;
  };
  std::vector<HeldLine> held;
  bool versionSettled = false;
  bool versionMissing = false;  // the header names none (its GEDC and VERS are not asked for again)
  grammar::Version version = grammar::Version::k551;
  std::string versionText;      // HEAD.GEDC.VERS as read
  uint64_t versionLine = 0;
  std::unordered_set<std::string> documentedTags;  // HEAD.SCHMA.TAG
  std::unordered_set<std::string> warnedTags;      // undocumented ones said already
  // The structure of the last line of each level: its number in
  // grammar::kStructures, or kNotJudged; its line; how many of each of its
  // substructures it has had.
  int32_t structureAt[100] = {};
  uint64_t structureLine[100] = {};
  int32_t structureRecord[100] = {};
  bool requiredAt[100] = {};    // it has substructures it must have
  std::vector<uint8_t> childCounts;  // 100 rows of grammar::kMaxChildCount
  int grammarDepth = 0;         // levels open
  // The last structures found by parent and tag: most lines repeat a few
  // dozen of them, found here without the tables' hash.
  struct TagMemo {
    uint64_t tag = 0;       // packed, with the pointer bit of the value in bit 63
    int32_t parent = -2;    // -1: a record
    int16_t structure = -1;
    int16_t position = -1;
  };
  TagMemo memo[256];

  // A document whose labels will not fit the label budget: the checks
  // between lines go through a temporary file (check/spill.h), and the
  // label table stays empty.
  std::unique_ptr<Spill> spill;
};
constexpr int32_t kNotJudged = -1;

// From now on the table keeps each label's work-file record (those it has
// already get -1).
void KeepRecords(CheckTables& t);

// Sizes the label table's slots for about n labels, so that no rehash of
// all the labels held falls into one step of a check run in steps. A table
// that holds no label yet is filled at most `budget` slots a call (false
// while more are to come; nothing may be looked up or added meanwhile);
// one that holds labels is made anew at once.
bool ReserveLabels(CheckTables& t, size_t n, size_t budget);

// The number of an inner label ("I1" for "@I1@"), or kNoId.
uint32_t FindLabel(const CheckTables& t, std::string_view inner);
// "@I1@" for a label number.
std::string LabelTextOf(const CheckTables& t, uint32_t id);

}  // namespace check
