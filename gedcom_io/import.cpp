// The import: GEDCOM lines into line records, with the continuation split,
// the index entries and the page-break marks set as the records are written
// (on a fresh import the file order is the document order, so the marks are
// those of a separate pass over the finished file).
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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

// Whether `t` holds the byte c: eight bytes at a time, without the call a
// search of the library costs on every line (a word holds c where the word
// xor c has a zero byte).
bool Holds(std::string_view t, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const uint64_t pattern = kOnes * static_cast<uint8_t>(c);
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    w ^= pattern;
    if ((w - kOnes) & ~w & kHighs) return true;
  }
  for (; i < t.size(); ++i)
    if (t[i] == c) return true;
  return false;
}

// Starts a thread; false when none can be had (the work is then done by
// the caller, as for a file layer of one thread).
template <class Work>
bool Start(std::thread& thread, Work work) {
  try {
    thread = std::thread(std::move(work));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The work file's records. The import hands over each record's text (its
// length and bytes, about a third of the record); the records are made
// from them and written 256 KB at a time. Where the file layer may be
// called from another thread, a thread of its own does that and, every
// 8 MB, asks the system to start writing them to the disk: the making of
// the records, the copy into the system's cache and the disk's work then
// run beside the reading of lines, and the sync before the work file's
// rename waits only for the last megabytes. Otherwise (the test double)
// the same writes are made here, in the same order. Texts go over in
// pieces of 64 KB of records, at most sixteen waiting (under 1 MB
// whatever the file's size; a busy machine's pauses of the thread fall
// within them): the import then waits until half are written; the
// thread, once it waits, is woken when two are there (or at the end), so
// that neither is woken for each piece.
class alignas(64) WorkFileWriter {
 public:
  static constexpr size_t kPiece = size_t(1) << 16;
  static constexpr size_t kWaiting = 16;
  static constexpr size_t kWriteBytes = size_t(1) << 18;
  static constexpr int64_t kWriteBackBytes = int64_t(8) << 20;

  WorkFileWriter(FileLayer& files, int fd) : files_(files), fd_(fd), threaded_(files.ManyThreads()) {
    filling_.bytes.reserve(kPiece + 128);
  }
  WorkFileWriter(const WorkFileWriter&) = delete;
  WorkFileWriter& operator=(const WorkFileWriter&) = delete;
  ~WorkFileWriter() { (void)Finish(); }

  // The next record's text (cut at 80 bytes) and the text as it is kept
  // for the record (valid until the next call).
  std::string_view Add(std::string_view text) {
    const size_t n = std::min(text.size(), size_t(store::kMaxLineText));
    std::string& b = filling_.bytes;
    const size_t at = b.size() + 1;
    b.resize(at + n);
    b[at - 1] = static_cast<char>(n);
    store::CopyShort(b.data() + at, text.data(), n);
    ++filling_.records;
    return std::string_view(b).substr(at, n);
  }
  bool Full() const { return filling_.records * size_t(store::kLineRecordSize) >= kPiece; }
  // Bytes of records not yet written.
  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return (filling_.records + waitingRecords_) * size_t(store::kLineRecordSize);
  }
  // Hands over the texts added; returns the first error of the writes so far.
  int Flush() {
    if (filling_.records == 0) return Error();
    if (threaded_ && !thread_.joinable()) threaded_ = Start(thread_, [this] { Run(); });
    if (!threaded_) {
      const int e = Write(filling_);
      filling_.bytes.clear();
      filling_.records = 0;
      return e;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (waiting_.size() >= kWaiting) {
      importWaits_ = true;
      changed_.wait(lock, [this] { return waiting_.size() <= kWaiting / 2; });
      importWaits_ = false;
    }
    Piece next;
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
    next.bytes.reserve(kPiece + 128);
    waitingRecords_ += filling_.records;
    waiting_.push_back(std::move(filling_));
    filling_ = std::move(next);
    // The thread, once it waits, goes on when two pieces are there.
    if (writerWaits_ && waiting_.size() >= 2) changed_.notify_all();
    return error_;
  }
  // Waits for every write handed over; returns the first error.
  int Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    return Error();
  }

 private:
  struct Piece {
    std::string bytes;  // per record: its length, then its text
    size_t records = 0;
  };

  int Error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  // The records of a piece at the file's end (none after an error).
  int Write(const Piece& p) {
    int e = Error();
    const std::string_view bytes = p.bytes;
    if (out_.empty()) out_.resize(kWriteBytes + store::kLineRecordSize);
    for (size_t at = 0; e == 0 && at < bytes.size();) {
      size_t made = 0;
      while (at < bytes.size() && made < kWriteBytes) {
        const size_t n = static_cast<uint8_t>(bytes[at]);
        store::EncodeLine(bytes.substr(at + 1, n), record_ + 1, record_ - 1, out_.data() + made);
        made += store::kLineRecordSize;
        ++record_;
        at += 1 + n;
      }
      e = files_.WriteAt(fd_, offset_, out_.data(), made);
      offset_ += int64_t(made);
      // Whole pages only: the page the next write goes on stays as it is.
      const int64_t pages = offset_ & ~int64_t(4095);
      if (e == 0 && pages - writtenBack_ >= kWriteBackBytes) {
        files_.StartWriteBack(fd_, writtenBack_, pages - writtenBack_);
        writtenBack_ = pages;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (e && !error_) error_ = e;
    return error_;
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (waiting_.empty() && !ending_) {
        writerWaits_ = true;
        changed_.wait(lock, [this] { return waiting_.size() >= 2 || ending_; });
        writerWaits_ = false;
      }
      if (waiting_.empty()) return;
      Piece p = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      Write(p);
      lock.lock();
      waitingRecords_ -= p.records;
      p.bytes.clear();
      p.records = 0;
      spare_.push_back(std::move(p));
      if (importWaits_ && waiting_.size() <= kWaiting / 2) changed_.notify_all();
    }
  }

  // Each thread's own on cache lines of their own (a line both write to
  // goes back and forth between their processors at every write).
  FileLayer& files_;
  const int fd_;
  bool threaded_;
  Piece filling_;  // the import's
  // The writer's (the thread's, once it runs): records made, file offset.
  alignas(64) std::vector<uint8_t> out_;
  int32_t record_ = 0;
  int64_t offset_ = 0, writtenBack_ = 0;
  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> waiting_;
  std::vector<Piece> spare_;
  size_t waitingRecords_ = 0;
  int error_ = 0;
  bool ending_ = false;
  bool importWaits_ = false, writerWaits_ = false;  // woken only when they wait
  std::thread thread_;
};

// The file's lines, read ahead by a thread of their own where the file
// layer may be called from several threads (else here, as they are asked
// for): the reading, its checksum, the line ends and the look at the
// characters run beside the storing of the lines before. Lines go over in
// batches of about 64 KB, at most eight waiting (the reading then waits
// until half of them are taken). A line given stays valid until the call after next (the
// import looks one line ahead).
class alignas(64) LineFeed {
 public:
  static constexpr size_t kBatchBytes = size_t(1) << 16;
  static constexpr size_t kWaiting = 8;

  LineFeed(GedcomLineReader& reader, bool threaded, text::CharsetEvidence& evidence)
      : reader_(reader), evidence_(evidence), threaded_(threaded) {}
  LineFeed(const LineFeed&) = delete;
  LineFeed& operator=(const LineFeed&) = delete;
  ~LineFeed() { Finish(); }

  bool Next(std::string_view& line, store::LineEnd& end) {
    if (threaded_ && !thread_.joinable() && !ended_) threaded_ = Start(thread_, [this] { Run(); });
    if (!threaded_) {
      std::string& into = inline_[flip_ ^= 1];
      if (!reader_.Next(into)) return false;
      text::Observe(evidence_, into);
      line = into;
      end = reader_.lineEnd();
      return true;
    }
    while (!current_ || at_ == current_->ends.size()) {
      if (current_ && current_->last) return false;
      std::unique_lock<std::mutex> lock(mutex_);
      if (waiting_.empty()) {
        importWaits_ = true;
        changed_.wait(lock, [this] { return !waiting_.empty(); });
        importWaits_ = false;
      }
      // The batch before the current one holds no line given any more.
      if (retired_) spare_.push_back(std::move(retired_));
      retired_ = std::move(current_);
      current_ = std::move(waiting_.front());
      waiting_.pop_front();
      // The reading, once it waits, goes on when half the room is free.
      if (readingWaits_ && waiting_.size() <= kWaiting / 2) changed_.notify_all();
      at_ = 0;
    }
    const size_t from = at_ == 0 ? 0 : current_->ends[at_ - 1];
    line = std::string_view(current_->bytes).substr(from, current_->ends[at_] - from);
    end = current_->lineEnds[at_];
    ++at_;
    return true;
  }

  // Stops the reading (where the lines are not all taken) and waits for
  // it: the reader may then be asked for its state.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Batch {
    std::string bytes;
    std::vector<size_t> ends;  // where each line ends in bytes
    std::vector<store::LineEnd> lineEnds;
    bool last = false;
  };

  void Run() {
    std::string line;
    for (bool more = true; more;) {
      std::unique_ptr<Batch> b;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waiting_.size() >= kWaiting && !ended_) {
          readingWaits_ = true;
          changed_.wait(lock, [this] { return waiting_.size() <= kWaiting / 2 || ended_; });
          readingWaits_ = false;
        }
        if (ended_) return;
        if (!spare_.empty()) {
          b = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!b) b = std::make_unique<Batch>();
      b->bytes.clear();
      b->ends.clear();
      b->lineEnds.clear();
      while (b->bytes.size() < kBatchBytes && (more = reader_.Next(line))) {
        text::Observe(evidence_, line);
        b->bytes += line;
        b->ends.push_back(b->bytes.size());
        b->lineEnds.push_back(reader_.lineEnd());
      }
      b->last = !more;
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(std::move(b));
      if (importWaits_) changed_.notify_all();
    }
  }

  // (The reader and the evidence stand on cache lines of their own, as the
  // import's and the shared parts here do.)
  GedcomLineReader& reader_;
  text::CharsetEvidence& evidence_;  // the reading's own until it ends
  bool threaded_;
  std::string inline_[2];
  int flip_ = 0;
  std::unique_ptr<Batch> current_, retired_;  // the import's
  size_t at_ = 0;
  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> waiting_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool ended_ = false;
  bool importWaits_ = false, readingWaits_ = false;  // woken only when they wait
  std::thread thread_;
};

struct Importer {
  FileLayer& files;
  const ImportHooks& hooks;
  const std::string& spaceDir;
  WorkFileWriter wrk;
  RecordWriter idx, fdx;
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
  std::vector<std::string> pieces_{};  // the records of a long line being stored
  std::string marked_{};  // a line's text behind its page-break mark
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

  // Each buffer written when it is full (the work file's in whole pieces);
  // the free space is asked before each write.
  bool FlushIfFull() {
    // (Each named, not a list of them: a list made for every line costs.)
    if (wrk.Full() && !Flush(wrk.Pending(), [&] { return wrk.Flush(); })) return false;
    if (idx.Full() && !Flush(idx.Pending(), [&] { return idx.Flush(); })) return false;
    if (fdx.Full() && !Flush(fdx.Pending(), [&] { return fdx.Flush(); })) return false;
    if (numbers[0].Full() && !Flush(numbers[0].Pending(), [&] { return numbers[0].Flush(); })) return false;
    if (numbers[1].Full() && !Flush(numbers[1].Pending(), [&] { return numbers[1].Flush(); })) return false;
    if (forms.Pending() >= (1 << 16) && !Flush(forms.Pending(), [&] { return forms.Flush(); })) return false;
    return true;
  }

  bool FlushAll() {
    for (store::LabelNumberWriter& n : numbers)
      if (!Flush(n.Pending(), [&] { return n.Flush(); })) return false;
    if (!Flush(wrk.Pending(), [&] { return wrk.Flush(); })) return false;
    for (RecordWriter* wr : {&idx, &fdx})
      if (!Flush(wr->Pending(), [&] { return wr->Flush(); })) return false;
    return Flush(forms.Pending(), [&] { return forms.Flush(); });
  }

  template <class Write>
  bool Flush(size_t pending, const Write& write) {
    if (!SpaceFor(static_cast<int64_t>(pending))) return false;
    Keep(write());
    return error == 0;
  }

  // The first error; a short write is a full disk.
  void Keep(int e) {
    if (e && !error) error = e;
    if (error == store::kErrShortWrite) diskFull = true;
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
    const std::string_view stored = wrk.Add(text);
    if (hooks.onRecord) hooks.onRecord(stored, n);
    level0.Next(stored, n);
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
    // (An all-blank line trims to an empty view of no particular place.)
    const auto lead = static_cast<uint32_t>(text.empty() ? raw.size() : static_cast<size_t>(text.data() - raw.data()));
    const auto trail = static_cast<uint32_t>(raw.size() - text.size() - lead);
    // Most lines fit a record even with a mark: no split to work out.
    if (text.size() < static_cast<size_t>(store::kMaxLineText)) {
      const bool marked = sections.Next(text);
      const bool plain = lead || trail || text.empty() || NeedsItsForm(text);
      if (plain || !runStarted || end != run) AddForm(text, end, lead, trail, plain ? store::FormKind::kPlain : store::FormKind::kNone, 1);
      std::string_view stored = text;
      if (marked) {
        marked_.assign(1, static_cast<char>(store::kPageBreak));
        marked_.append(text);
        stored = marked_;
      }
      StorePiece(stored, false, text, true);
      return;
    }
    bool unsafe = false;
    pieces_ = store::StoredPieces(text, sections, &unsafe);
    const std::vector<std::string>& pieces = pieces_;
    store::FormKind kind = store::FormKind::kNone;
    if (pieces.size() > 1) kind = store::FormKind::kPieces;
    else if (lead || trail || NeedsItsForm(text)) kind = store::FormKind::kPlain;
    if (kind != store::FormKind::kNone || !runStarted || end != run)
      AddForm(text, end, lead, trail, kind, static_cast<uint32_t>(kind == store::FormKind::kPieces ? pieces.size() : 1));
    for (const std::string& stored : pieces) StorePiece(stored, unsafe, text, &stored == &pieces[0]);
  }

  // The entry of a line's original form (it also starts a run of its line end).
  void AddForm(std::string_view text, store::LineEnd end, uint32_t lead, uint32_t trail, store::FormKind kind,
               uint32_t pieces) {
    store::OriginalForm form;
    form.record = static_cast<int32_t>(result.records);
    form.lineEnd = end;
    form.lead = lead;
    form.trail = trail;
    form.length = static_cast<uint32_t>(text.size());
    form.kind = kind;
    if (kind == store::FormKind::kPieces) form.pieces = pieces;
    if (kind == store::FormKind::kPieces || kind == store::FormKind::kPlain) form.hash = store::FormHash(text);
    forms.Add(form);
    runStarted = true;
    run = end;
  }

  // One record of a line: its index entry (a line cut where no cut is safe,
  // a long label, is indexed whole, at its first piece) and the record.
  void StorePiece(std::string_view stored, bool unsafe, std::string_view text, bool first) {
    std::string_view piece = stored;
    if (!piece.empty() && static_cast<uint8_t>(piece[0]) == store::kPageBreak) piece.remove_prefix(1);
    if (!piece.empty() && piece[0] == '0' && hooks.onProgress) lastLevel0.assign(piece);
    if (!unsafe) AddIndex(piece, static_cast<int32_t>(result.records));
    else if (first) AddIndex(text, static_cast<int32_t>(result.records));
    AppendRecord(stored);
  }

  // A line that a save without its form would not give back: one holding
  // the editor's marks (a save drops them), and a CONC line of a GEDCOM 7
  // file (a save joins those onto the line before; in the header, before
  // its version is known, any CONC line).
  bool NeedsItsForm(std::string_view text) const {
    if (!text.empty() && static_cast<uint8_t>(text[0]) == store::kFiller) return true;
    if (Holds(text, static_cast<char>(store::kPageBreak))) return true;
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
  Importer im{files, hooks, spaceDir, {files, fds[2]}, {files, fds[0], 1 << 16}, {files, fds[1], 1 << 16},
              {files, fds[3]}};
  bool ok = im.SpaceFor(0);
  for (int i : {0, 1})
    if (ok && (im.error = im.numbers[i].Begin(files, store::LabelNumberFileName(i == 0 ? w.idx : w.fdx)))) ok = false;
  im.ShowProgress(0, false);

  // The reading's state, written by the line feed's thread, apart from
  // the import's.
  struct alignas(64) Reading {
    Reading(FileLayer& f, int fd) : reader(f, fd) {}
    GedcomLineReader reader;
    text::CharsetEvidence evidence;
  };
  const std::unique_ptr<Reading> reading = std::make_unique<Reading>(files, in);
  GedcomLineReader& reader = reading->reader;
  LineFeed feed(reader, files.ManyThreads(), reading->evidence);
  std::string_view line, next;
  store::LineEnd end = store::LineEnd::kNone, nextEnd = store::LineEnd::kNone;
  bool haveNext = ok && feed.Next(next, nextEnd);
  int64_t lines = 0;
  while (ok && haveNext) {
    line = next;
    end = nextEnd;
    haveNext = feed.Next(next, nextEnd);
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
  feed.Finish();
  if (ok && reader.error()) {
    im.error = reader.error();
    failed.tooLongLine = reader.tooLongLine();
    ok = false;
  }
  im.result.evidence = std::move(reading->evidence);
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
  // Every write made before the files are closed.
  if (int e = im.wrk.Finish(); e && ok) {
    im.Keep(e);
    ok = false;
  }
  // The new files reach the disk before their names do: a crash after the
  // work file's rename finds them whole (the journal's starting point), one
  // before it finds no work file, and the next load imports again.
  for (int i = 0; ok && i < made; ++i)
    if ((im.error = files.Sync(fds[i]))) ok = false;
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
