// The checks over whole files: a GEDCOM text read as a stream, and the open
// work files walked along their chain.
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "check/check.h"
#include "check/check_tables.h"
#include "gedcom_io/import_export.h"
#include "store/line_model.h"
#include "store/store.h"

namespace check {

int CheckGedcomFile(Checker& c, store::FileLayer& files, const std::string& path) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    if (int e = files.Open(path, fd, true)) return e;
  }
  gedcom_io::GedcomLineReader reader(files, fd);
  std::string line;
  int error = 0;
  bool first = true;
  while (reader.Next(line)) {
    if (first && line.size() >= 2 &&
        ((uint8_t(line[0]) == 0xFF && uint8_t(line[1]) == 0xFE) ||
         (uint8_t(line[0]) == 0xFE && uint8_t(line[1]) == 0xFF))) {
      error = kErrUtf16;
      break;
    }
    first = false;
    CheckLine(c, line);
  }
  if (!error) error = reader.error();
  if (path != "-") files.Close(fd);
  if (!error) FinishCheck(c);
  return error;
}

namespace {

// Reads line records through a few blocks of consecutive records, so that
// a walk along a chain that mostly runs forwards reads the file in large
// pieces.
struct RecordBlocks {
  static constexpr int64_t kRecords = 4096;
  struct Block {
    int64_t first = -1;
    std::vector<uint8_t> bytes;
  };
  store::WorkFiles& w;
  int64_t count;
  std::array<Block, 4> cache;
  size_t nextVictim = 0;

  explicit RecordBlocks(store::WorkFiles& work) : w(work), count(store::LineRecordCount(work)) {}

  int Read(int64_t n, store::LineRecord& out) {
    const int64_t first = n - n % kRecords;
    Block* hit = nullptr;
    for (Block& b : cache)
      if (b.first == first) hit = &b;
    if (!hit) {
      hit = &cache[nextVictim];
      nextVictim = (nextVictim + 1) % cache.size();
      const int64_t records = std::min(kRecords, count - first);
      hit->bytes.resize(static_cast<size_t>(records * store::kLineRecordSize));
      hit->first = -1;
      if (int e = store::FilesOf(w).ReadAt(w.wrk.fd, first * store::kLineRecordSize, hit->bytes.data(),
                                           hit->bytes.size()))
        return e;
      hit->first = first;
    }
    out = store::DecodeLine(hit->bytes.data() + (n - first) * store::kLineRecordSize);
    return 0;
  }
};

struct Bits {
  std::vector<uint64_t> words;
  explicit Bits(int64_t n) : words(static_cast<size_t>((n + 63) / 64)) {}
  bool Get(int64_t i) const { return words[size_t(i >> 6)] >> (i & 63) & 1; }
  void Set(int64_t i) { words[size_t(i >> 6)] |= uint64_t(1) << (i & 63); }
};

bool IsTrailer(std::string_view text) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  return store::TrimBlanks(text) == "0 TRLR";
}

std::string_view WithoutMark(std::string_view text) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  return text;
}

// The label of a level-0 line, or "".
std::string_view LabelOfLine(std::string_view text) {
  LineParts p = ParseLine(WithoutMark(text));
  return p.valid && p.level == 0 ? p.label : std::string_view();
}

void WorkProblem(Checker& c, uint64_t line, int32_t record, std::string message) {
  AddProblem(c, Problem{ProblemKind::kWorkFiles, line, record, std::move(message)});
}

// Walks the chain, checking every line; marks the records on the chain and
// the level-0 lines that need an index entry.
int WalkChain(Checker& c, RecordBlocks& blocks, Bits& onChain, Bits& indexed) {
  store::LineRecord rec;
  int64_t n = 0, previous = -1;
  for (;;) {
    if (n < 0 || n >= blocks.count) {
      WorkProblem(c, c.line, int32_t(previous),
                  "the chain of lines ends at record " + std::to_string(previous) + ", before 0 TRLR");
      return 0;
    }
    if (onChain.Get(n)) {
      WorkProblem(c, c.line, int32_t(previous),
                  "the chain of lines runs back into record " + std::to_string(n));
      return 0;
    }
    onChain.Set(n);
    if (int e = blocks.Read(n, rec)) return e;
    std::string_view text = store::Text(rec);
    CheckLine(c, text, int32_t(n));
    if (rec.previous != previous)
      WorkProblem(c, c.line, int32_t(n),
                  "record " + std::to_string(n) + " links back to record " + std::to_string(rec.previous) +
                      ", not " + std::to_string(previous));
    if (store::IndexEntryKind(text) != store::IndexKind::kNone) indexed.Set(n);
    if (IsTrailer(text)) return 0;
    previous = n;
    n = rec.next;
  }
}

// Every entry of one index file names a level-0 line of the chain that
// holds its label; counts the entries per record in `counts` (2 bits each).
int CheckIndexFile(Checker& c, store::WorkFiles& w, store::RecordFile& f, store::IndexKind kind,
                   RecordBlocks& blocks, const Bits& onChain, std::vector<uint8_t>& counts) {
  if (f.fd < 0) return 0;
  const char* what = kind == store::IndexKind::kPerson ? "individuals" : "families";
  const int64_t entries = store::IndexRecordCount(f);
  constexpr int64_t kBatch = 4096;
  std::vector<uint8_t> raw;
  store::LineRecord rec;
  for (int64_t first = 0; first < entries; first += kBatch) {
    const int64_t n = std::min(kBatch, entries - first);
    raw.resize(size_t(n * store::kIndexRecordSize));
    if (int e = store::FilesOf(w).ReadAt(f.fd, first * store::kIndexRecordSize, raw.data(), raw.size())) return e;
    for (int64_t i = 0; i < n; ++i) {
      store::IndexRecord entry = store::DecodeIndex(raw.data() + i * store::kIndexRecordSize);
      std::string label(store::Label(entry));
      const int32_t r = entry.record;
      std::string head = "the " + std::string(what) + "' index entry " + label;
      if (r < 0 || r >= blocks.count || !onChain.Get(r)) {
        WorkProblem(c, 0, -1, head + " names record " + std::to_string(r) + ", which is not a line of the document");
        continue;
      }
      if (int e = blocks.Read(r, rec)) return e;
      std::string_view text = store::Text(rec);
      if (store::IndexEntryKind(text) != kind || store::IndexLabelOf(text, kind) != label) {
        LabelInfo at = LookUpLabel(c, LabelOfLine(text));
        WorkProblem(c, at.record == r ? at.line : 0, r,
                    head + " names a line that does not open @" + label.substr(0, label.size() - (label.back() == '@')) +
                        "@");
        continue;
      }
      uint8_t& cell = counts[size_t(r >> 2)];
      const int shift = int(r & 3) * 2;
      const int count = cell >> shift & 3;
      if (count < 3) cell = uint8_t((cell & ~(3 << shift)) | ((count + 1) << shift));
    }
  }
  return 0;
}

}  // namespace

int CheckWorkFiles(Checker& c, store::WorkFiles& w) {
  c.tables->keepRecords = true;
  RecordBlocks blocks(w);
  if (w.wrk.fd < 0 || blocks.count == 0) {
    WorkProblem(c, 0, -1, "the work file is empty");
    return 0;
  }
  Bits onChain(blocks.count), indexed(blocks.count);
  int error = WalkChain(c, blocks, onChain, indexed);
  if (error) return error;
  FinishCheck(c);
  std::vector<uint8_t> counts(size_t((blocks.count + 3) / 4));
  error = CheckIndexFile(c, w, w.idx, store::IndexKind::kPerson, blocks, onChain, counts);
  if (!error) error = CheckIndexFile(c, w, w.fdx, store::IndexKind::kFamily, blocks, onChain, counts);
  if (error) return error;
  store::LineRecord rec;
  for (size_t word = 0; word < indexed.words.size(); ++word) {
    for (uint64_t bits = indexed.words[word]; bits; bits &= bits - 1) {
      const int64_t r = int64_t(word) * 64 + __builtin_ctzll(bits);
      const int count = counts[size_t(r >> 2)] >> (int(r & 3) * 2) & 3;
      if (count == 1) continue;
      if (int e = blocks.Read(r, rec)) return e;
      std::string_view label = LabelOfLine(store::Text(rec));
      LabelInfo at = LookUpLabel(c, label);
      WorkProblem(c, at.record == r ? at.line : 0, int32_t(r),
                  std::string(label) + (count == 0 ? " has no index entry" : " has more than one index entry"));
    }
  }
  return 0;
}

bool FindLineRecord(store::WorkFiles& w, uint64_t line, int32_t& record, int32_t& structureStart) {
  RecordBlocks blocks(w);
  store::LineRecord rec;
  int64_t n = 0;
  structureStart = 0;
  for (uint64_t at = 1; n >= 0 && n < blocks.count && at <= blocks.count + 0ULL; ++at) {
    if (blocks.Read(n, rec)) return false;
    std::string_view text = store::Text(rec);
    if (!text.empty() && (text[0] == '0' || uint8_t(text[0]) == store::kPageBreak)) structureStart = int32_t(n);
    if (at == line) {
      record = int32_t(n);
      return true;
    }
    if (IsTrailer(text)) return false;
    n = rec.next;
  }
  return false;
}

}  // namespace check
