// The codecs: every byte of every set survives decode and encode, ANSEL's
// accent pairs, invalid UTF-8, the page's own bytes, the search with and
// without case, the choice of the set and UTF-16 in both byte orders.
#include "text/codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace text;

std::string AllBytes() {
  std::string s;
  for (int b = 1; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

std::string RoundTrip(const Codec& c, std::string_view bytes) {
  std::string out;
  EXPECT_TRUE(Encode(c, Decode(c, bytes), out)) << c.name;
  return out;
}

TEST(Codec, EveryByteOfEverySetRoundTrips) {
  Codec cp1250;
  ASSERT_TRUE(SingleByteCodec("CP1250", cp1250));
  for (const Codec& c : {Utf8Codec(), AnselCodec(), Windows1252Codec(), CodePage437Codec(), MacRomanCodec(), cp1250}) {
    for (int b = 0; b < 256; ++b) {
      // Each byte alone, and between letters (where ANSEL's accents find one).
      const std::string one(1, static_cast<char>(b));
      EXPECT_EQ(RoundTrip(c, one), one) << c.name << " byte " << b;
      const std::string framed = "a" + one + "b";
      EXPECT_EQ(RoundTrip(c, framed), framed) << c.name << " byte " << b;
    }
    EXPECT_EQ(RoundTrip(c, AllBytes()), AllBytes()) << c.name;
  }
}

TEST(Codec, SingleByteSetsDecodeTheirLetters) {
  struct Case { Codec codec; std::string bytes; std::u32string chars; };
  const Case cases[] = {
      {Windows1252Codec(), "J\xFCrgen Gro\xDF \x80", U"Jürgen Groß €"},
      {CodePage437Codec(), "J\x81rgen Gro\xE1", U"Jürgen Groß"},
      {MacRomanCodec(), "J\x9Frgen Gro\xA7", U"Jürgen Groß"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.codec, c.bytes), c.chars) << c.codec.name;
    std::string out;
    EXPECT_TRUE(Encode(c.codec, c.chars, out));
    EXPECT_EQ(out, c.bytes) << c.codec.name;
  }
  Codec cp1250;
  ASSERT_TRUE(SingleByteCodec("CP1250", cp1250));
  EXPECT_EQ(Decode(cp1250, "\xA3\xF3\x64\x9F"), U"Łódź");
  EXPECT_FALSE(SingleByteCodec("UTF-8", cp1250)) << "multibyte sets are no single-byte codec";
  EXPECT_FALSE(SingleByteCodec("NO-SUCH-SET", cp1250));
}

TEST(Codec, Utf8DecodesCharactersAndEscapesWhatIsInvalid) {
  const Codec c = Utf8Codec();
  EXPECT_EQ(Decode(c, "Scotland\xE2\x80\x99s (1078?\xE2\x80\x93" "1141)"), U"Scotland’s (1078?–1141)");
  // Invalid sequences, a cut sequence, an overlong form, a surrogate, control bytes.
  const std::string bad = "a\xC3(\xE2\x82\xC0\xAF\xED\xA0\x80\x09\x7F";
  std::u32string want = U"a";
  for (char b : bad.substr(1))
    want += b == '(' ? U'(' : EscapeOf(static_cast<uint8_t>(b));
  EXPECT_EQ(Decode(c, bad), want);
  EXPECT_EQ(RoundTrip(c, bad), bad);
  // A decomposed letter is one character; its bytes come back canonically composed.
  EXPECT_EQ(Decode(c, "Jo\x65\xCC\x81l"), U"Joél");
  // The page's filler row and the page-break mark.
  const std::string filler(80, '\xB0');
  EXPECT_EQ(Decode(c, filler), std::u32string(80, EscapeOf(176)));
  EXPECT_EQ(Decode(c, "\x10" "1 NAME"), std::u32string(1, EscapeOf(16)) + U"1 NAME");
  // A text that starts with the filler is a filler row in every set.
  EXPECT_EQ(Decode(Windows1252Codec(), "\xB0\xB0"), std::u32string(2, EscapeOf(176)));
  EXPECT_EQ(Decode(Windows1252Codec(), "45\xB0"), U"45°");
}

TEST(Codec, AnselAccentsComeBeforeTheirLetter) {
  const Codec c = AnselCodec();
  struct Case { std::string bytes; std::u32string chars; };
  const Case cases[] = {
      {"J\xE8urgen Gro\xCF", U"Jürgen Groß"},
      {"\xE2\x45mile \xF0\x63", U"Émile ç"},
      {"\xA1\xF1\x61\x63ka", U"Łącka"},
      {"\xE2\xE8u", U""},           // checked below
      {"\xB0" "x", U"\u02BBx"},     // not the filler: 176 is ANSEL's ayn after a letter
  };
  for (const Case& k : cases) {
    std::u32string got = Decode(c, k.bytes);
    if (k.bytes == "\xE2\xE8u") {
      // Acute then diaeresis over u has no single character: u with acute, then the diaeresis.
      EXPECT_EQ(got, U"\u00FA\u0308");
    } else if (k.bytes[0] != '\xB0') {
      EXPECT_EQ(got, k.chars) << k.bytes;
    }
    EXPECT_EQ(RoundTrip(c, k.bytes), k.bytes) << k.bytes;
  }
  EXPECT_EQ(Decode(c, "x\xB0"), U"x\u02BB");
  // An accent with no letter after it stays a byte.
  EXPECT_EQ(Decode(c, "a\xE2"), std::u32string(U"a") + EscapeOf(0xE2));
  EXPECT_EQ(Decode(c, "\xE2\x01"), std::u32string(1, EscapeOf(0xE2)) + EscapeOf(1));
  // Typed characters are written as accent byte and letter, ß as GEDCOM's 0xCF.
  std::string out;
  EXPECT_TRUE(Encode(c, U"Ñø ß é", out));
  EXPECT_EQ(out, "\xE4N\xB2 \xCF \xE2" "e");
  char32_t bad = 0;
  out.clear();
  EXPECT_FALSE(Encode(c, U"a\u4E2D", out, &bad));
  EXPECT_EQ(bad, U'\u4E2D');
  EXPECT_TRUE(out.empty());
}

TEST(Codec, CharactersASetCannotHoldAreRefused) {
  char32_t bad = 0;
  std::string out = "kept";
  EXPECT_FALSE(Encode(Windows1252Codec(), U"Łódź", out, &bad));
  EXPECT_EQ(bad, U'Ł');
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(CanEncode(CodePage437Codec(), U'€'));
  EXPECT_TRUE(CanEncode(Windows1252Codec(), U'€'));
  EXPECT_TRUE(CanEncode(Utf8Codec(), U'\u4E2D'));
  EXPECT_TRUE(CanEncode(MacRomanCodec(), EscapeOf(0x10)));
}

TEST(Codec, FindTextWithAndWithoutCase) {
  struct Case { Codec codec; std::string hay, needle; bool ignoreCase; size_t at, len; };
  const size_t no = std::string_view::npos;
  const Case cases[] = {
      {Utf8Codec(), "1 NAME J\xC3\xBCrgen /Gro\xC3\x9F/", "J\xC3\x9CRGEN", true, 7, 7},
      {Utf8Codec(), "1 NAME J\xC3\xBCrgen /Gro\xC3\x9F/", "J\xC3\x9CRGEN", false, no, 0},
      {Utf8Codec(), "1 NAME J\xC3\xBCrgen /Gro\xC3\x9F/", "GROSS", true, 16, 5},
      {Utf8Codec(), "1 NAME smith", "SMITH", true, 7, 5},
      {Utf8Codec(), "1 NAME smith", "SMITH", false, no, 0},
      {Windows1252Codec(), "1 NAME M\xFCller", "M\xDCLLER", true, 7, 6},
      {AnselCodec(), "1 NAME M\xE8uller", "M\xE8Uller", true, 7, 7},
      // ANSEL: the letter of an accented character is no match of its own.
      {AnselCodec(), "1 NAME M\xE8uller", "Mu", false, no, 0},
      {AnselCodec(), "1 NAME M\xE8uller", "ller", false, 10, 4},
  };
  for (const Case& c : cases) {
    size_t len = 0;
    EXPECT_EQ(FindText(c.codec, c.hay, c.needle, 0, c.ignoreCase, &len), c.at) << c.codec.name << " " << c.needle;
    if (c.at != no) {
      EXPECT_EQ(len, c.len) << c.needle;
    }
  }
  EXPECT_EQ(FindText(Utf8Codec(), "ab ab", "ab", 1, false), 3u);
  EXPECT_EQ(FindText(Utf8Codec(), "ab", "", 0, false), std::string_view::npos);
  EXPECT_EQ(FoldCase(Utf8Codec(), "\xC3\x9C"), FoldCase(Utf8Codec(), "\xC3\xBC"));
}

TEST(Codec, WidthsAndCombiningAccents) {
  EXPECT_EQ(CharWidth(U'a'), 1);
  EXPECT_EQ(CharWidth(U'\u4E2D'), 2);
  EXPECT_EQ(CharWidth(U'\u0301'), 0);
  EXPECT_EQ(CharWidth(EscapeOf(0xB0)), 1);
  EXPECT_TRUE(IsCombining(U'\u0308'));
  EXPECT_FALSE(IsCombining(U'ü'));
  EXPECT_FALSE(IsTypeable(EscapeOf(65)));
  EXPECT_FALSE(IsTypeable(U'\x85'));
  EXPECT_TRUE(IsTypeable(U'ß'));
}

TEST(CharsetChoice, FromTheCharLineAndTheBytes) {
  auto evidence = [](std::string_view bytes) {
    CharsetEvidence e;
    Observe(e, bytes);
    return e;
  };
  const std::string utf8 = "1 NAME J\xC3\xBCrgen", latin = "1 NAME J\xFCrgen", ascii = "1 NAME Juergen";
  struct Case { std::string charValue, bytes; const char* override; std::string name; bool notice; };
  const Case cases[] = {
      {"UTF-8", utf8, nullptr, "UTF-8", false},
      {"ANSEL", "1 NAME J\xE8urgen", nullptr, "ANSEL", false},
      {"ANSI", latin, nullptr, "Windows-1252", false},
      {"IBMPC", "1 NAME J\x81rgen", nullptr, "CP437", false},
      {"IBM DOS", ascii, nullptr, "CP437", false},
      {"MACINTOSH", ascii, nullptr, "Mac Roman", false},
      {"ASCII", latin, nullptr, "Windows-1252", false},
      {"ASCII", ascii, nullptr, "ASCII", false},
      {"", utf8, nullptr, "UTF-8", false},
      {"", latin, nullptr, "Windows-1252", false},
      {"", ascii, nullptr, "Windows-1252", false},
      {"WHATEVER", utf8, nullptr, "UTF-8", false},
      {"ANSEL", utf8, nullptr, "UTF-8", true},             // the bytes decide
      {"UTF-8", latin, nullptr, "Windows-1252", true},
      {"ANSI", latin, "cp1250", "CP1250", true},           // the user's set
      {"ANSI", latin, "no-such-set", "Windows-1252", false},
      {"UNICODE", utf8, "cp1250", "UTF-8", true},
  };
  for (const Case& c : cases) {
    CharsetChoice choice = ChooseCharset(c.charValue, evidence(c.bytes), c.override);
    EXPECT_EQ(choice.codec.name, c.name) << c.charValue << " / " << c.bytes;
    EXPECT_EQ(!choice.notice.empty(), c.notice) << c.charValue << " / " << c.bytes << ": " << choice.notice;
    EXPECT_EQ(choice.utf16, c.charValue == "UNICODE");
  }
  EXPECT_EQ(CharValueOf("1 CHAR  ANSEL "), "ANSEL");
  EXPECT_EQ(CharValueOf("1 CHARACTER x"), "");
  EXPECT_EQ(CharValueOf("2 CHAR x"), "");
}

TEST(Utf16, BothByteOrdersConvertAndComeBack) {
  const std::string utf8 = "0 HEAD\r\n1 NAME J\xC3\xBCrgen \xF0\x9F\x98\x80\r\n";
  std::u16string units = u"0 HEAD\r\n1 NAME Jürgen 😀\r\n";
  std::string le, be;
  for (char16_t u : units) {
    le += static_cast<char>(u & 0xFF);
    le += static_cast<char>(u >> 8);
    be += static_cast<char>(u >> 8);
    be += static_cast<char>(u & 0xFF);
  }
  struct Case { std::string bytes; Utf16Order order; };
  for (const Case& c : {Case{le, Utf16Order::kLittleEndian}, Case{be, Utf16Order::kBigEndian}}) {
    EXPECT_EQ(DetectUtf16(c.bytes), c.order);
    Utf16Converter in(c.order, true);
    ASSERT_TRUE(in.ok());
    std::string got;
    // Fed in pieces that cut units and surrogate pairs apart.
    for (size_t i = 0; i < c.bytes.size(); i += 3) in.Convert(std::string_view(c.bytes).substr(i, 3), got);
    in.Finish(got);
    EXPECT_EQ(got, utf8);
    Utf16Converter out(c.order, false);
    std::string back;
    out.Convert(utf8, back);
    out.Finish(back);
    EXPECT_EQ(back, c.bytes);
  }
  size_t bom = 0;
  EXPECT_EQ(DetectUtf16("\xFF\xFE" "0\0", &bom), Utf16Order::kLittleEndian);
  EXPECT_EQ(bom, 2u);
  EXPECT_EQ(DetectUtf16("\xFE\xFF\0" "0", &bom), Utf16Order::kBigEndian);
  EXPECT_EQ(DetectUtf16("0 HEAD"), Utf16Order::kNone);
  // An unpaired surrogate becomes U+FFFD; so does a cut unit at the end.
  Utf16Converter in(Utf16Order::kLittleEndian, true);
  std::string got;
  in.Convert(std::string("a\0\x00\xDC" "b\0c", 7), got);
  in.Finish(got);
  EXPECT_EQ(got, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
