// The document's own characters in the editor: lines shown as characters of
// the file's set, typed letters written in that set up to the record's 80
// bytes, editing keys over whole characters, characters the set cannot hold,
// untouched lines byte for byte, and the search ignoring case over ü and Ü.
#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"
#include "text/codec.h"

namespace editor_test {
namespace {

// A document in the given set (its CHAR line) with one individual.
struct CharsetFixture : EditorFixture {
  void LoadIn(const std::string& charValue, const std::vector<std::string>& lines) {
    std::vector<std::string> all{"1 CHAR " + charValue};
    all.insert(all.end(), lines.begin(), lines.end());
    Load(Gedcom(all));
    // As a resumed load decides: from the header and the records' bytes.
    text::CharsetChoice choice = gedcom_io::ChooseDocumentCharset(work, nullptr, nullptr);
    frame.documentCodec = choice.codec;
    frame.documentCharsetName = choice.codec.name;
  }
};

struct SetCase {
  const char* charValue;
  const char* name;     // the set the editor works in
  std::string umlaut;   // ü in the set's bytes
  std::string sharpS;   // ß
};
const SetCase kSets[] = {
    {"UTF-8", "UTF-8", "\xC3\xBC", "\xC3\x9F"},
    {"ANSEL", "ANSEL", "\xE8u", "\xCF"},
    {"ANSI", "Windows-1252", "\xFC", "\xDF"},
};

TEST(DocumentCharacters, TypedLettersAreWrittenInTheDocumentsSet) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    CharsetFixture f;
    f.LoadIn(c.charValue, {"0 @I1@ INDI", "1 NAME x", "1 NOTE M" + c.umlaut + "ller"});
    EXPECT_EQ(f.frame.documentCodec.name, c.name);
    // The structure below the header: its note shows the letter.
    f.Edit("<pgdn><down><end> Jürgen Groß<ret>");
    EXPECT_EQ(f.Field(3), "1 NOTE Müller");
    EXPECT_EQ(f.Field(2), "1 NAME x Jürgen Groß");
    EXPECT_EQ(f.Record(f.ed.page.recordNumbers[2]), "1 NAME x J" + c.umlaut + "rgen Gro" + c.sharpS);
    // The untouched note keeps its bytes.
    EXPECT_EQ(f.Record(f.ed.page.recordNumbers[3]), "1 NOTE M" + c.umlaut + "ller");
    EXPECT_TRUE(test_support::TextAt(f.screen(), 4, 25, "[ " + std::string(c.name) + " ]", ui::kBlack, ui::kLightGrey));
  }
}

TEST(DocumentCharacters, ALineHoldsAtMostEightyBytesWhateverTheCharacters) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    CharsetFixture f;
    // Room for exactly one more ü: two bytes in UTF-8 and ANSEL, one in Windows-1252.
    const std::string start = "1 NOTE " + std::string(80 - 7 - c.umlaut.size(), 'a');
    f.LoadIn(c.charValue, {"0 @I1@ INDI", start});
    f.Edit("<pgdn><down><end>üü<ret>");
    EXPECT_EQ(f.console.beeps, 1);
    // A line of 80 characters is simply full; one of fewer characters but
    // 80 bytes says why it takes no more.
    EXPECT_EQ(f.console.EverShown(24, "No room: the line holds at most 80 bytes"), c.umlaut.size() > 1);
    EXPECT_EQ(f.Record(f.ed.page.recordNumbers[2]), start + c.umlaut);
    EXPECT_EQ(f.Row(24).find("No room"), std::string::npos) << "the message lasts until the next key";
  }
}

TEST(DocumentCharacters, EditingKeysWorkOnWholeCharacters) {
  struct Case {
    const char* name;
    const char* charValue;
    std::string line;  // "1 NAME Gr" + ö + "ning" in the set
    const char* keys;  // after the cursor was put on ö
    std::string want;
  };
  const std::string utf8 = "1 NAME Gr\xC3\xB6ning", ansel = "1 NAME Gr\xE8oning";
  const Case cases[] = {
      {"Del removes the two bytes of ö", "UTF-8", utf8, "<del>", "1 NAME Grning"},
      {"Backspace after ö removes them", "UTF-8", utf8, "<right><bs>", "1 NAME Grning"},
      {"Right steps over ö at once", "UTF-8", utf8, "<right>x", "1 NAME Gr\xC3\xB6xning"},
      {"overwrite puts one letter for ö", "UTF-8", utf8, "<ins>oe", "1 NAME Groeing"},
      {"overwrite puts ü for o", "UTF-8", "1 NAME Gross", "<ins>ü", "1 NAME Gr\xC3\xBCss"},
      {"ANSEL: Del removes accent and letter", "ANSEL", ansel, "<del>", "1 NAME Grning"},
      {"ANSEL: Backspace too", "ANSEL", ansel, "<right><bs>", "1 NAME Grning"},
      {"ANSEL: overwrite", "ANSEL", ansel, "<ins>é", "1 NAME Gr\xE2" "ening"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetFixture f;
    f.LoadIn(c.charValue, {"0 @I1@ INDI", c.line});
    f.Edit(std::string("<pgdn><down><home>") + Repeat("<right>", 9) + c.keys + "<ret>");
    EXPECT_EQ(f.Record(f.ed.page.recordNumbers[2]), c.want);
    EXPECT_EQ(f.console.beeps, 0);
  }
}

TEST(DocumentCharacters, ACharacterTheSetCannotHoldIsRefused) {
  CharsetFixture f;
  f.LoadIn("ANSI", {"0 @I1@ INDI", "1 NAME Lodz"});
  f.Edit("<pgdn><down><end>Łó<ret>");
  EXPECT_EQ(f.console.beeps, 1);
  EXPECT_TRUE(f.console.EverShown(24, "\u201C\u0141\u201D cannot be written in Windows-1252"));
  EXPECT_EQ(f.Record(f.ed.page.recordNumbers[2]), "1 NAME Lodz\xF3");
}

TEST(DocumentCharacters, UndecodableBytesShowTheirGlyphAndSurvive) {
  CharsetFixture f;
  // Invalid UTF-8 (a lone 0xFC) and a control byte in a UTF-8 document.
  f.LoadIn("UTF-8", {"0 @I1@ INDI", "1 NAME J\xFCrgen \xC3\xA9", "1 NOTE a\x01" "b"});
  f.Edit("<pgdn><down><end>x<ret><end>y<ret>");
  EXPECT_EQ(f.Field(2), "1 NAME J" + ui::BytesToUtf8("\xFC") + "rgen éx");
  EXPECT_EQ(f.Record(f.ed.page.recordNumbers[2]), "1 NAME J\xFCrgen \xC3\xA9x");
  EXPECT_EQ(f.Record(f.ed.page.recordNumbers[3]), "1 NOTE a\x01" "by");
}

TEST(DocumentCharacters, IgnoreCaseFindsUmlautsOfEitherCase) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    CharsetFixture f;
    f.LoadIn(c.charValue, {"0 @I1@ INDI", "1 NAME Hans /Zimmer/", "0 @I2@ INDI", "1 NAME J" + c.umlaut + "rgen"});
    f.Edit("<F6><ret>JÜRGEN<ret>y");
    EXPECT_EQ(f.Field(1), "0 @I2@ INDI") << test_support::Dump(f.screen());
    EXPECT_EQ(f.cursorRow(), 2);
  }
}

TEST(DocumentCharacters, ThePersonsListShowsNamesInTheDocumentsSet) {
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    CharsetFixture f;
    f.LoadIn(c.charValue, {"0 @I1@ INDI", "1 NAME Hans /M" + c.umlaut + "ller/"});
    f.Edit("<a-i><wait:1>");
    EXPECT_GT(test_support::FindOnRow(f.screen(), 5, "Hans MÜLLER"), 0) << test_support::Dump(f.screen());
  }
}

}  // namespace
}  // namespace editor_test
