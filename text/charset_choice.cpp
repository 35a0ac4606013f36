// Deciding a document's set, and the UTF-16 converter.
#include <iconv.h>
#include <uchardet.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "text/codec.h"

namespace text {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: where char is signed, a byte over 127 would reach toupper
  // as a negative number, which it does not accept.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether s[i..] is a valid UTF-8 sequence of two or more bytes; its length.
size_t MultibyteAt(std::string_view s, size_t i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  // Lead bytes 0xC0, 0xC1 and 0xF5 upwards get length 0, as do lone continuation bytes, so an
  // ASCII byte or a stray 0x80 at i is no sequence either.
  size_t len = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  // Reading s[i + 1] stays in range, as len is at least 2 here and i + len was checked. The second
  // byte alone settles the four cases below: E0 9F xx, for instance, would encode a code point
  // under U+0800, which has a two-byte form.
  const auto b1 = static_cast<uint8_t>(s[i + 1]);
  if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
  if (b0 == 0xED && b1 >= 0xA0) return 0;  // surrogate
  if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
  if (b0 == 0xF4 && b1 >= 0x90) return 0;  // past U+10FFFF
  return len;
}

// A set the user names with PELORIN_CHARSET.
bool OverrideCodec(const char* name, Codec& codec) {
  // An unset or empty variable means no override. A name that iconv does not know, or that is a
  // multibyte set, also gives false and leaves codec as it was, so the choice goes on as if
  // nothing had been set.
  if (!name || !*name) return false;
  std::string upper = Upper(Trim(name));
  if (upper == "UTF-8" || upper == "UTF8") {
    codec = Utf8Codec();
    return true;
  }
  if (upper == "ANSEL") {
    codec = AnselCodec();
    return true;
  }
  return SingleByteCodec(upper, codec, upper);
}

// Fewer bytes over 127 than this tell too little: the guess is unsure.
constexpr size_t kFewestGuessBytes = 24;

// A character a word of a name or a place is made of.
bool IsLetter(char32_t c) {
  // The multiplication and division signs (U+00D7, U+00F7) sit among the accented Latin letters
  // and are taken out. The second range is the Greek block.
  return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF);
}

// Whether every byte over 127 in `sample` is a character in the set; the
// number of those bytes and of the letters among them.
bool AllCharacters(const Codec& codec, std::string_view sample, size_t& high, size_t& letters) {
  // The counts are complete only when the result is true; a byte with no character ends the loop
  // early. Both are reset here, so the same variables can serve a second codec.
  high = letters = 0;
  for (char ch : sample) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) continue;
    ++high;
    if (IsEscape(codec.table[b])) return false;
    if (IsLetter(codec.table[b])) ++letters;
  }
  return true;
}

// The codec for a name uchardet gives, shown as the project shows it.
bool CodecForDetectedName(const std::string& name, Codec& codec) {
  if (name == "ISO-8859-1" || name == "WINDOWS-1252") {  // Windows-1252 holds every character of ISO-8859-1
    codec = Windows1252Codec();
    return true;
  }
  if (name == "IBM437") {
    codec = CodePage437Codec();
    return true;
  }
  std::string shown = name;
  // Only the shown name changes: "WINDOWS-1250" is displayed as "Windows-1250", while iconv still
  // gets the name as detected. SingleByteCodec refuses multibyte sets, so such a guess ends as no
  // guess.
  if (name.rfind("WINDOWS-", 0) == 0) shown = "Windows-" + name.substr(8);
  return SingleByteCodec(name, codec, shown);
}

// The new notice for a guessed set.
std::string GuessNotice(const Codec& codec) {
  return "Read as " + codec.name + ", guessed from the bytes (PELORIN_CHARSET chooses another)";
}

}  // namespace

// Leaves codec untouched when it returns false, so a caller can put its default there first and
// ignore the result, as ChooseCharset does for a file that wrongly says UTF-8.
bool GuessSingleByteSet(std::string_view sample, Codec& codec) {
  if (sample.empty()) return false;
  uchardet_t detector = uchardet_new();
  if (!detector) return false;
  std::string name;
  if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
    uchardet_data_end(detector);
    // The name is copied before the detector is deleted, because the returned string belongs to
    // the detector.
    name = Upper(uchardet_get_charset(detector));
  }
  uchardet_delete(detector);
  if (name.empty() || name == "ASCII" || name == "UTF-8") return false;
  Codec guessed;
  if (!CodecForDetectedName(name, guessed)) return false;
  size_t high = 0, letters = 0;
  if (AllCharacters(guessed, sample, high, letters) && high >= kFewestGuessBytes) {
    codec = std::move(guessed);
    return true;
  }
  // CP437 is tried only when the detector named a set of the ISO-8859 or Windows-125x families and
  // that guess did not hold.
  if (name.rfind("ISO-8859-", 0) != 0 && name.rfind("WINDOWS-125", 0) != 0) return false;
  Codec dos = CodePage437Codec();
  // At least nine in ten of the high bytes must be letters in CP437, or the text would be full of
  // box drawing and signs. With 30 high bytes, 27 letters pass and 26 do not.
  if (!AllCharacters(dos, sample, high, letters) || high < kFewestGuessBytes || letters * 10 < high * 9) return false;
  codec = std::move(dos);
  return true;
}

// Called line by line, it gathers evidence in e: validUtf8 can only fall to false here, multibyte
// and highBytes can only rise to true. A file with both good and bad sequences thus ends with
// multibyte true and validUtf8 false, a mix that ChooseCharset tells apart.
void Observe(CharsetEvidence& e, std::string_view line) {
  size_t i = 0;
  const size_t n = line.size();
  bool high = false;
  while (i < n) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= n) {
      uint64_t word;
      // memcpy reads the eight bytes at whatever alignment the line has. The mask tests the top
      // bit of each byte, so byte order makes no difference.
      std::memcpy(&word, line.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<uint8_t>(line[i]) < 0x80) {
      ++i;
      continue;
    }
    e.highBytes = high = true;
    size_t len = MultibyteAt(line, i);
    if (len == 0) {
      e.validUtf8 = false;
      ++i;
    } else {
      e.multibyte = true;
      i += len;
    }
  }
  // Only lines with a high byte enter the sample, since plain ASCII says nothing about the set.
  // The last line is cut to fit, and its newline may take the sample one byte past
  // kCharsetSampleBytes.
  if (high && e.sample.size() < kCharsetSampleBytes) {
    e.sample.append(line.substr(0, kCharsetSampleBytes - e.sample.size()));
    e.sample += '\n';
  }
}

std::string CharValueOf(std::string_view line) {
  std::string_view t = Trim(line);
  // Six characters is the length of a bare "1 CHAR", which gives an empty value, the same as a
  // line of another kind.
  if (t.size() < 6 || t[0] != '1' || t[1] != ' ') return {};
  t.remove_prefix(2);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  // The tag must end after four letters: "1 CHAR ANSEL" gives "ANSEL", but "1 CHARSET ANSEL" gives
  // nothing.
  if (t.substr(0, 4) != "CHAR" || (t.size() > 4 && t[4] != ' ')) return {};
  return std::string(Trim(t.substr(4)));
}

// The order of the tests is the precedence: UTF-16, then the user's override, then a declared
// UTF-8, then bytes that look like UTF-8, then the declared set, and last a guess.
CharsetChoice ChooseCharset(std::string_view charValue, const CharsetEvidence& e, const char* overrideName) {
  CharsetChoice choice;
  const std::string value = Upper(Trim(charValue));
  const bool looksUtf8 = e.validUtf8 && e.multibyte;
  // Comes before the override, which therefore has no effect on a file that declares UTF-16.
  if (value == "UNICODE" || value == "UTF-16") {
    choice.codec = Utf8Codec();
    choice.utf16 = true;
    choice.notice = "UTF-16 file: shown as UTF-8, saved back as UTF-16";
    return choice;
  }
  if (OverrideCodec(overrideName, choice.codec)) {
    choice.notice = "Characters read as " + choice.codec.name + " (PELORIN_CHARSET)";
    return choice;
  }
  if (value == "UTF-8" || value == "UTF8" || (value.empty() && e.byteOrderMark)) {
    // One valid multibyte sequence is enough to keep UTF-8, even beside broken bytes. Only a file
    // whose high bytes form no sequence at all, such as a lone 0xE9 for é, is read as a
    // single-byte set.
    if (!e.validUtf8 && !e.multibyte) {
      choice.codec = Windows1252Codec();
      GuessSingleByteSet(e.sample, choice.codec);
      choice.notice = "The file says UTF-8 but its bytes are not: shown as " + choice.codec.name;
    }
    return choice;  // UTF-8
  }
  Codec declared;
  bool known = true;
  if (value == "ANSEL") declared = AnselCodec();
  else if (value == "ANSI") declared = Windows1252Codec();
  else if (value == "IBMPC" || value == "IBM DOS" || value == "IBM-PC" || value == "IBM PC") declared = CodePage437Codec();
  else if (value == "MACINTOSH") declared = MacRomanCodec();
  else if (value == "ASCII") {
    // High bytes contradict ASCII, so the set starts as Windows-1252 and may be replaced by the
    // guess further down.
    if (e.highBytes) declared = Windows1252Codec();
    else if (!SingleByteCodec("ASCII", declared, "ASCII")) declared = Windows1252Codec();
  } else known = false;

  if (looksUtf8) {
    choice.codec = Utf8Codec();
    if (known) choice.notice = "The file says " + std::string(Trim(charValue)) + " but its bytes are UTF-8: shown as UTF-8";
    return choice;
  }
  choice.codec = known ? declared : Windows1252Codec();
  // ANSI and ASCII are loose labels, so the bytes may overrule them; ANSEL, the IBM names and
  // MACINTOSH stand as declared. Without high bytes there is nothing to guess from and no notice
  // is given.
  const bool guess = !known || value == "ANSI" || value == "ASCII";
  if (guess && e.highBytes && GuessSingleByteSet(e.sample, choice.codec)) choice.notice = GuessNotice(choice.codec);
  return choice;
}

Utf16Order DetectUtf16(std::string_view s, size_t* bomBytes) {
  if (bomBytes) *bomBytes = 0;
  auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (s.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    if (bomBytes) *bomBytes = 2;
    return Utf16Order::kLittleEndian;
  }
  if (s.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    if (bomBytes) *bomBytes = 2;
    return Utf16Order::kBigEndian;
  }
  if (s.size() >= 4) {
    // Without a mark, the first two characters must look like ASCII or Latin-1: "0 " is 30 00 20
    // 00 in little-endian order and 00 30 00 20 in big-endian. The size reported for the mark is
    // then 0.
    if (at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0) return Utf16Order::kLittleEndian;
    if (at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0) return Utf16Order::kBigEndian;
  }
  return Utf16Order::kNone;
}

Utf16Converter::Utf16Converter(Utf16Order order, bool toUtf8) : toUtf8_(toUtf8) {
  // An order of kNone is treated as little-endian. Since the name fixes the byte order, iconv
  // writes no byte order mark of its own.
  const char* utf16 = order == Utf16Order::kBigEndian ? "UTF-16BE" : "UTF-16LE";
  iconv_t cd = toUtf8 ? iconv_open("UTF-8", utf16) : iconv_open(utf16, "UTF-8");
  if (cd != reinterpret_cast<iconv_t>(-1)) cd_ = cd;
  bigEndian_ = order == Utf16Order::kBigEndian;
}

Utf16Converter::~Utf16Converter() {
  if (cd_) iconv_close(static_cast<iconv_t>(cd_));
}

void Utf16Converter::Replacement(std::string& out) const {
  if (toUtf8_) out += "\xEF\xBF\xBD";
  else out += bigEndian_ ? "\xFF\xFD" : "\xFD\xFF";
}

// Input may be cut at any byte between calls. Bytes that do not yet make a whole character wait in
// pending_ and are put before the next piece; Finish must follow the last piece to account for
// them.
void Utf16Converter::Convert(std::string_view in, std::string& out) {
  if (!cd_) return;
  pending_.append(in);
  char* ip = pending_.data();
  size_t il = pending_.size();
  char buffer[8192];
  while (il > 0) {
    char* op = buffer;
    size_t ol = sizeof buffer;
    size_t r = iconv(static_cast<iconv_t>(cd_), &ip, &il, &op, &ol);
    out.append(buffer, static_cast<size_t>(op - buffer));
    if (r != static_cast<size_t>(-1)) break;
    // The buffer was full: its contents are already in out, and iconv has moved ip and il on, so
    // the loop resumes where it stopped.
    if (errno == E2BIG) continue;
    if (errno == EINVAL) break;  // a cut unit: kept for the next call
    // An invalid unit: one replacement character for it.
    Replacement(out);
    // In UTF-16 a whole two-byte unit is skipped to stay aligned with the units that follow; in
    // UTF-8 one byte is enough to look for the next lead byte.
    size_t skip = toUtf8_ ? std::min<size_t>(2, il) : 1;
    ip += skip;
    il -= skip;
  }
  // Drops what was consumed. ip points into pending_, so the string must not change before the
  // loop is over. From 41 00 42 in little-endian order, "A" is written and 42 remains.
  pending_.erase(0, pending_.size() - il);
}

void Utf16Converter::Finish(std::string& out) {
  // However many bytes are left over, they become one replacement character.
  if (!pending_.empty()) Replacement(out);
  pending_.clear();
}

}  // namespace text
