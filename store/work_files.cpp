#include "store/work_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "store/file_layer.h"
#include "store/label_index.h"
#include "store/line_model.h"
#include "store/original_forms.h"

namespace store {

FileLayer& FilesOf(const WorkFiles& w) {
  static FileLayer posix;  // used only when w.files is unset; it holds no state
  return w.files ? *w.files : posix;
}

std::string NamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void AssignNames(WorkFiles& w, const std::string& gedcomPath, const std::string& dir) {
  AssignNamesAt(w, dir, NamePart(gedcomPath));
}

void AssignNamesAt(WorkFiles& w, const std::string& dir, const std::string& base) {
  std::string prefix = dir.empty() ? std::string() : (dir.back() == '/' ? dir : dir + "/");
  w.wrk.name = prefix + base + ".WRK";
  w.idx.name = prefix + base + ".IDX";
  w.fdx.name = prefix + base + ".FDX";
  w.journal->name = prefix + base + ".JNL";
  w.journal->checkpointName = prefix + base + ".JCP";
  w.lockName = prefix + base + ".LCK";
  w.sourceName = prefix + base + ".SRC";
  w.formsName = prefix + base + ".ORG";
  w.keptCheckName = prefix + base + ".CHK";
  w.wrk.recordSize = kLineRecordSize;
  w.idx.recordSize = w.fdx.recordSize = kIndexRecordSize;
}

int OpenRecordFile(WorkFiles& w, RecordFile& f) {
  CloseRecordFile(w, f);
  f.position = 0;
  return FilesOf(w).Open(f.name, f.fd);
}

int CreateRecordFile(WorkFiles& w, RecordFile& f) {
  CloseRecordFile(w, f);
  f.position = 0;
  return FilesOf(w).Create(f.name, f.fd);
}

void CloseRecordFile(WorkFiles& w, RecordFile& f) {
  if (f.fd >= 0) FilesOf(w).Close(f.fd);
  f.fd = -1;
}

int DeleteRecordFile(WorkFiles& w, RecordFile& f) {
  CloseRecordFile(w, f);
  // An index's number file goes with it.
  if ((&f == &w.idx || &f == &w.fdx) && !f.name.empty()) {
    ResetLabelIndex(w);
    FilesOf(w).Delete(LabelNumberFileName(f));
  }
  return f.name.empty() ? 0 : FilesOf(w).Delete(f.name);
}

std::string NotAPlainWorkFile(const WorkFiles& w) {
  const std::string idn = w.idx.name.empty() ? "" : LabelNumberFileName(w.idx);
  const std::string fdn = w.fdx.name.empty() ? "" : LabelNumberFileName(w.fdx);
  const std::string jnt = w.journal->name.empty() ? "" : JournalTempName(*w.journal);
  const std::string* names[] = {&w.wrk.name, &w.idx.name, &w.fdx.name, &w.journal->name, &w.journal->checkpointName,
                                &w.formsName, &w.lockName, &w.sourceName, &w.keptCheckName, &idn, &fdn, &jnt};
  for (const std::string* name : names) {
    struct stat st;
    if (!name->empty() && lstat(name->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return *name;
  }
  return "";
}

WorkFilesPlace PlaceWorkFiles(FileLayer& files, const std::string& realPath, const std::string& startDir) {
  WorkFilesPlace place;
  const size_t slash = realPath.rfind('/');
  place.dir = slash == std::string::npos ? startDir : slash == 0 ? std::string("/") : realPath.substr(0, slash);
  place.base = NamePart(realPath);
  if (files.CanWriteIn(place.dir)) return place;
  // FNV-1a, 64 bits, of the full path.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : realPath) h = (h ^ c) * 1099511628211ull;
  static const char kHex[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[size_t(i)] = kHex[h & 15];
  place.dir = startDir;
  place.base += "-" + hex;
  place.fallback = true;
  return place;
}

bool IsOpen(const WorkFiles& w) { return w.wrk.fd >= 0; }

int OpenWorkFiles(WorkFiles& w) {
  ResetLabelIndex(w);
  int e1 = OpenRecordFile(w, w.idx);
  int e2 = OpenRecordFile(w, w.fdx);
  int e3 = OpenRecordFile(w, w.wrk);
  if (e3 == 0) w.openedSinceStart = true;
  w.forms.reset();
  if (e3 == 0 && !w.formsName.empty() && FilesOf(w).Exists(w.formsName)) {
    // A side file that cannot be read, or was made for more records than
    // the work file has, is not used: the lines then save as they stand.
    auto forms = std::make_shared<OriginalForms>();
    if (forms->Open(FilesOf(w), w.formsName) == 0 && forms->style().importRecords <= LineRecordCount(w))
      w.forms = std::move(forms);
  }
  return e3 ? e3 : e1 ? e1 : e2;
}

int DeleteOriginalForms(WorkFiles& w) {
  w.forms.reset();
  if (w.formsName.empty() || !FilesOf(w).Exists(w.formsName)) return 0;
  return FilesOf(w).Delete(w.formsName);
}

void CloseWorkFiles(WorkFiles& w) {
  CloseJournal(w);
  w.forms.reset();
  ResetLabelIndex(w);
  CloseRecordFile(w, w.wrk);
  CloseRecordFile(w, w.idx);
  CloseRecordFile(w, w.fdx);
}

static int64_t RecordCount(const WorkFiles& w, const RecordFile& f, int size) {
  if (f.groupRecords >= 0) return f.groupRecords;
  int64_t bytes = 0;
  if (f.fd < 0 || FilesOf(w).Size(f.fd, bytes) != 0) return 0;
  return bytes / size;
}

int64_t LineRecordCount(const WorkFiles& w) {
  // An open journal group's count, also for a copy of the WorkFiles made
  // before the group wrote.
  if (w.journal->groupRecords[0] >= 0) return w.journal->groupRecords[0];
  return RecordCount(w, w.wrk, kLineRecordSize);
}

int64_t IndexRecordCount(const RecordFile& f) {
  if (f.groupRecords >= 0) return f.groupRecords;
  struct stat st;
  if (f.fd < 0 || fstat(f.fd, &st) != 0) return 0;
  return st.st_size / kIndexRecordSize;
}

// Reads record n of a work or index file as the store sees it: an open
// journal group's own image of it, else the file's.
static int ReadRecord(const WorkFiles& w, const RecordFile& f, int64_t n, uint8_t* buf) {
  const size_t size = &f == &w.wrk ? kLineRecordSize : kIndexRecordSize;
  if (const JournalImage* image = GroupImage(w, JournalFileOf(w, &f), n)) {
    std::copy_n(image->after.data(), size, buf);
    return 0;
  }
  int e = FilesOf(w).ReadAt(f.fd, n * int64_t(size), buf, size);
  if (e == 0 && &f == &w.wrk) {
    w.journal->lastRead = n;
    std::copy_n(buf, size, w.journal->lastReadBytes.data());
  }
  return e;
}

int ReadLine(WorkFiles& w, int32_t n) {
  if (w.wrk.fd < 0) return kErrFileClosed;
  if (n < 0) return kErrShortRead;
  uint8_t buf[kLineRecordSize];
  if (int e = ReadRecord(w, w.wrk, n, buf)) return e;
  w.current = DecodeLine(buf);
  w.currentNumber = n;
  w.wrk.position = int64_t(n) + 1;
  return 0;
}

int PeekLine(const WorkFiles& w, int32_t n, LineRecord& out) {
  if (w.wrk.fd < 0) return kErrFileClosed;
  if (n < 0) return kErrShortRead;
  uint8_t buf[kLineRecordSize];
  int e = ReadRecord(w, w.wrk, n, buf);
  if (e == 0) out = DecodeLine(buf);
  return e;
}

int WriteLine(WorkFiles& w, int32_t n) {
  if (w.wrk.fd < 0) return kErrFileClosed;
  if (n < 0) return kErrShortWrite;
  uint8_t buf[kLineRecordSize];
  EncodeLine(w.current, buf);
  // Journalled, the write goes into the group; the journal notes every
  // write it makes to the file itself.
  if (!JournalOpen(w)) ++w.lineWrites;  // also a failed write: it may have changed part of the record
  int e = JournalOpen(w) ? JournalWrite(w, 0, n, buf)
                         : FilesOf(w).WriteAt(w.wrk.fd, int64_t(n) * kLineRecordSize, buf, sizeof buf);
  if (e) return e;
  w.currentNumber = n;
  w.wrk.position = int64_t(n) + 1;
  return 0;
}

int AppendLine(WorkFiles& w, int32_t& number) {
  number = -1;
  if (w.wrk.fd < 0) return kErrFileClosed;
  auto n = static_cast<int32_t>(LineRecordCount(w));
  int e = WriteLine(w, n);
  if (e == 0) number = n;
  return e;
}

int ReadIndex(WorkFiles& w, RecordFile& f, int64_t n) {
  if (f.fd < 0) return kErrFileClosed;
  uint8_t buf[kIndexRecordSize];
  if (int e = ReadRecord(w, f, n, buf)) return e;
  w.indexBuffer = DecodeIndex(buf);
  f.position = n + 1;
  return 0;
}

int AppendIndex(WorkFiles& w, RecordFile& f) {
  if (f.fd < 0) return kErrFileClosed;
  uint8_t buf[kIndexRecordSize];
  EncodeIndex(w.indexBuffer, buf);
  int64_t n = IndexRecordCount(f);
  const int file = JournalFileOf(w, &f);
  int e = JournalOpen(w) && file > 0 ? JournalWrite(w, file, n, buf)
                                     : FilesOf(w).WriteAt(f.fd, n * kIndexRecordSize, buf, sizeof buf);
  if (e == 0) f.position = n + 1;
  return e;
}

// The new record goes in first, linked to c and m; only then are c and m
// pointed at it, so a failed write leaves the chain as it was (or with only
// the backward link of m missing).
int32_t InsertLineAfter(WorkFiles& w, int32_t c, std::string_view text, int* error) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return int32_t(-1);
  };
  if (error) *error = 0;
  int64_t count = LineRecordCount(w);
  int e = ReadLine(w, c);
  if (e) return fail(e);
  int32_t m = w.current.next;
  bool mExists = m >= 0 && m < count;
  // A fresh import leaves the last record's next number one past the end
  // (the record count). The new record gets that number, so end that link
  // first: otherwise the old last line would lead on into the new one.
  if (count > 0 && c != count - 1) {
    if ((e = ReadLine(w, static_cast<int32_t>(count - 1)))) return fail(e);
    if (w.current.next == count) {
      w.current.next = -1;
      if ((e = WriteLine(w, static_cast<int32_t>(count - 1)))) return fail(e);
    }
  }
  LineRecord fresh;
  SetText(fresh, text);
  fresh.previous = c;
  // A c at the end of the chain keeps the new line at the end: its next
  // number points outside the file, never at itself.
  fresh.next = mExists ? m : -1;
  w.current = fresh;
  int32_t s = -1;
  if ((e = AppendLine(w, s))) return fail(e);
  if ((e = ReadLine(w, c))) return fail(e);
  w.current.next = s;
  if ((e = WriteLine(w, c))) return fail(e);
  if (mExists) {
    if ((e = ReadLine(w, m))) return fail(e);
    w.current.previous = s;
    if ((e = WriteLine(w, m))) return fail(e);
  }
  return s;
}

int UnlinkLines(WorkFiles& w, int32_t f, int32_t n) {
  int64_t count = LineRecordCount(w);
  int e = ReadLine(w, f);
  if (e) return e;
  int32_t p = w.current.previous;
  if (p < 0 || p >= count) return kErrShortRead;  // the head line cannot be unlinked
  const bool nExists = n >= 0 && n < count;
  if (nExists) {
    if ((e = ReadLine(w, n))) return e;
    w.current.previous = p;
    if ((e = WriteLine(w, n))) return e;
  }
  if ((e = ReadLine(w, p))) return e;
  // An n outside the file (the end of the chain; a fresh import ends it at
  // the record count) is written as -1: kept as it is, it would name the
  // record the next append creates and lead p into it.
  w.current.next = nExists ? n : -1;
  return WriteLine(w, p);
}

static bool Step(WorkFiles& w, int32_t to, int64_t& stepsLeft, int* error) {
  if (error) *error = 0;
  if (stepsLeft <= 0 || to < 0 || to >= LineRecordCount(w)) return false;
  --stepsLeft;
  int e = ReadLine(w, to);
  if (e && error) *error = e;
  return e == 0;
}

bool ReadNextLine(WorkFiles& w, int64_t& stepsLeft, int* error) {
  return Step(w, w.current.next, stepsLeft, error);
}

bool ReadPreviousLine(WorkFiles& w, int64_t& stepsLeft, int* error) {
  return Step(w, w.current.previous, stepsLeft, error);
}

int MarkLine(WorkFiles& w, int32_t n, std::string_view text, int* inserted, int32_t* last) {
  if (inserted) *inserted = 0;
  if (last) *last = n;
  const std::vector<std::string> pieces = MarkedPieces(text);
  int e = ReadLine(w, n);
  if (e) return e;
  SetText(w.current, pieces[0]);
  if ((e = WriteLine(w, n))) return e;
  int32_t at = n;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if ((at = InsertLineAfter(w, at, pieces[i], &e)) < 0) return e;
    if (inserted) ++*inserted;
    if (last) *last = at;
  }
  return 0;
}

int MarkSections(WorkFiles& w, const std::function<void(std::string_view)>& onLevel0) {
  int e = ReadLine(w, 0);
  if (e) return e;
  SectionCounter counter;
  int64_t steps = LineRecordCount(w);
  for (;;) {
    std::string text(Text(w.current));
    if (!text.empty() && text[0] == '0' && onLevel0) onLevel0(text);
    if (counter.Next(text)) {
      int inserted = 0;
      int32_t at = w.currentNumber;
      if ((e = MarkLine(w, at, text, &inserted, &at))) return e;
      if ((e = ReadLine(w, at))) return e;
      steps += inserted;
      counter.count += inserted;
    }
    if (!ReadNextLine(w, steps, &e)) return e;
  }
}

std::vector<std::string> CheckWorkFiles(WorkFiles& w) {
  std::vector<std::string> problems;
  auto problem = [&](std::string p) { problems.push_back(std::move(p)); };
  int64_t bytes = 0;
  if (w.wrk.fd < 0) return {"work file not open"};
  if (int e = FilesOf(w).Size(w.wrk.fd, bytes)) problem("work file size unreadable (error " + std::to_string(e) + ")");
  if (bytes % kLineRecordSize) problem("work file size " + std::to_string(bytes) + " is not whole records");
  int64_t count = LineRecordCount(w);
  LineRecord saved = w.current;
  int32_t savedNumber = w.currentNumber;
  uint8_t raw[kLineRecordSize];
  for (int64_t n = 0; n < count; ++n) {
    if (FilesOf(w).ReadAt(w.wrk.fd, n * kLineRecordSize, raw, sizeof raw)) {
      problem("record " + std::to_string(n) + " unreadable");
      break;
    }
    if (raw[0] > kMaxLineText) problem("record " + std::to_string(n) + " text length " + std::to_string(raw[0]));
  }
  if (count > 0 && ReadLine(w, 0) == 0) {
    if (w.current.previous != -1) problem("record 0 has previous " + std::to_string(w.current.previous));
    int64_t steps = count;
    std::vector<bool> seen(static_cast<size_t>(count));
    for (;;) {
      int32_t at = w.currentNumber;
      if (seen[static_cast<size_t>(at)]) {
        problem("cycle at record " + std::to_string(at));
        break;
      }
      seen[static_cast<size_t>(at)] = true;
      if (!ReadNextLine(w, steps)) break;
      if (w.current.previous != at)
        problem("record " + std::to_string(w.currentNumber) + " has previous " + std::to_string(w.current.previous) +
                ", expected " + std::to_string(at));
    }
  }
  for (RecordFile* f : {&w.idx, &w.fdx}) {
    if (f->fd < 0) continue;
    if (int e = FilesOf(w).Size(f->fd, bytes)) problem(f->name + " size unreadable (error " + std::to_string(e) + ")");
    if (bytes % kIndexRecordSize) problem(f->name + " size is not whole records");
    IndexRecord savedIndex = w.indexBuffer;
    for (int64_t i = 0; i < IndexRecordCount(*f); ++i) {
      if (ReadIndex(w, *f, i)) break;
      std::string label(Label(w.indexBuffer));
      int32_t r = w.indexBuffer.record;
      if (r < 0 || r >= count || ReadLine(w, r)) {
        problem(f->name + " entry " + std::to_string(i) + " points outside the work file");
      } else if (IsLongEntry(w.indexBuffer)
                     ? EntryLabel(w, w.indexBuffer).empty()
                     : std::string_view(Text(w.current)).find("@" + label) == std::string_view::npos) {
        problem(f->name + " entry " + label + " does not match record " + std::to_string(r));
      }
    }
    w.indexBuffer = savedIndex;
  }
  w.current = saved;
  w.currentNumber = savedNumber;
  return problems;
}

}  // namespace store
