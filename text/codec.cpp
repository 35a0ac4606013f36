// The codecs: decoding, encoding, searching and the character properties.
//
// Decoding runs in two steps: the set's own step turns bytes into characters
// (escapes for what does not decode) and notes where each character's bytes
// begin; then every cluster (a character and the combining accents after
// it) that holds an accent is put in NFC by utf8proc.
#include "text/codec.h"

#include <iconv.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "text/ansel.h"

namespace text {
namespace {

// ---- UTF-8 ----

void AppendUtf8(std::string& out, char32_t c) {
  // Does not check its argument: callers must keep out escapes, surrogates and values past
  // U+10FFFF. For é (U+00E9), 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at s[i] (its code point in cp), or 0
// when the bytes there are no valid sequence: overlong forms, surrogates and
// code points past U+10FFFF are invalid.
size_t Utf8Sequence(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  // The smallest code point that needs this length. Anything below it is an overlong form: E0 80
  // 80 adds up to 0, under 0x800, and is refused at the end.
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // On failure cp may already hold a partial value, so callers must look at the returned length
  // first.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Covers the control range below the space, DEL, and 0x80..0x9F. The decoders turn these into
// escapes, so tabs and line ends are escapes too.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// ---- utf8proc helpers ----

// utf8proc_map over characters (none of them escapes).
std::u32string MapChars(std::u32string_view chars, utf8proc_option_t options) {
  // utf8proc_map takes and returns UTF-8, so the characters make a round trip through it. An
  // escape would not survive that, hence the condition above.
  std::string utf8;
  for (char32_t c : chars) AppendUtf8(utf8, c);
  utf8proc_uint8_t* mapped = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                    static_cast<utf8proc_ssize_t>(utf8.size()), &mapped, options);
  // On an error the characters come back unmapped, so callers need no failure path.
  if (n < 0) return std::u32string(chars);
  std::string_view out(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
  std::u32string result;
  for (size_t i = 0; i < out.size();) {
    char32_t cp = 0;
    size_t len = Utf8Sequence(out, i, cp);
    if (len == 0) break;  // utf8proc writes valid UTF-8 only
    result += cp;
    i += len;
  }
  // utf8proc_map allocates the result with malloc and leaves it to the caller to free.
  std::free(mapped);
  return result;
}

std::u32string Nfc(std::u32string_view chars) {
  return MapChars(chars, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
}
std::u32string Nfd(std::u32string_view chars) {
  return MapChars(chars, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
}
std::u32string Fold(std::u32string_view chars) {
  // For ASCII the result equals that of utf8proc, without the conversion and allocation. In the
  // general case folding can change the length: ß becomes "ss".
  bool ascii = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c < 0x80; });
  if (ascii) {
    std::u32string out(chars);
    for (char32_t& c : out)
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return out;
  }
  return MapChars(chars, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
}

// ---- The sets' own decoding step ----

struct Decoded {
  // chars and offsets run in parallel: offsets[k] is the byte where the cluster or character
  // behind chars[k] begins. Code that fills them without Add must keep the lengths equal.
  std::u32string chars;
  std::vector<size_t> offsets;
  void Add(char32_t c, size_t offset) {
    chars += c;
    offsets.push_back(offset);
  }
};

void DecodeUtf8Step(std::string_view bytes, Decoded& d) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    size_t len = Utf8Sequence(bytes, i, cp);
    // One byte is escaped and decoding resumes at the next, so text after a broken sequence is not
    // lost. A control character of two bytes becomes two escapes: after C2 85 loses its C2, the 85
    // is invalid by itself.
    if (len == 0 || IsControl(cp)) {
      d.Add(EscapeOf(static_cast<uint8_t>(bytes[i])), i);
      ++i;
    } else {
      d.Add(cp, i);
      i += len;
    }
  }
}

void DecodeSingleByteStep(const Codec& codec, std::string_view bytes, Decoded& d) {
  for (size_t i = 0; i < bytes.size(); ++i) d.Add(codec.table[static_cast<uint8_t>(bytes[i])], i);
}

// ANSEL's accents stand before their letter: a run of accent bytes and the
// spacing character after it become the character followed by its accents.
// Accents with no character after them (the end, a control byte, an
// unassigned byte) stay bytes: they become escapes.
void DecodeAnselStep(const Codec& codec, std::string_view bytes, Decoded& d) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t c = codec.table[static_cast<uint8_t>(bytes[i])];
    if (!IsCombining(c) || IsEscape(c)) {
      d.Add(c, i);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < bytes.size() && IsCombining(codec.table[static_cast<uint8_t>(bytes[j])])) ++j;
    // At the end of the text an escape is used for the missing letter, so that case and a byte
    // without a character share the branch below.
    char32_t base = j < bytes.size() ? codec.table[static_cast<uint8_t>(bytes[j])] : EscapeOf(0);
    if (IsEscape(base)) {
      for (size_t k = i; k < j; ++k) d.Add(EscapeOf(static_cast<uint8_t>(bytes[k])), k);
      // Resumes at j, not after it: the byte that stopped the run has not been added yet and gets
      // its own turn.
      i = j;
      continue;
    }
    // The letter takes the offset of the first accent, where the cluster's bytes begin, and so do
    // the accents. From E2 65 come "e" and U+0301, both at offset i, which ComposeClusters joins
    // into é.
    d.Add(base, i);
    for (size_t k = i; k < j; ++k) d.Add(codec.table[static_cast<uint8_t>(bytes[k])], i);
    i = j + 1;
  }
}

// Puts every cluster that holds an accent in NFC.
void ComposeClusters(Decoded& d) {
  bool any = false;
  for (char32_t c : d.chars)
    if (c >= 0x300 && IsCombining(c)) any = true;
  if (!any) return;
  Decoded out;
  const size_t n = d.chars.size();
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    // An escape is a cluster by itself: an accent after it is not attached to it.
    if (!IsEscape(d.chars[i]))
      while (j < n && !IsEscape(d.chars[j]) && IsCombining(d.chars[j])) ++j;
    // A character without accents is copied as it is, not normalised, so one that NFC would
    // replace, such as the ångström sign U+212B, is kept.
    if (j - i == 1) {
      out.Add(d.chars[i], d.offsets[i]);
    } else {
      // Every character NFC yields gets the offset of the cluster's first. In UTF-8, 65 CC 81
      // starts with offsets 0 and 1 and ends as é at 0; where no composed form exists, several
      // characters share one offset.
      for (char32_t c : Nfc(std::u32string_view(d.chars).substr(i, j - i))) out.Add(c, d.offsets[i]);
    }
    i = j;
  }
  d = std::move(out);
}

bool IsPrintableAscii(std::string_view bytes) {
  // Works for signed and unsigned char alike: a byte over 127 is either negative and fails the
  // first test, or above 0x7F and fails the second. An empty text passes.
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

Decoded DecodeAll(const Codec& codec, std::string_view bytes) {
  Decoded d;
  if (IsPrintableAscii(bytes)) {  // the same characters in every set
    d.chars.assign(bytes.begin(), bytes.end());
    d.offsets.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) d.offsets[i] = i;
    return d;
  }
  d.chars.reserve(bytes.size());
  d.offsets.reserve(bytes.size());
  // A text that starts with the kFiller byte is not decoded in any set: each of its bytes becomes
  // an escape, even the ASCII ones.
  if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) == kFiller) {
    for (size_t i = 0; i < bytes.size(); ++i) d.Add(EscapeOf(static_cast<uint8_t>(bytes[i])), i);
    return d;
  }
  switch (codec.set) {
    case CharSet::kUtf8: DecodeUtf8Step(bytes, d); break;
    case CharSet::kAnsel: DecodeAnselStep(codec, bytes, d); break;
    case CharSet::kSingleByte: DecodeSingleByteStep(codec, bytes, d); break;
  }
  ComposeClusters(d);
  return d;
}

// ---- Encoding ----

int ReverseLookup(const Codec& codec, char32_t c) {
  // Needs reverse sorted by character. The pair with byte 0 sorts before any entry of the same
  // character, so lower_bound lands on that entry if there is one.
  auto it = std::lower_bound(codec.reverse.begin(), codec.reverse.end(), std::make_pair(c, uint8_t{0}));
  return it != codec.reverse.end() && it->first == c ? it->second : -1;
}

// One cluster (a character and its accents) of a single-byte set or ANSEL.
bool EncodeCluster(const Codec& codec, std::u32string_view cluster, std::string& out) {
  if (cluster.size() == 1 && IsEscape(cluster[0])) {
    out += static_cast<char>(EscapedByte(cluster[0]));
    return true;
  }
  if (codec.set == CharSet::kSingleByte) {
    // Composing first lets a letter and accent typed apart find their single byte: "e" and U+0301
    // become é, 0xE9 in Windows-1252. What does not compose needs a byte for each character.
    std::u32string composed = cluster.size() == 1 ? std::u32string(cluster) : Nfc(cluster);
    for (char32_t c : composed) {
      int b = ReverseLookup(codec, c);
      if (b < 0 || IsControl(c)) return false;
      out += static_cast<char>(b);
    }
    return true;
  }
  // ANSEL: the letter as a spacing character of its own where the chart has
  // it (Ø, ł), else its decomposition; the accents go before it.
  if (IsEscape(cluster[0]) || IsCombining(cluster[0])) return false;
  std::u32string parts(cluster);
  int base = ReverseLookup(codec, parts[0]);
  if (base < 0 || IsCombining(parts[0])) {
    parts = Nfd(cluster);
    base = ReverseLookup(codec, parts[0]);
    if (base < 0 || IsCombining(parts[0])) return false;
  }
  // Collected apart because the accents must be written before the letter, though they follow it
  // in parts. For é the parts are "e" and U+0301, written as E2 65; ł with an acute gives E2 B1.
  std::string accents;
  for (size_t k = 1; k < parts.size(); ++k) {
    int b = ReverseLookup(codec, parts[k]);
    if (b < 0 || !IsCombining(parts[k])) return false;
    accents += static_cast<char>(b);
  }
  out += accents;
  out += static_cast<char>(base);
  return true;
}

// ---- Searching ----

struct Folded {
  std::u32string chars;
  // This array and clusterByte have the same length, one more than the number of clusters, so
  // entry k + 1 gives the end of cluster k in both.
  std::vector<size_t> clusterStart;  // index in chars where each cluster's fold begins
  std::vector<size_t> clusterByte;   // byte offset of each cluster; one more at the end
};

Folded FoldClusters(const Codec& codec, std::string_view bytes, bool ignoreCase) {
  Decoded d = DecodeAll(codec, bytes);
  Folded f;
  const size_t n = d.chars.size();
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    if (!IsEscape(d.chars[i]))
      while (j < n && !IsEscape(d.chars[j]) && IsCombining(d.chars[j])) ++j;
    f.clusterStart.push_back(f.chars.size());
    f.clusterByte.push_back(d.offsets[i]);
    std::u32string_view cluster = std::u32string_view(d.chars).substr(i, j - i);
    // Escapes skip the folding, since MapChars cannot take them; they match only the same escape.
    if (ignoreCase && !IsEscape(cluster[0])) f.chars += Fold(cluster);
    else f.chars += cluster;
    i = j;
  }
  // The closing entries let a match that reaches the end of the text find its end like one in the
  // middle.
  f.clusterStart.push_back(f.chars.size());
  f.clusterByte.push_back(bytes.size());
  return f;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The search in texts that are plain ASCII on both sides.
size_t FindAscii(std::string_view haystack, std::string_view needle, size_t from, bool ignoreCase) {
  if (!ignoreCase) return haystack.find(needle, from);
  // The sum is compared, not a difference of sizes, because haystack.size() - needle.size() would
  // wrap round for a needle longer than the text.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(haystack[i + k]) == LowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// ---- Codecs ----

Codec Utf8Codec() { return Codec{}; }

Codec AnselCodec() {
  Codec c;
  c.set = CharSet::kAnsel;
  c.name = "ANSEL";
  const auto& chart = AnselChart();
  // The chart has 0 for a byte without a character; in the table it becomes that byte's escape, so
  // decoding gives something for all 256 bytes. Such bytes get no entry in reverse.
  for (int b = 0; b < 256; ++b) c.table[b] = chart[b] ? chart[b] : EscapeOf(static_cast<uint8_t>(b));
  for (int b = 0; b < 256; ++b)
    if (chart[b]) c.reverse.emplace_back(chart[b], static_cast<uint8_t>(b));
  std::stable_sort(c.reverse.begin(), c.reverse.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  c.reverse.erase(std::unique(c.reverse.begin(), c.reverse.end(),
                              [](const auto& x, const auto& y) { return x.first == y.first; }),
                  c.reverse.end());
  return c;
}

// Builds the table by passing each of the 256 bytes through iconv. It fails for a name iconv does
// not know and for a multibyte set, and changes codec only on success.
bool SingleByteCodec(const std::string& iconvName, Codec& codec, const std::string& shownName) {
  // UTF-32LE gives four bytes per character in a fixed order with no byte order mark, which the
  // length test and the assembly below rely on.
  iconv_t cd = iconv_open("UTF-32LE", iconvName.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  Codec c;
  c.set = CharSet::kSingleByte;
  c.name = shownName.empty() ? iconvName : shownName;
  c.iconvName = iconvName;
  bool singleByte = true;
  for (int b = 0; b < 256; ++b) {
    // Resets the conversion state, so a byte is not read as the continuation of the one before it.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    unsigned char out[16] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Set before the checks, so each early continue leaves the byte as its escape.
    c.table[b] = EscapeOf(static_cast<uint8_t>(b));
    if (r == static_cast<size_t>(-1)) {
      if (errno == EINVAL) singleByte = false;  // the start of a longer sequence
      continue;
    }
    // Bytes written: 4 is exactly one character.
    if (sizeof out - ol != 4) continue;  // none, or more than one character
    // The top byte is cast before the shift because it would otherwise be shifted as an int, where
    // values from 0x80 overflow.
    char32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    // Controls stay escapes, so the table gives the same result for them as the UTF-8 step.
    if (!IsControl(cp) && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) c.table[b] = cp;
  }
  iconv_close(cd);
  if (!singleByte) return false;
  for (int b = 0; b < 256; ++b)
    if (!IsEscape(c.table[b])) c.reverse.emplace_back(c.table[b], static_cast<uint8_t>(b));
  // Being stable, the sort keeps equal characters in byte order, and unique keeps the first: if
  // two bytes stand for one character, the lower byte is the one written.
  std::stable_sort(c.reverse.begin(), c.reverse.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  c.reverse.erase(std::unique(c.reverse.begin(), c.reverse.end(),
                              [](const auto& x, const auto& y) { return x.first == y.first; }),
                  c.reverse.end());
  codec = std::move(c);
  return true;
}

namespace {
Codec NamedOrUtf8(const char* iconvName, const char* shown) {
  Codec c;
  // If iconv lacks the set, the caller gets the UTF-8 codec and no error, so the returned codec
  // may be of another kind than asked for.
  if (!SingleByteCodec(iconvName, c, shown)) c = Utf8Codec();
  return c;
}
}  // namespace

Codec Windows1252Codec() { return NamedOrUtf8("CP1252", "Windows-1252"); }
Codec CodePage437Codec() { return NamedOrUtf8("CP437", "CP437"); }
Codec MacRomanCodec() { return NamedOrUtf8("MACINTOSH", "Mac Roman"); }

std::u32string Decode(const Codec& codec, std::string_view bytes) { return DecodeAll(codec, bytes).chars; }

std::u32string DecodeWithOffsets(const Codec& codec, std::string_view bytes, std::vector<size_t>& offsets) {
  Decoded d = DecodeAll(codec, bytes);
  offsets = std::move(d.offsets);
  // The explicit move is needed: a member of a local object would be copied on return.
  return std::move(d.chars);
}

// Appends to out. On failure out is cut back to its former length and bad, if given, receives the
// offending character, so a caller never sees half a text.
bool Encode(const Codec& codec, std::u32string_view chars, std::string& out, char32_t* bad) {
  const size_t mark = out.size();
  const size_t n = chars.size();
  for (size_t i = 0; i < n;) {
    const char32_t c = chars[i];
    if (codec.set == CharSet::kUtf8) {
      // An escape is written as the byte it stands for, which brings undecodable bytes back
      // unchanged. UTF-8 goes character by character, without clusters or normalising.
      if (IsEscape(c)) out += static_cast<char>(EscapedByte(c));
      else if (c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) AppendUtf8(out, c);
      else {
        if (bad) *bad = c;
        out.resize(mark);
        return false;
      }
      ++i;
      continue;
    }
    size_t j = i + 1;
    // The same cluster rule as in ComposeClusters and FoldClusters; the three must agree on where
    // a cluster ends.
    if (!IsEscape(c))
      while (j < n && !IsEscape(chars[j]) && IsCombining(chars[j])) ++j;
    if (!EncodeCluster(codec, chars.substr(i, j - i), out)) {
      // Reports the first character of the cluster, even when it was an accent that the set lacks.
      if (bad) *bad = c;
      out.resize(mark);
      return false;
    }
    i = j;
  }
  return true;
}

bool CanEncode(const Codec& codec, char32_t c) {
  std::string out;
  // The character is tested alone, so a combining accent is refused for ANSEL even though it can
  // be written after a letter.
  return Encode(codec, std::u32string_view(&c, 1), out);
}

size_t FindText(const Codec& codec, std::string_view haystack, std::string_view needle, size_t from,
                bool ignoreCase, size_t* matchBytes) {
  constexpr size_t npos = std::string_view::npos;
  if (needle.empty() || from >= haystack.size()) return npos;
  // haystack[0] exists, since from is below the size. A text starting with kFiller must take the
  // slow way, where its bytes become escapes that ordinary letters do not match.
  if (IsAscii(haystack) && IsAscii(needle) && static_cast<uint8_t>(haystack[0]) != kFiller) {
    size_t at = FindAscii(haystack, needle, from, ignoreCase);
    if (at != npos && matchBytes) *matchBytes = needle.size();
    return at;
  }
  const Folded h = FoldClusters(codec, haystack, ignoreCase);
  const std::u32string n = FoldClusters(codec, needle, ignoreCase).chars;
  const size_t clusters = h.clusterByte.size() - 1;
  for (size_t k = 0; k < clusters; ++k) {
    // If from falls inside a cluster, that cluster is passed over and the search starts at the
    // next.
    if (h.clusterByte[k] < from) continue;
    const size_t start = h.clusterStart[k];
    if (h.chars.compare(start, n.size(), n) != 0) continue;
    // The match must end where a cluster ends.
    auto end = std::find(h.clusterStart.begin() + static_cast<std::ptrdiff_t>(k), h.clusterStart.end(),
                         start + n.size());
    // Refuses a match that stops inside a cluster. With case ignored ß folds to "ss", so a needle
    // "s" fits its first half, but no cluster starts or ends there.
    if (end == h.clusterStart.end()) continue;
    // Measured in the bytes of the haystack, which can differ from the needle: "STRASSE" (7 bytes)
    // finds "straße", 6 bytes in Windows-1252.
    if (matchBytes) *matchBytes = h.clusterByte[static_cast<size_t>(end - h.clusterStart.begin())] - h.clusterByte[k];
    return h.clusterByte[k];
  }
  return npos;
}

std::u32string FoldCase(const Codec& codec, std::string_view bytes) { return FoldClusters(codec, bytes, true).chars; }

// ---- Characters on the screen ----

int CharWidthOfOther(char32_t c) {
  if (IsCombining(c)) return 0;
  if (c < 0x1100) return 1;  // no wide character comes before the Hangul jamo
  // Accents have been dealt with, so whatever utf8proc does not call wide takes one column,
  // including what it gives width 0.
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) == 2 ? 2 : 1;
}

bool IsCombining(char32_t c) {
  if (c < 0x300 || IsEscape(c) || c > 0x10FFFF) return false;
  // The range stops at U+2CEF because the Coptic combining marks begin there.
  if (c >= 0x2100 && c < 0x2CEF) return false;  // symbols, arrows, box drawing: no accents among them
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

char32_t UpperCase(char32_t c) {
  // Escapes and values past U+10FFFF come back unchanged; they are no characters utf8proc could
  // look up.
  if (IsEscape(c) || c > 0x10FFFF) return c;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

bool IsLetter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (IsEscape(c) || c > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool IsTypeable(char32_t c) {
  if (c > 0x10FFFF || IsControl(c) || (c >= 0xD800 && c <= 0xDFFF)) return false;
  // The mask catches the last two code points of every plane, such as U+FFFE and U+1FFFF; the
  // second range is the block of non-characters in the first plane.
  if ((c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) return false;  // non-characters
  return true;
}

std::string ToUtf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) {
    // Escapes become their raw bytes, so the result need not be valid UTF-8. A surrogate or a
    // value past U+10FFFF that is no escape is dropped silently, where Encode would fail.
    if (IsEscape(c)) out += static_cast<char>(EscapedByte(c));
    else if (c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) AppendUtf8(out, c);
  }
  return out;
}

std::u32string FromUtf8(std::string_view utf8) {
  // Printable ASCII, as most program texts are, is its own characters.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::u32string(utf8.begin(), utf8.end());
  // Unlike Decode with the UTF-8 codec, this does not compose clusters: a letter and its combining
  // accent stay two characters. Control characters and invalid bytes become escapes here too.
  Decoded d;
  DecodeUtf8Step(utf8, d);
  return std::move(d.chars);
}

}  // namespace text
