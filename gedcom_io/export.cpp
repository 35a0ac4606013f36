// The export: the chain of the work file back to GEDCOM text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "gedcom_io/import_export.h"
#include "store/line_model.h"

namespace gedcom_io {

using store::FileLayer;

std::string ResolveLinks(const std::string& path) {
  std::string at = path;
  // Links of links are followed to a bounded depth (a loop stays a name
  // that cannot be written: the save then fails).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string to(4096, '\0');
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n <= 0 || size_t(n) >= to.size()) return at;
    to.resize(size_t(n));
    if (to[0] != '/') {
      const size_t slash = at.rfind('/');
      if (slash != std::string::npos) to = at.substr(0, slash + 1) + to;
    }
    at = to;
  }
  return at;
}

bool HeaderVersionScan::Next(std::string_view line) {
  line = store::TrimLeadingBlanks(line);
  if (started && !line.empty() && line[0] == '0') return false;
  started = true;
  if (line.starts_with("1 ")) inGedc = line == "1 GEDC" || line.starts_with("1 GEDC ");
  if (inGedc && line.starts_with("2 VERS 7")) gedcom7 = true;
  if (std::string value = text::CharValueOf(line); !value.empty()) charValue = value;
  return true;
}

namespace {

// Reads line records through a block of consecutive records, so that a
// chain in file order costs one read per block.
class BlockReader {
 public:
  BlockReader(FileLayer& files, int fd, int64_t count) : files_(files), fd_(fd), count_(count) {}
  int Read(int32_t n, store::LineRecord& r) {
    if (n < 0 || n >= count_) return store::kErrShortRead;
    if (n < first_ || n >= first_ + loaded_) {
      int64_t want = std::min<int64_t>(kBlock, count_ - n);
      int e = files_.ReadAt(fd_, int64_t(n) * store::kLineRecordSize, block_.data(),
                            static_cast<size_t>(want) * store::kLineRecordSize);
      if (e) {
        loaded_ = 0;
        return e;
      }
      first_ = n;
      loaded_ = want;
    }
    r = store::DecodeLine(block_.data() + (n - first_) * store::kLineRecordSize);
    return 0;
  }

 private:
  static constexpr int64_t kBlock = 1024;
  FileLayer& files_;
  int fd_;
  int64_t count_;
  int64_t first_ = 0, loaded_ = 0;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlock * store::kLineRecordSize);
};

// Writes lines with CR LF ends through a buffer. With joinConc, a CONC line
// is joined onto the line before it instead of being written as a line.
// After WriteUtf16 (before the first line) the work file's UTF-8 is
// converted as it goes out: UTF-16 little-endian after a byte-order mark.
class TextWriter {
 public:
  TextWriter(FileLayer& files, int fd) : files_(files), fd_(fd) { buffer_.reserve(kSize); }
  bool joinConc = false;
  void WriteUtf16() {
    utf16_ = std::make_unique<text::Utf16Converter>(text::Utf16Order::kLittleEndian, false);
    converted_ = "\xFF\xFE";
  }
  void Line(std::string_view text) {
    if (joinConc) {
      if (held_ && store::IsConcLine(text)) {
        store::JoinConcLine(line_, text);
        return;
      }
      Release();
      line_.assign(text);
      held_ = true;
      return;
    }
    Write(text);
  }
  int Flush() {
    Release();
    if (utf16_) {
      // The buffer ends with a line end, so no character is cut here.
      utf16_->Convert(buffer_, converted_);
      buffer_.swap(converted_);
      converted_.clear();
    }
    if (!buffer_.empty() && !error_) {
      error_ = files_.WriteAt(fd_, offset_, buffer_.data(), buffer_.size());
      offset_ += static_cast<int64_t>(buffer_.size());
    }
    buffer_.clear();
    return error_;
  }
  int error() const { return error_; }

 private:
  void Write(std::string_view text) {
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kSize - 128) Flush();
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    Write(line_);
  }
  static constexpr size_t kSize = 1 << 18;
  std::string line_;  // the line held for CONC lines to join
  bool held_ = false;
  FileLayer& files_;
  int fd_;
  int64_t offset_ = 0;
  int error_ = 0;
  std::string buffer_;
  std::unique_ptr<text::Utf16Converter> utf16_;
  std::string converted_;  // UTF-16: what goes out (the byte-order mark first)
};

bool HasEditorMarks(std::string_view t) {
  for (char c : t)
    if (static_cast<uint8_t>(c) == store::kFiller || static_cast<uint8_t>(c) == store::kPageBreak) return true;
  return false;
}

// Whether the document's header names GEDCOM 7: its lines along the chain
// from record 0 up to the next level-0 line. Returns the read error; damage
// to the chain is left to the write that follows.
int ReadHeaderVersion(BlockReader& reader, int64_t count, bool& gedcom7, bool& utf16) {
  HeaderVersionScan scan;
  store::LineRecord r;
  int e = reader.Read(0, r);
  for (int64_t steps = count; steps > 0 && !e; --steps) {
    if (!scan.Next(store::StripEditorMarks(store::Text(r)))) break;
    if (r.next < 0 || r.next >= count) break;
    e = reader.Read(r.next, r);
  }
  gedcom7 = scan.gedcom7;
  utf16 = text::ChooseCharset(scan.charValue, {}, nullptr).utf16;
  return e;
}

// Writes the document; returns the first read or write error. `broken` is
// set when the chain shows damage: a link into nowhere (neither -1 nor one
// past the last record, the two ends the store makes), more steps than the
// file has records (a cycle), or a work file cut inside a record.
int WriteChain(store::WorkFiles& w, FileLayer& files, TextWriter& out,
               const std::function<void(std::string_view)>& onLevel0, bool& broken) {
  int64_t count = store::LineRecordCount(w);
  struct stat st;
  broken = fstat(w.wrk.fd, &st) == 0 && st.st_size % store::kLineRecordSize != 0;
  BlockReader reader(files, w.wrk.fd, count);
  bool utf16 = false;
  int e = ReadHeaderVersion(reader, count, out.joinConc, utf16);
  if (e) return e;
  if (utf16) out.WriteUtf16();
  store::LineRecord r;
  e = reader.Read(0, r);
  if (e) return e;
  std::string stripped;
  bool ended = false;
  for (int64_t steps = count; steps > 0 && !ended; --steps) {
    std::string_view text = store::Text(r);
    if (text == "0 TRLR") {
      ended = true;
      break;
    }
    if (HasEditorMarks(text)) {
      stripped = store::StripEditorMarks(text);
      text = stripped;
    }
    if (!text.empty() && text[0] != ' ') out.Line(text);
    if (!text.empty() && text[0] == '0' && onLevel0) onLevel0(text);
    if (out.error()) return out.error();
    if (r.next == -1 || r.next == count) {
      ended = true;  // the end of the chain, without a trailer
    } else if (r.next < 0 || r.next > count) {
      ended = broken = true;
    } else if ((e = reader.Read(r.next, r))) {
      return e;
    }
  }
  if (!ended) broken = true;  // every record walked and still no end: a cycle
  out.Line("0 TRLR");
  return out.Flush();
}

}  // namespace

int ExportWorkFile(store::WorkFiles& w, const std::string& named,
                   const std::function<void(std::string_view)>& onLevel0) {
  FileLayer& files = store::FilesOf(w);
  if (w.wrk.fd < 0) return store::kErrFileClosed;
  // A link is saved into the file it names; the link stays a link.
  const std::string target = ResolveLinks(named);
  // An existing target is replaced only where it could be written itself,
  // and keeps its permissions.
  struct stat existing;
  bool exists = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (exists && access(target.c_str(), W_OK) != 0) return store::kErrAccessDenied;
  // Never over one of the open work files: the erase after the save would
  // then delete the saved document too.
  if (exists) {
    for (const store::RecordFile* f : {&w.wrk, &w.idx, &w.fdx}) {
      struct stat st;
      if (f->fd >= 0 && fstat(f->fd, &st) == 0 && st.st_dev == existing.st_dev && st.st_ino == existing.st_ino)
        return store::kErrAccessDenied;
    }
  }
  // A name of its own beside the target (in its directory, so that the
  // rename stays on one file system), never a fixed one that a planted
  // link could stand under.
  std::string temp;
  int fd = -1;
  int e = files.CreateUnique(TempStem(target), fd, temp);
  if (e) return e;
  if (exists) {
    fchmod(fd, existing.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  TextWriter out(files, fd);
  bool broken = false;
  e = WriteChain(w, files, out, onLevel0, broken);
  // A damaged chain gives only part of the document. That part may rescue
  // the work under a new name, but it never replaces an existing file, and
  // the save reports a read error, so the caller keeps the work files.
  if (!e && broken && exists) e = store::kErrShortRead;
  if (!e) e = files.Sync(fd);
  int closed = files.Close(fd);
  if (!e) e = closed;
  if (!e) e = files.Rename(temp, target);
  if (e) files.Delete(temp);
  if (!e && broken) e = store::kErrShortRead;
  return e;
}

}  // namespace gedcom_io
