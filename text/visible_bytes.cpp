// Escapes for the bytes a terminal would act on. See visible_bytes.h.
#include "text/visible_bytes.h"

#include <langinfo.h>
#include <strings.h>

#include <cstdint>

namespace text {
namespace {

void Escape(std::string& out, uint8_t b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += 'x';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// The length of the valid UTF-8 character at the start of s (0: none).
size_t Utf8Length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const auto follows = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const uint8_t lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!follows(1) || !follows(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string VisibleBytes(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if ((b < 32 && b != '\t') || b == 127) {
      Escape(out, b);
      ++i;
      continue;
    }
    if (b < 128) {
      out += char(b);
      ++i;
      continue;
    }
    const size_t n = utf8 ? Utf8Length(bytes.substr(i)) : 0;
    // C2 80 to C2 9F: the C1 controls.
    const bool c1 = n == 2 && b == 0xC2 && static_cast<uint8_t>(bytes[i + 1]) < 0xA0;
    if (n == 0 || c1) {
      for (size_t k = 0; k < (c1 ? 2 : 1); ++k) Escape(out, static_cast<uint8_t>(bytes[i + k]));
      i += c1 ? 2 : 1;
      continue;
    }
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

bool LocaleIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "utf8") == 0);
}

}  // namespace text
