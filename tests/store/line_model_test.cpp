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
      {"2 CONC more", true, 2},     {"10 CONC x", true, 10},  {"1 NOTE CONCERT", false, 2},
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

std::string Words(const std::string& start, size_t length) {
  std::string s = start;
  for (int i = 0; s.size() < length; ++i) s += (i % 7 == 6) ? ' ' : char('a' + i % 26);
  return s.substr(0, length);
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Checks the pieces of SplitLongLine(line): every piece fits a record, the
// pieces after the first are "<level> CONC " lines, the pieces rejoin to the
// line, and (where the text has places to cut at) no cut leaves a blank at
// either side, splits a UTF-8 letter or parts an ANSEL accent from its letter.
void ExpectPiecesRejoin(const std::string& line, const std::vector<std::string>& pieces, int level,
                        bool cutsAtBlanks = false) {
  ASSERT_FALSE(pieces.empty());
  const std::string prefix = std::to_string(level) + " CONC ";
  std::string joined = pieces[0];
  const bool utf8 = ValidUtf8(line);
  for (size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_LE(pieces[i].size(), 80u) << i;
    std::string_view text = pieces[i];
    if (i > 0) {
      ASSERT_EQ(pieces[i].substr(0, prefix.size()), prefix) << i << ": " << pieces[i];
      text.remove_prefix(prefix.size());
      JoinConcLine(joined, pieces[i]);
    }
    if (i + 1 == pieces.size() || cutsAtBlanks) continue;
    const auto last = static_cast<uint8_t>(text.back());
    const auto next = static_cast<uint8_t>(pieces[i + 1][prefix.size()]);
    EXPECT_NE(last, ' ') << "piece " << i << " ends with a blank";
    EXPECT_NE(next, ' ') << "piece " << i + 1 << " begins with a blank";
    EXPECT_NE(next, '@') << "piece " << i + 1 << " would read as a pointer";
    EXPECT_NE(last, '@') << "piece " << i << " parts an @@ or @#";
    EXPECT_FALSE(last >= 0xE0 && last <= 0xFE && !utf8) << "ANSEL accent parted from its letter at " << i;
    if (utf8) {
      EXPECT_TRUE(ValidUtf8(text)) << "UTF-8 letter cut at piece " << i;
    }
  }
  EXPECT_TRUE(joined == line) << "the pieces do not rejoin";
}

void ExpectSplitRejoins(const std::string& line, int level, bool cutsAtBlanks = false) {
  std::vector<std::string> pieces = SplitLongLine(line);
  ExpectPiecesRejoin(line, pieces, level, cutsAtBlanks);
  if (line.size() <= 80) {
    EXPECT_EQ(pieces, std::vector<std::string>{line});
  }
}

TEST(SplitLongLine, PiecesRejoinToTheLineInEveryReader) {
  std::string utf8 = "1 NOTE ";   // "Köln " words, so that ö falls at many cuts
  while (utf8.size() < 300) utf8 += "K\xC3\xB6ln \xE6\x9D\xB1\xE4\xBA\xAC\xF0\x9F\x98\x80 ";
  std::string ansel = "1 NOTE ";  // ANSEL: accent byte before its letter (0xE2 acute + e)
  while (ansel.size() < 300) ansel += "Caf\xE2" "e\xE8\xE2o ";
  std::string megabyte = Words("1 NOTE ", 1 << 20);
  struct Case { const char* name; std::string line; int level; bool cutsAtBlanks; } cases[] = {
      {"fits", Words("1 NOTE ", 80), 2, false},
      {"81 characters", "1 NOTE " + std::string(70, 'a') + " bcd", 2, false},
      {"a level-1 NOTE", Words("1 NOTE ", 240), 2, false},
      {"a labelled NOTE record", Words("0 @N1@ NOTE ", 300), 1, false},
      {"a CONT line stays at its level", Words("2 CONT ", 300), 2, false},
      {"a CONC line stays at its level", Words("3 CONC ", 300), 3, false},
      {"a CONC line's leading blanks", "2 CONC  de Bruce " + Words("", 150), 2, false},
      {"a two-digit level", Words("12 NOTE ", 400), 13, false},
      {"a three-digit continuation level", "99 NOTE " + std::string(200, 'z'), 100, false},
      {"no blank at all", "1 NOTE " + std::string(300, 'x'), 2, false},
      {"a blank at 81", "1 NOTE " + std::string(73, 'a') + " tail", 2, false},
      {"runs of blanks", "1 NOTE a" + std::string(150, ' ') + "x" + std::string(100, ' ') + "y", 2, true},
      {"only blanks after the tag", "1 NOTE " + std::string(150, ' ') + "x", 2, true},
      {"UTF-8 letters at the cuts", utf8, 2, false},
      {"ANSEL accent pairs at the cuts", ansel, 2, false},
      {"pointers in the text", "1 NOTE " + std::string(72, 'p') + "@I1@ and @F2@ " + Words("", 100), 2, false},
      {"@@ and @#D escapes at the cut", "1 NOTE " + std::string(72, 'e') + "@@x@#DJULIAN@ " + Words("", 100), 2, false},
      {"255 characters", Words("2 PLAC ", 255), 3, false},
      {"1 MB", megabyte, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSplitRejoins(c.line, c.level, c.cutsAtBlanks);
  }
}

TEST(SplitLongLine, CutsAtTheLastPlaceBetweenTwoLetters) {
  // "…North Dakota,United States": the cut falls inside a word, never at the
  // blank, so no reader sees a line break or loses the blank.
  std::string line = "2 PLAC " + std::string(58, 'x') + " North Dakota,United States";
  auto pieces = SplitLongLine(line);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "2 PLAC " + std::string(58, 'x') + " North Dakota,U");
  EXPECT_EQ(pieces[1], "3 CONC nited States");
  // With no place to cut inside the value, the cut falls at 80 and keeps
  // the blanks.
  pieces = SplitLongLine("1 NOTE " + std::string(100, ' '));
  EXPECT_EQ(pieces[0], "1 NOTE " + std::string(73, ' '));
  EXPECT_EQ(pieces[1], "2 CONC " + std::string(27, ' '));
}

TEST(JoinConcLine, AsAGedcomReaderJoins) {
  struct Case { std::string line, conc, joined; } cases[] = {
      {"1 NOTE ab", "2 CONC cd", "1 NOTE abcd"},
      {"1 NOTE ab ", "2 CONC cd", "1 NOTE ab cd"},
      {"1 NOTE ab", "2 CONC  de Bruce", "1 NOTE ab de Bruce"},
      {"1 NOTE", "2 CONC cd", "1 NOTE cd"},
      {"0 @N1@ NOTE", "1 CONC cd", "0 @N1@ NOTE cd"},
      {"1 NOTE ab", "2 CONC", "1 NOTE ab"},
      {"1 NOTE ab", "  2 CONC cd", "1 NOTE abcd"},
      // A level-0 label cut by an earlier version's split goes on inside the label.
      {"0 @THEXREFXXXX", "1 CONC XXREFID@ INDI", "0 @THEXREFXXXXXXREFID@ INDI"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    JoinConcLine(line, c.conc);
    EXPECT_EQ(line, c.joined) << c.line << " + " << c.conc;
  }
}

TEST(IsConcLine, TheTagIsConc) {
  EXPECT_TRUE(IsConcLine("2 CONC x"));
  EXPECT_TRUE(IsConcLine("12 CONC x"));
  EXPECT_TRUE(IsConcLine("2 CONC"));
  EXPECT_FALSE(IsConcLine("2 CONCX"));
  EXPECT_FALSE(IsConcLine("2 CONT x"));
  EXPECT_FALSE(IsConcLine("1 NOTE CONC"));
}

TEST(IndexLabels, FromTheLinesThatOpenAStructure) {
  struct Case { std::string text; IndexKind kind; std::string label; };
  const Case cases[] = {
      {"0 @I21@ INDI", IndexKind::kPerson, "I21@"},
      {"0 @I1234567@ INDI", IndexKind::kPerson, "I1234567@"},
      {"0 @I12345678@ INDI", IndexKind::kPerson, "I12345678@"},   // 10 characters: whole
      {"0 @I123456789@ INDI", IndexKind::kPerson, "I123456789@"},  // longer ones too (a record keeps their end)
      {"0 @FATHER@ INDI", IndexKind::kPerson, "FATHER@"},          // the tag tells the kind
      {"0 @33076125@ FAM", IndexKind::kFamily, "33076125@"},
      {"0 @I1@ INDIX", IndexKind::kNone, ""},
      {"0 @F1@ FAMC", IndexKind::kNone, ""},
      {"0 @F1234@ FAM", IndexKind::kFamily, "F1234@"},
      {"0 @I1@ INDI", IndexKind::kPerson, "I1@"},
      {"0 @F1@ FAM", IndexKind::kFamily, "F1@"},
      {"1 FAMS @F1@", IndexKind::kNone, ""},
      {"1 FAMC @F1@", IndexKind::kNone, ""},
      {"1 NOTE see @X9@ FAM", IndexKind::kNone, ""},  // only a level-0 line opens a record
      {"@ INDI", IndexKind::kNone, ""},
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

TEST(Marks, WhereTheMarkStandsAndWhatAPageRowShows) {
  const std::string eighty(80, 'x');
  struct Case { std::string stored; bool marked, hasMark; std::string row; } cases[] = {
      {"", false, false, ""},
      {kMark + "1 NOTE x", true, true, "1 NOTE x"},
      {"1 NOTE a" + kMark + "b", false, true, "1 NOTE ab"},
      {"1 NOTE 45\xB0 N", false, false, "1 NOTE 45\xB0 N"},  // 176 in the text is the document's
      {kMark + eighty, true, true, eighty},                    // the mark does not count in the 80
      {eighty + "yz", false, false, eighty},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsMarked(c.stored), c.marked) << c.stored;
    EXPECT_EQ(HasMark(c.stored), c.hasMark) << c.stored;
    EXPECT_EQ(PageRowText(c.stored), c.row) << c.stored;
  }
}

TEST(Sections, MarkedPiecesFitAndKeepTheLine) {
  std::string short79 = Words("1 NOTE ", 79);
  EXPECT_EQ(MarkedPieces(short79), std::vector<std::string>{kMark + short79});
  // An 80-character line with the mark: the text is cut inside its value
  // and continued with a CONC line, so a reader sees the same value.
  std::string full = "2 CONT " + std::string(73, 'q');
  auto pieces = MarkedPieces(full);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], kMark + "2 CONT " + std::string(72, 'q'));
  EXPECT_EQ(pieces[1], "2 CONC q");
  std::string note = "1 NOTE " + std::string(60, 'n') + " two words";
  ASSERT_EQ(note.size(), 77u);
  note += "end";
  pieces = MarkedPieces(note);
  EXPECT_EQ(pieces, (std::vector<std::string>{kMark + note.substr(0, 79), "2 CONC d"}));
}

// A line over 80 characters whose pieces reach a page-break position (the
// 95th line after the first line of a structure, or later): the piece there
// carries the mark, the mark's byte counted in its limit, so it is cut once
// and no needless one-character CONC piece follows. Without a mark the
// pieces are those of SplitLongLine.
TEST(Sections, StoredPiecesSplitAMarkedPieceOnce) {
  std::string ansel = "2 NOTE " + std::string(71, 'a') + "\xE2" "e" + Words(" ", 40);  // accent pair at 79..80
  std::string utf8 = "2 NOTE " + std::string(71, 'u') + "\xC3\xB6" + Words(" ", 40);   // ö at 79..80
  struct Case {
    const char* name;
    std::string line;
    int before;          // lines of the section before this one (95: this one is marked)
    size_t pieces;       // how many records it takes
    size_t markedPiece;  // which of them carries the mark
  } cases[] = {
      {"the tryout's note", "2 NOTE A baptism event note (the event of baptism (not LDS), performed in infancy or "
                            "later. See also BAPL and CHR).", kPageLines, 2, 0},
      {"a first piece of 80", "1 NOTE " + std::string(73, 'n') + "tail", kPageLines, 2, 0},
      {"an ANSEL accent at the cut", ansel, kPageLines, 2, 0},
      {"a UTF-8 letter at the cut", utf8, kPageLines, 2, 0},
      {"a CONC line", "3 CONC " + std::string(74, 'c') + "more", kPageLines, 2, 0},
      {"the mark on the second piece", Words("1 NOTE ", 200), kPageLines - 1, 3, 1},
      {"the mark on the third piece", Words("1 NOTE ", 200), kPageLines - 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.line.size(), 80u);
    SectionCounter sections;
    sections.Next("0 @N1@ NOTE");
    for (int i = 1; i < c.before; ++i) ASSERT_FALSE(sections.Next("1 CONT x"));
    std::vector<std::string> stored = StoredPieces(c.line, sections);
    EXPECT_EQ(stored.size(), c.pieces);
    std::vector<std::string> pieces;
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_LE(stored[i].size(), 80u) << i;
      EXPECT_EQ(!stored[i].empty() && stored[i][0] == kMark[0], i == c.markedPiece) << i;
      pieces.push_back(StripEditorMarks(stored[i]));
    }
    ExpectPiecesRejoin(c.line, pieces, continuationLevel(c.line));
    // A marked first piece is the one the write-back of a marked line makes.
    if (c.markedPiece == 0) {
      EXPECT_EQ(stored, MarkedPieces(c.line));
    }
    // The pieces were counted: a new section began at the marked one.
    EXPECT_EQ(sections.count, static_cast<int>(c.pieces - c.markedPiece));
    // Far from a mark, the pieces are those of SplitLongLine.
    SectionCounter fresh;
    EXPECT_EQ(StoredPieces(c.line, fresh), SplitLongLine(c.line));
  }
}

}  // namespace
