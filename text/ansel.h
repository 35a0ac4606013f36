// The ANSEL code chart (the codec's one hand-made table).
#pragma once

#include <array>

namespace text {

// The character of every ANSEL byte: ASCII for 0x20..0x7E, the spacing
// characters of 0xA1..0xCF, the combining accents of 0xE0..0xFE (which
// precede their letter in ANSEL and follow it in Unicode), and 0 for a
// control or unassigned byte.
const std::array<char32_t, 256>& AnselChart();

}  // namespace text
