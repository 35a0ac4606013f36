// The grammar checks: one table of small texts per area (structures,
// payload types, enumerations, dates by version, line syntax, record
// order), each with every problem expected at its line; the same text read
// as 5.5.1 and as 7.0; and the versions a header may name.
#include <gtest/gtest.h>

#include "tests/check/check_support.h"

namespace {

using check_test::AllProblemTexts;
using Lines = std::vector<std::string>;

// A 5.5.1 header with everything it must have, and its submitter: the
// text's own lines begin at line 10.
const Lines kHead551 = {"0 HEAD",         "1 SOUR T",   "1 GEDC",    "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED",
                        "1 CHAR UTF-8",   "1 SUBM @U1@", "0 @U1@ SUBM", "1 NAME Ann"};
// A 7.0 header: the text's own lines begin at line 4.
const Lines kHead70 = {"0 HEAD", "1 GEDC", "2 VERS 7.0"};

// Builds a whole text as a copy of the header, the case's own lines and a trailer. The body line
// at index i lands on line head.size() + i + 1: in too_often the second SEX has index 2, and 9 + 2
// + 1 = 12 is the line its problem names. A line added to or taken from either header therefore
// shifts the expected numbers of the cases built on it.
Lines With(const Lines& head, const Lines& body) {
  Lines out = head;
  out.insert(out.end(), body.begin(), body.end());
  // The trailer is added here, so a body must not bring its own. Cases that need another header or
  // an unusual trailer spell out their whole text instead of calling With, and their lines count
  // from the first string.
  out.push_back("0 TRLR");
  return out;
}

// One row of a table. The rows are written as plain brace lists, so the order of the fields
// matters: name, text, problems.
struct Case {
  // Becomes the last part of the test's name through CaseName. GoogleTest accepts only letters,
  // digits and underscores there, and no name may occur twice in one table.
  const char* name;
  Lines lines;
  // Each entry is the line number, the severity and the message, in the order reported. An empty
  // list is a claim too: the text must give no problem at all, not even a warning.
  Lines expected;
};

// Holds no state of its own. The six tables below all run through the one test body, each under
// its own prefix, so a new area needs only a table and an instantiation.
class GrammarCases : public testing::TestWithParam<Case> {};

TEST_P(GrammarCases, ReportsExactlyTheseProblems) {
  EXPECT_EQ(AllProblemTexts(GetParam().lines), GetParam().expected);
}

// The outer param is GoogleTest's wrapper, the inner one the Case itself. Without this function
// the cases would be numbered, and a failure would read .../0 instead of .../valid_551.
std::string CaseName(const testing::TestParamInfo<Case>& param) { return param.param.name; }

// ---- Structures: where a tag may stand, how often, what it must have --------

const Case kSchema[] = {
    {"valid_551", With(kHead551, {"0 @I1@ INDI", "1 NAME Ann /Smith/", "1 SEX F", "1 BIRT Y", "2 DATE 1 JAN 1900",
                                  "2 PLAC York", "1 FAMS @F1@", "0 @F1@ FAM", "1 WIFE @I1@", "1 MARR", "2 WIFE",
                                  "3 AGE 20y"}),
     {}},
    {"valid_70", With(kHead70, {"0 @I1@ INDI", "1 NAME Ann /Smith/", "1 SEX X", "1 BIRT Y", "2 DATE 1 JAN 1900",
                                "0 @S1@ SNOTE A shared note", "1 CONT on two lines"}),
     {}},
    {"tag_under_wrong_parent",
     {"0 HEAD", "1 SOUR T", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8", "1 SUBM @U1@",
      "1 PHON 555", "1 sour lowercase", "0 @U1@ SUBM", "1 NAME Ann", "0 @I1@ INDI", "1 DATE 1900", "0 TRLR"},
     {"8: error: PHON is not allowed under HEAD (5.5.1)", "9: error: sour is not allowed under HEAD (5.5.1)",
      "13: error: DATE is not allowed under INDI (5.5.1)"}},
    {"nothing_judged_below_a_misplaced_tag", With(kHead551, {"0 @I1@ INDI", "1 TEMP x", "2 WHATEVER y"}),
     {"11: error: TEMP is not allowed under INDI (5.5.1)"}},
    {"required_substructures",
     With(kHead551, {"0 @O1@ OBJE", "1 RIN 7", "0 @I1@ INDI", "1 BAPL", "2 STAT COMPLETED"}),
     {"10: error: OBJE must have a FILE line (5.5.1)", "14: error: STAT must have a DATE line (5.5.1)"}},
    {"required_70", With(kHead70, {"0 @O1@ OBJE", "1 FILE a.jpg", "2 TITL A picture", "0 @I1@ INDI", "1 EVEN"}),
     {"5: error: FILE must have a FORM line (7.0)", "8: error: EVEN must have a TYPE line (7.0)"}},
    {"too_often", With(kHead551, {"0 @I1@ INDI", "1 SEX M", "1 SEX F", "1 SEX U", "1 RESN locked", "1 NAME A"}),
     {"12: error: SEX may stand once under INDI (5.5.1)"}},
    {"payload_where_none_is_allowed",
     With(kHead551, {"0 @I1@ INDI", "1 BIRT yes", "1 BURI Y", "1 DEAT", "0 @F1@ FAM", "1 DIV N"}),
     {"11: error: BIRT takes Y or nothing (5.5.1), got \"yes\"", "12: error: BURI takes no value (5.5.1), got \"Y\"",
      "15: error: DIV takes no value (5.5.1), got \"N\""}},
    {"a_label_on_a_substructure", With(kHead551, {"0 @I1@ INDI", "1 @N1@ NAME Ann"}),
     {"11: error: a label stands only on a record's line (level 0)"}},
    {"no_such_record", With(kHead551, {"0 @C0@ COPR", "0 @X1@ _CUSTOM", "1 ANYTHING at all"}),
     {"10: error: COPR is not a record (5.5.1)"}},
    {"extensions_anywhere_551", With(kHead551, {"0 @I1@ INDI", "1 _UID 123", "2 NOT_JUDGED x", "1 BIRT", "2 _FOO"}),
     {}},
    {"undocumented_extension_70",
     With(kHead70, {"0 @I1@ INDI", "1 _UID 123", "1 _UID 456", "2 STILL not judged", "1 _MILT x"}),
     {"5: warning: _UID is an extension tag not documented in HEAD.SCHMA (7.0)",
      "8: warning: _MILT is an extension tag not documented in HEAD.SCHMA (7.0)"}},
    {"documented_extension_70",
     {"0 HEAD", "1 GEDC", "2 VERS 7.0", "1 SCHMA", "2 TAG _UID http://example.com/uid", "0 @I1@ INDI",
      "1 _UID 123", "0 TRLR"},
     {}},
    {"pointer_or_text_551", With(kHead551, {"0 @N1@ NOTE A note", "0 @I1@ INDI", "1 NOTE @N1@", "1 NOTE In place",
                                            "2 CONT more", "1 SOUR @S1@", "1 SOUR In place", "0 @S1@ SOUR"}),
     {}},
};
INSTANTIATE_TEST_SUITE_P(Schema, GrammarCases, testing::ValuesIn(kSchema), CaseName);

// ---- Payload types ------------------------------------------------------------

const Case kPayloads[] = {
    {"ages_551", With(kHead551, {"0 @I1@ INDI", "1 DEAT", "2 AGE 3 years", "1 BURI", "2 AGE > 3y 2m 10d",
                                 "1 CREM", "2 AGE CHILD", "1 EVEN", "2 AGE 3m 2y", "1 RESI", "2 AGE 76"}),
     {"12: error: AGE must be an age such as \"3y 2m 10d\" or CHILD (5.5.1), got \"3 years\"",
      "18: error: AGE must be an age such as \"3y 2m 10d\" or CHILD (5.5.1), got \"3m 2y\"",
      "20: error: AGE must be an age such as \"3y 2m 10d\" or CHILD (5.5.1), got \"76\""}},
    {"ages_70", With(kHead70, {"0 @I1@ INDI", "1 DEAT", "2 AGE > 3y 2m 1w 4d", "1 BURI", "2 AGE CHILD", "1 CREM",
                               "2 AGE >3y"}),
     {"8: error: AGE must be an age such as \"> 3y 2m\" (7.0), got \"CHILD\"",
      "10: error: AGE must be an age such as \"> 3y 2m\" (7.0), got \">3y\""}},
    {"times", With(kHead70, {"0 @I1@ INDI", "1 BIRT", "2 DATE 1 JAN 1900", "3 TIME 13:63", "1 DEAT",
                             "2 DATE 2 JAN 1950", "3 TIME 23:59:01.25Z", "1 BURI", "2 DATE 3 JAN 1950", "3 TIME 24:00"}),
     {"7: error: TIME must be a time hh:mm:ss (7.0), got \"13:63\"",
      "13: error: TIME must be a time hh:mm:ss (7.0), got \"24:00\""}},
    {"exact_dates_and_periods",
     {"0 HEAD", "1 GEDC", "2 VERS 7.0", "1 DATE ABT 2020", "0 @S1@ SOUR", "1 DATA", "2 EVEN BIRT", "3 DATE 1900",
      "0 @S2@ SOUR", "1 DATA", "2 EVEN DEAT", "3 DATE FROM 1900 TO 1910", "0 TRLR"},
     {"4: error: \"ABT 2020\" is not an exact date (day, month, year) (7.0)",
      "8: error: \"1900\" is not a period (FROM ... TO ...) (7.0)"}},
    {"integers_names_and_text", With(kHead551, {"0 @I1@ INDI", "1 NAME Ann /Smith/ /Jones/", "1 NCHI two",
                                                "1 NAME /Smith/", "0 @F1@ FAM", "1 NCHI 12", "1 NOTE "}),
     {"11: error: NAME must be a name with at most one surname between two slashes (5.5.1), got \"Ann /Smith/ "
      "/Jones/\"",
      "12: error: NCHI must be a whole number (5.5.1), got \"two\"",
      "16: error: a blank after NOTE but no value"}},
    {"language_media_uri_place_70",
     {"0 HEAD", "1 GEDC", "2 VERS 7.0", "1 LANG en_US", "0 @O1@ OBJE", "1 FILE a.jpg", "2 FORM jpeg",
      "0 @O2@ OBJE", "1 FILE b.jpg", "2 FORM image/jpeg", "0 @I1@ INDI", "1 EXID 123", "2 TYPE not a uri",
      "1 BIRT", "2 PLAC York", "3 MAP", "4 LATI 45.5", "4 LONG E181", "0 TRLR"},
     {"4: error: LANG must be a language tag such as en or de-AT (7.0), got \"en_US\"",
      "7: error: FORM must be a media type such as image/jpeg (7.0), got \"jpeg\"",
      "13: error: TYPE must be a URI (7.0), got \"not a uri\"",
      "17: error: LATI must be N or S and degrees up to 90 (7.0), got \"45.5\"",
      "18: error: LONG must be E or W and degrees up to 180 (7.0), got \"E181\""}},
    {"text_not_a_pointer", With(kHead551, {"0 @I1@ INDI", "1 OCCU @I1@"}),
     {"11: error: OCCU takes text, not a pointer (5.5.1)"}},
};
// Several rows rest on small differences of form. An age's parts must come in falling order, so
// "3y 2m 10d" passes and "3m 2y" does not; in 7.0 the blank after > is required, so ">3y" fails.
// The rows also stay silent on purpose: EVEN without TYPE in ages_551 draws no problem, while
// required_70 shows the same gap as an error in 7.0.
INSTANTIATE_TEST_SUITE_P(Payloads, GrammarCases, testing::ValuesIn(kPayloads), CaseName);

// ---- Enumerations ---------------------------------------------------------

const Case kEnumerations[] = {
    {"sex", With(kHead551, {"0 @I1@ INDI", "1 SEX male", "0 @I2@ INDI", "1 SEX X", "0 @I3@ INDI", "1 SEX f"}),
     {"11: error: SEX must be one of M, F, U (5.5.1), got \"male\"",
      "13: error: SEX must be one of M, F, U (5.5.1), got \"X\""}},
    {"sex_70", With(kHead70, {"0 @I1@ INDI", "1 SEX X", "0 @I2@ INDI", "1 SEX f", "0 @I3@ INDI", "1 SEX _OTHER"}),
     {"7: error: SEX must be one of F, M, U, X (7.0), got \"f\""}},
    {"resn", With(kHead70, {"0 @I1@ INDI", "1 RESN CONFIDENTIAL, LOCKED", "0 @I2@ INDI", "1 RESN SECRET"}),
     {"7: error: RESN must be a list of CONFIDENTIAL, LOCKED, PRIVACY (7.0), got \"SECRET\""}},
    {"resn_551", With(kHead551, {"0 @I1@ INDI", "1 RESN privacy", "0 @I2@ INDI", "1 RESN secret"}),
     {"13: error: RESN must be one of confidential, locked, privacy (5.5.1), got \"secret\""}},
    {"pedi_and_stat", With(kHead551, {"0 @I1@ INDI", "1 FAMC @F1@", "2 PEDI birth", "2 STAT proven", "1 FAMC @F2@",
                                      "2 PEDI natural", "2 STAT sure", "0 @F1@ FAM", "1 CHIL @I1@", "0 @F2@ FAM",
                                      "1 CHIL @I1@"}),
     {"15: error: PEDI must be one of adopted, birth, foster, sealing (5.5.1), got \"natural\"",
      "16: error: STAT must be one of challenged, disproven, proven (5.5.1), got \"sure\""}},
    {"pedi_70", With(kHead70, {"0 @I1@ INDI", "1 FAMC @F1@", "2 PEDI birth", "0 @F1@ FAM", "1 CHIL @I1@"}),
     {"6: error: PEDI must be one of ADOPTED, BIRTH, FOSTER, OTHER, SEALING (7.0), got \"birth\""}},
    {"quay", With(kHead551, {"0 @S1@ SOUR", "0 @I1@ INDI", "1 SOUR @S1@", "2 QUAY 3", "1 SOUR @S1@", "2 QUAY 4"}),
     {"15: error: QUAY must be one of 0, 1, 2, 3 (5.5.1), got \"4\""}},
    {"no_70", With(kHead70, {"0 @I1@ INDI", "1 NO MARR", "1 NO FOO"}),
     {"6: error: NO must be one of ADOP, ANUL, BAPM, BARM, BASM, BIRT, BLES, BURI, CHR, CHRA, CONF, CREM, DEAT, "
      "DIV, DIVF, EMIG, ENGA, FCOM, GRAD, IMMI, MARB, MARC, MARL, MARR, MARS, NATU, ORDN, PROB, RETI, WILL, CENS "
      "(7.0), got \"FOO\""}},
    {"char_and_form",
     {"0 HEAD", "1 SOUR T", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE", "1 CHAR LATIN1", "1 SUBM @U1@", "0 @U1@ SUBM",
      "1 NAME Ann", "0 TRLR"},
     {"5: error: FORM must be one of LINEAGE-LINKED (5.5.1), got \"LINEAGE\"",
      "6: error: CHAR must be one of ANSEL, UTF-8, UNICODE, ASCII (5.5.1), got \"LATIN1\""}},
    {"medi", With(kHead551, {"0 @R1@ REPO", "1 NAME Archive", "0 @S1@ SOUR", "1 REPO @R1@", "2 CALN 12", "3 MEDI book",
                             "2 CALN 13", "3 MEDI scroll"}),
     {"17: error: MEDI must be one of audio, book, card, electronic, fiche, film, magazine, manuscript, map, "
      "newspaper, photo, tombstone, video (5.5.1), got \"scroll\""}},
};
INSTANTIATE_TEST_SUITE_P(Enumerations, GrammarCases, testing::ValuesIn(kEnumerations), CaseName);

// ---- Dates by version -----------------------------------------------------

const Case kDates[] = {
    {"dates_551", With(kHead551, {"0 @I1@ INDI", "1 BIRT", "2 DATE 12 jan 1900", "1 CHR", "2 DATE @#DJULIAN@ 1 JAN 1700",
                                  "1 DEAT", "2 DATE JULIAN 1 JAN 1700", "1 BURI", "2 DATE 1699/00", "1 CREM",
                                  "2 DATE 44 B.C.", "1 ADOP", "2 DATE 44 BCE", "1 EVEN", "2 DATE abt 1900",
                                  "1 RESI", "2 DATE INT 1900 (about then)", "1 RETI", "2 DATE (a phrase)"}),
     {"12: error: \"12 jan 1900\" is not a valid date", "16: error: \"JULIAN 1 JAN 1700\" is not a valid date",
      "22: error: \"44 BCE\" is not a valid date", "24: error: \"abt 1900\" is not a valid date"}},
    {"dates_70", With(kHead70, {"0 @I1@ INDI", "1 BIRT", "2 DATE 12 jan 1900", "1 CHR", "2 DATE @#DJULIAN@ 1 JAN 1700",
                                "1 DEAT", "2 DATE JULIAN 1 JAN 1700", "1 BURI", "2 DATE 1699/00", "1 CREM",
                                "2 DATE 44 BCE", "1 ADOP", "2 DATE 44 B.C.", "1 GRAD", "2 DATE BET 1900 AND 1910",
                                "1 RESI", "2 DATE INT 1900 (about then)", "1 RETI", "2 DATE (a phrase)"}),
     {"6: error: \"12 jan 1900\" is not a valid date",
      "8: error: the value of DATE begins with @ but is no pointer closed by @",
      "12: error: \"1699/00\" is not a valid date", "16: error: \"44 B.C.\" is not a valid date",
      "20: error: \"INT 1900 (about then)\" is not a valid date", "22: error: \"(a phrase)\" is not a valid date"}},
    {"a_day_its_month_does_not_have", With(kHead70, {"0 @I1@ INDI", "1 BIRT", "2 DATE 31 FEB 1900", "1 DEAT",
                                                     "2 DATE 29 FEB 1904", "1 BURI", "2 DATE 32 JAN 1950"}),
     {"6: warning: \"31 FEB 1900\" names a day its month does not have",
      "10: error: \"32 JAN 1950\" is not a valid date"}},
};
// Unlike the enumerations, dates are strict about capitals in both versions: "12 jan 1900" and, in
// 5.5.1, "abt 1900" are errors. The last row separates two degrees of wrong: 32 can be no day of
// any month and is an error, while 31 FEB is well formed but impossible and only a warning. 29 FEB
// 1904 passes because 1904 is a leap year.
INSTANTIATE_TEST_SUITE_P(Dates, GrammarCases, testing::ValuesIn(kDates), CaseName);

// ---- The line syntax --------------------------------------------------------

const Case kLexical[] = {
    {"blanks_551", With(kHead551, {"0 @I1@ INDI", "", "  1 NAME Ann", "1  SEX F", "1 BIRT ", "01 DEAT"}),
     {"11: warning: a blank line", "12: warning: blanks before the level",
      "13: error: two blanks where one parts the line", "14: error: a blank after BIRT but no value",
      "15: error: the level 01 has a leading zero"}},
    {"blanks_70", With(kHead70, {"0 @I1@ INDI", "", "  1 NAME Ann", "0  @I2@ INDI"}),
     {"5: error: a blank line", "6: error: blanks before the level", "7: error: two blanks where one parts the line"}},
    {"labels_551", With(kHead551, {"0 @i1@ INDI", "0 @_I2@ INDI", "0 @#I3@ INDI", "0 @VOID@ INDI"}),
     {"11: error: the label @_I2@ holds a character a label may not have (5.5.1)",
      "12: error: the label @#I3@ holds a character a label may not have (5.5.1)"}},
    {"labels_70", With(kHead70, {"0 @i1@ INDI", "0 @_I2@ INDI", "0 @I-3@ INDI", "0 @VOID@ INDI", "1 FAMC @VOID@"}),
     {"4: error: the label @i1@ holds a character a label may not have (7.0)",
      "6: error: the label @I-3@ holds a character a label may not have (7.0)",
      "7: error: @VOID@ is the null pointer, not a label (7.0)"}},
    {"unclosed_pointer_and_control_characters",
     With(kHead551, {"0 @I1@ INDI", "1 FAMC @F1", "1 NOTE tab\tis fine", "1 NOTE a bell\x07", "1 NOTE @@ is text"}),
     {"11: error: the value of FAMC begins with @ but is no pointer closed by @",
      "13: error: a control character (0x07) in \"1 NOTE a bell\x07\""}},
    {"continuations_by_version",
     With(kHead70, {"0 @I1@ INDI", "1 NOTE a long", "2 CONC  line", "2 CONT and a new one"}),
     {"6: error: CONC is not part of GEDCOM 7.0"}},
};
INSTANTIATE_TEST_SUITE_P(Lexical, GrammarCases, testing::ValuesIn(kLexical), CaseName);

// ---- The order of the records ---------------------------------------------

const Case kRecordOrder[] = {
    {"second_header", With(kHead551, {"0 HEAD", "0 @I1@ INDI"}),
     {"10: error: a second HEAD: the header is line 1"}},
    {"trailers", {"0 HEAD", "1 GEDC", "2 VERS 7.0", "0 @T@ TRLR", "1 NOTE x", "0 TRLR", "0 @I1@ INDI"},
     {"4: error: TRLR takes no label", "5: error: NOTE is not allowed under TRLR (7.0)",
      "6: error: a second TRLR: the trailer is line 4", "7: error: a record after the trailer (line 4)"}},
    {"trailer_value", {"0 HEAD", "1 GEDC", "2 VERS 7.0", "0 TRLR the end"},
     {"4: error: TRLR takes no value (7.0), got \"the end\""}},
};
INSTANTIATE_TEST_SUITE_P(RecordOrder, GrammarCases, testing::ValuesIn(kRecordOrder), CaseName);

// ---- One text, two versions -----------------------------------------------

TEST(GrammarVersions, OneTextReadByEachStandard) {
  // Each line that one standard refuses is accepted by the other, apart from the plain ones both
  // take: CONC and the @#DJULIAN@ escape belong to 5.5.1, the bare JULIAN and SEX X to 7.0.
  const Lines body = {"0 @I1@ INDI", "1 NOTE a long", "2 CONC line", "1 BIRT", "2 DATE @#DJULIAN@ 1 JAN 1700",
                      "1 DEAT", "2 DATE JULIAN 2 JAN 1750", "1 SEX X"};
  EXPECT_EQ(AllProblemTexts(With(kHead551, body)),
            (Lines{"16: error: \"JULIAN 2 JAN 1750\" is not a valid date",
                   "17: error: SEX must be one of M, F, U (5.5.1), got \"X\""}));
  EXPECT_EQ(AllProblemTexts(With(kHead70, body)),
            (Lines{"6: error: CONC is not part of GEDCOM 7.0",
                   "8: error: the value of DATE begins with @ but is no pointer closed by @"}));
}

TEST(GrammarVersions, TheHeaderNamesTheGrammar) {
  struct VersionCase {
    const char* vers;  // nullptr: no VERS line
    // The grammar the checker must settle on. The loop also uses it to choose which header lines
    // the text needs.
    check::grammar::Version version;
    Lines expected;
  };
  const VersionCase cases[] = {
      {"5.5", check::grammar::Version::k551, {}},
      {"5.5.1", check::grammar::Version::k551, {}},
      {"7.0", check::grammar::Version::k70, {}},
      {"7.0.14", check::grammar::Version::k70, {}},
      {"7.1", check::grammar::Version::k71, {}},
      {"4.0", check::grammar::Version::k551,
       {"3: warning: \"4.0\" is no GEDCOM version the check knows: read as 5.5.1"}},
      {nullptr, check::grammar::Version::k551,
       {"1: warning: the header names no GEDCOM version (HEAD.GEDC.VERS): read as 5.5.1"}},
  };
  for (const VersionCase& vc : cases) {
    // The null entry needs a word of its own, since a null pointer cannot be shown as text.
    SCOPED_TRACE(vc.vers ? vc.vers : "none");
    // The order of the lines matters: VERS and then FORM are level 2 and belong to GEDC, so they
    // must follow it before SOUR opens the next level 1 structure.
    Lines lines = {"0 HEAD", "1 GEDC"};
    // Leaving the line out altogether, not writing it empty, is what tests a header that names no
    // version.
    if (vc.vers) lines.push_back(std::string("2 VERS ") + vc.vers);
    // What each grammar needs beside: 5.5.1's header lines, 7.x nothing.
    if (vc.version == check::grammar::Version::k551)
      for (const char* l : {"2 FORM LINEAGE-LINKED", "1 SOUR T", "1 CHAR UTF-8", "1 SUBM @U1@", "0 @U1@ SUBM",
                            "1 NAME Ann"})
        lines.push_back(l);
    lines.push_back("0 TRLR");
    EXPECT_EQ(AllProblemTexts(lines), vc.expected);
    // AllProblemTexts hands back only the problems, so the text goes through a second checker
    // whose version can be asked for: start, every line in order, finish, and only then the
    // question.
    check::Checker c;
    check::StartCheck(c, {});
    for (const std::string& l : lines) check::CheckLine(c, l);
    check::FinishCheck(c);
    EXPECT_EQ(check::CheckedVersion(c), vc.version);
  }
}

// The check of one line as the editor runs it: its place given by the tags
// above it.
TEST(GrammarLines, ALineAloneIsJudgedInItsPlace) {
  using check::grammar::Version;
  // Gives the problems in the tables' form but without a line number, since a line checked alone
  // has none. Every severity other than kError is written as a warning.
  auto texts = [](std::string_view line, Version v, const Lines& path) {
    Lines out;
    // The path holds the tags above the line, outermost first, one for each level: a level 2 line
    // comes with two, such as INDI and BIRT, and a record's line with none.
    for (const check::Problem& p : check::CheckLineGrammar(line, v, path))
      out.push_back((p.severity == check::Severity::kError ? "error: " : "warning: ") + p.message);
    return out;
  };
  EXPECT_EQ(texts("1 SEX male", Version::k551, {"INDI"}),
            Lines{"error: SEX must be one of M, F, U (5.5.1), got \"male\""});
  // The counterpart of the case above: only the value differs, so the error there comes from the
  // value and not from the missing surroundings.
  EXPECT_EQ(texts("1 SEX M", Version::k551, {"INDI"}), Lines{});
  // The date at the front is valid; the words after it spoil the whole value, so a check of the
  // beginning alone would not do.
  EXPECT_EQ(texts("2 DATE 12 JAN 1900 or so", Version::k551, {"INDI", "BIRT"}),
            Lines{"error: \"12 JAN 1900 or so\" is not a valid date"});
  // The milder severity must survive in the check of a single line, with the same wording as in
  // the Dates table.
  EXPECT_EQ(texts("2 DATE 31 FEB 1900", Version::k70, {"INDI", "BIRT"}),
            Lines{"warning: \"31 FEB 1900\" names a day its month does not have"});
  EXPECT_EQ(texts("1 PHON 555", Version::k551, {"HEAD"}), Lines{"error: PHON is not allowed under HEAD (5.5.1)"});
  // The empty path makes this a record's line, so the message says COPR is not a record instead of
  // naming a parent.
  EXPECT_EQ(texts("0 @C1@ COPR", Version::k551, {}), Lines{"error: COPR is not a record (5.5.1)"});
  // An unknown or extension tag above: nothing is judged.
  EXPECT_EQ(texts("2 SEX male", Version::k551, {"INDI", "_MINE"}), Lines{});
  // TEMP has no underscore and so is no extension, but it has no place under INDI. The line below
  // it stays unjudged, as in nothing_judged_below_a_misplaced_tag.
  EXPECT_EQ(texts("2 SEX male", Version::k551, {"INDI", "TEMP"}), Lines{});
  EXPECT_EQ(texts("1 FAMC", Version::k551, {"INDI"}), Lines{});  // the pointer checks say it
}

}  // namespace
