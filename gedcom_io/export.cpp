// The export: the chain of the work file back to GEDCOM text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "store/original_forms.h"

#include "gedcom_io/import_export.h"
#include "store/journal.h"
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

// Writes lines through a buffer, each with its line end (CR LF unless
// given). With joinConc, a CONC line given to Line is joined onto the line
// before it instead of being written as a line. After WriteUtf16 (before
// the first line) the work file's UTF-8 is converted as it goes out.
class TextWriter {
 public:
  TextWriter(FileLayer& files, int fd) : files_(files), fd_(fd) { buffer_.reserve(kSize); }
  bool joinConc = false;
  void WriteUtf16(text::Utf16Order order, bool byteOrderMark) {
    utf16_ = std::make_unique<text::Utf16Converter>(order, false);
    if (byteOrderMark) converted_ = order == text::Utf16Order::kBigEndian ? "\xFE\xFF" : "\xFF\xFE";
  }
  void Line(std::string_view text, std::string_view end = "\r\n") {
    if (joinConc) {
      if (held_ && store::IsConcLine(text)) {
        store::JoinConcLine(line_, text);
        return;
      }
      Release();
      line_.assign(text);
      heldEnd_.assign(end);
      held_ = true;
      return;
    }
    Write(text, end);
  }
  // A line written as it is, never joined.
  void Raw(std::string_view text, std::string_view end) {
    Release();
    Write(text, end);
  }
  // Bytes without a line end (a byte-order mark, the file's tail).
  void Bytes(std::string_view bytes) {
    Release();
    buffer_.append(bytes);
  }
  int Flush(bool last = true) {
    Release();
    if (utf16_) {
      utf16_->Convert(buffer_, converted_);
      if (last) utf16_->Finish(converted_);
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
  void Write(std::string_view text, std::string_view end) {
    buffer_.append(text);
    buffer_.append(end);
    // A character cut at the buffer's end waits in the converter.
    if (buffer_.size() >= kSize - 128) Flush(false);
  }
  void Release() {
    if (!held_) return;
    held_ = false;
    Write(line_, heldEnd_);
  }
  static constexpr size_t kSize = 1 << 18;
  std::string line_;  // the line held for CONC lines to join
  std::string heldEnd_;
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
  if (utf16) out.WriteUtf16(text::Utf16Order::kLittleEndian, true);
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

// The save of work files with their side file of original forms: every
// line the user did not change goes out as it was read (its blanks, its
// line end, a long line whole), every other line in the file's style, and
// the file as a whole keeps its byte-order mark, its UTF-16 byte order, the
// lines after its trailer and its tail. A line the import had split goes
// out joined back into one line once one of its pieces was edited, as long
// as the version allows (GEDCOM 7 any length, otherwise 255 characters, a
// longer one in CONC pieces of up to 255).
class FormWriter {
 public:
  FormWriter(store::WorkFiles& w, BlockReader& reader, TextWriter& out, int64_t count, bool gedcom7,
             const std::function<void(std::string_view)>& onLevel0)
      : forms_(*w.forms), reader_(reader), out_(out), count_(count), gedcom7_(gedcom7), onLevel0_(onLevel0) {}

  int Write(bool& broken) {
    const store::FileStyle& style = forms_.style();
    const int64_t imported = style.importRecords;
    newEnd_ = store::LineEndBytes(style.lineEnd);
    out_.joinConc = gedcom7_;
    if (style.utf16) out_.WriteUtf16(static_cast<text::Utf16Order>(style.utf16), style.utf16Bom);
    else if (style.utf8Bom) out_.Bytes("\xEF\xBB\xBF");
    store::LineRecord r;
    int32_t n = 0;
    int e = reader_.Read(0, r);
    if (e) return e;
    bool ended = false, afterTrailer = false, trailer = false;
    for (int64_t steps = count_; steps > 0 && !ended; --steps) {
      int32_t last = n;
      // The progress shows the document's level-0 lines, not the trailer.
      if (!afterTrailer && Unmarked(store::Text(r)) == "0 TRLR") afterTrailer = trailer = true;
      quiet_ = afterTrailer;
      if ((e = Emit(n, r, last))) return e;
      if (out_.error()) return out_.error();
      if (last != n && (e = reader_.Read(last, r))) return e;
      n = last;
      // After the trailer only the lines the import stored there follow.
      if (afterTrailer && (r.next < 0 || r.next >= imported || r.next >= count_)) break;
      if (r.next == -1 || r.next == count_) {
        ended = true;  // the end of the chain
      } else if (r.next < 0 || r.next > count_) {
        ended = broken = true;
      } else {
        n = r.next;
        if ((e = reader_.Read(n, r))) return e;
      }
    }
    if (!ended && !afterTrailer) broken = true;  // every record walked and still no end: a cycle
    if (!trailer && style.trailer) out_.Line("0 TRLR", newEnd_);
    out_.Bytes(style.tail);
    return out_.Flush();
  }

 private:
  static std::string_view Unmarked(std::string_view t) {
    if (!t.empty() && static_cast<uint8_t>(t[0]) == store::kPageBreak) t.remove_prefix(1);
    return t;
  }

  void Plain(std::string_view text, std::string_view end) {
    std::string stripped;
    if (HasEditorMarks(text)) {
      stripped = store::StripEditorMarks(text);
      text = stripped;
    }
    if (text.empty() || text[0] == ' ') return;
    out_.Line(text, end);
    if (text[0] == '0' && onLevel0_ && !quiet_) onLevel0_(text);
  }

  void Out(std::string_view text, std::string_view end) {
    out_.Raw(text, end);
    if (!text.empty() && text[0] == '0' && onLevel0_ && !quiet_) onLevel0_(text);
  }

  // Writes record n (in r) and, where its form says so, the pieces after
  // it; `last` gets the last record written.
  int Emit(int32_t n, const store::LineRecord& r, int32_t& last) {
    store::OriginalForm form;
    if (int e = forms_.Find(n, form)) return e;
    const std::string_view end = n < static_cast<int64_t>(forms_.style().importRecords)
                                     ? store::LineEndBytes(form.lineEnd) : newEnd_;
    std::string_view text = store::Text(r);
    // The pieces that may belong to a line of the import: the CONC lines
    // after it that the import stored with it, or that were made after the
    // import (a replace or an edit that made the line longer than a record
    // puts its rest there, and so does a page-break mark set on a line of
    // 80 characters).
    members_.clear();
    const int64_t imported = forms_.style().importRecords;
    store::LineRecord m = r;
    for (int64_t steps = count_; n < imported && steps > 0; --steps) {
      const int32_t next = m.next;
      if (next < 0 || next >= count_) break;
      const bool ours = form.kind == store::FormKind::kPieces && next > n && next < int64_t(n) + form.pieces;
      if (!ours && next < imported) break;
      if (int e = reader_.Read(next, m)) return e;
      if (!store::IsConcLine(Unmarked(store::Text(m)))) break;
      members_.push_back({next, std::string(store::Text(m))});
    }
    if (form.kind == store::FormKind::kNone && members_.empty()) {
      if (n >= imported) return JoinUnsafeCuts(r, text, end, last);
      Plain(text, end);
      return 0;
    }
    // The text the records hold now, with a page-break mark in front taken
    // for the editor's (or, failing that, for the line's own byte 16).
    std::string joined;
    size_t used = 0;
    auto holds = [&](std::string_view first) {
      joined.assign(first);
      used = 0;
      while (used < members_.size() && joined.size() < form.length) joined += store::ConcText(members_[used++].text);
      return joined.size() == form.length && store::FormHash(joined) == form.hash;
    };
    if (form.kind != store::FormKind::kNone &&
        (holds(Unmarked(text)) || (Unmarked(text).size() != text.size() && holds(text)))) {
      std::string line(form.lead, ' ');
      line += joined;
      line.append(form.trail, ' ');
      Out(line, end);
      if (used) last = members_[used - 1].record;
      return 0;
    }
    if (members_.empty()) {
      Plain(text, end);
      return 0;
    }
    // Changed, or continued by lines made after the import: the line joined
    // back from all its pieces.
    std::string whole = store::StripEditorMarks(text);
    for (const Member& piece : members_) whole += store::StripEditorMarks(store::ConcText(piece.text));
    if (!members_.empty()) last = members_.back().record;
    if (whole.empty() || whole[0] == ' ') return 0;
    bool unsafe = false;
    std::vector<std::string> pieces;
    // A file that already held the line longer than the version allows
    // keeps it one line: a cut would change more than the edit did.
    const size_t original = form.kind == store::FormKind::kNone ? 0 : size_t(form.lead) + form.length + form.trail;
    if (!gedcom7_ && whole.size() > kLongestLine && original <= kLongestLine)
      pieces = store::SplitLongLine(whole, kLongestLine, kLongestLine, &unsafe);
    // One line where the version allows it, or where no cut is safe.
    if (pieces.empty() || unsafe) {
      Out(whole, end);
      return 0;
    }
    for (const std::string& piece : pieces) Out(piece, end);
    return 0;
  }

  // Whether a piece ends where no cut may fall: inside a label or pointer
  // ("@..." not closed), or after a level-0 label before its tag.
  static bool EndsInsideALabel(std::string_view piece) {
    const size_t blank = piece.find_last_of(' ');
    const std::string_view word = blank == std::string_view::npos ? piece : piece.substr(blank + 1);
    if (!word.empty() && word[0] == '@' && (word.size() == 1 || word.back() != '@')) return true;
    return piece.size() > 2 && piece[0] == '0' && piece[1] == ' ' && piece[2] == '@' &&
           piece.find(' ', 2) == std::string_view::npos;
  }

  // A line made after the import (no original form): written as it is
  // stored, except that CONC lines made after the import that continue it
  // from a cut inside a label or pointer are joined back onto it (the one
  // split of the program cuts there only where no other place exists).
  int JoinUnsafeCuts(const store::LineRecord& r, std::string_view text, std::string_view end, int32_t& last) {
    std::string whole = store::StripEditorMarks(text);
    store::LineRecord m = r;
    bool joined = false;
    for (int64_t steps = count_; EndsInsideALabel(whole) && steps > 0; --steps) {
      const int32_t next = m.next;
      if (next < static_cast<int64_t>(forms_.style().importRecords) || next >= count_) break;
      if (int e = reader_.Read(next, m)) return e;
      if (!store::IsConcLine(Unmarked(store::Text(m)))) break;
      whole += store::StripEditorMarks(store::ConcText(store::Text(m)));
      last = next;
      joined = true;
    }
    if (!joined) {
      Plain(text, end);
      return 0;
    }
    if (!whole.empty() && whole[0] != ' ') Out(whole, end);
    return 0;
  }

  static constexpr size_t kLongestLine = 255;
  struct Member {
    int32_t record;
    std::string text;
  };
  store::OriginalForms& forms_;
  BlockReader& reader_;
  TextWriter& out_;
  int64_t count_;
  bool gedcom7_;
  const std::function<void(std::string_view)>& onLevel0_;
  std::string_view newEnd_;
  bool quiet_ = false;
  std::vector<Member> members_;
};

int WriteWithForms(store::WorkFiles& w, FileLayer& files, TextWriter& out,
                   const std::function<void(std::string_view)>& onLevel0, bool& broken) {
  int64_t count = store::LineRecordCount(w);
  struct stat st;
  broken = fstat(w.wrk.fd, &st) == 0 && st.st_size % store::kLineRecordSize != 0;
  BlockReader reader(files, w.wrk.fd, count);
  bool gedcom7 = false, utf16 = false;
  if (int e = ReadHeaderVersion(reader, count, gedcom7, utf16)) return e;
  FormWriter writer(w, reader, out, count, gedcom7, onLevel0);
  return writer.Write(broken);
}

}  // namespace

int ExportWorkFile(store::WorkFiles& w, const std::string& named,
                   const std::function<void(std::string_view)>& onLevel0) {
  FileLayer& files = store::FilesOf(w);
  if (w.wrk.fd < 0) return store::kErrFileClosed;
  // Work files left behind the journal by a failed write would save a torn
  // document: mended first, or no save.
  if (store::WorkFilesUnmended(w) && store::MendWorkFiles(w) != 0) return store::kErrWorkFilesUnmended;
  // The side file's entries are read at the first save, not at the load. A
  // side file whose entries do not decode is not used, as one whose header
  // does not at the load: the lines go out as stored. A read error fails
  // the save.
  if (w.forms) {
    if (int e = w.forms->Index()) {
      if (!w.forms->damaged()) return e;
      w.forms.reset();
    }
  }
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
  e = w.forms ? WriteWithForms(w, files, out, onLevel0, broken) : WriteChain(w, files, out, onLevel0, broken);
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
