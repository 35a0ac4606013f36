// The side file of original forms: its writer for the import and its
// reader for the save (original_forms.h describes the format).
#include "store/original_forms.h"

#include <algorithm>
#include <cstring>

#include "store/file_layer.h"
#include "store/journal.h"

namespace store {

namespace {

// The file is laid out as this fixed header, then the entries from offset 48, then the tail bytes
// of the style. The header holds the entry count and the offset where entries end, so both halves
// of the code must agree on every field position below 48.
constexpr int kHeaderSize = 48;
constexpr size_t kEvery = 64;  // entries per block of the reader's cache
constexpr char kMagic[] = "PELORG02";
constexpr uint8_t kBlanks = 0x20;  // flag: lead and trail blanks follow

// Writes the low `bytes` bytes of v, least significant first, so the file reads the same whatever
// the byte order of the machine.
void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}
// Seven bits a byte, low group first, the top bit set on every byte but the last: 300 becomes AC
// 02.
void PutVarint(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}
// Returns false when the bytes end inside the number or a fifth byte still says more follow; p has
// moved by then, so a caller that wants to retry must keep its own start.
bool GetVarint(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

}  // namespace

std::string_view LineEndBytes(LineEnd e) {
  switch (e) {
    case LineEnd::kCrLf: return "\r\n";
    case LineEnd::kLf: return "\n";
    case LineEnd::kCr: return "\r";
    case LineEnd::kLfCr: return "\n\r";
    case LineEnd::kNone: return "";
  }
  return "\r\n";
}

// The result is stored in the side file, so changing a constant or a step here makes new hashes
// disagree with those in existing files. The length is mixed in because a last partial word is
// zero-extended: "a" and "a" followed by a zero byte would otherwise hash alike.
uint64_t FormHash(std::string_view text) {
  // Eight bytes at a time (read little-endian), each word mixed by a
  // multiplication and shifts; the length goes in first.
  auto mix = [](uint64_t v) {
    v *= 0x9E3779B97F4A7C15ull;
    return v ^ (v >> 29);
  };
  uint64_t h = 0x243F6A8885A308D3ull ^ mix(text.size() + 1);
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  for (; n >= 8; n -= 8, p += 8) h = (h ^ mix(Get(p, 8))) * 0xBF58476D1CE4E5B9ull;
  if (n) h = (h ^ mix(Get(p, static_cast<int>(n)))) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

// Records must be added in strictly rising order: only the distance from the previous one is
// stored, and DecodeForm rejects a distance of 0. An entry of kind kNone ends after its flags byte
// and records just a line end.
void OriginalFormsWriter::Add(const OriginalForm& f) {
  PutVarint(buffer_, static_cast<uint32_t>(f.record - previous_));
  previous_ = f.record;
  const bool blanks = f.lead || f.trail;
  // Bits 0-2 hold the line end, bits 3-4 the kind, bit 5 the blanks flag; DecodeForm refuses an
  // entry with bit 6 or 7 set.
  buffer_ += static_cast<char>(static_cast<uint8_t>(f.lineEnd) | (static_cast<uint8_t>(f.kind) << 3) |
                               (blanks ? kBlanks : 0));
  ++count_;
  if (f.kind == FormKind::kNone) return;
  if (blanks) {
    PutVarint(buffer_, f.lead);
    PutVarint(buffer_, f.trail);
  }
  PutVarint(buffer_, f.length);
  Put(buffer_, f.hash, 8);
  if (f.kind == FormKind::kPieces) PutVarint(buffer_, f.pieces);
}

// The first write error is kept: every later call returns it without writing, and Finish then
// stops before the header.
int OriginalFormsWriter::Flush() {
  if (fd_ < 0) buffer_.clear();  // no side file is made
  if (buffer_.empty() || error_) return error_;
  error_ = files_.WriteAt(fd_, offset_, buffer_.data(), buffer_.size());
  offset_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return error_;
}

int OriginalFormsWriter::Finish(const FileStyle& style) {
  if (fd_ < 0) return 0;
  // Taken before the tail joins the buffer, so it marks the end of the entries: with offset_ at 48
  // and 100 bytes waiting it is 148.
  const int64_t tailOffset = offset_ + static_cast<int64_t>(buffer_.size());
  buffer_ += style.tail;
  // Entries and tail reach the file before the header that describes them, so a failure here
  // leaves no header pointing at bytes that were not written.
  if (int e = Flush()) return e;
  std::string h(kMagic, 8);
  Put(h, style.importRecords, 4);
  Put(h, count_, 4);
  Put(h, static_cast<uint64_t>(tailOffset), 8);
  Put(h, style.tail.size(), 4);
  h += static_cast<char>(style.lineEnd);
  h += static_cast<char>(style.utf8Bom);
  h += static_cast<char>(style.utf16);
  h += static_cast<char>(style.utf16Bom);
  h += static_cast<char>(style.trailer);
  h += static_cast<char>(style.level0Noted);
  if (style.level0Noted) {
    // Stored plus one, so that -1 goes in as 0; Open subtracts it again.
    Put(h, static_cast<uint32_t>(style.trailerRecord + 1), 4);
    Put(h, static_cast<uint32_t>(style.greatestSRecord + 1), 4);
    Put(h, style.greatestSLow, 2);
  }
  // Without the level-0 fields the header is 34 bytes long here; padding to 44 keeps the checksum
  // at a fixed place and over a fixed length.
  h.resize(44, '\0');
  Put(h, Crc32(h.data(), h.size()), 4);
  return error_ = files_.WriteAt(fd_, 0, h.data(), h.size());
}

// Decodes one entry and moves p past it. A false result means either a cut entry or a malformed
// one, which IndexEntries has to tell apart. `previous` must be the record of the entry before, or
// -1 for the first, so record 0 has distance 1.
bool DecodeForm(const uint8_t*& p, const uint8_t* end, int32_t previous, OriginalForm& f) {
  f = OriginalForm{};
  uint32_t delta = 0;
  if (!GetVarint(p, end, delta) || delta == 0 || p >= end) return false;
  f.record = previous + static_cast<int32_t>(delta);
  const uint8_t flags = *p++;
  if (((flags >> 3) & 3) == 3 || (flags & 0xC0)) return false;
  f.lineEnd = static_cast<LineEnd>(std::min<uint8_t>(flags & 7, 4));
  f.kind = static_cast<FormKind>((flags >> 3) & 3);
  if (f.kind == FormKind::kNone) return true;
  if ((flags & kBlanks) && (!GetVarint(p, end, f.lead) || !GetVarint(p, end, f.trail))) return false;
  if (!GetVarint(p, end, f.length) || end - p < 8) return false;
  f.hash = Get(p, 8);
  p += 8;
  if (f.kind == FormKind::kPieces && !GetVarint(p, end, f.pieces)) return false;
  return true;
}

OriginalForms::~OriginalForms() {
  if (fd_ >= 0) files_->Close(fd_);
}

// Reads and checks the header and the tail only; the entries wait for the first Find that needs
// them. After a failure past the opening, fd_ stays set and the destructor closes it, so the file
// layer must outlive this object.
int OriginalForms::Open(FileLayer& files, const std::string& name) {
  files_ = &files;
  if (int e = files.Open(name, fd_, true)) {
    fd_ = -1;
    return e;
  }
  uint8_t h[kHeaderSize];
  if (int e = files.ReadAt(fd_, 0, h, sizeof h)) return e;
  if (std::memcmp(h, kMagic, 8) != 0 || Crc32(h, 44) != Get(h + 44, 4)) return kErrUnknown;
  style_.importRecords = static_cast<uint32_t>(Get(h + 8, 4));
  count_ = static_cast<uint32_t>(Get(h + 12, 4));
  entriesEnd_ = static_cast<int64_t>(Get(h + 16, 8));
  const uint32_t tailLength = static_cast<uint32_t>(Get(h + 24, 4));
  style_.lineEnd = static_cast<LineEnd>(std::min<uint8_t>(h[28], 4));
  style_.utf8Bom = h[29] != 0;
  style_.utf16 = std::min<uint8_t>(h[30], 2);
  style_.utf16Bom = h[31] != 0;
  style_.trailer = h[32] != 0;
  style_.level0Noted = h[33] == 1;
  if (style_.level0Noted) {
    style_.trailerRecord = static_cast<int32_t>(Get(h + 34, 4)) - 1;
    style_.greatestSRecord = static_cast<int32_t>(Get(h + 38, 4)) - 1;
    style_.greatestSLow = static_cast<uint16_t>(Get(h + 42, 2));
  }
  int64_t size = 0;
  if (int e = files.Size(fd_, size)) return e;
  // An empty entry area is valid (entriesEnd_ equal to 48), but entries and tail must both lie
  // within the file.
  if (entriesEnd_ < kHeaderSize || entriesEnd_ + tailLength > size) return kErrUnknown;
  style_.tail.resize(tailLength);
  if (tailLength)
    if (int e = files.ReadAt(fd_, entriesEnd_, style_.tail.data(), tailLength)) return e;
  return 0;
}

// Makes the damage permanent for this object, so Index does not scan the file again; a plain read
// error does not come here and may be retried.
int OriginalForms::Damaged() {
  damaged_ = true;
  return kErrUnknown;
}

int OriginalForms::Index() {
  if (indexed_) return 0;
  if (damaged_) return kErrUnknown;
  if (fd_ < 0) return kErrFileClosed;
  marks_.clear();
  const int e = IndexEntries();
  indexed_ = e == 0;
  if (e) marks_.clear();
  return e;
}

int OriginalForms::IndexEntries() {
  // One pass over the entries for the positions of every kEvery-th one.
  std::vector<uint8_t> chunk;
  int64_t at = kHeaderSize;
  uint32_t seen = 0;
  int32_t previous = -1;
  size_t chunkSize = 1 << 16;
  while (seen < count_) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkSize), entriesEnd_ - at));
    if (want == 0) return Damaged();
    chunk.resize(want);
    if (int e = files_->ReadAt(fd_, at, chunk.data(), want)) return e;
    const uint8_t* p = chunk.data();
    const uint8_t* end = p + want;
    OriginalForm f;
    bool progressed = false;
    while (seen < count_) {
      const uint8_t* start = p;
      if (!DecodeForm(p, end, previous, f)) {
        p = start;
        break;
      }
      // Marks entries 0, 64, 128 and so on. The record before is kept too, because distances can
      // only be decoded from a known start.
      if (seen % kEvery == 0) marks_.push_back({f.record, previous, at + (start - chunk.data())});
      previous = f.record;
      ++seen;
      progressed = true;
    }
    if (!progressed) {
      // An entry cut at the chunk's end that is its first: a larger
      // chunk, unless the entries end here (damage).
      if (static_cast<int64_t>(want) >= entriesEnd_ - at) return Damaged();
      chunkSize *= 2;
      continue;
    }
    // Advances over whole entries only, so one cut at the chunk's end is read again as the first
    // of the next chunk.
    at += p - chunk.data();
  }
  return 0;
}

int OriginalForms::LoadBlock(size_t block) {
  if (loaded_ == block) return 0;
  // Nothing counts as loaded until the whole block has decoded, so a failed load is never served
  // to a later Find.
  loaded_ = SIZE_MAX;
  block_.clear();
  const int64_t from = marks_[block].offset;
  const int64_t to = block + 1 < marks_.size() ? marks_[block + 1].offset : entriesEnd_;
  std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
  if (int e = files_->ReadAt(fd_, from, bytes.data(), bytes.size())) return e;
  const uint8_t* p = bytes.data();
  const uint8_t* end = p + bytes.size();
  int32_t previous = marks_[block].previous;
  while (p < end) {
    OriginalForm f;
    if (!DecodeForm(p, end, previous, f)) return kErrUnknown;
    previous = f.record;
    block_.push_back(f);
  }
  loaded_ = block;
  return 0;
}

// Entries are sparse: a line end holds until the next entry changes it. With entries at 0 (CRLF)
// and 40 (LF), record 39 gets CRLF and record 41 gets LF, both with the default form. Records
// beyond the import, or before the first entry, get the file's general line end.
int OriginalForms::Find(int32_t n, OriginalForm& form) {
  form = OriginalForm{};
  form.record = n;
  form.lineEnd = style_.lineEnd;
  if (n < 0 || static_cast<uint32_t>(n) >= style_.importRecords) return 0;
  if (int e = Index()) return e;
  if (marks_.empty()) return 0;
  // A save walks mostly in record order: the block loaded and the place in
  // it serve the next record without a search.
  const bool here = loaded_ != SIZE_MAX && n >= marks_[loaded_].record &&
                    (loaded_ + 1 == marks_.size() || n < marks_[loaded_ + 1].record);
  if (!here) {
    // Finds the first mark after n and steps back one: with marks at records 0 and 900, n = 500
    // gives block 0.
    auto it = std::upper_bound(marks_.begin(), marks_.end(), n, [](int32_t v, const Mark& m) { return v < m.record; });
    if (it == marks_.begin()) return 0;
    if (int e = LoadBlock(static_cast<size_t>(it - marks_.begin() - 1))) return e;
    at_ = 0;
  }
  // The walk below only goes forward, so a request for an earlier record restarts at the block's
  // first entry.
  if (at_ >= block_.size() || block_[at_].record > n) at_ = 0;
  // The last entry at or before n gives the line end; one for n its form.
  while (at_ + 1 < block_.size() && block_[at_ + 1].record <= n) ++at_;
  const OriginalForm& last = block_[at_];
  if (last.record > n) return 0;
  form.lineEnd = last.lineEnd;
  if (last.record == n) form = last;
  return 0;
}

}  // namespace store
