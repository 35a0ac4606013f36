// The import: GEDCOM lines into line records, with the continuation split,
// the index entries and the page-break marks set as the records are written
// (on a fresh import the file order is the document order, so the marks are
// those of a separate pass over the finished file).
#include <algorithm>
#include <cstring>

#include "gedcom_io/import_export.h"
#include "store/journal.h"
#include "store/label_index.h"
#include "store/level0_landmarks.h"
#include "store/line_model.h"

namespace gedcom_io {

using store::FileLayer;

// ---- Reading lines ----

void GedcomLineReader::Count(const char* data, size_t n) {
  if (checksummed_) crc_ = store::Crc32(data, n, crc_);
  bytes_ += int64_t(n);
}

int GedcomLineReader::ReadRest() {
  std::string rest(1 << 16, '\0');
  for (;;) {
    size_t got = 0;
    if (int e = files_.ReadSome(fd_, rest.data(), rest.size(), got)) return e;
    if (got == 0) return 0;
    Count(rest.data(), got);
  }
}

bool GedcomLineReader::Fill() {
  if (ended_) return false;
  size_t got = 0;
  if (utf16_) {
    error_ = files_.ReadSome(fd_, raw_.data(), raw_.size(), got);
    Count(raw_.data(), got);
    return Convert(std::string_view(raw_.data(), got), error_ || got == 0);
  }
  error_ = files_.ReadSome(fd_, buffer_.data(), buffer_.size(), got);
  Count(buffer_.data(), got);
  pos_ = 0;
  end_ = got;
  if (!detected_) {
    // UTF-16 shows in the first bytes (a byte-order mark, or the zero
    // bytes of "0 HEAD"); from then on the reader hands out UTF-8.
    detected_ = true;
    size_t bom = 0;
    const text::Utf16Order order = text::DetectUtf16(std::string_view(buffer_.data(), got), &bom);
    if (order != text::Utf16Order::kNone) {
      utf16Order_ = order;
      utf16Bom_ = bom > 0;
      utf16_ = std::make_unique<text::Utf16Converter>(order, true);
      raw_.resize(buffer_.size());
      const std::string first(buffer_.data() + bom, got - bom);
      return Convert(first, error_ != 0);
    }
  }
  if (error_ || got == 0) ended_ = true;
  return !ended_;
}

bool GedcomLineReader::Convert(std::string_view raw, bool last) {
  buffer_.clear();
  utf16_->Convert(raw, buffer_);
  if (last) {
    utf16_->Finish(buffer_);
    ended_ = true;  // what the buffer holds now is the last of the file
  }
  pos_ = 0;
  end_ = buffer_.size();
  return end_ > 0;
}

std::string LineTooLongText(int64_t line) {
  return "line " + std::to_string(line) + " is longer than " + std::to_string(kMaxLineBytes) + " bytes";
}

bool GedcomLineReader::Next(std::string& line) {
  line.clear();
  lineEnd_ = store::LineEnd::kNone;
  bool any = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      if (any) ++lines_;
      return any;
    }
    if (!started_) {
      started_ = true;
      if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) {
        pos_ = 3;
        byteOrderMark_ = true;
      }
      if (pos_ == end_) continue;
    }
    const char* p = buffer_.data() + pos_;
    const char* e = buffer_.data() + end_;
    const char* q = p;
    while (q < e && *q != '\r' && *q != '\n' && *q != '\x1a') ++q;
    line.append(p, std::min(static_cast<size_t>(q - p), kMaxLineBytes + 1 - line.size()));
    any = true;
    pos_ = static_cast<size_t>(q - buffer_.data());
    if (line.size() > kMaxLineBytes) {
      // Refused, and the reading ends: what follows is not read at all.
      tooLongLine_ = lines_ + 1;
      error_ = kErrLineTooLong;
      ended_ = true;
      end_ = pos_ = 0;
      line.clear();
      return false;
    }
    if (q == e) continue;
    char c = *q;
    ++pos_;
    if (c == '\x1a') {
      // The end of the file: what stands before it on this line is a line,
      // a 26 at the start of a line adds none. The 26 and what follows it
      // are kept as the file's tail.
      --pos_;
      KeepTail();
      if (!line.empty()) ++lines_;
      return !line.empty();
    }
    // CR LF is one line end, and so is the LF CR of some exporters.
    lineEnd_ = c == '\r' ? store::LineEnd::kCr : store::LineEnd::kLf;
    if (pos_ == end_) Fill();
    if (pos_ < end_ && buffer_[pos_] == (c == '\r' ? '\n' : '\r')) {
      ++pos_;
      lineEnd_ = c == '\r' ? store::LineEnd::kCrLf : store::LineEnd::kLfCr;
    }
    ++lines_;
    return true;
  }
}

void GedcomLineReader::KeepTail() {
  for (;;) {
    const size_t room = kMaxTail - std::min(kMaxTail, tail_.size());
    tail_.append(buffer_.data() + pos_, std::min(room, end_ - pos_));
    pos_ = end_;
    if (!Fill()) break;
  }
  ended_ = true;
  end_ = pos_ = 0;
}

int ReadFirstLine(FileLayer& files, const std::string& path, std::string& line) {
  line.clear();
  int fd = -1;
  int e = files.Open(path, fd, true);
  if (e) return e;
  GedcomLineReader reader(files, fd);
  reader.Next(line);
  e = reader.error();
  files.Close(fd);
  line = std::string(store::TrimBlanks(line));
  return e;
}

std::string TempStem(const std::string& name) { return name + ".tmp"; }

// ---- Writing records ----

namespace {

// Appends fixed-size records to a file through a buffer.
class RecordWriter {
 public:
  RecordWriter(FileLayer& files, int fd, size_t bufferBytes) : files_(files), fd_(fd) { buffer_.reserve(bufferBytes); }
  uint8_t* Room(size_t n) {
    size_t at = buffer_.size();
    buffer_.resize(at + n);
    return buffer_.data() + at;
  }
  bool Full() const { return buffer_.size() + 128 > buffer_.capacity(); }
  size_t Pending() const { return buffer_.size(); }
  int Flush() {
    if (buffer_.empty()) return 0;
    int e = files_.WriteAt(fd_, offset_, buffer_.data(), buffer_.size());
    offset_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
    return e;
  }

 private:
  FileLayer& files_;
  int fd_;
  int64_t offset_ = 0;
  std::vector<uint8_t> buffer_;
};

struct Importer {
  FileLayer& files;
  const ImportHooks& hooks;
  const std::string& spaceDir;
  RecordWriter wrk, idx, fdx;
  store::OriginalFormsWriter forms;
  store::SectionCounter sections{};
  // The line end the entries written so far give the next record (kNone
  // stands for "none yet": record 0 always gets an entry).
  bool runStarted = false;
  store::LineEnd run = store::LineEnd::kCrLf;
  int64_t lineEnds[5] = {0, 0, 0, 0, 0};
  HeaderVersionScan header{};
  bool inHeader = true;
  bool trailer = false;
  ImportResult result{};
  int64_t freeBytes = 0;
  bool diskFull = false;
  int error = 0;
  std::string lastLevel0{};  // for the progress display
  std::vector<std::string> pieces_{};  // the records of the line being stored
  // The number files of the two indexes (label_index.h), written beside them.
  store::LabelNumberWriter numbers[2]{};
  store::Level0Notes level0{};  // for F7 (level0_landmarks.h)

  void ShowProgress(int64_t lines, bool final) {
    if (!hooks.onProgress) return;
    ImportProgress p;
    p.persons = result.persons;
    p.families = result.families;
    p.freeBytes = freeBytes;
    p.lines = lines;
    p.level0 = lastLevel0;
    p.final = final;
    hooks.onProgress(p);
  }

  // Free space for what is about to be written plus the limit.
  bool SpaceFor(int64_t bytes) {
    if (files.FreeBytes(spaceDir, freeBytes) != 0) freeBytes = 0;
    if (freeBytes - bytes < kFreeSpaceLimit) diskFull = true;
    return !diskFull;
  }

  bool FlushIfFull() {
    if (!wrk.Full() && !idx.Full() && !fdx.Full() && forms.Pending() < (1 << 16) && !numbers[0].Full() &&
        !numbers[1].Full())
      return true;
    return FlushAll();
  }

  bool FlushAll() {
    if (!SpaceFor(static_cast<int64_t>(wrk.Pending() + idx.Pending() + fdx.Pending() + forms.Pending() +
                                       numbers[0].Pending() + numbers[1].Pending())))
      return false;
    for (store::LabelNumberWriter& n : numbers)
      if (int e = n.Flush(); e && !error) error = e;
    for (RecordWriter* wr : {&wrk, &idx, &fdx}) {
      int e = wr->Flush();
      if (e && !error) error = e;
    }
    if (int e = forms.Flush(); e && !error) error = e;
    if (error == store::kErrShortWrite) diskFull = true;
    return error == 0;
  }

  void AddIndex(std::string_view text, int32_t record) {
    store::IndexKind kind = store::IndexEntryKind(text);
    if (kind == store::IndexKind::kNone) return;
    store::IndexRecord r;
    const std::string label = store::IndexLabelOf(text, kind);
    store::SetLabel(r, label);
    r.record = record;
    bool person = kind == store::IndexKind::kPerson;
    uint8_t* entry = (person ? idx : fdx).Room(store::kIndexRecordSize);
    store::EncodeIndex(r, entry);
    numbers[person ? 0 : 1].Add(label, entry);
    ++(person ? result.persons : result.families);
  }

  void AppendRecord(std::string_view text) {
    // In file order, which a fresh import's document order is: record n
    // links n - 1 and n + 1 (the last one's next is the record count).
    auto n = static_cast<int32_t>(result.records++);
    store::LineRecord r;
    store::SetText(r, text);
    if (hooks.onRecord) hooks.onRecord(store::Text(r), n);
    level0.Next(store::Text(r), n);
    r.next = n + 1;
    r.previous = n - 1;
    store::EncodeLine(r, wrk.Room(store::kLineRecordSize));
  }

  // A line of any length, as read (`raw`) and as stored (`text`, trimmed):
  // its pieces (split once, marks counted in their limits), each with its
  // index entry and its page-break mark, and the entry of its original
  // form where the bytes read are not the text stored, or its line end
  // starts a new run. A line that cannot be cut safely (a long label or
  // pointer) is stored in pieces all the same (the editor shows no longer
  // lines), and its form keeps it one line in every save.
  void StoreLine(std::string_view raw, std::string_view text, store::LineEnd end) {
    if (end != store::LineEnd::kNone) ++lineEnds[static_cast<int>(end)];
    store::OriginalForm form;
    form.record = static_cast<int32_t>(result.records);
    form.lineEnd = end;
    // (An all-blank line trims to an empty view of no particular place.)
    form.lead = static_cast<uint32_t>(text.empty() ? raw.size() : static_cast<size_t>(text.data() - raw.data()));
    form.trail = static_cast<uint32_t>(raw.size() - text.size() - form.lead);
    form.length = static_cast<uint32_t>(text.size());
    bool unsafe = false;
    // Most lines fit a record even with a mark: no split to work out.
    const bool fits = text.size() < static_cast<size_t>(store::kMaxLineText);
    if (fits) {
      const bool marked = sections.Next(text);
      pieces_.resize(1);
      pieces_[0].clear();
      if (marked) pieces_[0] += static_cast<char>(store::kPageBreak);
      pieces_[0].append(text);
    } else {
      pieces_ = store::StoredPieces(text, sections, &unsafe);
    }
    const std::vector<std::string>& pieces = pieces_;
    if (pieces.size() > 1) {
      form.kind = store::FormKind::kPieces;
      form.pieces = static_cast<uint32_t>(pieces.size());
    } else if (form.lead || form.trail || text.empty() || NeedsItsForm(text)) {
      form.kind = store::FormKind::kPlain;
    }
    if (form.kind == store::FormKind::kPieces || form.kind == store::FormKind::kPlain)
      form.hash = store::FormHash(text);
    if (form.kind != store::FormKind::kNone || !runStarted || end != run) {
      forms.Add(form);
      runStarted = true;
      run = end;
    }
    for (const std::string& stored : pieces) {
      std::string_view piece = stored;
      if (!piece.empty() && static_cast<uint8_t>(piece[0]) == store::kPageBreak) piece.remove_prefix(1);
      if (!piece.empty() && piece[0] == '0' && hooks.onProgress) lastLevel0.assign(piece);
      // A line cut where no cut is safe (a long label) is indexed whole,
      // at its first piece.
      if (!unsafe) AddIndex(piece, static_cast<int32_t>(result.records));
      else if (&stored == &pieces[0]) AddIndex(text, static_cast<int32_t>(result.records));
      AppendRecord(stored);
    }
  }

  // A line that a save without its form would not give back: one holding
  // the editor's marks (a save drops them), and a CONC line of a GEDCOM 7
  // file (a save joins those onto the line before; in the header, before
  // its version is known, any CONC line).
  bool NeedsItsForm(std::string_view text) const {
    if (!text.empty() && static_cast<uint8_t>(text[0]) == store::kFiller) return true;
    if (text.find(static_cast<char>(store::kPageBreak)) != std::string_view::npos) return true;
    // (Within the header the version may not be known yet.)
    return (header.gedcom7 || inHeader) && store::IsConcLine(text);
  }

  store::FileStyle Style(const GedcomLineReader& reader) const {
    store::FileStyle style;
    style.importRecords = static_cast<uint32_t>(result.records);
    int best = 0;
    for (int i = 1; i < 4; ++i)
      if (lineEnds[i] > lineEnds[best]) best = i;
    style.lineEnd = static_cast<store::LineEnd>(best);
    style.utf8Bom = reader.byteOrderMark();
    style.utf16 = static_cast<uint8_t>(reader.utf16Order());
    style.utf16Bom = reader.utf16ByteOrderMark();
    style.trailer = trailer;
    style.level0Noted = level0.done && !level0.cut;
    style.trailerRecord = level0.trailer;
    style.greatestSRecord = level0.greatestS;
    style.greatestSLow = static_cast<uint16_t>(level0.greatestSNumber);
    style.tail = reader.tail();
    return style;
  }
};

void RemoveTemps(FileLayer& files, const std::string (&temps)[4]) {
  for (const std::string& t : temps)
    if (!t.empty()) files.Delete(t);
}

}  // namespace

ImportResult ImportToWorkFiles(store::WorkFiles& w, const std::string& gedcomPath, const std::string& spaceDir,
                               const ImportHooks& hooks) {
  FileLayer& files = store::FilesOf(w);
  store::CloseWorkFiles(w);
  ImportResult failed;
  failed.outcome = ImportOutcome::kFailed;

  int in = -1;
  if ((failed.error = files.Open(gedcomPath, in, true))) return failed;
  int fds[4] = {-1, -1, -1, -1};
  // Built under names of their own (mkstemp beside each target), so that
  // nothing planted under a fixed temporary name is written through. The
  // side file of original forms is the fourth (none when it has no name).
  std::string temps[4];
  const std::string* targets[4] = {&w.idx.name, &w.fdx.name, &w.wrk.name, &w.formsName};
  const int made = w.formsName.empty() ? 3 : 4;
  for (int i = 0; i < made; ++i) {
    if ((failed.error = files.CreateUnique(TempStem(*targets[i]), fds[i], temps[i]))) {
      for (int fd : fds)
        if (fd >= 0) files.Close(fd);
      files.Close(in);
      RemoveTemps(files, temps);
      return failed;
    }
  }
  Importer im{files, hooks, spaceDir, {files, fds[2], 1 << 16}, {files, fds[0], 1 << 12}, {files, fds[1], 1 << 12},
              {files, fds[3]}};
  bool ok = im.SpaceFor(0);
  for (int i : {0, 1})
    if (ok && (im.error = im.numbers[i].Begin(files, store::LabelNumberFileName(i == 0 ? w.idx : w.fdx)))) ok = false;
  im.ShowProgress(0, false);

  GedcomLineReader reader(files, in);
  std::string line, next;
  bool haveNext = ok && reader.Next(next);
  int64_t lines = 0;
  while (ok && haveNext) {
    line.swap(next);
    const store::LineEnd end = reader.lineEnd();
    haveNext = reader.Next(next);
    text::Observe(im.result.evidence, line);
    std::string_view text = store::TrimLeadingBlanks(line);
    // A line that a CONC line follows keeps its trailing blanks: CONC joins
    // its text on without a separator.
    if (!(haveNext && store::IsConcLine(store::TrimLeadingBlanks(next)))) text = store::TrimBlanks(text);
    if (im.inHeader) im.inHeader = im.header.Next(text);
    if (text == "0 TRLR") im.trailer = true;
    im.StoreLine(line, text, end);
    ok = im.FlushIfFull();
    if (++lines % kProgressLines == 0) im.ShowProgress(lines, false);
  }
  if (ok && reader.error()) {
    im.error = reader.error();
    failed.tooLongLine = reader.tooLongLine();
    ok = false;
  }
  im.result.evidence.byteOrderMark = reader.byteOrderMark();
  im.result.utf16 = reader.utf16();
  // What the work files are made from: the file's stat, and the checksum
  // of all its bytes (those after an end mark too).
  if (ok && (im.error = reader.ReadRest())) ok = false;
  if (ok && (im.error = store::StatSource(in, im.result.source))) ok = false;
  im.result.source.path = gedcomPath;
  im.result.source.size = reader.bytesRead();
  im.result.source.crc = reader.checksum();
  if (ok) ok = im.FlushAll();
  if (ok && made == 4) {
    if (!im.SpaceFor(static_cast<int64_t>(reader.tail().size()) + 64)) ok = false;
    else if ((im.error = im.forms.Finish(im.Style(reader)))) ok = false;
    if (im.error == store::kErrShortWrite) im.diskFull = true;
  }
  if (ok) im.ShowProgress(lines, true);
  files.Close(in);
  for (int fd : fds)
    if (fd >= 0) files.Close(fd);
  if (ok) {
    // A journal left from earlier work files would not fit the new ones.
    if ((im.error = store::DeleteJournal(w))) ok = false;
    store::DeleteLabelNumberFiles(w);  // derived from the old index files
    for (store::LabelNumberWriter& n : im.numbers)  // those of the new ones
      if (ok && (im.error = n.Finish())) ok = false;
    // The work file last: its name is what makes the import complete.
    for (int i : {0, 1, 3, 2}) {
      if (!ok) break;
      if (temps[i].empty()) continue;
      if ((im.error = files.Rename(temps[i], *targets[i]))) ok = false;
      else temps[i].clear();
    }
    if (!ok) {
      for (const std::string* name : {&w.idx.name, &w.fdx.name, &w.formsName})
        if (!name->empty()) files.Delete(*name);
      store::DeleteLabelNumberFiles(w);
    }
  }
  if (!ok) {
    RemoveTemps(files, temps);
    failed.error = im.error;
    if (im.diskFull) failed.outcome = ImportOutcome::kDiskFull;
    return failed;
  }
  im.result.outcome = ImportOutcome::kImported;
  return im.result;
}

}  // namespace gedcom_io
