// The checks over whole files: a GEDCOM text read as a stream, and the open
// work files walked along their chain.
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "check/check.h"
#include "check/check_tables.h"
#include "gedcom_io/import_export.h"
#include "store/journal.h"
#include "store/line_model.h"
#include "store/store.h"

namespace check {

int CheckGedcomFile(Checker& c, store::FileLayer& files, const std::string& path) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    if (int e = files.Open(path, fd, true)) return e;
  }
  gedcom_io::GedcomLineReader reader(files, fd, /*checksummed=*/false);
  std::string line;
  // The reader hands a UTF-16 file out as UTF-8 lines, as the import stores it.
  while (reader.Next(line)) CheckLine(c, line);
  const int error = reader.error();
  if (path != "-") files.Close(fd);
  if (!error) FinishCheck(c);
  return error;
}

namespace {

int32_t GetInt32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// One line record as it lies in a block.
struct RawLine {
  const uint8_t* bytes = nullptr;
  std::string_view Text() const {
    return std::string_view(reinterpret_cast<const char*>(bytes + 1), std::min<size_t>(bytes[0], store::kMaxLineText));
  }
  int32_t Next() const { return GetInt32(bytes + 81); }
  int32_t Previous() const { return GetInt32(bytes + 85); }
};

// Reads line records through a few blocks of consecutive records, so that
// a walk along a chain that mostly runs forwards reads the file in large
// pieces, and the records are looked at where they lie. A block of 1024
// records (about 90 KB) is read in well under a tenth of a millisecond, so
// that a step of the check behind the editor that needs one stays short.
struct RecordBlocks {
  static constexpr int64_t kRecords = 1024;
  struct Block {
    int64_t first = -1;
    std::vector<uint8_t> bytes;
  };
  store::WorkFiles& w;
  int64_t count;       // records of the work file as the store sees it
  int64_t fileCount;   // ... and as the file holds them (an open journal group may add some)
  std::array<Block, 16> cache;
  size_t nextVictim = 0;

  explicit RecordBlocks(store::WorkFiles& work) : w(work), count(store::LineRecordCount(work)) {
    int64_t bytes = 0;
    fileCount = w.wrk.fd >= 0 && store::FilesOf(w).Size(w.wrk.fd, bytes) == 0 ? bytes / store::kLineRecordSize : 0;
    fileCount = std::min(fileCount, count);
  }

  int Read(int64_t n, RawLine& out) {
    // A record an open journal group wrote is read as the group has it.
    if (store::GroupOpen(w)) {
      if (const store::JournalImage* image = store::GroupImage(w, 0, n)) {
        out.bytes = image->after.data();
        return 0;
      }
    }
    if (n >= fileCount) return store::kErrShortRead;
    const int64_t first = n - n % kRecords;
    Block* hit = nullptr;
    for (Block& b : cache)
      if (b.first == first) hit = &b;
    if (!hit) {
      hit = &cache[nextVictim];
      nextVictim = (nextVictim + 1) % cache.size();
      const int64_t records = std::min(kRecords, fileCount - first);
      hit->bytes.resize(static_cast<size_t>(records * store::kLineRecordSize));
      hit->first = -1;
      if (int e = store::FilesOf(w).ReadAt(w.wrk.fd, first * store::kLineRecordSize, hit->bytes.data(),
                                           hit->bytes.size()))
        return e;
      hit->first = first;
    }
    out.bytes = hit->bytes.data() + (n - first) * store::kLineRecordSize;
    return 0;
  }
};

struct Bits {
  std::vector<uint64_t> words;
  explicit Bits(int64_t n) : words(static_cast<size_t>((n + 63) / 64)) {}
  bool Get(int64_t i) const { return words[size_t(i >> 6)] >> (i & 63) & 1; }
  void Set(int64_t i) { words[size_t(i >> 6)] |= uint64_t(1) << (i & 63); }
};

std::string_view WithoutMark(std::string_view text) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  return text;
}

bool IsTrailer(std::string_view text) { return store::TrimBlanks(WithoutMark(text)) == "0 TRLR"; }

void WorkProblem(Checker& c, uint64_t line, int32_t record, std::string message) {
  AddProblem(c, Problem{ProblemKind::kWorkFiles, line, record, std::move(message)});
}

// Walks the chain from record n (the line after record `previous`) for at
// most `steps` lines, checking every line and marking the records on the
// chain. `ended` when the chain has ended.
int WalkChain(Checker& c, RecordBlocks& blocks, Bits& onChain, int64_t& n, int64_t& previous, int64_t steps,
              bool& ended) {
  RawLine rec;
  ended = true;
  for (; steps > 0; --steps) {
    // A link outside the file ends the document (as after an import of a
    // file without a trailer; the save adds "0 TRLR").
    if (n < 0 || n >= blocks.count) return 0;
    if (onChain.Get(n)) {
      WorkProblem(c, c.line, int32_t(previous), "the chain of lines runs back into record " + std::to_string(n));
      return 0;
    }
    onChain.Set(n);
    if (int e = blocks.Read(n, rec)) return e;
    const std::string_view text = rec.Text();
    CheckLine(c, text, int32_t(n));
    if (rec.Previous() != previous)
      WorkProblem(c, c.line, int32_t(n),
                  "record " + std::to_string(n) + " links back to record " + std::to_string(rec.Previous()) +
                      ", not " + std::to_string(previous));
    if (IsTrailer(text)) return 0;
    previous = n;
    n = rec.Next();
  }
  ended = false;
  return 0;
}

RecordKind KindOfIndex(store::IndexKind kind) {
  return kind == store::IndexKind::kPerson ? RecordKind::kIndividual : RecordKind::kFamily;
}

void CountEntry(CheckTables& t, uint32_t id) {
  uint8_t& flags = t.labels[id].flags;
  if ((flags & kIndexCount) != 2 * kIndexOne) flags = uint8_t(flags + kIndexOne);
}

// One index entry: it names a level-0 line of the chain that holds its
// label. Most are settled by the label table (the walk noted where each
// label's line is); the rest by reading the line they name.
int CheckIndexEntry(Checker& c, const store::IndexRecord& entry, store::IndexKind kind, const char* what,
                    RecordBlocks& blocks, const Bits& onChain) {
  CheckTables& t = *c.tables;
  const std::string label(store::Label(entry));
  const int32_t r = entry.record;
  const bool whole = !label.empty() && label.back() == '@' && !store::IsLongEntry(entry);  // not cut at 10 characters
  if (whole) {
    uint32_t id = FindLabel(t, std::string_view(label).substr(0, label.size() - 1));
    if (id != kNoId && (t.labels[id].flags & kDefined) && t.defRecord[id] == r &&
        RecordKind(t.labels[id].kind) == KindOfIndex(kind)) {
      CountEntry(t, id);
      return 0;
    }
  }
  const std::string head = "the " + std::string(what) + "' index entry " + label;
  if (r < 0 || r >= blocks.count || !onChain.Get(r)) {
    WorkProblem(c, 0, -1, head + " names record " + std::to_string(r) + ", which is not a line of the document");
    return 0;
  }
  RawLine rec;
  if (int e = blocks.Read(r, rec)) return e;
  const std::string_view text = WithoutMark(rec.Text());
  const LineParts parts = ParseLine(text);
  const uint32_t id = parts.valid && parts.level == 0 && parts.label.size() > 2
                          ? FindLabel(t, parts.label.substr(1, parts.label.size() - 2))
                          : kNoId;
  if (store::IndexEntryKind(text) == kind && store::EntryMayHold(entry, store::IndexLabelOf(text, kind))) {
    // A label cut in the index, or the second line of a label used twice.
    if (id != kNoId && t.defRecord[id] == r) CountEntry(t, id);
    return 0;
  }
  const bool known = id != kNoId && t.defRecord[id] == r;
  WorkProblem(c, known ? t.labels[id].defLine : 0, r,
              head + " names a line that does not open @" + (whole ? label.substr(0, label.size() - 1) : label) + "@");
  return 0;
}

constexpr int64_t kIndexBatch = 512;

// Checks the index entries of one file from entry `first`, one batch of
// them; `first` moves on (to the entry count at the end).
int CheckIndexBatch(Checker& c, store::WorkFiles& w, store::RecordFile& f, store::IndexKind kind,
                    RecordBlocks& blocks, const Bits& onChain, int64_t& first) {
  const int64_t entries = f.fd < 0 ? 0 : store::IndexRecordCount(f);
  if (first >= entries) {
    first = entries;
    return 0;
  }
  const char* what = kind == store::IndexKind::kPerson ? "individuals" : "families";
  const int64_t n = std::min(kIndexBatch, entries - first);
  std::vector<uint8_t> raw(size_t(n * store::kIndexRecordSize));
  if (int e = store::FilesOf(w).ReadAt(f.fd, first * store::kIndexRecordSize, raw.data(), raw.size())) return e;
  for (int64_t i = 0; i < n; ++i) {
    const store::IndexRecord entry = store::DecodeIndex(raw.data() + i * store::kIndexRecordSize);
    if (int e = CheckIndexEntry(c, entry, kind, what, blocks, onChain)) return e;
  }
  first += n;
  return 0;
}

// Every individual and family of the chain has one entry.
// ... of the labels from number `first` on, a batch of them; `first` moves
// on (to the label count at the end).
void CheckEntryCounts(Checker& c, int64_t& first) {
  CheckTables& t = *c.tables;
  const size_t end = std::min(t.labels.size(), size_t(first) + 8192);
  for (uint32_t id = uint32_t(first); id < end; ++id) {
    const LabelEntry& e = t.labels[id];
    const RecordKind kind = RecordKind(e.kind);
    if (!(e.flags & kDefined) || (kind != RecordKind::kIndividual && kind != RecordKind::kFamily)) continue;
    const int count = (e.flags & kIndexCount) / kIndexOne;
    if (count == 1) continue;
    WorkProblem(c, e.defLine, t.defRecord[id],
                LabelTextOf(t, id) + (count == 0 ? " has no index entry" : " has more than one index entry"));
  }
  first = int64_t(end);
}

}  // namespace

// The check of the stored document, a step at a time: the walk along the
// chain, the finish of the line checks, the two index files, the entry
// counts.
struct StoredDocumentCheck::State {
  Checker& c;
  store::WorkFiles& w;
  RecordBlocks blocks;
  Bits onChain;
  enum Phase { kWalk, kFinish, kPersons, kFamilies, kCounts, kEnded } phase = kWalk;
  int64_t n = 0, previous = -1, walked = 0, entry = 0;
  bool reserved = false;  // the label table is sized for the walk
  int error = 0;
  State(Checker& checker, store::WorkFiles& work)
      : c(checker), w(work), blocks(work), onChain(std::max<int64_t>(blocks.count, 1)) {}
};

StoredDocumentCheck::StoredDocumentCheck() = default;
StoredDocumentCheck::~StoredDocumentCheck() = default;
StoredDocumentCheck::StoredDocumentCheck(StoredDocumentCheck&&) noexcept = default;
StoredDocumentCheck& StoredDocumentCheck::operator=(StoredDocumentCheck&&) noexcept = default;

void StartStoredDocumentCheck(StoredDocumentCheck& run, Checker& c, store::WorkFiles& w) {
  KeepRecords(*c.tables);
  run.state = std::make_unique<StoredDocumentCheck::State>(c, w);
  if (w.wrk.fd < 0 || run.state->blocks.count == 0) {
    WorkProblem(c, 0, -1, "the work file is empty");
    run.state->phase = StoredDocumentCheck::State::kEnded;
  }
}

bool ContinueStoredDocumentCheck(StoredDocumentCheck& run, const std::function<bool()>& goOn, int& error) {
  using State = StoredDocumentCheck::State;
  error = 0;
  if (!run.state) return true;
  State& s = *run.state;
  constexpr int64_t kLinesPerStep = 256;
  constexpr size_t kSlotsPerStep = size_t(1) << 15;  // of the label table's sizing
  auto fail = [&](int e) {
    s.error = error = e;
    s.phase = State::kEnded;
    return true;
  };
  while (s.phase != State::kEnded) {
    switch (s.phase) {
      case State::kWalk: {
        if (s.walked == 0 && s.c.line == 0 && !s.reserved) {
          // Every individual and family has a label: the table takes them
          // without a rehash in the middle of the walk (sized in steps of
          // their own before the first lines, not at the start, which comes
          // before the editor shows).
          const int64_t indexed = (s.w.idx.fd < 0 ? 0 : store::IndexRecordCount(s.w.idx)) +
                                  (s.w.fdx.fd < 0 ? 0 : store::IndexRecordCount(s.w.fdx));
          s.reserved = ReserveLabels(*s.c.tables, size_t(std::max<int64_t>(indexed, 0)), kSlotsPerStep);
          break;
        }
        bool ended = false;
        const uint64_t before = s.c.line;
        if (int e = WalkChain(s.c, s.blocks, s.onChain, s.n, s.previous, kLinesPerStep, ended)) return fail(e);
        s.walked += int64_t(s.c.line - before);
        if (ended) s.phase = State::kFinish;
        break;
      }
      case State::kFinish:
        if (FinishCheckStep(s.c, 2048)) s.phase = State::kPersons;
        break;
      case State::kPersons:
      case State::kFamilies: {
        const bool persons = s.phase == State::kPersons;
        store::RecordFile& f = persons ? s.w.idx : s.w.fdx;
        if (int e = CheckIndexBatch(s.c, s.w, f, persons ? store::IndexKind::kPerson : store::IndexKind::kFamily,
                                    s.blocks, s.onChain, s.entry))
          return fail(e);
        if (s.entry >= (f.fd < 0 ? 0 : store::IndexRecordCount(f))) {
          s.entry = 0;
          s.phase = persons ? State::kFamilies : State::kCounts;
        }
        break;
      }
      case State::kCounts:
        CheckEntryCounts(s.c, s.entry);
        if (size_t(s.entry) >= s.c.tables->labels.size()) s.phase = State::kEnded;
        break;
      case State::kEnded: break;
    }
    if (s.phase != State::kEnded && goOn && !goOn()) return false;
  }
  error = s.error;
  return true;
}

int StoredDocumentCheckPercent(const StoredDocumentCheck& run) {
  using State = StoredDocumentCheck::State;
  if (!run.state || run.state->phase == State::kEnded) return 100;
  const State& s = *run.state;
  if (s.phase != State::kWalk) return s.phase == State::kFinish ? 95 : s.phase == State::kPersons ? 96 : 98;
  return int(std::min<int64_t>(95, s.walked * 95 / std::max<int64_t>(s.blocks.count, 1)));
}

int CheckStoredDocument(Checker& c, store::WorkFiles& w) {
  StoredDocumentCheck run;
  StartStoredDocumentCheck(run, c, w);
  int error = 0;
  ContinueStoredDocumentCheck(run, {}, error);
  return error;
}

std::vector<LineLocation> LocateLines(store::WorkFiles& w, const std::vector<uint64_t>& lines) {
  std::vector<LineLocation> out(lines.size());
  RecordBlocks blocks(w);
  RawLine rec;
  int64_t n = 0;
  int32_t structure = 0, section = 0;
  size_t next = 0;
  for (uint64_t at = 1; next < lines.size() && n >= 0 && n < blocks.count && at <= uint64_t(blocks.count); ++at) {
    if (blocks.Read(n, rec)) break;
    const std::string_view text = rec.Text();
    if (!text.empty() && text[0] == '0') structure = section = int32_t(n);
    else if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) section = int32_t(n);
    while (next < lines.size() && lines[next] <= at) {
      if (lines[next] == at) out[next] = LineLocation{int32_t(n), structure, section};
      ++next;
    }
    if (IsTrailer(text)) break;
    n = rec.Next();
  }
  return out;
}

namespace {

// Calls fn(record, text) for every level-0 line along the chain up to the
// trailer; fn returns false to stop.
template <typename Fn>
void ForEachLevel0Line(store::WorkFiles& w, Fn fn) {
  RecordBlocks blocks(w);
  RawLine rec;
  int64_t n = 0;
  for (int64_t steps = 0; n >= 0 && n < blocks.count && steps <= blocks.count; ++steps) {
    if (blocks.Read(n, rec)) return;
    const std::string_view text = WithoutMark(rec.Text());
    if (!text.empty() && text[0] == '0') {
      if (IsTrailer(text) || !fn(int32_t(n), text)) return;
    }
    n = rec.Next();
  }
}

}  // namespace

void AddLevel0Labels(Checker& c, store::WorkFiles& w, bool withIndexed) {
  if (!c.tables) return;
  KeepRecords(*c.tables);
  ForEachLevel0Line(w, [&](int32_t n, std::string_view text) {
    const LineParts p = ParseLine(text);
    if (!p.valid || p.level != 0 || p.label.empty()) return true;
    const RecordKind kind = RecordKindOfTag(p.tag);
    if (withIndexed || !IndexedKind(kind)) SetLabel(c, p.label, kind, n);
    return true;
  });
}

}  // namespace check
