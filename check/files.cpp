// The checks over whole files: a GEDCOM text read as a stream, and the open
// work files walked along their chain.
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "check/check.h"
#include "check/check_tables.h"
#include "check/spill.h"
#include "gedcom_io/import_export.h"
#include "store/journal.h"
#include "store/line_model.h"
#include "store/store.h"

namespace check {

namespace {

// Reads the text through the checker: 0 or the error that stopped the reading.
int ReadGedcomFile(Checker& c, store::FileLayer& files, const std::string& path) {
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
  return error;
}

}  // namespace

int CheckGedcomFile(Checker& c, store::FileLayer& files, const std::string& path) {
  // A text of more labels than the budget (judged by its size) is read
  // twice, the temporary file in the folder its work files would have (in
  // memory after all when none can be made there; standard input, which
  // cannot be read twice, always in memory).
  int64_t bytes = 0;
  int fd = -1;
  if (path != "-" && c.tables->part != CheckPart::kLines && files.Open(path, fd, true) == 0) {
    if (files.Size(fd, bytes)) bytes = 0;
    files.Close(fd);
  }
  const size_t labels = size_t((bytes + kTextBytesPerLabel - 1) / kTextBytesPerLabel);
  if (labels > c.labelBudget) {
    const store::WorkFilesPlace place = store::PlaceWorkFiles(files, path, ".");
    if (StartSpill(c, files, place.dir + "/" + place.base, labels) == 0) {
      // A first reading that fails is read again in memory, so that the
      // problems before the failing line are said as usual.
      if (ReadGedcomFile(c, files, path) != 0) {
        StopSpill(c);
      } else {
        while (!SpillLabelsDone(c)) {
        }
        if (SpillError(c)) StopSpill(c);
      }
    }
  }
  if (int e = ReadGedcomFile(c, files, path)) return e;
  FinishCheck(c);
  return SpillError(c);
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

constexpr int64_t kIndexBatch = 256;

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
  const size_t end = std::min(t.labels.size(), size_t(first) + 4096);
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

// ---- A large document's index entries, through the temporary file ----------
//
// The entries go to the part of their label; each part settles those its
// labels can (an entry naming its label's first line is counted), reads the
// line the others name and sends them to the part of that line's label;
// then each part counts and says its problems, and the problems of all
// parts are merged back into the order of the entries, and the labels'
// counts into the order the labels first came in.

// Routes a batch of index entries to their parts.
int SpillIndexBatch(Spill& s, store::WorkFiles& w, store::RecordFile& f, store::IndexKind kind, int64_t& first) {
  const int64_t entries = f.fd < 0 ? 0 : store::IndexRecordCount(f);
  if (first >= entries) {
    first = entries;
    return 0;
  }
  const int64_t n = std::min(kIndexBatch, entries - first);
  std::vector<uint8_t> raw(size_t(n * store::kIndexRecordSize));
  if (int e = store::FilesOf(w).ReadAt(f.fd, first * store::kIndexRecordSize, raw.data(), raw.size())) return e;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* bytes = raw.data() + i * store::kIndexRecordSize;
    const store::IndexRecord entry = store::DecodeIndex(bytes);
    const std::string label(store::Label(entry));
    const bool whole = !label.empty() && label.back() == '@' && !store::IsLongEntry(entry);
    SpillRecord r;
    r.U32(s.entryOrdinal++);
    r.U8(kind == store::IndexKind::kPerson ? 0 : 1);
    r.bytes.append(reinterpret_cast<const char*>(bytes), store::kIndexRecordSize);
    SpillPut(s.file, s.entries[whole ? SpillPartOf(std::string_view(label).substr(0, label.size() - 1), s.parts) : 0],
             r);
  }
  first += n;
  return s.file.error;
}

// An entry's outcome, to the part of the label it depends on: 0 count the
// label when `record` is its first line; 1 a problem on the label's first
// line when that is `record` (else on no line); 2 a problem on `line`.
void PutEntryOutcome(Spill& s, size_t part, uint32_t ordinal, uint32_t type, int32_t record, uint32_t line,
                     std::string_view label, std::string_view message) {
  SpillRecord r;
  r.U32(ordinal);
  r.U8(type);
  r.U32(uint32_t(record));
  r.U32(line);
  r.Text(label);
  r.Text(message);
  SpillPut(s.file, s.entries2[part], r);
}

// The first round for one entry (as CheckIndexEntry does it with the table).
int SpillEntry(Spill& s, std::string_view rec, RecordBlocks& blocks, const Bits& onChain) {
  SpillFields f{rec};
  const uint32_t ordinal = f.U32();
  const store::IndexKind kind = f.U8() == 0 ? store::IndexKind::kPerson : store::IndexKind::kFamily;
  const store::IndexRecord entry =
      store::DecodeIndex(reinterpret_cast<const uint8_t*>(rec.data() + f.at));
  const char* what = kind == store::IndexKind::kPerson ? "individuals" : "families";
  const std::string label(store::Label(entry));
  const int32_t r = entry.record;
  const bool whole = !label.empty() && label.back() == '@' && !store::IsLongEntry(entry);
  if (whole) {
    const std::string_view inner = std::string_view(label).substr(0, label.size() - 1);
    const SpillLabel* l = s.labels.Find(inner);
    if (l && l->defRecord == r && RecordKind(l->kind) == KindOfIndex(kind)) {
      PutEntryOutcome(s, s.part, ordinal, 0, r, 0, inner, "");
      return 0;
    }
  }
  const std::string head = "the " + std::string(what) + "' index entry " + label;
  if (r < 0 || r >= blocks.count || !onChain.Get(r)) {
    PutEntryOutcome(s, s.part, ordinal, 2, -1, 0, "",
                    head + " names record " + std::to_string(r) + ", which is not a line of the document");
    return 0;
  }
  RawLine line;
  if (int e = blocks.Read(r, line)) return e;
  const std::string_view text = WithoutMark(line.Text());
  const LineParts parts = ParseLine(text);
  const std::string_view named = parts.valid && parts.level == 0 && parts.label.size() > 2
                                     ? parts.label.substr(1, parts.label.size() - 2)
                                     : std::string_view();
  const size_t part = named.empty() ? s.part : SpillPartOf(named, s.parts);
  if (store::IndexEntryKind(text) == kind && store::EntryMayHold(entry, store::IndexLabelOf(text, kind))) {
    // A label cut in the index, or the second line of a label used twice.
    if (!named.empty()) PutEntryOutcome(s, part, ordinal, 0, r, 0, named, "");
    return 0;
  }
  const std::string message =
      head + " names a line that does not open @" + (whole ? label.substr(0, label.size() - 1) : label) + "@";
  PutEntryOutcome(s, part, ordinal, named.empty() ? 2 : 1, r, 0, named, message);
  return 0;
}

// A step of the two rounds over the index entries' parts (counting: the
// second), for the part being worked on: its labels, then its entries,
// then (second round) its problems and its labels' counts, in order.
int EntryPartsStep(Spill& s, bool counting, RecordBlocks& blocks, const Bits& onChain) {
  if (s.part >= s.parts) return s.file.error;
  if (s.subPhase == 0) {
    if (LoadKnownLabels(s, s.part, 2048)) s.subPhase = 1;
    return s.file.error;
  }
  std::string_view r;
  if (s.subPhase == 1) {
    SpillStream& in = counting ? s.entries2[s.part] : s.entries[s.part];
    for (int budget = 1024; budget > 0; --budget) {
      if (!SpillNext(s.file, in, s.reader, r)) {
        s.reader = SpillReader{};
        s.subPhase = 2;
        break;
      }
      if (!counting) {
        if (int e = SpillEntry(s, r, blocks, onChain)) return e;
        continue;
      }
      SpillFields f{r};
      const uint32_t ordinal = f.U32(), type = f.U8();
      const int32_t record = int32_t(f.U32());
      uint32_t line = f.U32();
      const std::string_view label = f.Text(), message = f.Text();
      SpillLabel* l = type == 2 ? nullptr : s.labels.Find(label);
      const bool firstLine = l && l->defRecord == record;
      if (type == 0) {
        if (firstLine && l->entries < 2) ++l->entries;
        continue;
      }
      if (type == 1) line = firstLine ? l->defLine : 0;
      SpillRecord p;
      p.U32(ordinal);
      p.U32(line);
      p.U32(uint32_t(record));
      p.Text(message);
      s.found.emplace_back(ordinal, std::move(p.bytes));
    }
    return s.file.error;
  }
  if (counting) {
    SpillPutSorted(s.file, s.found, s.entryProblems[s.part]);
    s.labels.ForEach([&](const std::string& label, const SpillLabel& l) {
      const RecordKind kind = RecordKind(l.kind);
      if ((kind != RecordKind::kIndividual && kind != RecordKind::kFamily) || l.entries == 1) return;
      SpillRecord p;
      p.U32(l.first);
      p.U32(l.defLine);
      p.U32(uint32_t(l.defRecord));
      p.U8(l.entries);
      p.Text(label);
      s.found.emplace_back(l.first, std::move(p.bytes));
    });
    SpillPutSorted(s.file, s.found, s.countProblems[s.part]);
  }
  std::vector<std::pair<uint32_t, std::string>>().swap(s.found);
  s.labels.Clear();
  s.subPhase = 0;
  ++s.part;
  return s.file.error;
}

}  // namespace

// The check of the stored document, a step at a time: the walk along the
// chain, the finish of the line checks, the two index files, the entry
// counts. A document whose labels will not fit the label budget is walked
// twice (the first time for its labels alone) and its index entries are
// settled a part of the labels at a time.
struct StoredDocumentCheck::State {
  Checker& c;
  store::WorkFiles& w;
  RecordBlocks blocks;
  Bits onChain;
  enum Phase {
    kLabelWalk, kLabelParts, kWalk, kFinish, kPersons, kFamilies, kCounts,
    kEntryParts, kEntryCounts, kEntryMerge, kCountMerge, kEnded
  } phase = kWalk;
  int64_t n = 0, previous = -1, walked = 0, entry = 0;
  bool decided = false;   // in memory or through the temporary file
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
  constexpr int64_t kLinesPerStep = 128;
  constexpr size_t kSlotsPerStep = size_t(1) << 15;  // of the label table's sizing
  auto fail = [&](int e) {
    s.error = error = e;
    s.phase = State::kEnded;
    return true;
  };
  while (s.phase != State::kEnded) {
    switch (s.phase) {
      case State::kLabelWalk:
      case State::kWalk: {
        if (!s.decided) {
          // Labels past the budget: through the temporary file, beside the work files.
          s.decided = true;
          const int64_t indexed = (s.w.idx.fd < 0 ? 0 : store::IndexRecordCount(s.w.idx)) +
                                  (s.w.fdx.fd < 0 ? 0 : store::IndexRecordCount(s.w.fdx));
          if (s.c.tables->part != CheckPart::kLines && size_t(std::max<int64_t>(indexed, 0)) > s.c.labelBudget) {
            const std::string& name = s.w.wrk.name;
            const size_t dot = name.rfind('.');
            const size_t slash = name.rfind('/');
            const std::string stem =
                dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
            if (int e = StartSpill(s.c, store::FilesOf(s.w), stem, size_t(indexed))) return fail(e);
            s.c.tables->spill->withIndex = true;
            s.reserved = true;
            s.phase = State::kLabelWalk;
          }
          break;
        }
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
        if (int e = SpillError(s.c)) return fail(e);
        if (ended && s.phase == State::kLabelWalk) {
          // The second reading from the first line again.
          std::fill(s.onChain.words.begin(), s.onChain.words.end(), 0);
          s.n = 0;
          s.previous = -1;
          s.phase = State::kLabelParts;
        } else if (ended) {
          s.phase = State::kFinish;
        }
        break;
      }
      case State::kLabelParts:
        if (SpillLabelsDone(s.c, 2048)) {
          if (int e = SpillError(s.c)) return fail(e);
          s.walked = 0;
          s.phase = State::kWalk;
        }
        break;
      case State::kFinish:
        if (FinishCheckStep(s.c, 1024)) {
          if (int e = SpillError(s.c)) return fail(e);
          s.phase = State::kPersons;
        }
        break;
      case State::kPersons:
      case State::kFamilies: {
        const bool persons = s.phase == State::kPersons;
        store::RecordFile& f = persons ? s.w.idx : s.w.fdx;
        const store::IndexKind kind = persons ? store::IndexKind::kPerson : store::IndexKind::kFamily;
        if (int e = Spilling(s.c) ? SpillIndexBatch(*s.c.tables->spill, s.w, f, kind, s.entry)
                                  : CheckIndexBatch(s.c, s.w, f, kind, s.blocks, s.onChain, s.entry))
          return fail(e);
        if (s.entry >= (f.fd < 0 ? 0 : store::IndexRecordCount(f))) {
          s.entry = 0;
          s.phase = persons ? State::kFamilies : Spilling(s.c) ? State::kEntryParts : State::kCounts;
          if (s.phase == State::kEntryParts) {
            Spill& sp = *s.c.tables->spill;
            sp.part = 0;
            sp.subPhase = 0;
          }
        }
        break;
      }
      case State::kCounts:
        CheckEntryCounts(s.c, s.entry);
        if (size_t(s.entry) >= s.c.tables->labels.size()) s.phase = State::kEnded;
        break;
      case State::kEntryParts:
      case State::kEntryCounts: {
        Spill& sp = *s.c.tables->spill;
        // What the phase reads is written out first, a few streams a step.
        if (!SpillFlushSome(sp, s.phase == State::kEntryParts ? sp.entries : sp.entries2)) {
          if (sp.file.error) return fail(sp.file.error);
          break;
        }
        if (int e = EntryPartsStep(sp, s.phase == State::kEntryCounts, s.blocks, s.onChain)) return fail(e);
        if (sp.part < sp.parts) break;
        sp.part = 0;
        sp.subPhase = 0;
        if (s.phase == State::kEntryParts) {
          s.phase = State::kEntryCounts;
        } else {
          StartMerge(sp, sp.merge, sp.entryProblems);
          s.phase = State::kEntryMerge;
        }
        break;
      }
      case State::kEntryMerge:
      case State::kCountMerge: {
        Spill& sp = *s.c.tables->spill;
        const bool counts = s.phase == State::kCountMerge;
        for (int k = 0; k < 1024; ++k) {
          const int i = MergeHead(sp.merge);
          if (i < 0) break;
          SpillFields f{sp.merge.heads[size_t(i)]};
          f.U32();
          const uint32_t line = f.U32();
          const int32_t record = int32_t(f.U32());
          if (counts) {
            const uint32_t count = f.U8();
            WorkProblem(s.c, line, record,
                        "@" + std::string(f.Text()) + "@" +
                            (count == 0 ? " has no index entry" : " has more than one index entry"));
          } else {
            WorkProblem(s.c, line, record, std::string(f.Text()));
          }
          MergeAdvance(sp, sp.merge, counts ? sp.countProblems : sp.entryProblems, size_t(i));
        }
        if (sp.file.error) return fail(sp.file.error);
        if (MergeHead(sp.merge) >= 0) break;
        if (counts) {
          s.phase = State::kEnded;
        } else {
          StartMerge(sp, sp.merge, sp.countProblems);
          s.phase = State::kCountMerge;
        }
        break;
      }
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
  const int64_t walked = std::min<int64_t>(s.walked, s.blocks.count);
  const int64_t count = std::max<int64_t>(s.blocks.count, 1);
  if (s.phase == State::kLabelWalk) return int(walked * 30 / count);
  if (s.phase == State::kLabelParts) return 30;
  if (s.phase != State::kWalk) return s.phase == State::kFinish ? 95 : s.phase <= State::kFamilies ? 96 : 98;
  if (Spilling(s.c)) return int(30 + walked * 65 / count);
  return int(std::min<int64_t>(95, walked * 95 / count));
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

void AddLevel0LabelsOf(Checker& c, store::WorkFiles& w, int64_t first, int64_t end, bool withIndexed) {
  if (!c.tables) return;
  KeepRecords(*c.tables);
  RecordBlocks blocks(w);
  RawLine rec;
  store::LineRecord before;
  for (int64_t n = std::max<int64_t>(first, 0); n < std::min(end, blocks.count); ++n) {
    if (blocks.Read(n, rec)) return;
    const std::string_view text = WithoutMark(rec.Text());
    if (text.empty() || text[0] != '0') continue;
    // Linked in: the line before it names it as its next (one read, the
    // line before is anywhere in the file).
    const int32_t previous = rec.Previous();
    if (n != 0 && (previous < 0 || previous >= blocks.count || store::PeekLine(w, previous, before) != 0 ||
                   before.next != n))
      continue;
    const LineParts p = ParseLine(text);
    if (!p.valid || p.level != 0 || p.label.empty()) continue;
    const RecordKind kind = RecordKindOfTag(p.tag);
    if (withIndexed || !IndexedKind(kind)) SetLabel(c, p.label, kind, int32_t(n));
  }
}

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
