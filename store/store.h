// The line store's two record formats: the line records of the work file
// and the index records of the persons and families index files.
//
// Invariants of the work file (CheckWorkFiles tests them):
//  1. Record 0 holds the document's first line; the document is the chain
//     from record 0 along the next numbers up to the first "0 TRLR".
//  2. Along the chain, each record's previous number names the record
//     before it (record 0's is -1).
//  3. Lines are only ever appended and linked in, or unlinked; an unlinked
//     record stays in the file, unreachable.
//  4. A next number outside the file ends the chain. Only a fresh import
//     writes one that a later append could make valid (the last record's
//     next is the record count); every link the chain operations write is
//     a record of the file or -1.
//
// Line record, 89 bytes, little-endian, no header; record n at n * 89:
//   0   1  text length (0..80)
//   1  80  text bytes (only the first `length` count)
//  81   4  next record number (int32)
//  85   4  previous record number (int32)
// Index record, 15 bytes; record n at n * 15:
//   0   1  label length (0..10; 11..255 for a longer label, see below)
//   1  10  label (e.g. "I21@")
//  11   4  record number (int32) of the structure's level-0 line
// A label longer than 10 characters ("I392005955647@") is kept by its length
// (at most 255) and its last 10 characters (14 and "005955647@"); its whole
// text is on the line the record names. Lookups compare the two, then the
// line (store/label_index.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/codec.h"

namespace store {

constexpr int kLineRecordSize = 89;
constexpr int kIndexRecordSize = 15;
constexpr int kMaxLineText = 80;
constexpr int kMaxLabel = 10;
constexpr int kMaxLongLabel = 255;  // the length byte of a long label saturates here
using text::kFiller;     // 176: fills unused page lines
using text::kPageBreak;  // 16: starts a new page section

struct LineRecord {
  uint8_t length = 0;
  char text[kMaxLineText] = {};
  int32_t next = 0;
  int32_t previous = 0;
};
struct IndexRecord {
  uint8_t length = 0;
  char label[kMaxLabel] = {};
  int32_t record = 0;
};

std::string_view Text(const LineRecord& r);      // length clamped to 80
void SetText(LineRecord& r, std::string_view t); // cut at 80
std::string_view Label(const IndexRecord& r);    // length clamped to 10: a long label's last 10 characters
// Sets the label: as it is up to 10 characters; a longer one by its length
// and its last 10 characters.
void SetLabel(IndexRecord& r, std::string_view l);
// The record holds a label longer than 10 characters.
bool IsLongEntry(const IndexRecord& r);
// The record's length and characters agree with `label` (for a long label
// the line it names has the last word).
bool EntryMayHold(const IndexRecord& r, std::string_view label);
// Copies n bytes where n is small (a line's text) and known to be: the
// compiler, told of the bound, makes the copy with a string instruction
// that costs several times the library's copy at these sizes, so the bound
// is kept from it.
inline void CopyShort(void* to, const void* from, size_t n) {
#if defined(__GNUC__)
  asm("" : "+r"(n));
#endif
  if (n) std::memcpy(to, from, n);
}
void EncodeLine(const LineRecord& r, uint8_t out[kLineRecordSize]);
// The same for a record of `text` (cut at 80) and its links, with no LineRecord between.
void EncodeLine(std::string_view text, int32_t next, int32_t previous, uint8_t out[kLineRecordSize]);
LineRecord DecodeLine(const uint8_t in[kLineRecordSize]);
void EncodeIndex(const IndexRecord& r, uint8_t out[kIndexRecordSize]);
IndexRecord DecodeIndex(const uint8_t in[kIndexRecordSize]);

}  // namespace store
