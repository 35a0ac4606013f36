// The journal: groups of record images, their commit, recovery, undo and
// redo. See journal.h for the file layout.
#include "store/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "store/file_layer.h"
#include "store/work_files.h"

namespace store {

namespace {

constexpr char kMagic[8] = {'P', 'E', 'L', 'J', 'N', 'L', '0', '1'};
constexpr char kCheckpointMagic[8] = {'P', 'E', 'L', 'J', 'C', 'P', '0', '1'};
constexpr size_t kCheckpointFixed = 88;  // the checkpoint before its lists
constexpr uint32_t kEntryMark = 0x454C4E4A;
constexpr size_t kEntryHead = 8;   // mark and length
constexpr size_t kEntryTail = 4;   // checksum
constexpr uint32_t kMaxEntry = 1u << 30;
constexpr uint8_t kGroup = 1, kUndo = 2, kRedo = 3, kPart = 4, kGroupEnd = 5;
constexpr int kFiles = 3;
constexpr int64_t kJournalGrowth = 1 << 20;

int RecordSize(int file) { return file == 0 ? kLineRecordSize : kIndexRecordSize; }

// Closes the journal's file and forgets its state, with no checkpoint.
void ShutJournal(WorkFiles& w);
int SyncWorkFiles(WorkFiles& w);

// Parts that an open took back leave the journal before the next entry
// goes where they began (Journal::takenBack): the work files are synced,
// so that the before-images are on the disk, then the journal is cut.
int SettleTakeBack(WorkFiles& w) {
  Journal& j = *w.journal;
  if (!j.takenBack) return 0;
  int e = SyncWorkFiles(w);
  if (!e) e = FilesOf(w).Truncate(j.fd, j.end);
  if (e) return e;
  j.takenBack = false;
  j.allocated = j.end;
  return 0;
}

RecordFile& FileNumbered(WorkFiles& w, int file) { return file == 0 ? w.wrk : file == 1 ? w.idx : w.fdx; }

uint64_t Key(int file, int64_t record) { return uint64_t(file) << 32 | uint32_t(record); }

// The open group's filter of images (Journal::imageFilter): a bit for each
// (file, record) hash, so that most reads of records the group has not
// written need no look in the table.
constexpr size_t kFilterBits = size_t(1) << 18;
size_t FilterBit(int file, int64_t record) { return (uint32_t(record) ^ uint32_t(file) << 16) & (kFilterBits - 1); }

// The open group's table of images (Journal::imageSlots).
size_t SlotOf(const Journal& j, int file, int64_t record) {
  const uint64_t h = Key(file, record) * 0x9E3779B97F4A7C15ull;
  return size_t(h >> 32) & (j.imageSlots.size() - 1);
}
// The slot that holds the image of (file, record), or the empty slot where
// it goes.
size_t FindSlot(const Journal& j, int file, int64_t record) {
  for (size_t at = SlotOf(j, file, record);; at = (at + 1) & (j.imageSlots.size() - 1)) {
    const uint32_t n = j.imageSlots[at];
    if (n == 0) return at;
    const JournalImage& im = j.images[n - 1];
    if (im.record == uint32_t(record) && im.file == file) return at;
  }
}
// Every group begins and ends with a clear table: one that was never
// written to is not cleared again (it is large, and a key that writes
// nothing would pay for it three times). One that names a few images has
// only their slots and filter words cleared (a line edit's commit cleared
// the whole 160 KB twice). Called while j.images still holds every image
// the table names.
void ClearTable(Journal& j) {
  if (!j.tableInUse) return;
  j.tableInUse = false;
  const size_t mask = j.imageSlots.size() - 1;
  if (!j.imageSlots.empty() && !j.images.empty() && j.images.size() <= j.imageSlots.size() / 64) {
    bool found = true;
    for (size_t i = 0; i < j.images.size() && found; ++i) {
      const JournalImage& im = j.images[i];
      // Its slot is on its probe path; slots cleared already are passed over.
      size_t at = SlotOf(j, im.file, im.record);
      for (size_t n = 0; n < mask && j.imageSlots[at] != i + 1; ++n) at = (at + 1) & mask;
      found = j.imageSlots[at] == i + 1;
      if (found) j.imageSlots[at] = 0;
      if (!j.imageFilter.empty()) j.imageFilter[FilterBit(im.file, im.record) / 64] = 0;
    }
    if (found) return;
  }
  std::fill(j.imageSlots.begin(), j.imageSlots.end(), 0);
  std::fill(j.imageFilter.begin(), j.imageFilter.end(), 0);
}
void ClearImages(Journal& j) {
  ClearTable(j);
  j.images.clear();
}
// Puts image i (of images) in the table.
void AddToTable(Journal& j, size_t i, size_t slot) {
  j.imageSlots[slot] = uint32_t(i + 1);
  j.tableInUse = true;
  if (j.imageFilter.empty()) j.imageFilter.assign(kFilterBits / 64, 0);
  const size_t bit = FilterBit(j.images[i].file, j.images[i].record);
  j.imageFilter[bit / 64] |= uint64_t(1) << (bit % 64);
}
// Room in the table for one more image.
void MakeRoom(Journal& j) {
  if (2 * (j.images.size() + 1) <= j.imageSlots.size()) return;
  size_t slots = 1024;
  while (slots < 2 * std::max(j.images.size() + 1, j.imagesPerEntry)) slots *= 2;
  j.imageSlots.assign(slots, 0);
  for (size_t i = 0; i < j.images.size(); ++i) AddToTable(j, i, FindSlot(j, j.images[i].file, j.images[i].record));
}

// ---- Little-endian bytes ------------------------------------------------------

void Put32(std::string& out, uint32_t v) {
  char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, uint32_t(v));
  Put32(out, uint32_t(v >> 32));
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads a payload front to back; any read past the end makes it bad.
struct Reader {
  const uint8_t* p;
  size_t left;
  bool bad = false;
  const uint8_t* Take(size_t n) {
    if (bad || left < n) {
      bad = true;
      return nullptr;
    }
    const uint8_t* at = p;
    p += n;
    left -= n;
    return at;
  }
  uint32_t U32() {
    const uint8_t* b = Take(4);
    return b ? Get32(b) : 0;
  }
  uint8_t U8() {
    const uint8_t* b = Take(1);
    return b ? *b : 0;
  }
};

// ---- Entries ---------------------------------------------------------------

struct Entry {
  uint8_t kind = 0;
  int64_t target = -1;  // undo, redo: the group entry's offset
  std::string description;
  JournalView viewBefore, viewAfter;
  JournalCounts before, after;
  std::vector<JournalImage> images;
  int64_t previous = -1;  // part: the part before it (-1: the group's first); group end: the last part
  int64_t first = -1;     // group end: the group's first part
};

void PutView(std::string& out, const JournalView& v) {
  Put32(out, uint32_t(v.structureStart));
  Put32(out, uint32_t(v.cursorRecord));
}
void PutCounts(std::string& out, const JournalCounts& c) {
  for (uint32_t r : c.records) Put32(out, r);
  Put32(out, c.persons);
  Put32(out, c.families);
}
JournalView GetView(Reader& r) {
  JournalView v;
  v.structureStart = int32_t(r.U32());
  v.cursorRecord = int32_t(r.U32());
  return v;
}
JournalCounts GetCounts(Reader& r) {
  JournalCounts c;
  for (uint32_t& n : c.records) n = r.U32();
  c.persons = r.U32();
  c.families = r.U32();
  return c;
}

// An entry is built in place: EntryStart puts the mark and room for the
// length, the payload follows, Seal sets the length and adds the checksum.
std::string EntryStart(size_t payloadBytes) {
  std::string entry;
  entry.reserve(payloadBytes + kEntryHead + kEntryTail);
  Put32(entry, kEntryMark);
  Put32(entry, 0);
  return entry;
}

// An entry longer than the reader takes is never written: it is left empty,
// and AppendEntry refuses it (no length field is cut to fit).
void Seal(std::string& entry) {
  if (entry.size() - kEntryHead > kMaxEntry) {
    entry.clear();
    return;
  }
  const auto length = uint32_t(entry.size() - kEntryHead);
  for (int i = 0; i < 4; ++i) entry[size_t(4 + i)] = char(length >> (8 * i));
  Put32(entry, Crc32(entry.data(), entry.size()));
}

size_t ImageBytes(const std::vector<JournalImage>& images) {
  size_t bytes = 0;
  for (const JournalImage& im : images) bytes += 6 + 2 * size_t(RecordSize(im.file));
  return bytes;
}

void PutImages(std::string& out, const std::vector<JournalImage>& images) {
  Put32(out, uint32_t(images.size()));
  for (const JournalImage& im : images) {
    const size_t size = size_t(RecordSize(im.file));
    out += char(im.file);
    Put32(out, im.record);
    out += char(im.existed ? 1 : 0);
    if (im.existed) out.append(reinterpret_cast<const char*>(im.before.data()), size);
    out.append(reinterpret_cast<const char*>(im.after.data()), size);
  }
}

// The entry of a whole group, or (when parts of it went ahead) its end,
// which names its first and last part.
std::string GroupEntry(const Journal& j, const JournalCounts& after) {
  std::string out = EntryStart(96 + j.description.size() + ImageBytes(j.images));
  const bool parted = j.lastPart >= 0;
  out += char(parted ? kGroupEnd : kGroup);
  const size_t n = std::min<size_t>(j.description.size(), 255);
  out += char(n);
  out.append(j.description, 0, n);
  PutView(out, j.viewBefore);
  PutView(out, j.viewAfter);
  PutCounts(out, j.countsBefore);
  PutCounts(out, after);
  PutImages(out, j.images);
  if (parted) {
    Put64(out, uint64_t(j.firstPart));
    Put64(out, uint64_t(j.lastPart));
  }
  Seal(out);
  return out;
}

// A part of a large group: its images so far, linked to the part before.
std::string PartEntry(const Journal& j) {
  std::string out = EntryStart(16 + ImageBytes(j.images));
  out += char(kPart);
  Put64(out, uint64_t(j.lastPart));
  PutImages(out, j.images);
  Seal(out);
  return out;
}

std::string StepEntry(uint8_t kind, int64_t target) {
  std::string out = EntryStart(9);
  out += char(kind);
  Put64(out, uint64_t(target));
  Seal(out);
  return out;
}

int64_t GetOffset(Reader& r) {
  const uint64_t lo = r.U32(), hi = r.U32();
  return int64_t(lo | hi << 32);
}

bool GetImages(Reader& r, std::vector<JournalImage>& images) {
  const uint32_t count = r.U32();
  if (r.bad || count > r.left / 6) return false;
  images.resize(count);
  for (JournalImage& im : images) {
    im.file = r.U8();
    im.record = r.U32();
    const uint8_t existed = r.U8();
    if (r.bad || im.file >= kFiles || existed > 1 || im.record > uint32_t(INT32_MAX)) return false;
    im.existed = existed == 1;
    const size_t size = size_t(RecordSize(im.file));
    if (im.existed) {
      const uint8_t* b = r.Take(size);
      if (!b) return false;
      std::memcpy(im.before.data(), b, size);
    }
    const uint8_t* a = r.Take(size);
    if (!a) return false;
    std::memcpy(im.after.data(), a, size);
  }
  return true;
}

bool ParsePayload(const uint8_t* p, size_t n, Entry& e) {
  Reader r{p, n};
  e.kind = r.U8();
  if (e.kind == kUndo || e.kind == kRedo) {
    e.target = GetOffset(r);
    return !r.bad && r.left == 0 && e.target >= kJournalHeaderSize;
  }
  if (e.kind == kPart) {
    e.previous = GetOffset(r);
    if (r.bad || (e.previous != -1 && e.previous < kJournalHeaderSize)) return false;
    return GetImages(r, e.images) && !r.bad && r.left == 0;
  }
  if (e.kind != kGroup && e.kind != kGroupEnd) return false;
  const uint8_t length = r.U8();
  const uint8_t* text = r.Take(length);
  if (text) e.description.assign(reinterpret_cast<const char*>(text), length);
  e.viewBefore = GetView(r);
  e.viewAfter = GetView(r);
  e.before = GetCounts(r);
  e.after = GetCounts(r);
  if (r.bad || !GetImages(r, e.images)) return false;
  if (e.kind == kGroupEnd) {
    e.first = GetOffset(r);
    e.previous = GetOffset(r);
    if (r.bad || e.first < kJournalHeaderSize || e.previous < e.first) return false;
  }
  return !r.bad && r.left == 0;
}

// Reads the journal through a buffer: `chunk` bytes at a time for a walk
// front to back, exactly what is asked for (chunk 0) for a single entry.
struct JournalReader {
  WorkFiles& w;
  int64_t size;
  size_t chunk = 0;
  std::vector<uint8_t> buf;
  int64_t start = 0;  // file offset of buf[0]
  // The n bytes at `at`, or null when they cannot be read.
  const uint8_t* Get(int64_t at, size_t n) {
    if (at < 0 || at + int64_t(n) > size) return nullptr;
    if (at >= start && at + int64_t(n) <= start + int64_t(buf.size())) return buf.data() + (at - start);
    const size_t want = std::max(n, size_t(std::min<int64_t>(int64_t(chunk), size - at)));
    buf.resize(want);
    start = at;
    if (FilesOf(w).ReadAt(w.journal->fd, at, buf.data(), want)) {
      buf.clear();
      return nullptr;
    }
    return buf.data();
  }
};

// Reads the entry at `at`; `next` is the offset after it. False when there
// is no whole, sound entry there.
bool ReadEntry(JournalReader& r, int64_t at, Entry& e, int64_t& next) {
  const uint8_t* head = r.Get(at, kEntryHead + kEntryTail);
  if (!head) return false;
  const uint32_t length = Get32(head + 4);
  if (Get32(head) != kEntryMark || length > kMaxEntry ||
      int64_t(length) > r.size - at - int64_t(kEntryHead + kEntryTail))
    return false;
  const uint8_t* all = r.Get(at, kEntryHead + length + kEntryTail);
  if (!all) return false;
  if (Crc32(all, kEntryHead + length) != Get32(all + kEntryHead + length)) return false;
  e = Entry{};
  if (!ParsePayload(all + kEntryHead, length, e)) return false;
  next = at + int64_t(kEntryHead + length + kEntryTail);
  return true;
}

bool ReadEntry(WorkFiles& w, int64_t at, int64_t fileSize, Entry& e, int64_t& next) {
  JournalReader r{w, fileSize, 0, {}, 0};
  return ReadEntry(r, at, e, next);
}

// ---- The work files' side ---------------------------------------------------------

JournalCounts FileCounts(WorkFiles& w) {
  JournalCounts c;
  for (int f = 0; f < kFiles; ++f) {
    RecordFile& file = FileNumbered(w, f);
    int64_t bytes = 0;
    if (file.fd >= 0) FilesOf(w).Size(file.fd, bytes);
    c.records[f] = uint32_t(bytes / RecordSize(f));
  }
  c.persons = w.personCount;
  c.families = w.familyCount;
  return c;
}

void EndGroupState(WorkFiles& w) {
  Journal& j = *w.journal;
  j.depth = 0;
  j.description.clear();
  ClearImages(j);
  j.haveCountsBefore = false;
  j.firstPart = j.lastPart = -1;
  j.failed = 0;
  for (int f = 0; f < kFiles; ++f) FileNumbered(w, f).groupRecords = j.groupRecords[f] = -1;
}

// A record written as it was is no change (the editor writes a line back
// whenever the cursor leaves it).
void DropUnchanged(Journal& j) {
  const auto unchanged = [](const JournalImage& im) {
    return im.existed && std::memcmp(im.before.data(), im.after.data(), size_t(RecordSize(im.file))) == 0;
  };
  if (std::none_of(j.images.begin(), j.images.end(), unchanged)) return;
  // The table names the images that are left.
  ClearTable(j);
  std::erase_if(j.images, unchanged);
  for (size_t i = 0; i < j.images.size(); ++i) AddToTable(j, i, FindSlot(j, j.images[i].file, j.images[i].record));
}

// Records written with one call: neighbours (up to kMostGap records apart,
// within kWindowRecords) go out as one span, read first so that the records
// between them are written back as they are. A replace that changes one
// line in seven then costs a few calls per thousand lines, not one each.
constexpr int64_t kWindowRecords = 1024;
constexpr int64_t kMostGap = 48;

// Writes records (front to back in each file) and sets the file sizes and
// counts. Returns the first error; goes on after one.
int WriteOut(WorkFiles& w, std::vector<std::pair<uint64_t, const uint8_t*>>& writes, const JournalCounts& counts,
             bool onlyChanged = false) {
  // A walk along the chain writes in order, mostly: no sort is needed then.
  const auto byRecord = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(writes.begin(), writes.end(), byRecord)) std::sort(writes.begin(), writes.end(), byRecord);
  FileLayer& files = FilesOf(w);
  int first = 0;
  auto keep = [&](int e) {
    if (e && !first) first = e;
  };
  ++w.lineWrites;  // cached line records are stale
  w.journal->lastRead = -1;
  int64_t inFile[kFiles] = {-1, -1, -1};  // records in each file now (-1: not asked yet)
  std::vector<uint8_t> span;
  auto fileOf = [](uint64_t key) { return int(key >> 32); };
  auto recordOf = [](uint64_t key) { return int64_t(uint32_t(key)); };
  for (size_t i = 0; i < writes.size();) {
    const int file = fileOf(writes[i].first);
    const int64_t record = recordOf(writes[i].first);
    RecordFile& f = FileNumbered(w, file);
    // A record past the counts is not written; nor is a missing index file.
    if (record >= int64_t(counts.records[file]) || f.fd < 0) {
      ++i;
      continue;
    }
    const size_t size = size_t(RecordSize(file));
    if (inFile[file] < 0) {
      int64_t bytes = 0;
      inFile[file] = files.Size(f.fd, bytes) == 0 ? bytes / int64_t(size) : 0;
    }
    // The run of writes that go out with this one: records the file holds
    // (read first, to keep what lies between them), or records after its
    // end that follow each other.
    const bool inside = record < inFile[file];
    size_t end = i + 1;
    for (int64_t last = record; end < writes.size(); ++end) {
      const int64_t r = recordOf(writes[end].first);
      if (fileOf(writes[end].first) != file || r >= int64_t(counts.records[file]) || r - record >= kWindowRecords ||
          (inside ? r >= inFile[file] || r - last > kMostGap : r != last + 1))
        break;
      last = r;
    }
    const int64_t last = recordOf(writes[end - 1].first);
    const size_t spanBytes = size_t(last - record + 1) * size;
    span.resize(spanBytes);
    bool read = !inside;
    if (inside && (end - i > 1 || onlyChanged)) read = files.ReadAt(f.fd, record * int64_t(size), span.data(), spanBytes) == 0;
    if (!read && inside) {
      // One record, or the span could not be read: record by record.
      for (size_t k = i; k < end; ++k)
        keep(files.WriteAt(f.fd, recordOf(writes[k].first) * int64_t(size), writes[k].second, size));
      i = end;
      continue;
    }
    bool changed = !onlyChanged;
    for (size_t k = i; k < end; ++k) {
      uint8_t* at = span.data() + size_t(recordOf(writes[k].first) - record) * size;
      // Recovery: most records already hold their image (the program ended
      // before its writes were lost); reading is cheaper than writing.
      if (onlyChanged && inside && std::memcmp(at, writes[k].second, size) == 0) continue;
      changed = true;
      std::memcpy(at, writes[k].second, size);
    }
    if (changed) keep(files.WriteAt(f.fd, record * int64_t(size), span.data(), spanBytes));
    i = end;
  }
  for (int file = 0; file < kFiles; ++file) {
    RecordFile& f = FileNumbered(w, file);
    if (f.fd < 0) continue;
    int64_t bytes = 0;
    int e = files.Size(f.fd, bytes);
    const int64_t want = int64_t(counts.records[file]) * RecordSize(file);
    if (!e && bytes > want) e = files.Truncate(f.fd, want);
    keep(e);
  }
  w.personCount = counts.persons;
  w.familyCount = counts.families;
  return first;
}

// Writes an entry's after-images (forward) or before-images (backward) and
// sets the files to `counts`.
int ApplyImages(WorkFiles& w, const std::vector<JournalImage>& images, bool forward, const JournalCounts& counts,
                bool onlyChanged = false) {
  std::vector<std::pair<uint64_t, const uint8_t*>> writes;
  writes.reserve(images.size());
  for (const JournalImage& im : images) {
    if (forward) writes.emplace_back(Key(im.file, im.record), im.after.data());
    else if (im.existed) writes.emplace_back(Key(im.file, im.record), im.before.data());
  }
  return WriteOut(w, writes, counts, onlyChanged);
}


// Writes the before-images of the parts from `last` back to the first, one
// part at a time, and sets the files to `counts`: a group in parts that
// never ended is taken back.
int RollBackParts(WorkFiles& w, JournalReader& r, int64_t last, const JournalCounts& counts,
                  bool onlyChanged = false) {
  int first = 0;
  Entry part;
  int64_t next = 0;
  for (int64_t at = last; at >= 0;) {
    if (!ReadEntry(r, at, part, next) || part.kind != kPart || part.previous >= at) return kErrShortRead;
    if (int e = ApplyImages(w, part.images, false, counts, onlyChanged); e && !first) first = e;
    at = part.previous;
  }
  return first;
}

// Applies a group (the entry `g` at `at`): its after-images (forward) or
// before-images (backward). A group in parts is read one part at a time,
// front to back forward and back to front backward; forward, the parts
// before `from` are left out (the work files hold them: a checkpoint was
// written after them).
int ApplyGroup(WorkFiles& w, JournalReader& r, const Entry& g, int64_t at, bool forward, bool onlyChanged = false,
               int64_t from = 0) {
  const JournalCounts& counts = forward ? g.after : g.before;
  if (g.kind != kGroupEnd) return ApplyImages(w, g.images, forward, counts, onlyChanged);
  int first = 0;
  auto keep = [&](int e) {
    if (e && !first) first = e;
  };
  if (!forward) {
    keep(ApplyImages(w, g.images, false, counts, onlyChanged));
    keep(RollBackParts(w, r, g.previous, counts, onlyChanged));
    return first;
  }
  Entry part;
  int64_t next = 0;
  for (int64_t p = std::max(g.first, from); p < at; p = next) {
    if (!ReadEntry(r, p, part, next) || part.kind != kPart) return kErrShortRead;
    keep(ApplyImages(w, part.images, true, counts, onlyChanged));
  }
  keep(ApplyImages(w, g.images, true, counts, onlyChanged));
  return first;
}

// Appends an entry and syncs the journal. A failure cuts the journal back,
// so that no part of the entry can count later.
//
// The file is made longer ahead of the entries, with zeros, a megabyte at
// a time: a sync of an entry written into space the file already has
// flushes the data alone, not the file's size as well (half the time of a
// sync that appends). Zeros after the last entry read as its end.
int AppendEntry(WorkFiles& w, const std::string& entry, int64_t& at) {
  Journal& j = *w.journal;
  FileLayer& files = FilesOf(w);
  at = j.end;
  if (entry.empty()) return kErrShortWrite;  // longer than an entry may be (Seal)
  int e = SettleTakeBack(w);
  if (e) return e;
  const int64_t need = j.end + int64_t(entry.size());
  if (need > j.allocated && int64_t(entry.size()) <= kJournalGrowth) {
    const std::string zeros(size_t(kJournalGrowth), '\0');
    e = files.WriteAt(j.fd, j.allocated, zeros.data(), zeros.size());
    if (!e) j.allocated += kJournalGrowth;
  }
  if (!e) e = files.WriteAt(j.fd, j.end, entry.data(), entry.size());
  if (!e) e = files.Sync(j.fd);
  if (e) {
    files.Truncate(j.fd, j.end);
    j.allocated = j.end;
    return e;
  }
  j.end += int64_t(entry.size());
  j.allocated = std::max(j.allocated, j.end);  // a large entry goes past the room made
  j.unchecked += int64_t(entry.size());
  j.unsynced += int64_t(entry.size());
  return 0;
}

// ---- The checkpoint ------------------------------------------------------------

// Where a reading of the journal begins: its header (the counts when it was
// made, no history), or a checkpoint.
struct RecoveryStart {
  int64_t position = kJournalHeaderSize;
  JournalCounts counts;  // at the position; before the group when one is open there
  std::vector<int64_t> done, undone;
  int64_t firstPart = -1, lastPart = -1;  // the parts of the group open at the position (-1: none)
};

// The checksum that ends the entry ending at `position` (0 where the first
// entry begins).
bool ChecksumBefore(WorkFiles& w, int64_t position, uint32_t& crc) {
  crc = 0;
  if (position == kJournalHeaderSize) return true;
  uint8_t b[4];
  if (FilesOf(w).ReadAt(w.journal->fd, position - 4, b, sizeof b)) return false;
  crc = Get32(b);
  return true;
}

int SyncWorkFiles(WorkFiles& w) {
  for (int f = 0; f < kFiles; ++f) {
    RecordFile& file = FileNumbered(w, f);
    if (file.fd >= 0) {
      if (int e = FilesOf(w).Sync(file.fd)) return e;
    }
  }
  return 0;
}

void DeleteCheckpoint(WorkFiles& w) {
  Journal& j = *w.journal;
  FileLayer& files = FilesOf(w);
  j.checkpointed = -1;
  if (j.checkpointName.empty()) return;
  for (const std::string& name : {j.checkpointName, j.checkpointName + ".tmp"})
    if (files.Exists(name)) files.Delete(name);
}

// A position the work files hold (see journal.h): P, the checksum that
// ends the entry ending there, the counts, the history; in a mark of this
// run, a byte saying whether a group in parts is open there and, if so, its
// first and last part.
std::string Mark(const Journal& j, uint32_t crc, const JournalCounts& counts, bool ofThisRun, bool inGroup) {
  std::string out;
  Put64(out, uint64_t(j.end));
  Put32(out, crc);
  PutCounts(out, counts);
  Put32(out, uint32_t(j.done.size()));
  Put32(out, uint32_t(j.undone.size()));
  for (int64_t at : j.done) Put64(out, uint64_t(at));
  for (int64_t at : j.undone) Put64(out, uint64_t(at));
  if (ofThisRun) {
    out += char(inGroup ? 1 : 0);
    if (inGroup) {
      Put64(out, uint64_t(j.firstPart));
      Put64(out, uint64_t(j.lastPart));
    }
  }
  return out;
}

// The mark of the journal's start: the work files were synced when it was
// made, so they always hold that much.
std::string StartMark(const JournalCounts& counts) {
  std::string out;
  Put64(out, uint64_t(kJournalHeaderSize));
  Put32(out, 0);
  PutCounts(out, counts);
  Put32(out, 0);
  Put32(out, 0);
  return out;
}

// Reads a mark; false when it does not read. Whether it stands for the
// journal beside it is for the caller to see (ChecksumBefore).
bool GetMark(Reader& r, bool ofThisRun, RecoveryStart& c, uint32_t& crc) {
  c.position = GetOffset(r);
  crc = r.U32();
  c.counts = GetCounts(r);
  const uint64_t done = r.U32(), undone = r.U32();
  if (r.bad || (done + undone) * 8 > r.left || c.position < kJournalHeaderSize) return false;
  c.done.resize(size_t(done));
  c.undone.resize(size_t(undone));
  for (std::vector<int64_t>* list : {&c.done, &c.undone}) {
    for (int64_t& at : *list) {
      at = GetOffset(r);
      if (at < kJournalHeaderSize || at >= c.position) return false;
    }
  }
  if (ofThisRun && r.U8() == 1) {
    c.firstPart = GetOffset(r);
    c.lastPart = GetOffset(r);
    if (c.firstPart < kJournalHeaderSize || c.lastPart < c.firstPart || c.lastPart >= c.position) return false;
  }
  return !r.bad;
}

// Records that the work files hold every entry up to the journal's end
// (see journal.h), `least` bytes of work or more since the last such
// record. kSynced: they are synced first, then the checkpoint is written to
// a temporary file, synced, and renamed into place; nothing is recorded
// while a group is open, parts of one went ahead, or the work files are
// behind. kThisRun: the same without a sync, named by the system's run and
// kept beside the last synced mark; kThisRunInGroup: so, right after a part
// of the open group reached the work files.
enum class CheckpointKind { kSynced, kThisRun, kThisRunInGroup };

int WriteCheckpoint(WorkFiles& w, int64_t least, CheckpointKind kind) {
  Journal& j = *w.journal;
  const bool synced = kind == CheckpointKind::kSynced, inGroup = kind == CheckpointKind::kThisRunInGroup;
  if (!JournalOpen(w) || j.checkpointName.empty() || j.identity == 0 || j.failed || j.unmended ||
      j.end < kJournalHeaderSize || (synced ? j.synced == j.end || j.unsynced < least
                                            : j.boot.empty() || j.checkpointed == j.end || j.unchecked < least))
    return 0;
  if (inGroup ? j.depth == 0 || j.lastPart < 0 || !j.images.empty() : j.depth > 0 || j.lastPart >= 0) return 0;
  FileLayer& files = FilesOf(w);
  if (synced) {
    if (int e = SettleTakeBack(w)) return e;
    if (int e = SyncWorkFiles(w)) return e;
  }
  std::string out(kCheckpointMagic, sizeof kCheckpointMagic);
  out.resize(out.size() + kJournalHeaderSize);
  uint32_t crc = 0;
  if (int e = files.ReadAt(j.fd, 0, out.data() + sizeof kCheckpointMagic, kJournalHeaderSize)) return e;
  if (!ChecksumBefore(w, j.end, crc)) return kErrShortRead;
  const std::string mark = Mark(j, crc, inGroup ? j.countsBefore : FileCounts(w), !synced, inGroup);
  if (synced) {
    out += mark;
  } else {
    out += j.syncedMark;
    const size_t n = std::min<size_t>(j.boot.size(), 255);
    out += char(n);
    out.append(j.boot, 0, n);
    out += mark;
  }
  Put32(out, Crc32(out.data(), out.size()));
  const std::string temp = j.checkpointName + ".tmp";
  int fd = -1;
  int e = files.Create(temp, fd);
  if (!e) e = files.WriteAt(fd, 0, out.data(), out.size());
  if (!e && synced) e = files.Sync(fd);
  if (fd >= 0) files.Close(fd);
  if (!e) e = files.Rename(temp, j.checkpointName);
  if (e) {
    files.Delete(temp);
    return e;
  }
  j.checkpointed = j.end;
  j.unchecked = 0;
  if (synced) {
    j.synced = j.end;
    j.syncedMark = mark;
    j.unsynced = 0;
  }
  return 0;
}

// A checkpoint of this run at once when the work since the last one is more
// than a crash should leave to replay (Journal::checkpointAfterBytes): it
// costs a small file and no sync, so an edit may write it too.
void CheckpointAfterWork(WorkFiles& w, bool inGroup = false) {
  const Journal& j = *w.journal;
  if (j.unchecked >= j.checkpointAfterBytes)
    (void)WriteCheckpoint(w, j.checkpointAfterBytes,
                          inGroup ? CheckpointKind::kThisRunInGroup : CheckpointKind::kThisRun);
}

// After parts of a group were taken back and cut from the journal: a
// checkpoint that names a position past the journal's end now is replaced
// by one at the end before any entry goes where the parts were, or deleted.
void CheckpointAfterCut(WorkFiles& w) {
  Journal& j = *w.journal;
  if (j.checkpointed <= j.end) return;
  (void)WriteCheckpoint(w, 0, CheckpointKind::kThisRun);
  if (j.checkpointed != j.end) DeleteCheckpoint(w);
}

// The marks of the checkpoint beside the journal that stand for it (see
// journal.h): the synced one, and the one of this run when the system has
// run since it was written. Sets `syncedMark` to the synced mark's bytes.
struct Checkpoint {
  RecoveryStart synced, ofThisRun;
  bool syncedSound = false, ofThisRunSound = false;
  std::string syncedMark;
};

Checkpoint ReadCheckpoint(WorkFiles& w, const uint8_t* header, int64_t size) {
  Journal& j = *w.journal;
  FileLayer& files = FilesOf(w);
  Checkpoint c;
  if (j.checkpointName.empty() || Get32(header + 32) == 0 || !files.Exists(j.checkpointName)) return c;
  int fd = -1;
  if (files.Open(j.checkpointName, fd, true)) return c;
  int64_t bytes = 0;
  std::vector<uint8_t> buf;
  bool read = files.Size(fd, bytes) == 0 && bytes >= int64_t(kCheckpointFixed + 4) && bytes <= int64_t(kMaxEntry);
  if (read) {
    buf.resize(size_t(bytes));
    read = files.ReadAt(fd, 0, buf.data(), buf.size()) == 0;
  }
  files.Close(fd);
  const size_t n = buf.size();
  if (!read || std::memcmp(buf.data(), kCheckpointMagic, sizeof kCheckpointMagic) != 0 ||
      std::memcmp(buf.data() + sizeof kCheckpointMagic, header, kJournalHeaderSize) != 0 ||
      Crc32(buf.data(), n - 4) != Get32(buf.data() + n - 4))
    return c;
  const uint8_t* marks = buf.data() + sizeof kCheckpointMagic + kJournalHeaderSize;
  Reader r{marks, n - 4 - sizeof kCheckpointMagic - kJournalHeaderSize};
  // A mark stands for the journal when the entry ending at its position
  // ends with the checksum it recorded.
  auto stands = [&](const RecoveryStart& m, uint32_t crc) {
    uint32_t ends = 0;
    return m.position <= size && ChecksumBefore(w, m.position, ends) && ends == crc;
  };
  uint32_t syncedCrc = 0, runCrc = 0;
  if (!GetMark(r, false, c.synced, syncedCrc)) return c;
  c.syncedMark.assign(reinterpret_cast<const char*>(marks), size_t(r.p - marks));
  if (r.left != 0) {
    // A mark of a run: believed in that run only. One that does not read
    // leaves the whole checkpoint in doubt.
    const uint8_t length = r.U8();
    const uint8_t* run = r.Take(length);
    if (!run || !GetMark(r, true, c.ofThisRun, runCrc) || r.left != 0) return c;
    c.ofThisRunSound = !j.boot.empty() && j.boot == std::string(reinterpret_cast<const char*>(run), length) &&
                       c.ofThisRun.position >= c.synced.position && stands(c.ofThisRun, runCrc);
  }
  c.syncedSound = stands(c.synced, syncedCrc);
  if (!c.syncedSound) c.ofThisRunSound = false;
  return c;
}

std::string Header(const WorkFiles& w, const JournalCounts& c, uint32_t identity) {
  std::string h(kMagic, sizeof kMagic);
  for (uint32_t r : c.records) Put32(h, r);
  Put32(h, c.persons);
  Put32(h, c.families);
  const std::string name = NamePart(w.wrk.name);
  Put32(h, Crc32(name.data(), name.size()));
  Put32(h, identity);
  Put32(h, Crc32(h.data(), h.size()));
  return h;
}

// A fresh journal: the work files as they are now are its starting point,
// so they are synced first. The journal is written under a temporary name
// (family.JNL.tmp), synced, renamed into place and its directory synced: a
// crash while it is made leaves no journal, never a torn one the next load
// would set aside. A temporary left by such a crash is emptied here and
// used again.
int CreateJournal(WorkFiles& w) {
  FileLayer& files = FilesOf(w);
  Journal& j = *w.journal;
  // A check result kept beside the work files names a position of the
  // journal before this one, and so does a checkpoint.
  if (!w.keptCheckName.empty() && files.Exists(w.keptCheckName)) files.Delete(w.keptCheckName);
  DeleteCheckpoint(w);
  for (int f = 0; f < kFiles; ++f) {
    RecordFile& file = FileNumbered(w, f);
    if (file.fd >= 0) {
      if (int e = files.Sync(file.fd)) return e;
    }
  }
  const std::string temp = JournalTempName(*w.journal);
  int e = files.Create(temp, j.fd);
  const bool made = e == 0;
  // A new identity: a checkpoint of an earlier journal that a crash kept
  // never names this one.
  uint32_t identity = 0;
  for (std::random_device random; identity == 0;) identity = random();
  const std::string h = Header(w, FileCounts(w), identity);
  if (!e) e = files.WriteAt(j.fd, 0, h.data(), h.size());
  if (!e) e = files.Sync(j.fd);
  if (!e) e = files.Rename(temp, j.name);
  // Its name reaches the disk before an edit relies on the journal; with it
  // go the names an import just gave the work files beside it.
  const bool renamed = made && e == 0;
  if (!e) e = files.SyncDirectoryOf(j.name);
  if (e) {
    if (j.fd >= 0) files.Close(j.fd);
    j.fd = -1;
    // Only a file made here: a link refused under the name stays as it is.
    if (made) files.Delete(renamed ? j.name : temp);
    return e;
  }
  j.end = j.allocated = kJournalHeaderSize;
  j.identity = identity;
  j.checkpointed = -1;
  j.unchecked = j.unsynced = 0;
  j.synced = kJournalHeaderSize;
  j.syncedMark = StartMark(FileCounts(w));
  j.boot = files.BootIdentity();
  return 0;
}

// The header names these work files, and they hold at least the records
// they held when the journal began (undo never goes below that).
bool HeaderMatches(WorkFiles& w, const uint8_t* h, JournalCounts& base) {
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
  if (Crc32(h, kJournalHeaderSize - 4) != Get32(h + kJournalHeaderSize - 4)) return false;
  const std::string name = NamePart(w.wrk.name);
  if (Get32(h + 28) != Crc32(name.data(), name.size())) return false;
  Reader r{h + 8, 20};
  base = GetCounts(r);
  // The index files are not asked: a missing one reads as empty, and the
  // load goes on without it.
  return FileCounts(w).records[0] >= base.records[0];
}

// A sound entry begins somewhere after `from`: the journal is damaged in
// its middle, not merely cut short.
bool EntryAfter(WorkFiles& w, int64_t from, int64_t size) {
  const int64_t kChunk = 1 << 20;
  std::vector<uint8_t> buf;
  uint8_t mark[4];
  for (int i = 0; i < 4; ++i) mark[i] = uint8_t(kEntryMark >> (8 * i));
  for (int64_t at = from + 1; at + int64_t(kEntryHead + kEntryTail) <= size; at += kChunk) {
    const int64_t n = std::min<int64_t>(kChunk + 3, size - at);
    buf.resize(size_t(n));
    if (FilesOf(w).ReadAt(w.journal->fd, at, buf.data(), buf.size())) return false;
    // Only where the mark's first byte stands (the room made ahead is zeros).
    for (size_t i = 0; i + 4 <= buf.size(); ++i) {
      const void* first = std::memchr(&buf[i], mark[0], buf.size() - 3 - i);
      if (!first) break;
      i = size_t(static_cast<const uint8_t*>(first) - buf.data());
      if (std::memcmp(&buf[i], mark, 4) != 0) continue;
      Entry e;
      int64_t next = 0;
      if (ReadEntry(w, at + int64_t(i), size, e, next)) return true;
    }
  }
  return false;
}

// Non-zero bytes so far past `from` that no torn entry can have left them:
// an entry longer than the reader takes, written by an earlier version
// that cut its length to 32 bits. Not a torn tail, and not to be dropped
// in silence.
bool UnreadableEntryAt(WorkFiles& w, int64_t from, int64_t size) {
  const int64_t past = from + int64_t(kEntryHead + kEntryTail) + kMaxEntry;
  const int64_t kChunk = 1 << 20;
  std::vector<uint8_t> buf;
  for (int64_t at = past; at < size; at += kChunk) {
    buf.resize(size_t(std::min<int64_t>(kChunk, size - at)));
    if (FilesOf(w).ReadAt(w.journal->fd, at, buf.data(), buf.size())) return true;
    for (uint8_t b : buf)
      if (b) return true;
  }
  return false;
}

// Reads the journal from `start` (its first entry, or a checkpoint's
// position with the history there, and the parts of a group open there),
// rebuilds the history and puts the work files in the state after its last
// whole entry; a group in parts whose end is missing is taken back. False:
// the journal is damaged before its end (nothing was written).
// Journal::unchecked becomes the bytes of the entries replayed.
bool Recover(WorkFiles& w, int64_t size, const RecoveryStart& start, int& error) {
  Journal& j = *w.journal;
  j.done = start.done;
  j.undone = start.undone;
  j.unchecked = 0;
  // First the whole journal is read and its history rebuilt, writing
  // nothing: a journal damaged in its middle leaves the files as they are.
  struct Replay {
    int64_t group;
    bool forward;
    int64_t from;  // forward: the parts before it are in the work files
  };
  std::vector<Replay> replay;
  std::vector<int64_t> parts;  // the parts of a group not ended yet
  if (start.firstPart >= 0) parts = {start.firstPart, start.lastPart};
  int64_t at = start.position;
  bool damaged = false;
  Entry e, g;
  JournalReader walk{w, size, size_t(1) << 20, {}, 0};
  JournalReader targets{w, size, size_t(1) << 20, {}, 0};
  for (;;) {
    int64_t next = 0;
    if (!ReadEntry(walk, at, e, next)) break;
    if (e.kind == kPart) {
      if (e.previous != (parts.empty() ? -1 : parts.back())) {
        damaged = true;
        break;
      }
      parts.push_back(at);
      at = next;
      continue;
    }
    if (e.kind == kGroupEnd ? parts.empty() || e.first != parts.front() || e.previous != parts.back()
                            : !parts.empty()) {
      damaged = true;
      break;
    }
    // The group open at the checkpoint: its parts up to there reached the
    // work files before it was written.
    const int64_t applied = e.kind == kGroupEnd && parts.front() == start.firstPart ? start.position : 0;
    parts.clear();
    if (e.kind == kGroup || e.kind == kGroupEnd) {
      replay.push_back({at, true, applied});
      j.done.push_back(at);
      j.undone.clear();
    } else {
      std::vector<int64_t>& from = e.kind == kUndo ? j.done : j.undone;
      std::vector<int64_t>& to = e.kind == kUndo ? j.undone : j.done;
      int64_t gNext = 0;
      if (from.empty() || from.back() != e.target || !ReadEntry(targets, e.target, g, gNext) ||
          (g.kind != kGroup && g.kind != kGroupEnd))
        break;
      replay.push_back({e.target, e.kind == kRedo, 0});
      to.push_back(from.back());
      from.pop_back();
    }
    at = next;
  }
  if (damaged || (at < size && (UnreadableEntryAt(w, at, size) || EntryAfter(w, at, size)))) {
    j.done.clear();
    j.undone.clear();
    return false;
  }
  // Then the files are put in the journal's final state, one group at a time.
  JournalCounts counts = start.counts;
  auto keep = [&](int e2) {
    if (e2 && !error) error = e2;
  };
  for (const Replay& r : replay) {
    int64_t gNext = 0;
    if (!ReadEntry(targets, r.group, g, gNext)) {
      keep(kErrShortRead);
      continue;
    }
    keep(ApplyGroup(w, targets, g, r.group, r.forward, true, r.from));
    counts = r.forward ? g.after : g.before;
    j.unchecked += gNext - (g.kind == kGroupEnd ? std::max(g.first, r.from) : r.group);
  }
  if (!parts.empty()) {
    keep(RollBackParts(w, targets, parts.back(), counts, true));
    j.unchecked += at - parts.front();
  }
  // A torn or corrupt tail, and the parts of a group that did not end, are
  // dropped: the next entry goes where they began.
  // Parts taken back leave the journal only once their before-images are
  // on the disk: a crash must not keep the parts' writes and lose what
  // takes them back. Until then they stay, and the next open takes them
  // back again.
  // The sync that lets them go waits for the first entry after them, a
  // clean close or a rest (SettleTakeBack), so that the editor shows at
  // once; a crash before it leaves them to be taken back again.
  const int64_t cut = parts.empty() ? at : parts.front();
  j.end = j.allocated = cut;
  if (!parts.empty()) {
    j.allocated = size;
    j.takenBack = !error;
    return true;
  }
  if (cut < size) {
    if (int e2 = FilesOf(w).Truncate(j.fd, cut)) {
      j.allocated = size;
      keep(e2);
    }
  }
  return true;
}

// Reads the journal from the checkpoint of this run, else from the synced
// one, else from its start (`whole`), and sets what the journal knows of
// its checkpoint. False: the journal is damaged before its end.
bool RecoverFromCheckpoint(WorkFiles& w, const uint8_t* header, int64_t size, const RecoveryStart& whole,
                           int& error) {
  Journal& j = *w.journal;
  const Checkpoint c = ReadCheckpoint(w, header, size);
  error = 0;
  const bool fromRun = c.ofThisRunSound && Recover(w, size, c.ofThisRun, error);
  if (!fromRun) error = 0;
  if (fromRun || (c.syncedSound && Recover(w, size, c.synced, error))) {
    // What the checkpoint on disk names (a later entry must not be taken
    // for what it names).
    j.checkpointed = c.ofThisRunSound ? c.ofThisRun.position : c.synced.position;
    j.synced = c.synced.position;
    j.syncedMark = c.syncedMark;
    j.unsynced = j.unchecked + ((fromRun ? c.ofThisRun.position : c.synced.position) - j.synced);
    if (!fromRun) j.unchecked = j.unsynced;
    return true;
  }
  error = 0;
  if (!Recover(w, size, whole, error)) return false;
  j.checkpointed = -1;
  j.synced = kJournalHeaderSize;
  j.syncedMark = StartMark(whole.counts);
  j.unsynced = j.unchecked;
  return true;
}

// Before an undo or redo: work files left behind by a failed write are
// mended first, or the step is refused.
int MendBeforeChange(WorkFiles& w) {
  if (w.journal->unmended == 0) return 0;
  return MendWorkFiles(w) ? kErrWorkFilesUnmended : 0;
}

// Before a write into a group on unmended work files. A record written as
// it stands changes nothing and passes (the editor writes a line back
// whenever the cursor leaves it). Any other write is refused: the files
// cannot be mended, or they are mended now and the text written was made
// from what they showed before.
int MendBeforeWrite(WorkFiles& w, int file, int64_t record, const uint8_t* bytes) {
  const size_t size = size_t(RecordSize(file));
  RecordFile& f = FileNumbered(w, file);
  std::array<uint8_t, kLineRecordSize> now{};
  bool same = false;
  if (const JournalImage* image = GroupImage(w, file, record)) {
    same = std::memcmp(image->after.data(), bytes, size) == 0;
  } else if (f.fd >= 0 && FilesOf(w).ReadAt(f.fd, record * int64_t(size), now.data(), size) == 0) {
    same = std::memcmp(now.data(), bytes, size) == 0;
  }
  if (same) return 0;
  return MendWorkFiles(w) ? kErrWorkFilesUnmended : kErrWorkFilesMended;
}

// After a failed write of the work files with the change in the journal:
// 0 when they are mended, else the failed write's error (the change itself
// is made: a restart has it).
int MendAfterFailedWrite(WorkFiles& w, int error) {
  w.journal->unmended = error;
  return MendWorkFiles(w) ? error : 0;
}

int Step(WorkFiles& w, bool forward, JournalStep& step, bool* done) {
  Journal& j = *w.journal;
  if (done) *done = false;
  if (!JournalOpen(w) || j.depth > 0) return 0;
  if (int e = MendBeforeChange(w)) return e;
  // The mending rebuilds the history: its lists are taken only now.
  std::vector<int64_t>& from = forward ? j.undone : j.done;
  std::vector<int64_t>& to = forward ? j.done : j.undone;
  if (from.empty()) return 0;
  int64_t size = 0;
  int e = FilesOf(w).Size(j.fd, size);
  if (e) return e;
  Entry g;
  int64_t next = 0;
  JournalReader r{w, size, size_t(1) << 20, {}, 0};
  const int64_t group = from.back();
  if (!ReadEntry(r, group, g, next) || (g.kind != kGroup && g.kind != kGroupEnd)) return kErrShortRead;
  int64_t at = 0;
  if ((e = AppendEntry(w, StepEntry(forward ? kRedo : kUndo, group), at))) return e;
  to.push_back(group);
  from.pop_back();
  if (done) *done = true;
  step.description = g.description;
  step.view = forward ? g.viewAfter : g.viewBefore;
  // Its replay after a crash applies the whole group.
  const int64_t work = next - (g.kind == kGroupEnd ? g.first : group);
  j.unchecked += work;
  j.unsynced += work;
  if ((e = ApplyGroup(w, r, g, group, forward))) return MendAfterFailedWrite(w, e);
  CheckpointAfterWork(w);
  return 0;
}

// The records the open group has written so far, and the counts now.
JournalCounts GroupCounts(WorkFiles& w) {
  Journal& j = *w.journal;
  JournalCounts c = j.countsBefore;
  for (int f = 0; f < kFiles; ++f) c.records[f] = uint32_t(std::max<int64_t>(c.records[f], j.groupRecords[f]));
  c.persons = w.personCount;
  c.families = w.familyCount;
  return c;
}

// A group with more images than an entry holds goes ahead in parts: the
// images so far are appended as a part (and synced), then written to the
// files, and the group goes on with none in memory. Recovery takes the
// parts back when the group's end is missing.
int SpillPart(WorkFiles& w) {
  Journal& j = *w.journal;
  DropUnchanged(j);
  ClearTable(j);  // the images go to the files now
  if (j.images.empty()) return 0;
  int64_t at = 0;
  if (int e = AppendEntry(w, PartEntry(j), at)) {
    j.failed = e;
    j.images.clear();
    return e;
  }
  if (j.firstPart < 0) j.firstPart = at;
  j.lastPart = at;
  const JournalCounts counts = GroupCounts(w);
  int e = ApplyImages(w, j.images, true, counts);
  j.images.clear();
  if (e) j.failed = e;
  else CheckpointAfterWork(w, true);
  return e;
}

// The parts of the open group that went ahead are taken back (their
// before-images written, last part first) and cut from the journal. When
// that fails, the parts stay in the journal (a restart takes them back) and
// the work files are mended as a restart would mend them, or left unmended.
void TakeBackParts(WorkFiles& w) {
  Journal& j = *w.journal;
  if (j.lastPart < 0) return;
  JournalReader r{w, j.end, size_t(1) << 20, {}, 0};
  int e = RollBackParts(w, r, j.lastPart, j.countsBefore);
  // The parts leave the journal once their before-images are on the disk.
  if (e == 0) e = SyncWorkFiles(w);
  if (e == 0 && FilesOf(w).Truncate(j.fd, j.firstPart) == 0) j.end = j.allocated = j.firstPart;
  j.firstPart = j.lastPart = -1;
  if (e) {
    j.unmended = e;
    (void)MendWorkFiles(w);  // unmended stays set when this fails too
  }
  CheckpointAfterCut(w);
}

}  // namespace

// Sixteen bytes a step (slicing by 16): table[s] is the remainder of a
// byte followed by s zero bytes. Every entry of a group is summed as it is
// written and as undo, redo and the recovery read it.
uint32_t Crc32(const void* data, size_t n, uint32_t crc) {
  static const auto table = [] {
    std::array<std::array<uint32_t, 256>, 16> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (size_t s = 1; s < t.size(); ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
  }();
  const auto* p = static_cast<const uint8_t*>(data);
  auto word = [](const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  };
  // The four bytes of v, the first of them `s` bytes before the end of the step.
  auto slice = [](uint32_t v, size_t s) {
    return table[s][v & 0xFF] ^ table[s - 1][(v >> 8) & 0xFF] ^ table[s - 2][(v >> 16) & 0xFF] ^
           table[s - 3][v >> 24];
  };
  crc = ~crc;
  while (n >= 16) {
    crc = slice(crc ^ word(p), 15) ^ slice(word(p + 4), 11) ^ slice(word(p + 8), 7) ^ slice(word(p + 12), 3);
    p += 16;
    n -= 16;
  }
  while (n >= 4) {
    crc = slice(crc ^ word(p), 3);
    p += 4;
    n -= 4;
  }
  while (n--) crc = table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool JournalOpen(const WorkFiles& w) { return w.journal->fd >= 0; }

std::string JournalTempName(const Journal& j) { return j.name + ".tmp"; }

std::string OpenJournal(WorkFiles& w, int* error) {
  if (error) *error = 0;
  auto fail = [&](int e) {
    if (error) *error = e;
    return std::string();
  };
  ShutJournal(w);
  Journal& j = *w.journal;
  FileLayer& files = FilesOf(w);
  if (!IsOpen(w) || j.name.empty()) return fail(kErrFileClosed);
  if (!files.Exists(j.name)) return fail(CreateJournal(w));
  if (int e = files.Open(j.name, j.fd)) {
    j.fd = -1;
    return fail(e);
  }
  int64_t size = 0;
  int e = files.Size(j.fd, size);
  if (e) {
    ShutJournal(w);
    return fail(e);
  }
  uint8_t header[kJournalHeaderSize] = {};
  RecoveryStart whole;
  bool sound = size >= kJournalHeaderSize && files.ReadAt(j.fd, 0, header, sizeof header) == 0 &&
               HeaderMatches(w, header, whole.counts);
  int recoverError = 0;
  if (sound) {
    j.identity = Get32(header + 32);
    j.boot = files.BootIdentity();
    // From the checkpoint when there is a sound one and what follows it
    // reads; else the whole journal.
    sound = RecoverFromCheckpoint(w, header, size, whole, recoverError);
  }
  if (sound) {
    // Work files that the recovery could not bring up to the journal take
    // no change until they are mended; once they match, a long replay
    // need not be made again (a checkpoint of this run: a sync of the work
    // files here would hold the editor back).
    j.unmended = recoverError;
    CheckpointAfterCut(w);
    (void)WriteCheckpoint(w, j.checkpointBytes, j.boot.empty() ? CheckpointKind::kSynced : CheckpointKind::kThisRun);
    return fail(recoverError);
  }
  // Set aside: kept for a look, out of the way of a fresh journal.
  ShutJournal(w);
  const std::string aside = j.name + ".bad";
  files.Delete(aside);
  e = files.Rename(j.name, aside);
  if (!e) e = CreateJournal(w);
  if (error) *error = e;
  return NamePart(j.name) + ".JNL does not fit the work files: set aside, no undo history";
}

void CloseJournal(WorkFiles& w) {
  (void)SettleTakeBack(w);
  (void)WriteCheckpoint(w, w.journal->checkpointBytes, CheckpointKind::kSynced);
  ShutJournal(w);
}

int CheckpointWhenRested(WorkFiles& w, int64_t nowMs, int64_t restMs) {
  Journal& j = *w.journal;
  if (!JournalOpen(w) || (j.end == j.synced && !j.takenBack)) return 0;
  if (j.end != j.restingEnd || j.depth > 0) {
    j.restingEnd = j.depth > 0 ? -1 : j.end;
    j.restingSince = nowMs;
    return 0;
  }
  if (nowMs - j.restingSince < restMs) return 0;
  j.restingSince = nowMs;
  if (int e = SettleTakeBack(w)) return e;
  return WriteCheckpoint(w, j.checkpointBytes, CheckpointKind::kSynced);
}

namespace {

void ShutJournal(WorkFiles& w) {
  Journal& j = *w.journal;
  EndGroupState(w);
  if (j.fd >= 0) FilesOf(w).Close(j.fd);
  j.fd = -1;
  j.identity = 0;
  j.checkpointed = j.restingEnd = j.synced = -1;
  j.unchecked = j.unsynced = 0;
  j.takenBack = false;
  j.syncedMark.clear();
  j.boot.clear();
  j.end = j.allocated = 0;
  j.lastRead = -1;
  j.unmended = 0;
  j.soundBeforeFirstGroup = -1;
  j.done.clear();
  j.undone.clear();
}

}  // namespace

int DeleteJournal(WorkFiles& w) {
  ShutJournal(w);
  if (!w.keptCheckName.empty() && FilesOf(w).Exists(w.keptCheckName)) FilesOf(w).Delete(w.keptCheckName);
  DeleteCheckpoint(w);
  if (w.journal->name.empty()) return 0;
  // A temporary of a journal's creation that a crash left: plain files only.
  const std::string temp = JournalTempName(*w.journal);
  struct stat st;
  if (lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) FilesOf(w).Delete(temp);
  if (!FilesOf(w).Exists(w.journal->name)) return 0;
  return FilesOf(w).Delete(w.journal->name);
}

namespace {

#ifdef PELORIN_STORE_CHECKS
// Debug and sanitizer builds: the store's checker after every group that
// ended well, so a command that breaks the chain stops where it broke it.
// Index entries whose label a line no longer holds are an edit's right (a
// label typed over), and files of more lines than the limit are left alone:
// the walk would turn every key into a pass over the whole file.
constexpr int64_t kCheckedRecordsAtMost = 200000;

// The problems that count: an index entry whose label was typed over is an
// edit's right, and a file that cannot be read (a failing disk) says
// nothing about what the group wrote.
std::vector<std::string> StoreDamage(WorkFiles& w) {
  std::vector<std::string> damage;
  for (std::string& p : CheckWorkFiles(w)) {
    if (p.find(" does not match record ") != std::string::npos) continue;
    if (p.find("unreadable") != std::string::npos) return {};  // and what follows from it
    damage.push_back(std::move(p));
  }
  return damage;
}

void NoteSoundnessBeforeFirstGroup(WorkFiles& w) {
  Journal& j = *w.journal;
  if (j.soundBeforeFirstGroup >= 0 || !JournalOpen(w)) return;
  j.soundBeforeFirstGroup = LineRecordCount(w) <= kCheckedRecordsAtMost && StoreDamage(w).empty() ? 1 : 0;
}

// Damage is believed when a second look finds it again and the files still
// answer: a read that failed once (or a disk that fails for good, as the
// fault tests make it) is not damage the group wrote.
void CheckStoreAfterGroup(WorkFiles& w) {
  if (w.journal->soundBeforeFirstGroup != 1 || LineRecordCount(w) > kCheckedRecordsAtMost) return;
  const std::vector<std::string> damage = StoreDamage(w);
  if (damage.empty() || StoreDamage(w) != damage) return;
  int64_t bytes = 0;
  uint8_t record[kLineRecordSize];
  if (FilesOf(w).Size(w.wrk.fd, bytes) || (bytes >= kLineRecordSize && FilesOf(w).ReadAt(w.wrk.fd, 0, record, sizeof record)))
    return;
  for (const std::string& p : damage) std::fprintf(stderr, "store damaged after a journal group: %s\n", p.c_str());
  std::abort();
}
#endif

}  // namespace

void BeginGroup(WorkFiles& w, const std::string& description, JournalView before) {
  Journal& j = *w.journal;
  if (j.depth > 0) {
    ++j.depth;
    return;
  }
#ifdef PELORIN_STORE_CHECKS
  NoteSoundnessBeforeFirstGroup(w);
#endif
  ++j.depth;
  j.description = j.begun = description;
  j.viewBefore = before;
  j.viewAfter = before;
  ClearImages(j);
  j.haveCountsBefore = false;
  j.countsBefore = JournalCounts{};
  j.countsBefore.persons = w.personCount;
  j.countsBefore.families = w.familyCount;
}

void DescribeGroup(WorkFiles& w, const std::string& description) {
  if (w.journal->depth > 0) w.journal->description = description;
}

bool GroupOpen(const WorkFiles& w) { return w.journal->depth > 0; }

namespace {

int CommitGroup(WorkFiles& w, JournalView after);


}  // namespace

int EndGroup(WorkFiles& w, JournalView after) {
  [[maybe_unused]] const bool committing = w.journal->depth == 1 && JournalOpen(w);
  const int e = CommitGroup(w, after);
#ifdef PELORIN_STORE_CHECKS
  if (committing && e == 0) CheckStoreAfterGroup(w);
#endif
  return e;
}

namespace {

int CommitGroup(WorkFiles& w, JournalView after) {
  Journal& j = *w.journal;
  if (j.depth == 0) return 0;
  if (--j.depth > 0) return 0;
  if (!JournalOpen(w)) {
    EndGroupState(w);
    return 0;
  }
  if (j.failed) {
    // A part could not be written: the group is taken back whole.
    const int e = j.failed;
    TakeBackParts(w);
    EndGroupState(w);
    return e;
  }
  DropUnchanged(j);
  if (j.images.empty() && j.lastPart < 0) j.haveCountsBefore = false;  // as if nothing had been written
  if (!j.haveCountsBefore) {
    // No record written: a group only when the counts changed.
    if (w.personCount == j.countsBefore.persons && w.familyCount == j.countsBefore.families) {
      EndGroupState(w);
      return 0;
    }
    const JournalCounts now = FileCounts(w);
    std::copy_n(now.records, kFiles, j.countsBefore.records);
    j.haveCountsBefore = true;
  }
  j.viewAfter = after;
  // The records after the group: as before, and those it appended (each of
  // them has its image, whichever copy of the WorkFiles wrote it).
  JournalCounts counts = j.countsBefore;
  for (const JournalImage& im : j.images)
    counts.records[im.file] = std::max(counts.records[im.file], im.record + 1);
  if (j.lastPart >= 0) {
    // ... and those appended by the parts that went ahead.
    const JournalCounts written = GroupCounts(w);
    for (int f = 0; f < kFiles; ++f) counts.records[f] = std::max(counts.records[f], written.records[f]);
  }
  counts.persons = w.personCount;
  counts.families = w.familyCount;
  int64_t at = 0;
  int e = AppendEntry(w, GroupEntry(j, counts), at);
  if (e) {
    // Not committed: the files keep (or get back) their state before the group.
    TakeBackParts(w);
    w.personCount = j.countsBefore.persons;
    w.familyCount = j.countsBefore.families;
    EndGroupState(w);
    return e;
  }
  j.done.push_back(at);
  j.undone.clear();
  std::vector<std::pair<uint64_t, const uint8_t*>> writes;
  writes.reserve(j.images.size());
  for (const JournalImage& im : j.images) writes.emplace_back(Key(im.file, im.record), im.after.data());
  e = WriteOut(w, writes, counts);
  EndGroupState(w);
  if (e) return MendAfterFailedWrite(w, e);
  CheckpointAfterWork(w);
  return 0;
}

}  // namespace

int CommitOpenGroup(WorkFiles& w, JournalView after, bool* committed) {
  Journal& j = *w.journal;
  if (committed) *committed = false;
  if (j.depth == 0) return 0;
  const int depth = j.depth;
  const std::string description = j.description, begun = j.begun;
  const size_t doneBefore = j.done.size();
  j.depth = 1;
  const int e = EndGroup(w, after);
  if (committed) *committed = j.done.size() != doneBefore;
  BeginGroup(w, begun, after);
  j.description = description;
  j.depth = depth;
  return e;
}

int JournalFileOf(const WorkFiles& w, const void* recordFile) {
  if (recordFile == &w.wrk) return 0;
  if (recordFile == &w.idx) return 1;
  if (recordFile == &w.fdx) return 2;
  return -1;
}

const JournalImage* GroupImage(const WorkFiles& w, int file, int64_t record) {
  const Journal& j = *w.journal;
  if (j.images.empty() || file < 0) return nullptr;
  if (j.imageSlots.empty()) return nullptr;
  const size_t bit = FilterBit(file, record);
  if (!(j.imageFilter[bit / 64] >> (bit % 64) & 1)) return nullptr;
  const uint32_t n = j.imageSlots[FindSlot(j, file, record)];
  return n == 0 ? nullptr : &j.images[n - 1];
}

int JournalWrite(WorkFiles& w, int file, int64_t record, const uint8_t* bytes) {
  Journal& j = *w.journal;
  if (record < 0 || record > INT32_MAX) return kErrShortWrite;
  if (j.failed) return j.failed;  // the group cannot be whole any more
  if (j.depth == 0) {
    // A write outside any group is a group of its own.
    BeginGroup(w, "change");
    int e = JournalWrite(w, file, record, bytes);
    int e2 = EndGroup(w);
    return e ? e : e2;
  }
  if (j.unmended) {
    if (int e = MendBeforeWrite(w, file, record, bytes)) return e;
  }
  if (!j.haveCountsBefore) {
    const JournalCounts now = FileCounts(w);
    std::copy_n(now.records, kFiles, j.countsBefore.records);
    j.haveCountsBefore = true;
    for (int f = 0; f < kFiles; ++f) j.groupRecords[f] = j.countsBefore.records[f];
  }
  RecordFile& f = FileNumbered(w, file);
  const size_t size = size_t(RecordSize(file));
  MakeRoom(j);
  const size_t slot = FindSlot(j, file, record);
  if (j.imageSlots[slot] == 0) {
    JournalImage im;
    im.file = uint8_t(file);
    im.record = uint32_t(record);
    im.existed = record < int64_t(j.countsBefore.records[file]);
    if (im.existed && file == 0 && record == j.lastRead) {
      std::memcpy(im.before.data(), j.lastReadBytes.data(), size);  // just read: no second read
    } else if (im.existed) {
      if (int e = FilesOf(w).ReadAt(f.fd, record * int64_t(size), im.before.data(), size)) return e;
    }
    j.images.push_back(im);
    AddToTable(j, j.images.size() - 1, slot);
  }
  std::memcpy(j.images[j.imageSlots[slot] - 1].after.data(), bytes, size);
  j.groupRecords[file] = std::max<int64_t>(j.groupRecords[file], record + 1);
  for (int n = 0; n < kFiles; ++n) FileNumbered(w, n).groupRecords = j.groupRecords[n];
  if (j.images.size() >= std::max<size_t>(j.imagesPerEntry, 1)) return SpillPart(w);
  return 0;
}

bool CanUndo(const WorkFiles& w) { return JournalOpen(w) && !w.journal->done.empty(); }
bool CanRedo(const WorkFiles& w) { return JournalOpen(w) && !w.journal->undone.empty(); }

int Undo(WorkFiles& w, JournalStep& step, bool* done) { return Step(w, false, step, done); }

bool WorkFilesUnmended(const WorkFiles& w) { return w.journal->unmended != 0; }

int MendWorkFiles(WorkFiles& w) {
  Journal& j = *w.journal;
  if (!JournalOpen(w)) return j.unmended;
  FileLayer& files = FilesOf(w);
  int64_t size = 0;
  int e = files.Size(j.fd, size);
  uint8_t header[kJournalHeaderSize] = {};
  RecoveryStart whole;
  if (!e && size < kJournalHeaderSize) e = kErrShortRead;
  if (!e) e = files.ReadAt(j.fd, 0, header, sizeof header);
  if (!e && !HeaderMatches(w, header, whole.counts)) e = kErrShortRead;
  if (!e) {
    // The history is read again with the entries; kept when that fails.
    const std::vector<int64_t> done = j.done, undone = j.undone;
    j.done.clear();
    j.undone.clear();
    // From the checkpoint when it stands for the journal (the work files
    // held every entry up to it, and what met the error came after it).
    int error = 0;
    if (!RecoverFromCheckpoint(w, header, size, whole, error)) {
      j.done = done;
      j.undone = undone;
      error = kErrShortRead;
    }
    e = error;
  }
  j.unmended = e;
  CheckpointAfterCut(w);
  return e;
}
int Redo(WorkFiles& w, JournalStep& step, bool* done) { return Step(w, true, step, done); }

}  // namespace store
