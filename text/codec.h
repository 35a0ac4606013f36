// The document's character sets: stored bytes to characters and back.
//
// Everything the program keeps (page lines, work-file records, search texts
// once typed) is the document's BYTES, as the file holds them. Characters
// (char32_t, Unicode code points) exist only at the edge to the screen and to
// the typing: the screen cells and the form buffers hold them. One Codec per
// document set does the conversion, and it is lossless both ways:
//
//  1. Decode never fails. A byte that does not decode (invalid UTF-8, a
//     control byte 0..31 or 127, a byte the set leaves unassigned, an ANSEL
//     accent with no letter after it) becomes the escape EscapeOf(byte),
//     one of the reserved code points U+DC00..U+DCFF (lone surrogates, which
//     no real text can contain). The screen shows an escape as the byte's PC
//     glyph; Encode turns it back into the same byte.
//  2. A text whose first byte is the page filler 176 is a filler row of the
//     structure page (no GEDCOM line starts with it): every byte of it
//     decodes as its escape, whatever the set would make of 176.
//  3. Decoded text is in NFC: a letter with its accents is one character
//     where Unicode has one for it (UTF-8 "e" + U+0301, ANSEL 0xE2 'e' both
//     give U+00E9). Accents left over stay as combining characters after
//     their letter (IsCombining); the screen puts them in their letter's cell.
//  4. Encode(Decode(b)) == b for every byte string b, except where rule 3
//     composed or reordered: those give the canonically equal bytes. A line
//     that nobody edited is therefore never re-encoded at all: callers keep
//     the stored bytes when the characters are the decoded ones.
//  5. Encode refuses (returns false) a character the set cannot hold.
//
// Sets: UTF-8; ANSEL (the one hand-made table, ansel.cpp); the single-byte
// sets of glibc's iconv (Windows-1252 for "ANSI", code page 437 for "IBMPC",
// Mac Roman for "MACINTOSH", ASCII, or any single-byte set a user names with
// PELORIN_CHARSET). utf8proc does the composing, the case folding and the
// character widths. UTF-16 files never reach a Codec: the import converts
// them to UTF-8 (ConvertUtf16ToUtf8) and the save converts back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text {

// ---- Escapes: the reserved code points of bytes that do not decode ----------
constexpr char32_t kEscapeBase = 0xDC00;
constexpr char32_t EscapeOf(uint8_t b) { return kEscapeBase + b; }
constexpr bool IsEscape(char32_t c) { return c >= kEscapeBase && c <= kEscapeBase + 0xFF; }
constexpr uint8_t EscapedByte(char32_t c) { return static_cast<uint8_t>(c - kEscapeBase); }

// The two bytes the editor's page gives a meaning of its own, defined here
// once (the store names them store::kFiller and store::kPageBreak).
constexpr uint8_t kFiller = 176;    // the structure page's empty-row filler
constexpr uint8_t kPageBreak = 16;  // the work file's page-break mark

// ---- Codecs ------------------------------------------------------------------
enum class CharSet {
  kUtf8,
  kAnsel,
  kSingleByte,  // a table made from one of iconv's single-byte sets
};

struct Codec {
  CharSet set = CharSet::kUtf8;
  std::string name = "UTF-8";  // shown to the user: "UTF-8", "ANSEL", "Windows-1252", "CP437", ...
  std::string iconvName;       // single-byte sets: the name iconv knows the set by
  // Single-byte sets and ANSEL: the character of each byte (an escape when the
  // byte has none; for ANSEL's accent bytes, the combining accent).
  std::array<char32_t, 256> table{};
  // The bytes of the table's characters, sorted by character (first byte wins).
  std::vector<std::pair<char32_t, uint8_t>> reverse;
};

Codec Utf8Codec();
Codec AnselCodec();
// A single-byte set of glibc's iconv ("CP1252", "CP437", "MACINTOSH",
// "CP1250", "ASCII", ...) shown as `shownName` (iconvName when empty).
// False when iconv does not know the name or the set is not single-byte
// (a byte sequence of more than one byte makes one character).
bool SingleByteCodec(const std::string& iconvName, Codec& codec, const std::string& shownName = "");
Codec Windows1252Codec();
Codec CodePage437Codec();
Codec MacRomanCodec();

// Bytes to characters (never fails; see the rules above).
std::u32string Decode(const Codec& codec, std::string_view bytes);
// The same, with the byte offset at which each character's bytes begin
// (offsets.size() == result.size(); a composed character and the accents
// left after it all carry the offset of their letter's cluster).
std::u32string DecodeWithOffsets(const Codec& codec, std::string_view bytes, std::vector<size_t>& offsets);

// Characters to bytes, appended to `out`. False, with `out` as it was, when
// a character cannot be written in the set (`bad`, when given, gets it).
bool Encode(const Codec& codec, std::u32string_view chars, std::string& out, char32_t* bad = nullptr);
// Whether the set can hold the character (escapes: always).
bool CanEncode(const Codec& codec, char32_t c);

// ---- Searching -----------------------------------------------------------------
// Finds `needle` in `haystack`, both the document's bytes in the codec's set,
// from byte `from` on. The match starts and ends on character boundaries (an
// ANSEL "e" never matches the letter of an accented é, nor UTF-8 bytes inside
// a character). With ignoreCase, both sides are compared case-folded by the
// Unicode rules (ü matches Ü, ß matches SS). Returns the byte offset of the
// match in haystack, or std::string_view::npos; `matchBytes` gets its length
// in haystack's bytes (which can differ from needle's length when case
// differs). An empty needle matches nothing.
size_t FindText(const Codec& codec, std::string_view haystack, std::string_view needle, size_t from,
                bool ignoreCase, size_t* matchBytes = nullptr);
// The case-folded characters of document bytes (for comparing two texts
// without regard to case: equal folds mean equal texts ignoring case).
std::u32string FoldCase(const Codec& codec, std::string_view bytes);

// ---- Characters on the screen ----------------------------------------------------
// Columns the terminal gives the character: 0 for combining accents, 2 for
// wide (East Asian) characters, 1 otherwise (escapes included). Inline for
// what fills most cells (ASCII, the escapes of the filler, box drawing).
int CharWidthOfOther(char32_t c);
inline int CharWidth(char32_t c) {
  if (c < 0x300 || IsEscape(c) || (c >= 0x2500 && c < 0x25A0)) return 1;
  return CharWidthOfOther(c);
}
// A combining accent (Unicode categories Mn, Me, Mc): it belongs to the
// character before it.
bool IsCombining(char32_t c);
// The capital of a letter (the letter itself when it has none).
char32_t UpperCase(char32_t c);
// A letter (Unicode categories L*), in any script.
bool IsLetter(char32_t c);
// A character a user may type into a text: printable, not an escape, not a
// control character, a surrogate or a non-character.
bool IsTypeable(char32_t c);
// The UTF-8 codec's Encode and Decode without the NFC step: characters to
// UTF-8 (escapes as their bytes), UTF-8 to characters (invalid bytes and
// control bytes become escapes). FromUtf8(ToUtf8(s)) == s and back.
std::string ToUtf8(std::u32string_view chars);
std::u32string FromUtf8(std::string_view utf8);

// ---- Deciding the document's set ---------------------------------------------------
// What the bytes of a document say about their set, gathered line by line.
struct CharsetEvidence {
  bool validUtf8 = true;     // no byte sequence was invalid UTF-8
  bool multibyte = false;    // at least one valid UTF-8 sequence of two or more bytes
  bool highBytes = false;    // at least one byte over 127
  bool byteOrderMark = false;  // the file began with a UTF-8 byte-order mark
  std::string sample;        // the first lines with bytes over 127 (up to kCharsetSampleBytes), for the guess
};
constexpr size_t kCharsetSampleBytes = 256 * 1024;
// Adds one line's bytes (a line holds whole characters; no sequence spans
// two lines). Fast on ASCII.
void Observe(CharsetEvidence& evidence, std::string_view line);

// The value of a header "1 CHAR value" line, trimmed ("" when the line is
// no CHAR line).
std::string CharValueOf(std::string_view line);

struct CharsetChoice {
  Codec codec;
  bool utf16 = false;      // "1 CHAR UNICODE": the file is saved as UTF-16
  std::string notice;      // what the editor tells the user once ("" when nothing)
};
// The set for a document with header CHAR value `charValue` ("" when the
// header has none) and the evidence of its bytes. `overrideName` (the value
// of PELORIN_CHARSET; null or "" when unset) names a single-byte iconv set,
// or UTF-8 or ANSEL, and wins when it is known (a UTF-16 file excepted: its
// work file holds UTF-8 whatever the user's set).
//   UTF-8 / UTF8 (or a byte-order mark): UTF-8.   ANSEL: ANSEL.
//   ANSI: Windows-1252.   IBMPC, IBM DOS: CP437.   MACINTOSH: Mac Roman.
//   ASCII: ASCII, or Windows-1252 when bytes over 127 occur.
//   UNICODE (a UTF-16 file the import converted): UTF-8, saved as UTF-16.
//   missing or unknown: UTF-8 when the bytes are valid UTF-8 with a multibyte
//   character, else Windows-1252.
// A file said to be ANSI, or naming no set or an unknown one, or said to be
// ASCII or UTF-8 with bytes that are not, has its single-byte set guessed
// from its bytes (GuessSingleByteSet), with a notice naming the set and
// PELORIN_CHARSET; an unsure guess keeps the choice above.
// The bytes decide against the CHAR line (with a notice): a file that is
// valid UTF-8 with multibyte characters is UTF-8, and a file said to be UTF-8
// with invalid bytes and no multibyte character at all is Windows-1252.
CharsetChoice ChooseCharset(std::string_view charValue, const CharsetEvidence& evidence,
                            const char* overrideName);

// The single-byte set the bytes of `sample` are written in, as uchardet
// tells it; false when it is unsure (fewer than a couple of dozen bytes over
// 127 to go by, or no answer), names a set that is not single-byte or
// that iconv does not know, or names a set in which some of the sample's bytes
// have no character. A set of the ISO-8859-1 kind refused so is tried as
// CP437 (the DOS code page, whose letters stand where those sets have control
// codes): taken when every byte is a character there and most are letters.
bool GuessSingleByteSet(std::string_view sample, Codec& codec);

// ---- UTF-16 --------------------------------------------------------------------------
enum class Utf16Order { kNone, kLittleEndian, kBigEndian };
// Whether a file that begins with these bytes is UTF-16: by its byte-order
// mark (*bomBytes = 2) or by the zero bytes of ASCII text ("0\0 \0H\0...").
Utf16Order DetectUtf16(std::string_view start, size_t* bomBytes = nullptr);

// A streaming converter between UTF-16 and UTF-8 (glibc's iconv). Input may
// be cut anywhere; Convert keeps an incomplete unit for the next call. An
// unpaired surrogate or invalid sequence becomes U+FFFD; nothing is dropped
// silently otherwise.
class Utf16Converter {
 public:
  // toUtf8: UTF-16 (of the given order) to UTF-8; else UTF-8 to UTF-16.
  Utf16Converter(Utf16Order order, bool toUtf8);
  ~Utf16Converter();
  Utf16Converter(const Utf16Converter&) = delete;
  Utf16Converter& operator=(const Utf16Converter&) = delete;
  bool ok() const { return cd_ != nullptr; }
  // Appends the converted bytes of `in` to `out`.
  void Convert(std::string_view in, std::string& out);
  // At the end of the input: what was left over (a cut unit) as U+FFFD.
  void Finish(std::string& out);

 private:
  void Replacement(std::string& out) const;  // U+FFFD in the output's form
  void* cd_ = nullptr;
  bool toUtf8_;
  bool bigEndian_ = false;
  std::string pending_;
};

}  // namespace text
