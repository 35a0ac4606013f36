// The one place where document bytes and screen glyphs meet.
//
// Screen cells hold document bytes (code page 437): every byte shows as a
// glyph and every byte survives a round trip through the screen. The terminal
// backend turns cells into Unicode with ByteToGlyph, and typed characters are
// turned back into bytes with GlyphToByte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// The Unicode code point that shows byte b.
char32_t ByteToGlyph(uint8_t b);

// The byte shown by code point c, or -1 when no byte shows it.
int GlyphToByte(char32_t c);

// Bytes as UTF-8 text of their glyphs (for tests and logs).
std::string BytesToUtf8(std::string_view bytes);

// UTF-8 text to bytes; characters with no byte become '?'.
std::string Utf8ToBytes(std::string_view utf8);

}  // namespace ui
