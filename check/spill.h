// The checks between lines of a document whose labels will not fit the
// checker's label budget (Checker::labelBudget): what they need is written
// to one temporary file, in streams each holding the labels of one part of
// the label hashes, and the parts are settled one at a time in memory.
//
// The temporary file is made with a name no other file has (the work
// files' stem and ".CKT" and six characters) and removed from its folder at
// once, while it stays open: a crash, a restart of the check and the end of
// the program leave nothing behind, and nothing stands under its name for
// the next load.
//
// The order of work, each a step at a time so that the check behind the
// editor can stop between any two:
//   1. a first walk takes the label of every level-0 line (SpillLabelLine);
//   2. per part: which labels are used twice, and where they are first
//      defined (the lines the second walk must say twice-used labels on);
//   3. the second walk, the usual one: the labels used twice are said where
//      the in-memory table would say them, and every pointer and family link
//      goes to the part of its target's label;
//   4. per part of the targets: pointers settled, family links given their
//      target's kind and definition, and sent to the part of the pair of
//      labels they join;
//   5. per part of the pairs: which links have their link back;
//   6. the problems of all parts merged in line order;
//   7. for the work files: the index entries by label, then the entries'
//      counts, each merged back into the order the in-memory check says them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/check.h"
#include "store/file_layer.h"

namespace check {

// One stream of records in the temporary file: 32 KB pieces, each written
// whole at the file's end, and the records in them in the order put.
struct SpillStream {
  std::vector<std::pair<int64_t, uint32_t>> pieces;  // offset, length
  std::string buffer;
  size_t records = 0;
};

struct SpillFile {
  store::FileLayer* files = nullptr;
  int fd = -1;
  int64_t end = 0;
  int64_t writtenBack = 0;  // the disk's write started up to here
  int error = 0;
  SpillFile() = default;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile();
};

// Reads a stream's records back in order.
struct SpillReader {
  size_t piece = 0;
  std::string data;
  size_t at = 0;
};

// A record being written, and one being read.
struct SpillRecord {
  std::string bytes;
  SpillRecord() { bytes.reserve(64); }
  void U8(uint32_t v) { bytes.push_back(char(v)); }
  void U32(uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    bytes.append(b, 4);
  }
  void Text(std::string_view s);
};
struct SpillFields {
  std::string_view in;
  size_t at = 0;
  uint32_t U8() { return at < in.size() ? uint8_t(in[at++]) : 0; }
  uint32_t U32();
  std::string_view Text();
};

void SpillPut(SpillFile& f, SpillStream& s, const SpillRecord& r);
void SpillFlush(SpillFile& f, SpillStream& s);
// The next record of a stream; false at its end (or on a read error, kept in f.error).
bool SpillNext(SpillFile& f, const SpillStream& s, SpillReader& r, std::string_view& record);

// All of a stream's records read into the reader, a piece a call: true once
// all are in; then its records one after the other from r.at.
bool SpillLoad(SpillFile& f, const SpillStream& s, SpillReader& r);
bool SpillNextLoaded(SpillReader& r, std::string_view& record);

// Puts records (each under its key) into a stream in the order of their
// keys (equal keys as they came), and empties them.
void SpillPutSorted(SpillFile& f, std::vector<std::pair<uint32_t, std::string>>& records, SpillStream& to);

// The part of a label ("I1", without its "@" signs) among n.
size_t SpillPartOf(std::string_view inner, size_t n);

// What a part knows of one defined label.
struct SpillLabel {
  uint32_t defLine = 0;  // its first definition
  int32_t defRecord = -1;
  uint8_t kind = 0;      // RecordKind
  bool twice = false;    // defined again later
  uint32_t first = 0;    // the line it first appears on (defined or pointed at)
  uint8_t entries = 0;   // index entries counted for it (0, 1, 2 = more)
};

// The labels of a part: those of up to 10 letters, digits and _ (nearly
// all) under an exact 64-bit key in an open table, the others by their text.
struct SpillLabels {
  std::vector<std::pair<uint64_t, SpillLabel>> slots;  // key 0: free
  size_t used = 0;
  std::unordered_map<std::string, SpillLabel> byText;
  void Reserve(size_t n);
  SpillLabel* Find(std::string_view inner);
  // The label's entry, made when new (fresh).
  SpillLabel& Get(std::string_view inner, bool& fresh);
  void Clear();
  // fn(inner, label) for each.
  template <typename Fn>
  void ForEach(Fn fn) const;
};
// The exact key of a label (0: it has other characters or is longer), and back.
uint64_t PackedLabel(std::string_view inner);
std::string UnpackedLabel(uint64_t key);

template <typename Fn>
void SpillLabels::ForEach(Fn fn) const {
  for (const auto& [key, l] : slots)
    if (key) fn(UnpackedLabel(key), l);
  for (const auto& [text, l] : byText) fn(text, l);
}

// Flags of family links by the pair of labels they join and their kind.
struct SpillPairs {
  struct Slot {
    uint64_t from = 0, to = 0;
    uint8_t child = 0, flags = 0;
  };
  std::vector<Slot> slots;
  size_t used = 0;
  std::unordered_map<std::string, uint8_t> byText;
  void Reserve(size_t n);
  uint8_t& Get(std::string_view from, std::string_view to, bool child);
  uint8_t Find(std::string_view from, std::string_view to, bool child) const;
  void Clear();
};

// A head of the merge of several line-ordered streams.
struct SpillMerge {
  std::vector<SpillReader> readers;
  std::vector<std::string> heads;  // the record each stream has next ("" at its end)
  std::vector<uint64_t> keys;      // ... its key (UINT64_MAX at the end)
  int head = -1;                   // the stream of the smallest key (-1: all ended)
};

struct Spill {
  SpillFile file;
  size_t parts = 2;
  bool withIndex = false;  // the work files' index entries are checked too
  enum Phase : uint8_t {
    kLabels,      // 1: the first walk
    kTwiceFind,   // 2: per part, the labels used twice
    kWalk,        // 3: the second walk
    kTargets,     // 4
    kPairs,       // 5
    kMerge,       // 6
    kEnded,
  } phase = kLabels;
  std::vector<SpillStream> defs, twice, refs, known, pairs, late;
  // Step state: the part being worked on, its reader, its labels.
  size_t part = 0;
  int subPhase = 0;
  SpillReader reader;
  SpillLabels labels;
  SpillPairs pairFlags;  // 1: a link to be claimed, 2: one that claims
  std::vector<std::pair<uint32_t, std::string>> found;  // a part's problems before they are ordered
  // The second walk: the next line that holds a label used twice.
  SpillMerge twiceLines;
  bool linked = false;        // the record being read takes family links
  std::string self;           // ... its label
  bool selfFirst = false, selfTwice = false;
  // The labels of records the index files do not hold (for KeepOtherLabels).
  struct Other {
    std::string label;
    uint8_t kind;
    int32_t record;
  };
  std::vector<Other> others;
  // The problems merged.
  SpillMerge merge;
  // The index entries (files.cpp): by label, then by the label of the line they name.
  std::vector<SpillStream> entries, entries2, entryProblems, countProblems;
  uint32_t entryOrdinal = 0;
  size_t flushAt = 0;  // SpillFlushSome's next stream
};

// Writes out the buffers of up to 16 of `streams` a call (a step writes
// half a megabyte, not all of them at once): true once all are out.
bool SpillFlushSome(Spill& s, std::vector<SpillStream>& streams);

// Makes the temporary file beside `stem` (which ends in the document's name
// without its extension): 0 or the I/O error.
int OpenSpill(Spill& s, store::FileLayer& files, const std::string& stem, size_t labels, size_t labelsPerPart);

// Gives the temporary file's space back, 32 MB a call (closing a large
// file that is no longer in a folder frees all of it at once, which takes
// a tenth of a second or more): true once it is empty. Nothing is written
// to it afterwards.
bool ShrinkSpill(Spill& s);

// Step 2, about `budget` records a call: true once done.
bool SpillTwiceStep(Spill& s, size_t budget);
// Loads the next line-ordered merge of `streams` (key: the record's first
// four bytes, or all eight with wide).
void StartMerge(Spill& s, SpillMerge& m, std::vector<SpillStream>& streams, bool wide = false);
// The stream with the smallest key, or -1 when all have ended.
int MergeHead(const SpillMerge& m);
void MergeAdvance(Spill& s, SpillMerge& m, std::vector<SpillStream>& streams, size_t i, bool wide = false);

// Loads the labels of part `part` from the `known` streams: a step of
// `budget` records; true once loaded.
bool LoadKnownLabels(Spill& s, size_t part, size_t budget);

}  // namespace check
