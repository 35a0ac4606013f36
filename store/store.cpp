/*
 * Converts line and index records between their structs and the fixed little-endian byte layouts
 * of the files, and sets or reads their length-counted texts. Writers cut a text to its field and
 * zero the rest; the readers Text and Label clamp the length byte, so a damaged one cannot lead
 * past the field.
 */
#include "store/store.h"

#include <algorithm>
#include <cstring>

namespace store {

// The shifts work on the unsigned value, so -1, the end of a chain, becomes four FF bytes and
// GetInt32 turns them back into -1.
static void PutInt32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

static int32_t GetInt32(const uint8_t* p) {
  uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(u);
}

std::string_view Text(const LineRecord& r) {
  return std::string_view(r.text, std::min<size_t>(r.length, kMaxLineText));
}

// Puts t, cut to the field's size, into a length-counted field; the bytes
// after it are zeroed. Returns the length.
template <size_t N>
static uint8_t SetCounted(char (&field)[N], std::string_view t) {
  size_t n = std::min(t.size(), N);
  std::memset(field, 0, N);
  if (n) std::memcpy(field, t.data(), n);
  return static_cast<uint8_t>(n);
}

void SetText(LineRecord& r, std::string_view t) { r.length = SetCounted(r.text, t); }

std::string_view Label(const IndexRecord& r) {
  return std::string_view(r.label, std::min<size_t>(r.length, kMaxLabel));
}

void SetLabel(IndexRecord& r, std::string_view l) {
  if (l.size() <= size_t(kMaxLabel)) {
    r.length = SetCounted(r.label, l);
    return;
  }
  SetCounted(r.label, l.substr(l.size() - kMaxLabel));
  // Replaces the 10 that SetCounted would give. A label of 300 characters gets 255, so from there
  // on lengths no longer tell labels apart.
  r.length = static_cast<uint8_t>(std::min<size_t>(l.size(), kMaxLongLabel));
}

// Relies on the length byte staying unclamped through EncodeIndex and DecodeIndex.
bool IsLongEntry(const IndexRecord& r) { return r.length > kMaxLabel; }

// A match is not proof: "I10000000001@" and "I20000000001@" both have 13 characters and end in
// "000000001@".
bool EntryMayHold(const IndexRecord& r, std::string_view label) {
  IndexRecord want;
  SetLabel(want, label);
  return want.length == r.length && Label(want) == Label(r);
}

void EncodeLine(const LineRecord& r, uint8_t out[kLineRecordSize]) {
  out[0] = r.length;
  std::memcpy(out + 1, r.text, kMaxLineText);
  PutInt32(out + 81, r.next);
  PutInt32(out + 85, r.previous);
}

void EncodeLine(std::string_view text, int32_t next, int32_t previous, uint8_t out[kLineRecordSize]) {
  const size_t n = std::min(text.size(), size_t(kMaxLineText));
  out[0] = static_cast<uint8_t>(n);
  // Zeroed first, since the copy fills only n bytes and whatever `out` held before would otherwise
  // go into the record.
  std::memset(out + 1, 0, size_t(kMaxLineText));
  CopyShort(out + 1, text.data(), n);
  PutInt32(out + 81, next);
  PutInt32(out + 85, previous);
}

LineRecord DecodeLine(const uint8_t in[kLineRecordSize]) {
  LineRecord r;
  r.length = std::min<uint8_t>(in[0], kMaxLineText);
  std::memcpy(r.text, in + 1, kMaxLineText);
  r.next = GetInt32(in + 81);
  r.previous = GetInt32(in + 85);
  return r;
}

void EncodeIndex(const IndexRecord& r, uint8_t out[kIndexRecordSize]) {
  out[0] = r.length;
  std::memcpy(out + 1, r.label, kMaxLabel);
  PutInt32(out + 11, r.record);
}

IndexRecord DecodeIndex(const uint8_t in[kIndexRecordSize]) {
  IndexRecord r;
  r.length = in[0];  // over 10: a long label's length (Label gives its last 10 characters)
  std::memcpy(r.label, in + 1, kMaxLabel);
  r.record = GetInt32(in + 11);
  return r;
}

}  // namespace store
