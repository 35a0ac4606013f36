// The independent reader check (tests/support/gedcom_reader_compare) that
// saved files are judged by: it must tell apart what another GEDCOM program
// reads differently and let pass what it reads the same.
#include <gtest/gtest.h>

#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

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

}  // namespace
