// The PC glyphs: how a byte looks on the PC screen (code page 437 with its
// pictures for the control bytes: 16 is ►, the filler 176 is ░).
//
// Screen cells hold characters (screen.h). A document byte that does not
// decode in the document's set is an escape (text/codec.h) and shows as its
// PC glyph, so the page's filler and page-break mark look as they always did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// The Unicode code point that shows byte b.
char32_t ByteToGlyph(uint8_t b);

// What a cell holding character c shows: the PC glyph of an escape's byte,
// any other character itself.
char32_t CellGlyph(char32_t c);

// Bytes as UTF-8 text of their PC glyphs (for tests and logs).
std::string BytesToUtf8(std::string_view bytes);

}  // namespace ui
