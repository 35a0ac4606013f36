// The GEDCOM line model: fields, structure ends, continuation lines, the
// continuation split, index labels and the editor's marks.
#include <gtest/gtest.h>

#include "store/line_model.h"

namespace {

using namespace store;

const std::string kMark = "\x10";

TEST(SplitLine, Fields) {
  struct Case { std::string text, level, label, tag, value; };
  const Case cases[] = {
      {"0 HEAD", "0", "", "HEAD", ""},
      {"0 TRLR", "0", "", "TRLR", ""},
      {"0 @F12@ FAM", "0", "@F12@", "FAM", ""},
      {"0 @I21@ INDI", "0", "@I21@", "INDI", ""},
      {"0 @N3@ NOTE text", "0", "@N3@", "NOTE text", ""},
      {"12 DATE 1 JAN 1900", "12", "", "DATE", "1 JAN 1900"},
      {"1 NAME John /Smith/", "1", "", "NAME", "John /Smith/"},
      {"1 FAMS @F3@", "1", "", "FAMS", "@F3@"},
      {"1", "1", "", "", ""},
      {"", "", "", "", ""},
      {kMark + "2 CONT x", kMark, "", "CONT", "x"},
  };
  for (const Case& c : cases) {
    GedcomLineFields f = splitLine(c.text);
    EXPECT_EQ(f.level, c.level) << c.text;
    EXPECT_EQ(f.label, c.label) << c.text;
    EXPECT_EQ(f.tag, c.tag) << c.text;
    EXPECT_EQ(f.value, c.value) << c.text;
  }
}

TEST(EndsStructure, LevelsCompareAsText) {
  struct Case { std::string structure, line; bool ends; };
  const Case cases[] = {
      {"0", "1", false}, {"0", "0", true},  {"0", "", false},    {"0", kMark, true},
      {"1", "1", false}, {"1", "2", false}, {"1", "0", true},    {"2", "10", true},
      {kMark, "1", false}, {kMark, kMark, true}, {kMark, "0", true}, {"2", "2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(endsStructure(c.structure, c.line), c.ends) << c.structure << " / " << c.line;
}

TEST(Continuation, LinesAndLevels) {
  struct Case { std::string text; bool isCont; int level; };
  const Case cases[] = {
      {"1 NOTE Born in", false, 2}, {"2 CONT more", true, 2}, {"3 CONT y", true, 3},
      {"9 TEXT z", false, 10},      {"10 CONT x", true, 10},  {"1 NOTE x", false, 2},
      {"AB no level", false, 1},    {"1234CONT", true, 12}, {"12345678CONT", false, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isContinuationLine(c.text), c.isCont) << c.text;
    EXPECT_EQ(continuationLevel(c.text), c.level) << c.text;
  }
}

TEST(Trim, BlanksOnly) {
  EXPECT_EQ(TrimBlanks("   0 HEAD  "), "0 HEAD");
  EXPECT_EQ(TrimBlanks("    "), "");
  EXPECT_EQ(TrimBlanks("\t0 HEAD"), "\t0 HEAD");
  EXPECT_EQ(TrimLeadingBlanks("  1 CONC ab  "), "1 CONC ab  ");
}

// The pieces of a split rejoin to the line, each fits 80 characters, and
// every piece after the first is "level CONT ".
void ExpectSplitKeepsText(const std::string& line, const std::string& contPrefix) {
  std::vector<std::string> pieces = ContinuationSplit(line);
  ASSERT_FALSE(pieces.empty());
  std::string joined = pieces[0];
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].size(), 80u) << i;
    if (i == 0) continue;
    ASSERT_EQ(pieces[i].substr(0, contPrefix.size()), contPrefix) << pieces[i];
    joined += pieces[i].substr(contPrefix.size());
  }
  EXPECT_EQ(joined, line);
}

std::string Words(const std::string& start, size_t length) {
  std::string s = start;
  for (int i = 0; s.size() < length; ++i) s += (i % 7 == 6) ? ' ' : char('a' + i % 26);
  return s.substr(0, length);
}

TEST(ContinuationSplit, LinesThatFitStayWhole) {
  std::string line80 = Words("1 NOTE ", 80);
  EXPECT_EQ(ContinuationSplit(line80), std::vector<std::string>{line80});
}

TEST(ContinuationSplit, EightyOneCharactersGiveTwoLines) {
  std::string line = "1 NOTE " + std::string(70, 'a') + " " + "bcd";  // 81
  ASSERT_EQ(line.size(), 81u);
  auto pieces = ContinuationSplit(line);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "1 NOTE " + std::string(70, 'a') + " ");
  EXPECT_EQ(pieces[1], "2 CONT bcd");
}

TEST(ContinuationSplit, TheHundredCharacterNoteExample) {
  std::string line = "1 NOTE " + std::string(70, 'n') + " " + std::string(22, 'r');
  ASSERT_EQ(line.size(), 100u);
  auto pieces = ContinuationSplit(line);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 78u);
  EXPECT_EQ(pieces[1], "2 CONT " + std::string(22, 'r'));
}

TEST(ContinuationSplit, ABlankAtPosition81IsNotLost) {
  std::string line = "1 NOTE " + std::string(73, 'a') + " " + "tail";  // blank at 81
  ExpectSplitKeepsText(line, "2 CONT ");
}

TEST(ContinuationSplit, NoTextLostWhateverTheShape) {
  struct Case { std::string line, prefix; };
  const Case cases[] = {
      {Words("1 NOTE ", 240), "2 CONT "},
      {Words("2 CONT ", 300), "2 CONT "},     // a CONT line stays at its level
      {"1 NOTE " + std::string(300, 'x'), "2 CONT "},  // no blank at all
      {Words("12 NOTE ", 400), "13 CONT "},  // two-digit level: 8-character prefix
      {Words("1 NOTE ", 1000), "2 CONT "},
      {"1 NOTE " + std::string(150, ' ') + "x", "2 CONT "},
      {"99 NOTE " + std::string(200, 'z'), "100 CONT "},
  };
  for (const Case& c : cases) ExpectSplitKeepsText(c.line, c.prefix);
}

TEST(ContinuationSplit, NeverCutsInsideAUtf8Character) {
  std::string cyr;
  for (int i = 0; i < 100; ++i) cyr += "\xD0\xB0";  // а а а ... with no blank
  auto pieces = ContinuationSplit("1 NOTE " + cyr);
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string text = pieces[i].substr(7);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xD0) << i;
    EXPECT_EQ(StripEditorMarks(pieces[i]), pieces[i]);
  }
  EXPECT_EQ(StripEditorMarks(pieces[0]), pieces[0]);
}

TEST(IndexLabels, FromTheLinesThatOpenAStructure) {
  struct Case { std::string text; IndexKind kind; std::string label; };
  const Case cases[] = {
      {"0 @I21@ INDI", IndexKind::kPerson, "I21@"},
      {"0 @I1234567@ INDI", IndexKind::kPerson, "I1234567@"},
      {"0 @I12345678@ INDI", IndexKind::kPerson, "I12345678@"},   // 10 characters: whole
      {"0 @I123456789@ INDI", IndexKind::kPerson, "I123456789"},  // 11: cut to what a record holds
      {"0 @F1234@ FAM", IndexKind::kFamily, "F1234@"},
      {"0 @I1@ INDI", IndexKind::kPerson, "I1@"},
      {"0 @F1@ FAM", IndexKind::kFamily, "F1@"},
      {"1 FAMS @F1@", IndexKind::kNone, ""},
      {"1 FAMC @F1@", IndexKind::kNone, ""},
      {"1 NOTE see @X9@ FAM", IndexKind::kFamily, "OTEsee@X"},
      {"@ INDI", IndexKind::kPerson, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndexEntryKind(c.text), c.kind) << c.text;
    EXPECT_EQ(IndexLabelOf(c.text, c.kind), c.label) << c.text;
  }
}

TEST(EditorMarks, MarksAndFillerRowsGoButDocumentBytesStay) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"\x10" "1 NOTE x", "1 NOTE x"},
      {"1 NOTE 45\xB0 N", "1 NOTE 45\xB0 N"},                      // Latin-1 degree sign
      {"1 CONT BO right half ring (\xB0)", "1 CONT BO right half ring (\xB0)"},  // ANSEL
      {"1 NAME \xB0\xB0\xB0", "1 NAME \xB0\xB0\xB0"},
      {"1 NAME \xD0\xB0\xD0\xB1", "1 NAME \xD0\xB0\xD0\xB1"},      // Cyrillic а б
      {"1 NAME \xE2\x82\xB0", "1 NAME \xE2\x82\xB0"},              // three-byte letter ending in 176
      {"\xB0\xB0\xB0\xB0", ""},                                     // an unused page row
      {"\x10\xB0\xB0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripEditorMarks(c.in), c.out);
}

TEST(Sections, MarkedPiecesFitAndKeepTheLine) {
  std::string short79 = Words("1 NOTE ", 79);
  EXPECT_EQ(MarkedPieces(short79), std::vector<std::string>{kMark + short79});
  std::string full = "2 CONT " + std::string(73, 'q');
  auto pieces = MarkedPieces(full);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], kMark + "2 CONT ");
  EXPECT_EQ(pieces[1], "2 CONT " + std::string(73, 'q'));
  std::string noBlank = std::string(80, 'w');
  EXPECT_EQ(MarkedPieces(noBlank), (std::vector<std::string>{kMark + std::string(79, 'w'), "1 CONT w"}));
}

}  // namespace
