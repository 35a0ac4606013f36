// What the program saves reads the same in a GEDCOM reader that this
// project did not write (tests/support/gedcom_reader_compare): the check
// itself, every sample file loaded and saved without an edit, and the
// project's own fixtures with long lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/round_trip_check.h"
#include "tests/gedcom_io/io_session.h"
#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using gedcom_io_test::Session;

// Loads `bytes`, saves them without an edit and reads the original and the
// saved file with the independent reader; returns the reader's exit code.
// With its side file the save is the original; without it (work files of
// an earlier version) the lines as stored.
int SaveAndCompare(const std::string& bytes, std::string* report, bool oldModel = true) {
  Session s;
  s.oldModel = oldModel;
  std::string saved = s.RoundTrip(bytes);
  const std::string utf8 = round_trip::AsUtf8(bytes);  // a UTF-16 file is read as UTF-8
  if (oldModel) EXPECT_EQ(round_trip::CheckShape(round_trip::AsUtf8(saved), round_trip::IsGedcom7(utf8)), "");
  else EXPECT_TRUE(saved == bytes);
  test_support::ReaderComparison c = test_support::CompareInGedcomReader(s.dir.File("test.ged"), s.dir.File("out.ged"));
  *report = c.output;
  return c.exitCode;
}

TEST(ReaderCheck, SeesWhatAnotherReaderSees) {
  PELORIN_NEED_GEDCOM_READER();
  const std::string head = "0 HEAD\r\n1 SOUR Them\r\n2 VERS 1.0\r\n2 NAME Their program\r\n";
  const std::string note = "0 @N1@ NOTE a long text that goes on\r\n";
  struct Case {
    const char* name;
    std::string original, saved;
    int exitCode;
  } cases[] = {
      {"the same file", head + note + "0 TRLR\r\n", head + note + "0 TRLR\r\n", 0},
      {"CONC rejoins a split value", head + note + "0 TRLR\r\n",
       head + "0 @N1@ NOTE a long text th\r\n1 CONC at goes on\r\n0 TRLR\r\n", 0},
      {"CONT where a blank was", head + note + "0 TRLR\r\n",
       head + "0 @N1@ NOTE a long text that\r\n1 CONT goes on\r\n0 TRLR\r\n", 1},
      {"blanks at the end of a text line", head + "0 @N1@ NOTE one  \r\n1 CONT two \r\n0 TRLR\r\n",
       head + "0 @N1@ NOTE one\r\n1 CONT two\r\n0 TRLR\r\n", 0},
      {"blanks inside a value", head + note + "0 TRLR\r\n",
       head + "0 @N1@ NOTE a long text that goes  on\r\n0 TRLR\r\n", 1},
      {"the header's source and version rewritten", head + "0 TRLR\r\n",
       "0 HEAD\r\n1 SOUR Pelorin\r\n2 NAME Their program\r\n0 TRLR\r\n", 0},
      {"another header line changed", head + "0 TRLR\r\n",
       "0 HEAD\r\n1 SOUR Them\r\n2 VERS 1.0\r\n2 NAME Our program\r\n0 TRLR\r\n", 1},
      {"a pointer changed", head + "0 @F1@ FAM\r\n1 HUSB @I1@\r\n0 TRLR\r\n",
       head + "0 @F1@ FAM\r\n1 HUSB @I2@\r\n0 TRLR\r\n", 1},
      {"a line moved to another level", head + "0 @I1@ INDI\r\n1 BIRT\r\n2 DATE 1900\r\n0 TRLR\r\n",
       head + "0 @I1@ INDI\r\n1 BIRT\r\n1 DATE 1900\r\n0 TRLR\r\n", 1},
      {"a record lost", head + note + "0 @N2@ NOTE x\r\n0 TRLR\r\n", head + note + "0 TRLR\r\n", 1},
      {"a UTF-8 letter cut between two lines", head + "0 @N1@ NOTE K\xC3\xB6ln\r\n0 TRLR\r\n",
       head + "0 @N1@ NOTE K\xC3\r\n1 CONC \xB6ln\r\n0 TRLR\r\n", 1},
      {"the original is no GEDCOM the reader takes", "0 HEAD\r\nno level\r\n", head, 3},
  };
  test_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("a.ged", c.original);
    dir.Write("b.ged", c.saved);
    test_support::ReaderComparison r = test_support::CompareInGedcomReader(dir.File("a.ged"), dir.File("b.ged"));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  }
}

TEST(SavedFiles, EverySampleFileReadsTheSameInAnotherReader) {
  PELORIN_NEED_GEDCOM_READER();
  PELORIN_NEED_SAMPLES(samples);
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string bytes = test_support::ReadFile(entry.path().string());
    std::vector<std::string> lines = round_trip::InputLines(round_trip::AsUtf8(bytes));
    if (lines.empty() || store::TrimBlanks(lines[0]) != "0 HEAD") continue;  // the import refuses it
    std::string report;
    int code = SaveAndCompare(bytes, &report);
    if (code == 3) continue;  // the reader itself rejects the original
    EXPECT_EQ(code, 0) << report;
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

TEST(SavedFiles, LongLinesReadTheSameInAnotherReader) {
  PELORIN_NEED_GEDCOM_READER();
  auto words = [](size_t n, const std::string& word) {
    std::string s;
    while (s.size() < n) s += word;
    return s;
  };
  const std::string head = "0 HEAD\r\n1 SOUR Them\r\n1 GEDC\r\n2 VERS 5.5.1\r\n1 CHAR UTF-8\r\n0 @I1@ INDI\r\n";
  const std::string head7 = "0 HEAD\r\n1 GEDC\r\n2 VERS 7.0\r\n0 @I1@ INDI\r\n";
  struct Case { const char* name; std::string body; } cases[] = {
      {"a long note", "1 NOTE " + words(400, "Born at Millbrook, Westshire, England. ") + "\r\n"},
      {"a long place", "1 BIRT\r\n2 PLAC Grand Forks, Grand Forks County, North Dakota,United States of America\r\n"},
      {"long CONT lines", "1 NOTE first\r\n2 CONT " + words(200, "second line, ") + "\r\n2 CONT " +
                              words(90, "third ") + "\r\n"},
      {"long CONC lines", "1 NOTE first \r\n2 CONC " + words(200, "joined on ") + "\r\n2 CONC  " +
                              words(150, "de Bruce ") + "\r\n"},
      {"a CONC after a blank and blanks at a cut", "1 NOTE a  \r\n2 CONC b" + std::string(120, ' ') + "c\r\n"},
      {"lines over 255 characters", "1 NOTE " + words(1000, "x") + "\r\n1 TITL " + words(300, "Lord of ") + "\r\n"},
      {"UTF-8 letters at the cuts", "1 NOTE " + words(300, "K\xC3\xB6ln M\xC3\xBCnchen \xE6\x9D\xB1\xE4\xBA\xAC") + "\r\n"},
      {"a pointer-like text at a cut", "1 NOTE " + std::string(72, 'n') + " @I1@ " + words(40, "and so on ") + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string report;
    for (bool oldModel : {true, false}) {
      EXPECT_EQ(SaveAndCompare(head + c.body + "0 TRLR\r\n", &report, oldModel), 0) << report;
      EXPECT_EQ(SaveAndCompare(head7 + c.body + "0 TRLR\r\n", &report, oldModel), 0) << "GEDCOM 7: " << report;
    }
  }
  // An ANSEL file: an accent byte (0xE2 acute) stays with the letter after it.
  std::string report;
  const std::string ansel = "0 HEAD\r\n1 GEDC\r\n2 VERS 5.5.1\r\n1 CHAR ANSEL\r\n0 @I1@ INDI\r\n1 NOTE " +
                            words(300, "Caf\xE2" "e M\xE8\xE2o ") + "\r\n0 TRLR\r\n";
  EXPECT_EQ(SaveAndCompare(ansel, &report), 0) << "ANSEL: " << report;
}

TEST(SavedFiles, AGedcom7FileGetsItsLongLinesBackWhole) {
  const std::string note = "1 NOTE " + std::string(150, 'n') + " and more";
  const std::string doc = "0 HEAD\r\n1 GEDC\r\n2 VERS 7.0.1\r\n0 @I1@ INDI\r\n" + note +
                          "\r\n2 CONT " + std::string(100, 'c') + "\r\n0 TRLR\r\n";
  Session s;
  std::string saved = s.RoundTrip(doc);
  EXPECT_EQ(saved, doc);
  s.oldModel = true;
  EXPECT_EQ(s.RoundTrip(doc), round_trip::ExpectedExport(doc));
  // The same under a 5.5.1 header: given back as read, and by work files
  // without their side file in CONC pieces of at most 80 characters.
  std::string doc5 = doc;
  doc5.replace(doc5.find("7.0.1"), 5, "5.5.1");
  s.oldModel = false;
  EXPECT_EQ(s.RoundTrip(doc5), doc5);
  s.oldModel = true;
  saved = s.RoundTrip(doc5);
  EXPECT_EQ(round_trip::CheckShape(saved), "");
  EXPECT_NE(saved.find("\r\n2 CONC "), std::string::npos);
}

}  // namespace
