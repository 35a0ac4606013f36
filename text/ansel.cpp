// ANSEL, the extended Latin set of bibliographic and genealogical files,
// written from its code chart: 0x00..0x7F is ASCII, 0xA1..0xC8 the spacing
// characters, 0xE0..0xFE the combining accents. GEDCOM adds the boxes 0xBE
// and 0xBF and the sharp s at 0xCF. (Later library charts put a second
// sharp s at 0xC7 and the euro at 0xC8; they stay bytes here, so that every
// byte comes back as it was.)
#include "text/ansel.h"

namespace text {
namespace {

struct Entry {
  unsigned char byte;
  char32_t ch;
};

constexpr Entry kSpacing[] = {
    {0xA1, U'\u0141'},  // Ł  capital L with stroke
    {0xA2, U'\u00D8'},  // Ø  capital O with stroke
    {0xA3, U'\u0110'},  // Đ  capital D with stroke
    {0xA4, U'\u00DE'},  // Þ  capital thorn
    {0xA5, U'\u00C6'},  // Æ  capital AE
    {0xA6, U'\u0152'},  // Œ  capital OE
    {0xA7, U'\u02B9'},  // ʹ  soft sign (prime)
    {0xA8, U'\u00B7'},  // ·  middle dot
    {0xA9, U'\u266D'},  // ♭  musical flat
    {0xAA, U'\u00AE'},  // ®  registered
    {0xAB, U'\u00B1'},  // ±  plus-minus
    {0xAC, U'\u01A0'},  // Ơ  capital O with horn
    {0xAD, U'\u01AF'},  // Ư  capital U with horn
    {0xAE, U'\u02BC'},  // ʼ  alif (modifier apostrophe)
    {0xB0, U'\u02BB'},  // ʻ  ayn (modifier turned comma)
    {0xB1, U'\u0142'},  // ł  small l with stroke
    {0xB2, U'\u00F8'},  // ø  small o with stroke
    {0xB3, U'\u0111'},  // đ  small d with stroke
    {0xB4, U'\u00FE'},  // þ  small thorn
    {0xB5, U'\u00E6'},  // æ  small ae
    {0xB6, U'\u0153'},  // œ  small oe
    {0xB7, U'\u02BA'},  // ʺ  hard sign (double prime)
    {0xB8, U'\u0131'},  // ı  small dotless i
    {0xB9, U'\u00A3'},  // £  pound sign
    {0xBA, U'\u00F0'},  // ð  small eth
    {0xBC, U'\u01A1'},  // ơ  small o with horn
    {0xBD, U'\u01B0'},  // ư  small u with horn
    {0xBE, U'\u25A1'},  // □  empty box (GEDCOM)
    {0xBF, U'\u25A0'},  // ■  black box (GEDCOM)
    {0xC0, U'\u00B0'},  // °  degree sign
    {0xC1, U'\u2113'},  // ℓ  script small l
    {0xC2, U'\u2117'},  // ℗  sound recording copyright
    {0xC3, U'\u00A9'},  // ©  copyright
    {0xC4, U'\u266F'},  // ♯  musical sharp
    {0xC5, U'\u00BF'},  // ¿  inverted question mark
    {0xC6, U'\u00A1'},  // ¡  inverted exclamation mark
    {0xCF, U'\u00DF'},  // ß  sharp s (GEDCOM)
};

constexpr Entry kCombining[] = {
    {0xE0, U'\u0309'},  // hook above
    {0xE1, U'\u0300'},  // grave
    {0xE2, U'\u0301'},  // acute
    {0xE3, U'\u0302'},  // circumflex
    {0xE4, U'\u0303'},  // tilde
    {0xE5, U'\u0304'},  // macron
    {0xE6, U'\u0306'},  // breve
    {0xE7, U'\u0307'},  // dot above
    {0xE8, U'\u0308'},  // diaeresis (umlaut)
    {0xE9, U'\u030C'},  // caron (hacek)
    {0xEA, U'\u030A'},  // ring above
    {0xEB, U'\uFE20'},  // ligature, left half
    {0xEC, U'\uFE21'},  // ligature, right half
    {0xED, U'\u0315'},  // comma above right
    {0xEE, U'\u030B'},  // double acute
    {0xEF, U'\u0310'},  // candrabindu
    {0xF0, U'\u0327'},  // cedilla
    {0xF1, U'\u0328'},  // ogonek (right hook)
    {0xF2, U'\u0323'},  // dot below
    {0xF3, U'\u0324'},  // diaeresis below
    {0xF4, U'\u0325'},  // ring below
    {0xF5, U'\u0333'},  // double low line
    {0xF6, U'\u0332'},  // low line (underscore)
    {0xF7, U'\u0326'},  // comma below (left hook)
    {0xF8, U'\u031C'},  // left half ring below (right cedilla)
    {0xF9, U'\u032E'},  // breve below (upadhmaniya)
    {0xFA, U'\uFE22'},  // double tilde, left half
    {0xFB, U'\uFE23'},  // double tilde, right half
    {0xFE, U'\u0313'},  // comma above (high centred comma)
};

std::array<char32_t, 256> BuildChart() {
  std::array<char32_t, 256> chart{};
  for (int b = 0x20; b < 0x7F; ++b) chart[b] = static_cast<char32_t>(b);
  for (const Entry& e : kSpacing) chart[e.byte] = e.ch;
  for (const Entry& e : kCombining) chart[e.byte] = e.ch;
  return chart;
}

}  // namespace

const std::array<char32_t, 256>& AnselChart() {
  static const std::array<char32_t, 256> chart = BuildChart();
  return chart;
}

}  // namespace text
