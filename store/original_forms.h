// The record of original forms beside the work file (family.ORG): what the
// GEDCOM file's bytes held that the line records do not, so that a save
// gives back the file as it was read wherever the user changed nothing.
//
// The line records hold every line as the editor works on it: trimmed, and
// in pieces of at most 80 characters. The side file holds, written once by
// the import and never changed after it,
//  - the file's own properties: the byte-order mark, UTF-16 and its byte
//    order, whether the file had a trailer, and the bytes after its last
//    line (a Ctrl-Z and whatever follows it);
//  - the line ends, as runs: an entry names the line end of its record and
//    of every record of the import after it up to the next entry;
//  - for each line whose bytes are not its stored text, its original form:
//    the blanks trimmed at both ends, or the number of pieces a long line
//    was stored in (a line that could not be cut safely, a long label or
//    pointer, too: it is saved as one line whatever happens to it).
// A form names the text the record (with its pieces) held at the import by
// its length and a 64-bit hash. A save writes the original form only while
// the records still hold that text; a record that was rewritten with any
// other text is saved as it now stands, in the file's style. So undo, redo
// and the journal's recovery need nothing of this file: it describes the
// import, and every record is compared with it when it is written out.
//
// File, little-endian:
//   header, 48 bytes:
//     0   8  "PELORG02"
//     8   4  records of the work file the import wrote
//    12   4  entry count
//    16   8  offset of the tail bytes
//    24   4  length of the tail bytes
//    28   1  the file's line end for new lines (LineEnd)
//    29   1  1: the file began with a UTF-8 byte-order mark
//    30   1  UTF-16 byte order (0 none, 1 little-endian, 2 big-endian)
//    31   1  1: the UTF-16 file began with a byte-order mark
//    32   1  1: the file had a "0 TRLR" line
//    33   1  1: bytes 34..43 hold what the import noted of the level-0
//              lines before the first "0 TRLR" (0: an earlier version, or
//              an "S" label it could not read whole; FileStyle)
//    34   4  the record of that "0 TRLR" + 1 (0: none)
//    38   4  the record of the level-0 line whose "S<n>@" label has the
//              greatest n + 1 (0: none)
//    42   2  the low 16 bits of that n
//    44   4  CRC-32 of bytes 0..43
//   entries from byte 48 on, in increasing record order:
//     the record number less the one of the entry before (varint; the
//     first: the record number plus 1), then a byte: the line end (bits
//     0-2), the form kind (bits 3-4, FormKind), bit 5 set when blanks were
//     trimmed;
//   and with a form: lead and trail blanks (varints, with bit 5 only), the
//   text length (varint), the text's hash (8 bytes), then for kPieces the
//   piece count (varint).
//   the tail bytes (in the store's encoding: UTF-8 for a UTF-16 file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class FileLayer;

enum class LineEnd : uint8_t { kCrLf = 0, kLf = 1, kCr = 2, kLfCr = 3, kNone = 4 };
std::string_view LineEndBytes(LineEnd e);

enum class FormKind : uint8_t {
  kNone = 0,    // the entry gives only the line end
  kPlain = 1,   // one record; blanks trimmed
  kPieces = 2,  // a long line stored in `pieces` records (CONC pieces after the first)
};

struct FileStyle {
  uint32_t importRecords = 0;
  LineEnd lineEnd = LineEnd::kCrLf;  // of new lines
  bool utf8Bom = false;
  uint8_t utf16 = 0;  // 0 none, 1 little-endian, 2 big-endian
  bool utf16Bom = false;
  bool trailer = true;
  std::string tail;  // bytes after the last line
  // The level-0 lines of the import's chain up to its first "0 TRLR" (the
  // raw texts, as a walk of the chain reads them), for F7 without a walk
  // (label_index.h, FindLevel0Landmarks): that record, and the line whose
  // "S<n>@" label ("0 @S12@ SUBM", a source "0 @S3@ SOUR" too) has the
  // greatest n, the first of equals. Not noted when one of those labels
  // had no closing "@" (a label cut short stands for any longer one).
  bool level0Noted = false;
  int32_t trailerRecord = -1;
  int32_t greatestSRecord = -1;
  uint16_t greatestSLow = 0;  // n's low 16 bits, to tell the line still holds it
};

struct OriginalForm {
  int32_t record = -1;
  LineEnd lineEnd = LineEnd::kCrLf;
  FormKind kind = FormKind::kNone;
  uint32_t lead = 0, trail = 0;  // blanks trimmed before and after the text
  uint32_t length = 0;           // the text's length
  uint64_t hash = 0;
  uint32_t pieces = 1;
};

// The hash a form names its text by.
uint64_t FormHash(std::string_view text);

// Builds the side file at the import (entries in increasing record order).
class OriginalFormsWriter {
 public:
  OriginalFormsWriter(FileLayer& files, int fd) : files_(files), fd_(fd) {}
  void Add(const OriginalForm& f);
  // Writes what is buffered, the tail and the header; returns the first I/O error.
  int Finish(const FileStyle& style);
  int Flush();
  size_t Pending() const { return buffer_.size(); }
  uint32_t count() const { return count_; }

 private:
  FileLayer& files_;
  int fd_;
  std::string buffer_;
  int64_t offset_ = 48;
  uint32_t count_ = 0;
  int32_t previous_ = -1;  // the record of the entry before
  int error_ = 0;
};

// The side file of an open work file, read through a small cache; `Find`
// walks it best in increasing record order, as a save does.
class OriginalForms {
 public:
  // Opens and reads the header and the tail bytes (a resume reads no more
  // of it). Returns the I/O error; a file that is not a side file gives 255.
  int Open(FileLayer& files, const std::string& name);
  ~OriginalForms();
  const FileStyle& style() const { return style_; }
  // Reads the entries' positions, once (the first Find does it too; a save
  // asks first). Returns the read error; entries that do not decode give
  // 255 and set damaged(), and so does every Find after it.
  int Index();
  bool damaged() const { return damaged_; }
  // The line end of record n and its form (kind kNone when it has none).
  // Returns the read error.
  int Find(int32_t n, OriginalForm& form);

 private:
  int IndexEntries();
  int Damaged();  // sets damaged_; returns 255
  int LoadBlock(size_t block);
  bool indexed_ = false, damaged_ = false;
  FileLayer* files_ = nullptr;
  int fd_ = -1;
  FileStyle style_;
  uint32_t count_ = 0;
  int64_t entriesEnd_ = 48;
  struct Mark {
    int32_t record;
    int32_t previous;  // the record of the entry before it
    int64_t offset;
  };
  std::vector<Mark> marks_;  // every kEvery-th entry
  size_t loaded_ = SIZE_MAX;
  std::vector<OriginalForm> block_;
  size_t at_ = 0;  // the entry of block_ the last Find stopped at
};

// Decodes one entry at `p` (up to `end`) that follows the entry of record
// `previous`; false when it is cut or damaged.
bool DecodeForm(const uint8_t*& p, const uint8_t* end, int32_t previous, OriginalForm& f);

}  // namespace store
