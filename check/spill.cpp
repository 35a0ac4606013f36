// The temporary file of the checks between lines of a large document, its
// streams, and the steps that settle the labels a part at a time (see
// check/spill.h).
#include "check/spill.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace check {

namespace {

constexpr size_t kPiece = size_t(32) << 10;
constexpr size_t kMaxParts = 256;

uint64_t Fnv(std::string_view s, uint64_t h = 1469598103934665603ULL) {
  for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 32);
}

}  // namespace

SpillFile::~SpillFile() {
  if (fd >= 0 && files) files->Close(fd);
}

void SpillRecord::Text(std::string_view s) {
  U32(uint32_t(s.size()));
  bytes.append(s);
}

uint32_t SpillFields::U32() {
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
  const std::string_view s = in.substr(std::min(at, in.size()), n);
  at += s.size();
  return s;
}

void SpillFlush(SpillFile& f, SpillStream& s) {
  if (!s.buffer.empty() && f.error == 0) {
    f.error = f.files->WriteAt(f.fd, f.end, s.buffer.data(), s.buffer.size());
    s.pieces.emplace_back(f.end, uint32_t(s.buffer.size()));
    f.end += int64_t(s.buffer.size());
  }
  std::string().swap(s.buffer);
}

void SpillPut(SpillFile& f, SpillStream& s, const SpillRecord& r) {
  if (!s.buffer.empty() && s.buffer.size() + r.bytes.size() + 4 > kPiece) SpillFlush(f, s);
  if (s.buffer.capacity() < kPiece) s.buffer.reserve(kPiece);
  const uint32_t n = uint32_t(r.bytes.size());
  for (int i = 0; i < 4; ++i) s.buffer += char(n >> (8 * i));
  s.buffer += r.bytes;
}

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
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(r.data[r.at + size_t(i)])) << (8 * i);
  r.at += 4;
  record = std::string_view(r.data).substr(r.at, n);
  r.at += n;
  return true;
}

size_t SpillPartOf(std::string_view inner, size_t n) { return size_t(Fnv(inner) % n); }

int OpenSpill(Spill& s, store::FileLayer& files, const std::string& stem, size_t labels, size_t labelsPerPart) {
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

void StartMerge(Spill& s, SpillMerge& m, std::vector<SpillStream>& streams, bool wide) {
  m.readers.assign(streams.size(), SpillReader{});
  m.heads.assign(streams.size(), std::string());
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
      if (++s.subPhase == 2) {
        SpillFlush(s.file, s.twice[s.part]);
        s.labels.clear();
        s.subPhase = 0;
        ++s.part;
      }
      if (s.file.error) return true;
      continue;
    }
    --budget;
    SpillFields f{r};
    const uint32_t line = f.U32();
    f.U32();
    f.U8();
    const std::string_view label = f.Text();
    if (s.subPhase == 0) {
      auto [it, fresh] = s.labels.try_emplace(std::string(label));
      if (fresh) it->second.defLine = line;
      else it->second.twice = true;
    } else {
      const SpillLabel& known = s.labels[std::string(label)];
      if (!known.twice) continue;
      SpillRecord out;
      out.U32(line);
      out.U32(known.defLine);
      out.U8(line != known.defLine);
      SpillPut(s.file, s.twice[s.part], out);
    }
  }
  if (s.part < s.parts) return false;
  std::unordered_map<std::string, SpillLabel>().swap(s.labels);
  s.part = 0;
  StartMerge(s, s.twiceLines, s.twice);
  return true;
}

bool LoadKnownLabels(Spill& s, size_t part, size_t budget) {
  std::string_view r;
  for (; budget > 0; --budget) {
    if (!SpillNext(s.file, s.known[part], s.reader, r)) {
      s.reader = SpillReader{};
      return true;
    }
    SpillFields f{r};
    SpillLabel l;
    l.defLine = f.U32();
    l.defRecord = int32_t(f.U32());
    l.kind = uint8_t(f.U8());
    l.first = f.U32();
    s.labels.emplace(std::string(f.Text()), l);
  }
  return false;
}

}  // namespace check
