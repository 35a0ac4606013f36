// Text for a terminal that must not act on it: the command-line output of
// bytes that come from a file (a --check message quotes the file's values).
//
// One rule: every byte below 32 other than tab, byte 127, and every byte
// that is not part of a valid character of the output's encoding is written
// as a backslash, "x" and two lower-case hex digits (ESC is \x1b). A C1
// control character (U+0080 to U+009F), which terminals may act on as well,
// is written as the escapes of its bytes. Every other byte, a backslash
// included, stands as it is.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `utf8`: the output is UTF-8; otherwise it is ASCII and every byte from
// 128 up is escaped.
std::string VisibleBytes(std::string_view bytes, bool utf8);

// Whether the locale's character set (LC_CTYPE as set now) is UTF-8.
bool LocaleIsUtf8();

}  // namespace text
