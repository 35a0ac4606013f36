// The temporary file of the checks between lines of a large document, its
// streams, and the steps that settle the labels a part at a time (see
// check/spill.h).
#include "check/spill.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace check {

namespace {

// Keeps streams of length-prefixed records in one temporary file and settles labels part by part
// from them. SpillPut gathers records in a stream's buffer and SpillFlush appends the buffer to
// the file as one piece; SpillNext and SpillLoad read only such pieces, so a stream must be
// flushed before it is read back. SpillPartOf sends equal labels to the same part, and the two
// hash tables hold what is known of one part. The merge calls then bring several streams back into
// one order by key. Read and write errors stay in SpillFile::error, and once it is set nothing
// more is written.
constexpr size_t kPiece = size_t(32) << 10;
constexpr size_t kMaxParts = 256;

uint64_t Fnv(std::string_view s, uint64_t h = 1469598103934665603ULL) {
  for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

}  // namespace

namespace {

// 0-9 A-Z a-z _ as 1 to 63.
int CodeOfChar(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0' + 1;
  if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 11;
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 37;
  // Code 0 is kept for characters that cannot be packed, so PackedLabel can tell them from '0',
  // whose code is 1.
  return ch == '_' ? 63 : 0;
}

char CharOfCode(int code) {
  if (code <= 10) return char('0' + code - 1);
  if (code <= 36) return char('A' + code - 11);
  if (code <= 62) return char('a' + code - 37);
  return '_';
}

// Spreads the whole key into the low bits, the ones the tables index by; unmixed, those bits would
// hold just a label's first characters.
uint64_t MixKey(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

// A power of two, so that a mask can replace the modulo, and at least twice n, so that probing
// soon meets a free slot: 600 labels get 2048 slots, since 1024 is less than 1200.
size_t TableSize(size_t n) {
  size_t size = 1024;
  while (size < 2 * n) size *= 2;
  return size;
}

}  // namespace

uint64_t PackedLabel(std::string_view inner) {
  if (inner.empty() || inner.size() > 10) return 0;
  // The length takes the top 4 bits and each character 6 bits from the bottom up, which is why 10
  // characters are the limit. "I1" gives 2 << 60 | 2 << 6 | 19. The length is at least 1, so a
  // packed key is never 0, the mark of a free slot.
  uint64_t key = uint64_t(inner.size()) << 60;
  for (size_t i = 0; i < inner.size(); ++i) {
    const int code = CodeOfChar(inner[i]);
    if (!code) return 0;
    key |= uint64_t(code) << (6 * i);
  }
  return key;
}

std::string UnpackedLabel(uint64_t key) {
  std::string s(size_t(key >> 60), '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = CharOfCode(int((key >> (6 * i)) & 63));
  return s;
}

void SpillLabels::Reserve(size_t n) {
  const size_t size = TableSize(n);
  if (size <= slots.size()) return;
  std::vector<std::pair<uint64_t, SpillLabel>> old;
  old.swap(slots);
  slots.assign(size, {});
  used = 0;
  for (const auto& [key, l] : old) {
    if (!key) continue;
    // An entry's place depends on the table's size, so growing puts each one in anew; pointers and
    // references into the old slots are invalid afterwards.
    size_t at = MixKey(key) & (size - 1);
    while (slots[at].first) at = (at + 1) & (size - 1);
    slots[at] = {key, l};
    ++used;
  }
}

SpillLabel* SpillLabels::Find(std::string_view inner) {
  const uint64_t key = PackedLabel(inner);
  if (!key) {
    auto it = byText.find(std::string(inner));
    return it == byText.end() ? nullptr : &it->second;
  }
  // With no slots the mask below would wrap round to the largest size_t and index past the end.
  if (slots.empty()) return nullptr;
  const size_t mask = slots.size() - 1;
  // Ends because Get keeps at least half of the slots free.
  for (size_t at = MixKey(key) & mask;; at = (at + 1) & mask) {
    if (slots[at].first == key) return &slots[at].second;
    if (!slots[at].first) return nullptr;
  }
}

SpillLabel& SpillLabels::Get(std::string_view inner, bool& fresh) {
  const uint64_t key = PackedLabel(inner);
  if (!key) {
    auto [it, made] = byText.try_emplace(std::string(inner));
    fresh = made;
    return it->second;
  }
  // Grows before probing, so the reference returned is into the final table; it holds until a
  // later call grows or clears it. An empty table passes this test too (2 > 0) and gets its first
  // 1024 slots.
  if ((used + 1) * 2 > slots.size()) Reserve(used + 1);
  const size_t mask = slots.size() - 1;
  size_t at = MixKey(key) & mask;
  while (slots[at].first && slots[at].first != key) at = (at + 1) & mask;
  fresh = !slots[at].first;
  if (fresh) {
    slots[at] = {key, SpillLabel{}};
    ++used;
  }
  return slots[at].second;
}

void SpillLabels::Clear() {
  // Swapped with an empty vector, since clear() would keep the memory of a large part.
  std::vector<std::pair<uint64_t, SpillLabel>>().swap(slots);
  used = 0;
  std::unordered_map<std::string, SpillLabel>().swap(byText);
}

void SpillPairs::Reserve(size_t n) {
  const size_t size = TableSize(n);
  if (size <= slots.size()) return;
  std::vector<Slot> old;
  old.swap(slots);
  slots.assign(size, Slot{});
  used = 0;
  for (const Slot& o : old) {
    if (!o.from) continue;
    // The same hash as in Get and Find, or moved pairs would not be found again. Multiplying only
    // `from` makes A to B and B to A hash differently, where a plain xor of the two would not.
    size_t at = MixKey(o.from * 0x9E3779B97F4A7C15ULL ^ o.to ^ o.child) & (size - 1);
    while (slots[at].from) at = (at + 1) & (size - 1);
    slots[at] = o;
    ++used;
  }
}

namespace {

std::string PairText(std::string_view from, std::string_view to, bool child) {
  // The length of `from` goes first so that "AB" with "C" and "A" with "BC" give different keys.
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[size_t(i)] = char(from.size() >> (8 * i));
  key.append(from);
  key.append(to);
  key += char(child);
  return key;
}

}  // namespace

uint8_t& SpillPairs::Get(std::string_view from, std::string_view to, bool child) {
  const uint64_t a = PackedLabel(from), b = PackedLabel(to);
  // One label that cannot be packed sends the whole pair to byText; the slots hold only pairs with
  // two nonzero keys, so `from` 0 can mean free.
  if (!a || !b) return byText[PairText(from, to, child)];
  if ((used + 1) * 2 > slots.size()) Reserve(used + 1);
  const size_t mask = slots.size() - 1;
  size_t at = MixKey(a * 0x9E3779B97F4A7C15ULL ^ b ^ uint64_t(child)) & mask;
  while (slots[at].from && !(slots[at].from == a && slots[at].to == b && slots[at].child == child))
    at = (at + 1) & mask;
  if (!slots[at].from) {
    slots[at] = Slot{a, b, uint8_t(child), 0};
    ++used;
  }
  return slots[at].flags;
}

uint8_t SpillPairs::Find(std::string_view from, std::string_view to, bool child) const {
  const uint64_t a = PackedLabel(from), b = PackedLabel(to);
  if (!a || !b) {
    auto it = byText.find(PairText(from, to, child));
    return it == byText.end() ? 0 : it->second;
  }
  if (slots.empty()) return 0;
  const size_t mask = slots.size() - 1;
  for (size_t at = MixKey(a * 0x9E3779B97F4A7C15ULL ^ b ^ uint64_t(child)) & mask;; at = (at + 1) & mask) {
    const Slot& sl = slots[at];
    if (!sl.from) return 0;
    if (sl.from == a && sl.to == b && sl.child == child) return sl.flags;
  }
}

void SpillPairs::Clear() {
  std::vector<Slot>().swap(slots);
  used = 0;
  std::unordered_map<std::string, uint8_t>().swap(byText);
}

SpillFile::~SpillFile() {
  if (fd >= 0 && files) files->Close(fd);
}

void SpillRecord::Text(std::string_view s) {
  U32(uint32_t(s.size()));
  bytes.append(s);
}

uint32_t SpillFields::U32() {
  // A record cut short reads as zeros, and moving to the end makes the fields after it read as
  // empty too.
  if (at + 4 > in.size()) {
    at = in.size();
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  at += 4;
  return v;
}

std::string_view SpillFields::Text() {
  const size_t n = U32();
  // substr throws when its start is past the end, hence the min; a length larger than what is left
  // is clipped.
  const std::string_view s = in.substr(std::min(at, in.size()), n);
  at += s.size();
  return s;
}

void SpillFlush(SpillFile& f, SpillStream& s) {
  if (!s.buffer.empty() && f.error == 0) {
    f.error = f.files->WriteAt(f.fd, f.end, s.buffer.data(), s.buffer.size());
    s.pieces.emplace_back(f.end, uint32_t(s.buffer.size()));
    f.end += int64_t(s.buffer.size());
    // The disk's write started behind every 8 MB, so that the file's pages
    // do not pile up until the system makes a later write wait for them.
    if (f.end - f.writtenBack >= (int64_t(8) << 20)) {
      f.files->StartWriteBack(f.fd, f.writtenBack, f.end - f.writtenBack);
      f.writtenBack = f.end;
    }
  }
  // Gives the buffer's memory back, as there can be hundreds of streams; after an error its
  // records are dropped unwritten.
  std::string().swap(s.buffer);
}

void SpillPut(SpillFile& f, SpillStream& s, const SpillRecord& r) {
  // A record is never split over two pieces, which lets SpillNext drop one piece before it reads
  // the next. With 32700 bytes buffered, a 70-byte record makes 32774 with its length, over 32768,
  // so the buffer goes out first. A record larger than a piece gets a longer piece of its own.
  if (!s.buffer.empty() && s.buffer.size() + r.bytes.size() + 4 > kPiece) SpillFlush(f, s);
  if (s.buffer.capacity() < kPiece) s.buffer.reserve(kPiece);
  const uint32_t n = uint32_t(r.bytes.size());
  ++s.records;
  const char length[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
  s.buffer.append(length, 4);
  s.buffer += r.bytes;
}

// The record is a view into r.data and is good only until the next call, which may load another
// piece over it.
bool SpillNext(SpillFile& f, const SpillStream& s, SpillReader& r, std::string_view& record) {
  while (r.at + 4 > r.data.size()) {
    if (r.piece >= s.pieces.size() || f.error) {
      std::string().swap(r.data);
      return false;
    }
    r.data.resize(s.pieces[r.piece].second);
    f.error = f.files->ReadAt(f.fd, s.pieces[r.piece].first, r.data.data(), r.data.size());
    if (f.error) continue;
    ++r.piece;
    r.at = 0;
  }
  return SpillNextLoaded(r, record);
}

bool SpillLoad(SpillFile& f, const SpillStream& s, SpillReader& r) {
  if (r.piece < s.pieces.size() && !f.error) {
    const size_t at = r.data.size();
    r.data.resize(at + s.pieces[r.piece].second);
    f.error = f.files->ReadAt(f.fd, s.pieces[r.piece].first, r.data.data() + at, s.pieces[r.piece].second);
    ++r.piece;
  }
  // True after an error as well, so f.error has to be looked at before the records are used.
  return r.piece >= s.pieces.size() || f.error;
}

bool SpillNextLoaded(SpillReader& r, std::string_view& record) {
  if (r.at + 4 > r.data.size()) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(r.data[r.at + size_t(i)])) << (8 * i);
  r.at += 4;
  record = std::string_view(r.data).substr(r.at, n);
  r.at += n;
  return true;
}

bool SpillFlushSome(Spill& s, std::vector<SpillStream>& streams) {
  // flushAt keeps the place between calls and is shared by all vectors of streams, so one vector
  // must be finished before another is begun. Empty buffers do not count towards the 16.
  for (int n = 0; s.flushAt < streams.size() && n < 16; ++s.flushAt) {
    if (streams[s.flushAt].buffer.empty()) continue;
    SpillFlush(s.file, streams[s.flushAt]);
    ++n;
  }
  if (s.flushAt < streams.size() && !s.file.error) return false;
  s.flushAt = 0;
  return true;
}

void SpillPutSorted(SpillFile& f, std::vector<std::pair<uint32_t, std::string>>& records, SpillStream& to) {
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  SpillRecord r;
  for (auto& [key, bytes] : records) {
    // The key is not written: a merge takes its key from the record's own first bytes.
    r.bytes.swap(bytes);
    SpillPut(f, to, r);
  }
  SpillFlush(f, to);
  records.clear();
}

// Every stream that is to meet another by label must be split with the same n, which must not be
// 0.
size_t SpillPartOf(std::string_view inner, size_t n) { return size_t(Fnv(inner) % n); }

int OpenSpill(Spill& s, store::FileLayer& files, const std::string& stem, size_t labels, size_t labelsPerPart) {
  // One million labels at 200000 a part make 6 parts. Past kMaxParts the parts grow larger instead
  // of more numerous.
  s.parts = std::clamp<size_t>(labels / std::max<size_t>(labelsPerPart, 1) + 1, 2, kMaxParts);
  for (auto* v : {&s.defs, &s.twice, &s.refs, &s.known, &s.pairs, &s.entries, &s.entries2, &s.entryProblems,
                  &s.countProblems})
    v->resize(s.parts);
  s.late.resize(2 * s.parts);
  s.file.files = &files;
  std::string path;
  if (int e = files.CreateUnique(stem + ".CKT", s.file.fd, path)) return e;
  // Gone from the folder at once: nothing is left behind, whatever happens.
  files.Delete(path);
  return 0;
}

bool ShrinkSpill(Spill& s) {
  if (s.file.fd < 0 || s.file.end <= 0) return true;
  // A file of 70 MB goes to 38, 6 and then 0, so the third call returns true.
  s.file.end = std::max<int64_t>(0, s.file.end - (int64_t(32) << 20));
  s.file.writtenBack = std::min(s.file.writtenBack, s.file.end);
  if (s.file.files->Truncate(s.file.fd, s.file.end)) s.file.end = 0;  // closing it gives the rest back
  return s.file.end == 0;
}

void StartMerge(Spill& s, SpillMerge& m, std::vector<SpillStream>& streams, bool wide) {
  m.readers.assign(streams.size(), SpillReader{});
  m.heads.assign(streams.size(), std::string());
  // Every stream counts as ended until its first record is in, because MergeAdvance looks for the
  // smallest key after each one.
  m.keys.assign(streams.size(), std::numeric_limits<uint64_t>::max());
  for (size_t i = 0; i < streams.size(); ++i) MergeAdvance(s, m, streams, i, wide);
}

int MergeHead(const SpillMerge& m) { return m.head; }

namespace {

void FindHead(SpillMerge& m) {
  int best = -1;
  for (size_t i = 0; i < m.keys.size(); ++i)
    if (m.keys[i] != std::numeric_limits<uint64_t>::max() && (best < 0 || m.keys[i] < m.keys[size_t(best)]))
      best = int(i);
  m.head = best;
}

}  // namespace

void MergeAdvance(Spill& s, SpillMerge& m, std::vector<SpillStream>& streams, size_t i, bool wide) {
  std::string_view r;
  if (!SpillNext(s.file, streams[i], m.readers[i], r)) {
    m.keys[i] = std::numeric_limits<uint64_t>::max();
    m.heads[i].clear();
  } else {
    // A copy, so that the head stays valid whatever the reader loads next.
    m.heads[i].assign(r);
    SpillFields f{m.heads[i]};
    uint64_t key = f.U32();
    if (wide) key = (key << 32) | f.U32();
    m.keys[i] = key;
  }
  FindHead(m);
}

// Step 2: the labels defined more than once in a part, and the lines of
// their definitions (line, first definition's line, whether a later one).
bool SpillTwiceStep(Spill& s, size_t budget) {
  while (s.part < s.parts && budget > 0) {
    std::string_view r;
    if (!SpillNext(s.file, s.defs[s.part], s.reader, r)) {
      s.reader = SpillReader{};
      // Each part's definitions are read twice, first to find the labels used again and then to
      // write their lines, so the reader starts over in between. Part, pass and reader live in
      // `s`, which lets a later call go on where the budget ran out.
      if (++s.subPhase == 2) {
        SpillFlush(s.file, s.twice[s.part]);
        s.labels.Clear();
        s.subPhase = 0;
        ++s.part;
      }
      if (s.file.error) return true;
      continue;
    }
    --budget;
    // Sized once by the number of records, which is at least the number of labels, so the table
    // does not grow during the pass.
    if (s.labels.used == 0 && s.labels.byText.empty()) s.labels.Reserve(s.defs[s.part].records);
    SpillFields f{r};
    const uint32_t line = f.U32();
    // These two fields are not needed here but must be read to get to the label.
    f.U32();
    f.U8();
    const std::string_view label = f.Text();
    if (s.subPhase == 0) {
      bool fresh = false;
      SpillLabel& l = s.labels.Get(label, fresh);
      if (fresh) l.defLine = line;
      else l.twice = true;
    } else {
      const SpillLabel& known = *s.labels.Find(label);
      if (!known.twice) continue;
      SpillRecord out;
      out.U32(line);
      out.U32(known.defLine);
      out.U8(line != known.defLine);
      SpillPut(s.file, s.twice[s.part], out);
    }
  }
  if (s.part < s.parts) return false;
  s.labels.Clear();
  s.part = 0;
  StartMerge(s, s.twiceLines, s.twice);
  return true;
}

// Adds to s.labels without clearing it, so the labels of the part before must be gone when a part
// is begun. Also true after a read error.
bool LoadKnownLabels(Spill& s, size_t part, size_t budget) {
  std::string_view r;
  for (; budget > 0; --budget) {
    if (!SpillNext(s.file, s.known[part], s.reader, r)) {
      s.reader = SpillReader{};
      return true;
    }
    if (s.labels.used == 0 && s.labels.byText.empty()) s.labels.Reserve(s.known[part].records);
    SpillFields f{r};
    SpillLabel l;
    l.defLine = f.U32();
    l.defRecord = int32_t(f.U32());
    l.kind = uint8_t(f.U8());
    l.first = f.U32();
    bool fresh = false;
    // Fields are read in the order they were put, the label last; a label that comes again
    // replaces its earlier entry.
    s.labels.Get(f.Text(), fresh) = l;
  }
  return false;
}

}  // namespace check
