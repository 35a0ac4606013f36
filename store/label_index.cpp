#include "store/label_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "store/file_layer.h"
#include "store/journal.h"
#include "store/line_model.h"

namespace store {
namespace {

constexpr int kMaxLabelDigits = 18;  // a number of up to 18 digits and its successor fit int64
constexpr int64_t kBlockEntries = 4096;
constexpr int64_t kMostEntriesRead = 4 * kBlockEntries;  // past it a label is looked up in the table
constexpr size_t kMaxPieceJoin = 512;  // a label holds at most 255 characters

int TableOf(const WorkFiles& w, const RecordFile& f) { return &f == &w.fdx ? 1 : 0; }

uint64_t KeyHash(uint8_t length, std::string_view stored) {
  uint64_t h = 1469598103934665603ull ^ length;
  for (char c : stored) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h ^ (h >> 29);
}

uint64_t EntryHash(const IndexRecord& r) { return KeyHash(r.length, Label(r)); }

// Reads entries first..first+n-1 of f as the store sees them (an open
// group's images over the file's bytes) into out (n * 15 bytes).
int ReadEntries(const WorkFiles& w, const RecordFile& f, int64_t first, int64_t n, std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(n * kIndexRecordSize), 0);
  FileLayer& files = FilesOf(w);
  int64_t bytes = 0;
  const int64_t inFile = files.Size(f.fd, bytes) == 0 ? bytes / kIndexRecordSize : 0;
  const int64_t fromFile = std::clamp<int64_t>(inFile - first, 0, n);
  if (fromFile > 0)
    if (int e = files.ReadAt(f.fd, first * kIndexRecordSize, out.data(), static_cast<size_t>(fromFile * kIndexRecordSize)))
      return e;
  if (GroupOpen(w)) {
    const int file = JournalFileOf(w, &f);
    for (int64_t i = 0; i < n; ++i)
      if (const JournalImage* image = GroupImage(w, file, first + i))
        std::copy_n(image->after.data(), kIndexRecordSize, out.data() + i * kIndexRecordSize);
  }
  return 0;
}

// The table holds 3 slots for every 2 entries when it is made, and is made
// again larger once more than 4 in 5 are taken: 6 to 7.5 bytes an entry. A
// slot holds the entry's number + 1 in its low bits (as many as the table's
// size needs) and, in the bits above, a tag from the key's hash, so a probe
// reads only the entries whose tag agrees.
size_t SlotsFor(int64_t entries) { return std::max<size_t>(16, static_cast<size_t>(entries + entries / 2)); }
bool TooFull(size_t slots, int64_t entries) { return static_cast<uint64_t>(entries) * 5 > uint64_t(slots) * 4; }
int EntryBits(size_t slots) { return std::min(32, static_cast<int>(std::bit_width(slots))); }

uint64_t Mixed(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
}
// The first slot to look at for a key of this (mixed) hash.
size_t HomeSlot(uint64_t h, size_t slots) {
  return static_cast<size_t>((static_cast<unsigned __int128>(h) * slots) >> 64);
}
uint32_t Tag(uint64_t h, int entryBits) {
  return entryBits >= 32 ? 0 : static_cast<uint32_t>(h) >> entryBits << entryBits;
}

void Insert(LabelIndexState::Table& t, const IndexRecord& r, int64_t entry) {
  const size_t n = t.slots.size();
  const uint64_t h = Mixed(EntryHash(r));
  const uint32_t slot = Tag(h, EntryBits(n)) | static_cast<uint32_t>(entry + 1);
  for (size_t i = HomeSlot(h, n);; i = i + 1 == n ? 0 : i + 1) {
    if (t.slots[i] == 0) {
      t.slots[i] = slot;
      return;
    }
  }
}

// Brings the table of f up to the index as it stands, or, when more() says
// to stop between two blocks, as far as it got: the next call goes on from
// there (covered and last always describe the entries added so far).
// Sets `done` when the table covers the whole index.
int Follow(WorkFiles& w, RecordFile& f, LabelIndexState::Table& t, const std::function<bool()>& more, bool& done) {
  done = false;
  const int64_t count = IndexRecordCount(f);
  std::vector<uint8_t> block;
  if (t.built && t.covered > 0 && t.covered <= count) {
    // Still the entries the table was built from? Entries are only
    // appended and dropped from the end, so the last one known tells.
    if (int e = ReadEntries(w, f, t.covered - 1, 1, block)) return e;
    if (std::memcmp(block.data(), t.last, kIndexRecordSize) != 0) t.built = false;
  } else if (t.built && t.covered > count) {
    t.built = false;
  }
  if (!t.built) {
    t = LabelIndexState::Table{};
    t.built = true;
  }
  if (t.covered == count) {
    done = true;
    return 0;
  }
  if (t.slots.empty() || TooFull(t.slots.size(), count)) {
    // Grown: every entry again into the larger table.
    t.slots.assign(SlotsFor(count), 0);
    t.slots.shrink_to_fit();
    t.covered = 0;
  }
  const int64_t from = t.covered;
  for (int64_t first = from; first < count; first += kBlockEntries) {
    if (more && first > from && !more()) return 0;  // (one block at least a call)
    const int64_t n = std::min(kBlockEntries, count - first);
    if (int e = ReadEntries(w, f, first, n, block)) {
      t.built = false;
      return e;
    }
    for (int64_t i = 0; i < n; ++i) Insert(t, DecodeIndex(block.data() + i * kIndexRecordSize), first + i);
    std::copy_n(block.data() + (n - 1) * kIndexRecordSize, kIndexRecordSize, t.last);
    t.covered = first + n;
  }
  done = t.covered == count;
  return 0;
}

// ---- Number files ----------------------------------------------------------

// Record i, 32 bytes, little-endian, of what entries 0..i tell:
//   0  8  the greatest label number (-1: none carries one)
//   8  4  the entry that carries it
//  12  4  CRC-32 of index entry i (the record describes that entry)
//  16  8  the greatest number among labels whose prefix is not the
//         reference prefix (-1: none)
//  24  4  hash of the reference prefix: the prefix of the first numbered label
//  28  1  flags: 1 a reference prefix is set, 2 some label is not of the
//         plain "...@" form (a label an older import cut short)
//  29  3  "LN2", which tells these records from those of an earlier version
constexpr uint8_t kHasReference = 1, kHasOddLabel = 2;
constexpr uint8_t kNumberMagic[3] = {'L', 'N', '2'};

uint32_t PrefixHash(std::string_view prefix) {
  uint32_t h = 2166136261u;
  for (char c : prefix) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

void Put(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t Get(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | in[i];
  return v;
}

void EncodeNumber(const NumberRecord& r, uint8_t* out) {
  Put(out, static_cast<uint64_t>(r.number), 8);
  Put(out + 8, static_cast<uint32_t>(r.entry), 4);
  Put(out + 12, r.crc, 4);
  Put(out + 16, static_cast<uint64_t>(r.otherNumber), 8);
  Put(out + 24, r.referenceHash, 4);
  out[28] = r.flags;
  std::copy_n(kNumberMagic, 3, out + 29);
}

// False for bytes that are not a record of this layout.
bool DecodeNumber(const uint8_t* in, NumberRecord& r) {
  if (!std::equal(kNumberMagic, kNumberMagic + 3, in + 29)) return false;
  r.number = static_cast<int64_t>(Get(in, 8));
  r.entry = static_cast<int32_t>(static_cast<uint32_t>(Get(in + 8, 4)));
  r.crc = static_cast<uint32_t>(Get(in + 12, 4));
  r.otherNumber = static_cast<int64_t>(Get(in + 16, 8));
  r.referenceHash = static_cast<uint32_t>(Get(in + 24, 4));
  r.flags = in[28];
  return true;
}

int NumberFile(WorkFiles& w, RecordFile& f, int& fd) {
  int& open = w.labelIndex->numberFd[TableOf(w, f)];
  if (open < 0) {
    FileLayer& files = FilesOf(w);
    const std::string name = LabelNumberFileName(f);
    if (files.Open(name, open) != 0)
      if (int e = files.Create(name, open)) {
        open = -1;
        return e;
      }
  }
  fd = open;
  return 0;
}

// The whole label of an entry ("" when a long entry's line does not agree).
std::string WholeLabel(const WorkFiles& w, const IndexRecord& entry) {
  return IsLongEntry(entry) ? EntryLabel(w, entry) : std::string(Label(entry));
}

// The number record of entry n, when the file holds one that agrees with it.
bool ReadAgreeing(WorkFiles& w, RecordFile& f, int fd, int64_t n, NumberRecord& r) {
  uint8_t raw[kNumberRecordSize];
  std::vector<uint8_t> entry;
  if (FilesOf(w).ReadAt(fd, n * kNumberRecordSize, raw, sizeof raw) != 0) return false;
  if (ReadEntries(w, f, n, 1, entry) != 0) return false;
  return DecodeNumber(raw, r) && r.crc == Crc32(entry.data(), kIndexRecordSize) && r.entry <= n;
}

// Writes the number records of f from the index, at most `most` of them,
// from where an earlier call stopped when the record before that still
// agrees (else from entry 0); the last one written is in `last`. Sets
// `done` when the file agrees with the whole index.
int Rebuild(WorkFiles& w, RecordFile& f, int fd, int64_t most, NumberRecord& last, bool& done) {
  FileLayer& files = FilesOf(w);
  const int64_t count = IndexRecordCount(f);
  int64_t& from = w.labelIndex->rebuiltUpTo[TableOf(w, f)];
  NumberRecord r;
  if (from > count || (from > 0 && !ReadAgreeing(w, f, fd, from - 1, r))) from = 0;
  if (from == 0) r = NumberRecord{};
  const int64_t end = std::min(count, from + std::max<int64_t>(most, 1));
  std::vector<uint8_t> block, out;
  for (; from < end;) {
    const int64_t n = std::min(kBlockEntries, end - from);
    if (int e = ReadEntries(w, f, from, n, block)) return e;
    out.resize(static_cast<size_t>(n * kNumberRecordSize));
    for (int64_t i = 0; i < n; ++i) {
      const uint8_t* raw = block.data() + i * kIndexRecordSize;
      r = NextNumberRecord(r, WholeLabel(w, DecodeIndex(raw)), from + i, raw);
      EncodeNumber(r, out.data() + i * kNumberRecordSize);
    }
    if (int e = files.WriteAt(fd, from * kNumberRecordSize, out.data(), out.size())) return e;
    from += n;
  }
  last = r;
  done = from == count;
  if (!done) return 0;
  from = 0;
  return files.Truncate(fd, count * kNumberRecordSize);
}

// The record of the last entry of f (rebuilt when it does not agree); a
// default record for an empty or closed index.
int LastNumberRecord(WorkFiles& w, RecordFile& f, NumberRecord& r) {
  r = NumberRecord{};
  if (f.fd < 0) return 0;
  const int64_t count = IndexRecordCount(f);
  if (count == 0) return 0;
  int fd = -1;
  if (int e = NumberFile(w, f, fd)) return e;
  bool done = false;
  if (!ReadAgreeing(w, f, fd, count - 1, r))
    if (int e = Rebuild(w, f, fd, count, r, done)) return e;
  return 0;
}

}  // namespace

std::optional<LabelNumberParts> SplitLabelNumber(std::string_view label) {
  if (label.ends_with('@')) label.remove_suffix(1);
  size_t start = label.size();
  while (start > 0 && label[start - 1] >= '0' && label[start - 1] <= '9') --start;
  const size_t digits = label.size() - start;
  if (digits == 0 || digits > size_t(kMaxLabelDigits)) return std::nullopt;
  LabelNumberParts parts;
  parts.prefix = std::string(label.substr(0, start));
  parts.digits = static_cast<int>(digits);
  for (char c : label.substr(start)) parts.number = parts.number * 10 + (c - '0');
  return parts;
}

std::string HeadLineText(const WorkFiles& w, const LineRecord& first) {
  std::string text(Text(first));
  if (!text.starts_with("0 @")) return text;
  LineRecord piece = first;
  const int64_t count = LineRecordCount(w);
  while (text.find("@ ", 3) == std::string::npos && text.size() < kMaxPieceJoin) {
    const int32_t next = piece.next;
    if (next < 0 || next >= count || PeekLine(w, next, piece) != 0 || !IsConcLine(Text(piece))) break;
    text.append(ConcText(Text(piece)));
  }
  return text;
}

std::string EntryLabel(const WorkFiles& w, const IndexRecord& entry) {
  if (!IsLongEntry(entry)) return std::string(Label(entry));
  LineRecord line;
  if (entry.record < 0 || entry.record >= LineRecordCount(w) || PeekLine(w, entry.record, line) != 0) return {};
  const std::string text = HeadLineText(w, line);
  const IndexKind kind = IndexEntryKind(text);
  std::string label = IndexLabelOf(text, kind);
  return EntryMayHold(entry, label) ? label : std::string();
}

bool ForEachCandidate(WorkFiles& w, RecordFile& f, std::string_view label,
                      const std::function<bool(int64_t, const IndexRecord&)>& fn) {
  if (f.fd < 0 || label.empty()) return false;
  LabelIndexState::Table& t = w.labelIndex->tables[TableOf(w, f)];
  bool done = false;
  if (Follow(w, f, t, nullptr, done) != 0 || !done || t.slots.empty()) return false;
  IndexRecord want;
  SetLabel(want, label);
  const size_t n = t.slots.size();
  const int bits = EntryBits(n);
  const uint64_t h = Mixed(EntryHash(want));
  const uint32_t tag = Tag(h, bits), entryMask = bits >= 32 ? ~0u : (1u << bits) - 1;
  std::vector<int64_t> hits;
  for (size_t i = HomeSlot(h, n); t.slots[i] != 0; i = i + 1 == n ? 0 : i + 1)
    if ((t.slots[i] & ~entryMask) == tag) hits.push_back(int64_t(t.slots[i] & entryMask) - 1);
  std::sort(hits.begin(), hits.end());
  std::vector<uint8_t> raw;
  for (int64_t entry : hits) {
    if (ReadEntries(w, f, entry, 1, raw) != 0) continue;
    const IndexRecord r = DecodeIndex(raw.data());
    if (EntryMayHold(r, label) && fn(entry, r)) return true;
  }
  return false;
}

bool BuildLabelTables(WorkFiles& w, const std::function<bool()>& more) {
  for (RecordFile* f : {&w.idx, &w.fdx}) {
    if (f->fd < 0) continue;
    bool done = false;
    // (The other table in a later call.)
    if (Follow(w, *f, w.labelIndex->tables[TableOf(w, *f)], more, done) != 0 || !done) return false;
  }
  return true;
}

bool LabelTablesCurrent(const WorkFiles& w) {
  std::vector<uint8_t> raw;
  for (const RecordFile* f : {&w.idx, &w.fdx}) {
    if (f->fd < 0) continue;
    const LabelIndexState::Table& t = w.labelIndex->tables[TableOf(w, *f)];
    const int64_t count = IndexRecordCount(*f);
    if (count == 0) continue;  // (nothing to look up)
    if (!t.built || t.covered != count) return false;
    if ((ReadEntries(w, *f, count - 1, 1, raw) != 0 || std::memcmp(raw.data(), t.last, kIndexRecordSize) != 0))
      return false;
  }
  return true;
}

size_t LabelTableBytes(const WorkFiles& w) {
  size_t bytes = 0;
  for (const LabelIndexState::Table& t : w.labelIndex->tables) bytes += t.slots.capacity() * sizeof(uint32_t);
  return bytes;
}

NumberRecord NextNumberRecord(const NumberRecord& before, std::string_view label, int64_t entry,
                              const uint8_t entryBytes[kIndexRecordSize]) {
  NumberRecord r = before;
  // (An empty label is a long entry whose line no longer agrees: no label
  // can be taken for it.)
  if (!label.empty() && label.find('@') != label.size() - 1) r.flags |= kHasOddLabel;
  if (const std::optional<LabelNumberParts> parts = SplitLabelNumber(label)) {
    const uint32_t hash = PrefixHash(parts->prefix);
    if (!(r.flags & kHasReference)) {
      r.flags |= kHasReference;
      r.referenceHash = hash;
    }
    if (hash != r.referenceHash) r.otherNumber = std::max(r.otherNumber, parts->number);
    if (parts->number > r.number) {
      r.number = parts->number;
      r.entry = static_cast<int32_t>(entry);
    }
  }
  r.crc = Crc32(entryBytes, kIndexRecordSize);
  return r;
}

int FindGreatestLabel(WorkFiles& w, RecordFile& f, GreatestLabel& out) {
  out = GreatestLabel{};
  NumberRecord r;
  if (int e = LastNumberRecord(w, f, r)) return e;
  out.entry = r.number >= 0 ? r.entry : -1;
  out.number = r.number;
  return 0;
}

int FindGreatestLiveLabel(WorkFiles& w, RecordFile& f, const std::function<bool(const IndexRecord&)>& live,
                          GreatestLabel& out) {
  out = GreatestLabel{};
  NumberRecord last;
  if (int e = LastNumberRecord(w, f, last)) return e;
  int fd = -1;
  if (last.number < 0 || NumberFile(w, f, fd) != 0) return 0;
  std::vector<uint8_t> raw;
  auto entryAt = [&](int64_t i, IndexRecord& entry) {
    if (int e = ReadEntries(w, f, i, 1, raw)) return e;
    entry = DecodeIndex(raw.data());
    return 0;
  };
  // Entries hi..count-1 have been looked at; record hi-1 names the greatest
  // of the others.
  for (int64_t hi = IndexRecordCount(f); hi > 0;) {
    uint8_t bytes[kNumberRecordSize];
    NumberRecord r;
    if (int e = FilesOf(w).ReadAt(fd, (hi - 1) * kNumberRecordSize, bytes, sizeof bytes)) return e;
    if (!DecodeNumber(bytes, r) || r.entry >= hi) return kErrShortRead;  // (the last record agreed: never)
    if (r.number < 0 || r.number <= out.number) break;
    IndexRecord entry;
    if (int e = entryAt(r.entry, entry)) return e;
    if (live(entry)) {
      out = {r.entry, r.number};
      break;
    }
    // That one is gone: the greatest still there among those after it,
    // whose numbers are all at or below its own, then on before it.
    std::vector<std::pair<int64_t, int64_t>> ranked;  // number, entry
    std::vector<uint8_t> block;
    for (int64_t first = r.entry + 1; first < hi; first += kBlockEntries) {
      const int64_t n = std::min(kBlockEntries, hi - first);
      if (int e = ReadEntries(w, f, first, n, block)) return e;
      for (int64_t i = 0; i < n; ++i) {
        const std::optional<LabelNumberParts> parts =
            SplitLabelNumber(WholeLabel(w, DecodeIndex(block.data() + i * kIndexRecordSize)));
        if (parts && parts->number > out.number) ranked.emplace_back(parts->number, first + i);
      }
    }
    std::make_heap(ranked.begin(), ranked.end());
    for (; !ranked.empty(); ranked.pop_back()) {
      std::pop_heap(ranked.begin(), ranked.end());
      if (int e = entryAt(ranked.back().second, entry)) return e;
      if (live(entry)) {
        out = {ranked.back().second, ranked.back().first};
        break;
      }
    }
    hi = r.entry;
  }
  return 0;
}

std::optional<bool> LabelInUseByNumber(WorkFiles& w, std::string_view label) {
  if (label.empty() || label.find('@') != label.size() - 1) return std::nullopt;
  const std::optional<LabelNumberParts> parts = SplitLabelNumber(label);
  if (!parts) return std::nullopt;
  const uint32_t hash = PrefixHash(parts->prefix);
  std::vector<uint8_t> block;
  for (RecordFile* f : {&w.idx, &w.fdx}) {
    NumberRecord last;
    if (LastNumberRecord(w, *f, last) != 0 || (last.flags & kHasOddLabel)) return std::nullopt;
    // Labels of another prefix than the reference one are all at or below
    // otherNumber; any label at or below number.
    const bool other = (last.flags & kHasReference) && hash != last.referenceHash;
    auto bound = [other](const NumberRecord& r) { return other ? r.otherNumber : r.number; };
    if (parts->number > bound(last)) continue;
    // The bound only grows from record to record: the first record that
    // reaches the number is the first entry that can hold the label.
    int fd = -1;
    if (NumberFile(w, *f, fd) != 0) return std::nullopt;
    const int64_t count = IndexRecordCount(*f);
    int64_t lo = 0, hi = count - 1;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      uint8_t bytes[kNumberRecordSize];
      NumberRecord r;
      if (FilesOf(w).ReadAt(fd, mid * kNumberRecordSize, bytes, sizeof bytes) != 0 || !DecodeNumber(bytes, r))
        return std::nullopt;
      if (bound(r) >= parts->number) hi = mid;
      else lo = mid + 1;
    }
    if (count - lo > kMostEntriesRead) return std::nullopt;
    for (int64_t first = lo; first < count; first += kBlockEntries) {
      const int64_t n = std::min(kBlockEntries, count - first);
      if (ReadEntries(w, *f, first, n, block) != 0) return std::nullopt;
      for (int64_t i = 0; i < n; ++i) {
        const IndexRecord entry = DecodeIndex(block.data() + i * kIndexRecordSize);
        if (EntryMayHold(entry, label) && (!IsLongEntry(entry) || EntryLabel(w, entry) == label)) return true;
      }
    }
  }
  return false;
}

int NoteAppendedEntry(WorkFiles& w, RecordFile& f, int64_t n, std::string_view label) {
  int fd = -1;
  if (int e = NumberFile(w, f, fd)) return e;
  NumberRecord before;
  if (n > 0 && !ReadAgreeing(w, f, fd, n - 1, before)) {
    NumberRecord last;
    bool done = false;
    return Rebuild(w, f, fd, n + 1, last, done);
  }
  std::vector<uint8_t> raw;
  if (int e = ReadEntries(w, f, n, 1, raw)) return e;
  const NumberRecord r = NextNumberRecord(before, label, n, raw.data());
  uint8_t out[kNumberRecordSize];
  EncodeNumber(r, out);
  return FilesOf(w).WriteAt(fd, n * kNumberRecordSize, out, sizeof out);
}

bool MendLabelNumberFiles(WorkFiles& w, int64_t most) {
  bool mended = true;
  for (RecordFile* f : {&w.idx, &w.fdx}) {
    const int64_t count = f->fd < 0 ? 0 : IndexRecordCount(*f);
    int fd = -1;
    NumberRecord r;
    if (count == 0 || NumberFile(w, *f, fd) != 0 || ReadAgreeing(w, *f, fd, count - 1, r)) continue;
    bool done = false;
    if (Rebuild(w, *f, fd, most, r, done) != 0) w.labelIndex->rebuiltUpTo[TableOf(w, *f)] = 0;
    mended = mended && done;
  }
  return mended;
}

std::string LabelNumberFileName(const RecordFile& f) {
  std::string name = f.name;
  if (name.ends_with('X')) name.back() = 'N';
  else name += 'N';
  return name;
}

void ResetLabelIndex(WorkFiles& w) {
  LabelIndexState& s = *w.labelIndex;
  for (int& fd : s.numberFd) {
    if (fd >= 0) FilesOf(w).Close(fd);
    fd = -1;
  }
  for (LabelIndexState::Table& t : s.tables) t = LabelIndexState::Table{};
  for (int64_t& n : s.rebuiltUpTo) n = 0;
  s.appended = LabelIndexState::Appended{};
}

void DeleteLabelNumberFiles(WorkFiles& w) {
  ResetLabelIndex(w);
  for (const RecordFile* f : {&w.idx, &w.fdx})
    if (!f->name.empty()) FilesOf(w).Delete(LabelNumberFileName(*f));
}

}  // namespace store

namespace store {

int LabelNumberWriter::Begin(FileLayer& files, const std::string& name) {
  Abandon();
  files_ = &files;
  name_ = name;
  record_ = NumberRecord{};
  entries_ = 0;
  offset_ = 0;
  error_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferBytes);
  if ((error_ = files.CreateUnique(name + ".tmp", fd_, temp_))) fd_ = -1;
  return error_;
}

void LabelNumberWriter::Add(std::string_view label, const uint8_t entry[kIndexRecordSize]) {
  if (error_ || fd_ < 0) return;
  record_ = NextNumberRecord(record_, label, entries_++, entry);
  const size_t at = buffer_.size();
  buffer_.resize(at + kNumberRecordSize);
  EncodeNumber(record_, buffer_.data() + at);
}

int LabelNumberWriter::Flush() {
  if (error_ || fd_ < 0 || buffer_.empty()) return error_;
  error_ = files_->WriteAt(fd_, offset_, buffer_.data(), buffer_.size());
  offset_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return error_;
}

int LabelNumberWriter::Finish() {
  if (fd_ < 0) return error_;
  Flush();
  files_->Close(fd_);
  fd_ = -1;
  if (!error_) error_ = files_->Rename(temp_, name_);
  if (error_) files_->Delete(temp_);
  temp_.clear();
  return error_;
}

void LabelNumberWriter::Abandon() {
  if (fd_ < 0) return;
  files_->Close(fd_);
  fd_ = -1;
  files_->Delete(temp_);
  temp_.clear();
}

LabelNumberWriter::~LabelNumberWriter() { Abandon(); }

}  // namespace store
