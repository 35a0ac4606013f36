// The import and the export without any screen: the menu actions in
// actions.h wrap these with the prompts, the progress texts and the error
// reports. Tests, the benchmark and the fuzz target call them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/file_layer.h"
#include "store/original_forms.h"
#include "store/source_identity.h"
#include "text/codec.h"
#include "store/work_files.h"

namespace gedcom_io {

constexpr int64_t kFreeSpaceLimit = 5000;

// Reads a GEDCOM text file line by line through a buffer. A line ends at
// CR LF, LF CR, a lone CR or a lone LF (lineEnd() tells which, kNone for
// a last line without one); character 26 or the physical end ends the
// file (tail() keeps the 26 and what follows it, up to 1 MiB). A UTF-8
// byte-order mark at the very start is skipped. A
// UTF-16 file (little- or big-endian, told by its byte-order mark or by the
// zero bytes of its first characters) is read as UTF-8: the lines come out
// converted. Lines are returned whole up to kMaxLineBytes; a longer line
// ends the reading with kErrLineTooLong (tooLongLine() names it), so that no
// input, however long its lines (a file of zeros, /dev/zero), is held in
// memory beyond that.
constexpr size_t kMaxLineBytes = size_t(1) << 20;  // far above any real GEDCOM line
constexpr int kErrLineTooLong = 106;
// "line 12 is longer than 1048576 bytes"
std::string LineTooLongText(int64_t line);

class GedcomLineReader {
 public:
  // `checksummed` false: the bytes are counted but no CRC is made (a
  // reader that only checks the text has no use for it).
  GedcomLineReader(store::FileLayer& files, int fd, bool checksummed = true)
      : files_(files), fd_(fd), checksummed_(checksummed) {}
  // False at the end of the file (then error() tells whether a read failed,
  // or a line was too long).
  bool Next(std::string& line);
  int error() const { return error_; }
  int64_t tooLongLine() const { return tooLongLine_; }  // 1-based; 0: none
  bool utf16() const { return utf16_ != nullptr; }      // the file is UTF-16 (known after the first Next)
  bool byteOrderMark() const { return byteOrderMark_; }  // it began with a UTF-8 byte-order mark
  text::Utf16Order utf16Order() const { return utf16Order_; }
  bool utf16ByteOrderMark() const { return utf16Bom_; }
  store::LineEnd lineEnd() const { return lineEnd_; }  // of the line Next gave last
  const std::string& tail() const { return tail_; }
  // CRC-32 and count of the file's bytes read so far (as stored, before any
  // conversion). ReadRest reads what Next left unread (after the end mark
  // 26) so that they cover the whole file; it returns the I/O error.
  uint32_t checksum() const { return crc_; }
  int64_t bytesRead() const { return bytes_; }
  int ReadRest();

 private:
  static constexpr size_t kMaxTail = 1 << 20;
  void Count(const char* data, size_t n);
  bool Fill();
  void KeepTail();
  bool Convert(std::string_view raw, bool last);
  store::FileLayer& files_;
  int fd_;
  bool checksummed_;
  std::string buffer_ = std::string(1 << 18, '\0');
  size_t pos_ = 0, end_ = 0;
  bool started_ = false, ended_ = false;
  bool detected_ = false, byteOrderMark_ = false, utf16Bom_ = false;
  text::Utf16Order utf16Order_ = text::Utf16Order::kNone;
  store::LineEnd lineEnd_ = store::LineEnd::kNone;
  std::string tail_;
  std::unique_ptr<text::Utf16Converter> utf16_;
  std::string raw_;  // UTF-16 files: the bytes read, before the conversion
  int error_ = 0;
  int64_t lines_ = 0;  // lines returned so far
  int64_t tooLongLine_ = 0;
  uint32_t crc_ = 0;
  int64_t bytes_ = 0;
};

// Opens the file and reads its first line, trimmed. Returns the I/O error
// (kErrLineTooLong for a first line longer than kMaxLineBytes).
int ReadFirstLine(store::FileLayer& files, const std::string& path, std::string& line);

// What the import has done so far, for its progress display.
struct ImportProgress {
  uint32_t persons = 0, families = 0;
  int64_t freeBytes = 0;        // the last free-space figure measured
  int64_t lines = 0;            // lines of the file read
  std::string_view level0;      // the last level-0 line stored ("" before the first)
  bool final = false;           // the import is at its end: show it whatever the time
};

// Lines between two calls of onProgress: the import looks at no clock, the
// hook decides (by its own clock) whether to draw.
constexpr int64_t kProgressLines = 1024;

struct ImportHooks {
  // At the start, every kProgressLines lines, and at the end (final).
  std::function<void(const ImportProgress&)> onProgress;
  // Every record as it is stored, in file order (a fresh import's document
  // order): its text as the record holds it (a page-break mark included)
  // and its number. A floor above checks the lines in the import's own pass.
  std::function<void(std::string_view text, int32_t record)> onRecord;
};

enum class ImportOutcome {
  kImported,   // the three files exist under their names (closed)
  kDiskFull,   // fewer than kFreeSpaceLimit bytes free (or a full disk); nothing left behind
  kFailed,     // an I/O error (in ImportResult::error); nothing left behind
};
struct ImportResult {
  ImportOutcome outcome = ImportOutcome::kImported;
  int error = 0;
  uint32_t persons = 0, families = 0;
  int64_t records = 0;
  text::CharsetEvidence evidence;  // what the file's bytes (all of them) say about its set
  bool utf16 = false;              // the file was UTF-16, stored as UTF-8
  int64_t tooLongLine = 0;         // kErrLineTooLong: the line refused
  store::SourceIdentity source;    // the file imported: its stat and the checksum of its bytes
};

// Imports the GEDCOM file into the three files named in w (AssignNames)
// and the side file of the lines' original forms,
// building them under temporary names beside them and renaming them only
// when the import, page-break marks included, is complete (the work file
// last). The free space of spaceDir is the guard. w's files are left closed.
ImportResult ImportToWorkFiles(store::WorkFiles& w, const std::string& gedcomPath, const std::string& spaceDir,
                               const ImportHooks& hooks = {});
// What the temporary name a file is built under begins with: `name` +
// ".tmp", followed by six characters of mkstemp.
std::string TempStem(const std::string& name);

// Tells from the header's lines, given one by one from "0 HEAD" on, whether
// the file is GEDCOM 7 ("2 VERS 7..." under "1 GEDC"), and its CHAR value. Next returns false
// once the header has ended (at the next level-0 line).
struct HeaderVersionScan {
  bool Next(std::string_view line);
  bool gedcom7 = false;
  std::string charValue;  // the value of its "1 CHAR" line ("" when none)
  bool inGedc = false;
  bool started = false;
};
// The value of the header's "1 CHAR" line, read along the chain from record
// 0 up to the next level-0 line ("" when the header has none). A failed
// read ends the walk (its error in *readError when given).
std::string HeaderCharValue(const store::WorkFiles& w, int* readError = nullptr);
// The character set of the open work file's document (text::ChooseCharset):
// from the header's CHAR line and the bytes, which are `imported` (what an
// import saw of the whole file) or, for a resumed work file (null), the
// first megabyte of records. overrideName: PELORIN_CHARSET (null: unset).
text::CharsetChoice ChooseDocumentCharset(const store::WorkFiles& w, const text::CharsetEvidence* imported,
                                          const char* overrideName);

// Writes the chain of the open work file from record 0 as GEDCOM. With the
// side file of original forms (w.forms, original_forms.h) every line no
// edit changed goes out byte for byte as it was read (its blanks, its line
// end, a long line whole, the lines after "0 TRLR", the file's byte-order
// mark, UTF-16 byte order and tail), an edited line in the file's style
// (its own line end, the file's encoding), and a line the import had split
// and an edit touched joined back into one line where the version allows
// (GEDCOM 7: any length; otherwise 255 characters, longer ones in CONC
// pieces of up to 255, and one line where no cut is safe). Without it (work
// files of an earlier version): up to "0 TRLR" with CR LF line ends,
// without the editor's marks, empty lines and lines that begin with a
// blank, and "0 TRLR" last; GEDCOM 7 has no CONC and no line-length limit:
// for a file whose header says so, every CONC line is joined back onto the
// line it continues (so a 7.0 file stays 7.0), and a document whose header
// says "1 CHAR UNICODE" is written as UTF-16 little-endian with a
// byte-order mark. Writes a temporary file beside the target, flushes it
// to disk and renames it over the target only when everything was read
// and written without error; the target is never left half written.
// onLevel0 sees every level-0 line of the document written. Returns the
// first I/O error (0: saved); a target that is one of the open work or
// index files is refused with 5 (the erase after the save would delete it),
// work files that a failed write left unmended and that cannot be mended
// now with store::kErrWorkFilesUnmended.
// A target that is a symbolic link is written into the file the link
// names (ResolveLinks), and the link stays as it is.
int ExportWorkFile(store::WorkFiles& w, const std::string& target,
                   const std::function<void(std::string_view)>& onLevel0 = {});
// The file a path names once its links are followed (the path itself when
// it is no link); a link to a file that does not exist yet gives that file.
std::string ResolveLinks(const std::string& path);

}  // namespace gedcom_io
