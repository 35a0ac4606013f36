// The checks of a GEDCOM text: one small document per kind of problem (or
// two where the kind has two faces), each with the exact messages and lines.
#include <gtest/gtest.h>

#include "check/check_tables.h"
#include "tests/check/check_support.h"

namespace {

using check_test::ProblemTexts;
using Lines = std::vector<std::string>;

// The name becomes the last part of the test's own name, so it must be unique in kCases and hold
// only letters, digits and underscores. The expected texts have the form ProblemTexts gives, with
// the line number first.
struct Case {
  const char* name;
  Lines lines;
  Lines expected;
};

const Case kCases[] = {
    // 1. Pointers to no record or to a record of the wrong kind.
    {"missing_family",
     {"0 HEAD", "0 @I1@ INDI", "1 FAMS @F9@", "0 TRLR"},
     {"3: @F9@ names no record"}},
    {"wrong_kinds",
     {"0 HEAD", "0 @I1@ INDI", "1 FAMC @I1@", "1 BIRT", "2 SOUR @N1@", "3 NOTE @S1@", "1 ASSO @S1@",
      "0 @F1@ FAM", "1 WIFE @F2@", "1 HUSB @N1@", "0 @N1@ NOTE A note", "0 @S1@ SOUR", "1 REPO @X7@", "0 @F2@ FAM",
      "0 TRLR"},
     {"3: FAMC @I1@ names an individual, not a family", "5: SOUR @N1@ names a note, not a source",
      "6: NOTE @S1@ names a source, not a note", "7: ASSO @S1@ names a source, not an individual",
      "9: WIFE @F2@ names a family, not an individual", "10: HUSB @N1@ names a note, not an individual",
      "13: @X7@ names no record"}},
    {"any_tag_points",
     {"0 HEAD", "0 @I1@ INDI", "1 _LINK @Q1@", "1 NOTE @N1@ is not a pointer, it has text after it", "0 TRLR"},
     {"3: @Q1@ names no record"}},
    // 2. One-way family links, from either side.
    {"one_way_links",
     {"0 HEAD", "0 @I1@ INDI", "1 FAMS @F1@", "0 @I2@ INDI", "1 FAMC @F1@", "0 @I3@ INDI", "0 @F1@ FAM",
      "1 WIFE @I3@", "1 CHIL @I3@", "0 TRLR"},
     {"3: @F1@ has no HUSB or WIFE @I1@ back", "5: @F1@ has no CHIL @I2@ back", "8: @I3@ has no FAMS @F1@ back",
      "9: @I3@ has no FAMC @F1@ back"}},
    {"links_both_ways",
     {"0 HEAD", "0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@", "1 CHIL @I3@", "2 _FREL Natural", "1 MARR",
      "2 HUSB", "3 AGE 30", "0 @I1@ INDI", "1 FAMS @F1@", "0 @I2@ INDI", "1 FAMS @F1@", "0 @I3@ INDI",
      "1 FAMC @F1@", "1 ADOP", "2 FAMC @F1@", "0 TRLR"},
     {}},
    // 3. Two records with one label.
    {"duplicate_label",
     {"0 HEAD", "0 @I1@ INDI", "1 NAME Ann", "0 @I1@ INDI", "1 NAME Bob", "0 @I1@ FAM", "0 TRLR"},
     {"4: @I1@ is also the label of line 2", "6: @I1@ is also the label of line 2"}},
    // 4. Lines that are not GEDCOM lines, and level jumps.
    {"not_gedcom_lines",
     {"0 HEAD", "0 @I1@ INDI", "Born in the spring", "1", "1 @X", "1 NAME:Ann", "100 NAME x", "", "   ", "0 TRLR"},
     {"3: not a GEDCOM line: it has no level", "4: not a GEDCOM line: it has no tag",
      "5: not a GEDCOM line: its label has no closing @",
      "6: not a GEDCOM line: its tag holds a character other than letters, digits and _",
      "7: not a GEDCOM line: its level is not a number from 0 to 99"}},
    {"level_jump",
     {"0 HEAD", "0 @I1@ INDI", "1 BIRT", "3 DATE 1900", "2 PLAC York", "4 MAP", "0 TRLR"},
     {"4: level 3 follows level 1", "6: level 4 follows level 2"}},
    {"first_line_level", {"1 HEAD", "0 TRLR"},
     {"1: the first line has level 1, not 0", "1: the file does not begin with 0 HEAD"}},
    {"no_header_no_trailer", {"0 @I1@ INDI", "1 NAME Ann"},
     {"1: the file does not begin with 0 HEAD", "2: the file ends without 0 TRLR: it may have been cut short"}},
    {"empty", {"", "  "}, {"0: the file is empty"}},
    // A blank first line: the import refuses the text, as it refuses any
    // that does not begin with "0 HEAD". Blank lines further on are skipped.
    {"blank_first_line", {"", "0 HEAD", "", "1 GEDC", "   ", "0 TRLR"}, {"1: the file does not begin with 0 HEAD"}},
    {"blanks_first_line", {"   ", "", "1 HEAD", "0 TRLR"},
     {"1: the file does not begin with 0 HEAD", "3: the first line has level 1, not 0"}},
    // 5. Empty pointers and pointer tags holding text.
    {"empty_pointers",
     {"0 HEAD", "0 @I1@ INDI", "1 FAMC", "1 FAMS @@", "1 NOTE @@", "0 @F1@ FAM", "1 HUSB John Smith",
      "1 CHIL I1", "1 WIFE @VOID@", "0 TRLR"},
     {"3: FAMC has an empty pointer", "4: FAMS has an empty pointer", "5: NOTE has an empty pointer",
      "7: HUSB holds text, not a pointer", "8: CHIL holds text, not a pointer"}},
    // 6. Misplaced CONT and CONC.
    {"continuation_under_no_text",
     {"0 HEAD", "1 CONT stray", "0 @I1@ INDI", "1 NAME Ann", "1 CONC stray", "0 @F1@ FAM", "1 CONT x", "0 CONT y",
      "0 @N1@ NOTE fine", "1 CONT fine", "0 TRLR"},
     {"2: CONT under HEAD, which takes no text", "5: CONC under INDI, which takes no text",
      "7: CONT under FAM, which takes no text", "8: CONT at level 0 continues no line"}},
    {"continuation_with_subordinates",
     {"0 HEAD", "0 @I1@ INDI", "1 NOTE Text", "2 CONC more", "3 DATE 1900", "3 SOUR x", "2 CONT fine", "0 TRLR"},
     {"4: CONC has subordinate lines", "7: CONT is separated from the NOTE line it continues"}},
    // 7. Dates outside the grammar.
    {"bad_dates",
     {"0 HEAD", "0 @I1@ INDI", "1 BIRT", "2 DATE 31 FEB 1900", "1 DEAT", "2 DATE Abt. 1850", "1 BURI",
      "2 DATE BET 1900 AND", "1 CHR", "2 DATE 12 JAN 1900", "1 EVEN", "2 DATE", "0 TRLR"},
     {"4: \"31 FEB 1900\" names a day its month does not have", "6: \"Abt. 1850\" is not a valid date",
      "8: \"BET 1900 AND\" is not a valid date"}},
};

// Each Case is a test of its own, so one that fails does not hide those after it.
class CheckCases : public testing::TestWithParam<Case> {};

// The two lists are compared whole: a problem too many, one missing or two in another order fails
// the case. An empty expected list, as in links_both_ways, therefore requires that nothing at all
// is reported.
TEST_P(CheckCases, ReportsExactlyTheseProblems) {
  EXPECT_EQ(ProblemTexts(GetParam().lines), GetParam().expected);
}

// The last argument names each test after its case; without it the tests would only be numbered,
// and adding a case in the middle would shift the names of the later ones.
INSTANTIATE_TEST_SUITE_P(Kinds, CheckCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(CheckLines, PageBreakMarksAndLeadingBlanksAreNotPartOfTheLine) {
  // The literal is split after \x10 because a hex escape takes in every hex digit that follows it:
  // written in one piece, the level 1 would become part of the escape.
  EXPECT_EQ(ProblemTexts({"0 HEAD", "0 @I1@ INDI", "\x10" "1 NAME Ann", "   1 SEX F", "0 TRLR"}), Lines{});
}

TEST(CheckLines, ForwardAndBackwardPointersAreAlike) {
  Lines lines{"0 HEAD", "0 @S1@ SOUR", "0 @I1@ INDI", "1 SOUR @S1@", "1 SOUR @S2@", "1 OBJE @S1@", "0 @S2@ SOUR",
              "0 TRLR"};
  EXPECT_EQ(ProblemTexts(lines), (Lines{"6: OBJE @S1@ names a source, not a multimedia object"}));
}

TEST(CheckLines, LongLabelsAreKeptExactly) {
  // Labels past 7 characters share a hash with nothing: similar long labels
  // stay apart.
  Lines lines{"0 HEAD", "0 @ADOPTIVE_PARENTS@ FAM", "1 HUSB @PERSON_NUMBER_1@", "0 @PERSON_NUMBER_1@ INDI",
              "1 FAMS @ADOPTIVE_PARENTS@", "1 FAMC @ADOPTIVE_PARENTS_@", "0 TRLR"};
  EXPECT_EQ(ProblemTexts(lines), (Lines{"6: @ADOPTIVE_PARENTS_@ names no record"}));
}

TEST(CheckLines, LabelLookUpAfterTheCheck) {
  check::Checker c;
  // No sink is given: this test asks only for the labels, which are recorded whether or not anyone
  // takes the problems.
  check::StartCheck(c, {});
  for (const char* l : {"0 HEAD", "0 @I1@ INDI", "1 FAMS @F1@", "0 @VERY_LONG_LABEL@ SOUR", "0 TRLR"})
    check::CheckLine(c, l);
  check::FinishCheck(c);
  EXPECT_EQ(check::LookUpLabel(c, "@I1@").kind, check::RecordKind::kIndividual);
  EXPECT_EQ(check::LookUpLabel(c, "@I1@").line, 2u);
  EXPECT_EQ(check::LookUpLabel(c, "@VERY_LONG_LABEL@").kind, check::RecordKind::kSource);
  // A pointer alone leads to the same answer as a label that occurs nowhere, such as @Z@ below.
  EXPECT_EQ(check::LookUpLabel(c, "@F1@").kind, check::RecordKind::kNone);  // pointed at, never defined
  EXPECT_EQ(check::LookUpLabel(c, "@Z@").kind, check::RecordKind::kNone);
  // A label can be set after the check as well: @F1@, so far only pointed at, becomes a family,
  // and the look-up must give the new kind.
  check::SetLabel(c, "@F1@", check::RecordKind::kFamily, 7);
  EXPECT_EQ(check::LookUpLabel(c, "@F1@").kind, check::RecordKind::kFamily);
  // Setting the kind to kNone takes a label away again: @I1@ then looks up like one that was never
  // defined.
  check::SetLabel(c, "@I1@", check::RecordKind::kNone, -1);
  EXPECT_EQ(check::LookUpLabel(c, "@I1@").kind, check::RecordKind::kNone);
}

// The end of a check behind the editor, in steps: the labels of the records
// the index files do not hold, copied a few at a time, are those a copy in
// one go keeps; the tables are freed a few blocks at a time.
TEST(CheckLines, TheOtherLabelsAndTheTablesGoInSteps) {
  check::Checker c;
  check::StartCheck(c, {});
  check::CheckLine(c, "0 HEAD");
  // Each round adds an individual, whose label the copy must leave out, and a source, whose label
  // it must keep. With the note that makes 12,001 labels, of which 6,001 are to be kept.
  for (int i = 1; i <= 6000; ++i) {
    const std::string n = std::to_string(i);
    check::CheckLine(c, "0 @I" + n + "@ INDI");
    check::CheckLine(c, "1 SOUR @S" + n + "@");
    check::CheckLine(c, "0 @S" + n + "@ SOUR");
  }
  check::CheckLine(c, "0 @N1@ NOTE");
  check::CheckLine(c, "0 TRLR");
  check::FinishCheck(c);
  check::Checker whole, stepped;
  check::StartCheck(whole, {});
  check::StartCheck(stepped, {});
  check::KeepOtherLabels(c, whole);
  // The position of the copy lives here, outside the checker, and must be handed on unchanged from
  // step to step.
  size_t next = 0;
  // The count begins at 1 because the call that returns true, and so ends the loop, is a step too.
  int steps = 1;
  while (!check::KeepOtherLabelsStep(c, stepped, next, 1000)) ++steps;
  // The 6,001 labels to keep would fit in 7 steps of 1000, while all 12,001 need 13. More than 10
  // steps thus shows that the labels passed over count toward a step's limit as well.
  EXPECT_GT(steps, 10);
  // The list takes in kept labels from both ends of the run, individuals that are left out, and
  // @S6001@, which no line defines.
  for (const char* label : {"@S1@", "@S4096@", "@S6000@", "@N1@", "@I1@", "@I6000@", "@S6001@"}) {
    SCOPED_TRACE(label);
    const check::LabelInfo a = check::LookUpLabel(whole, label), b = check::LookUpLabel(stepped, label);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.record, b.record);
  }
  EXPECT_EQ(check::LookUpLabel(stepped, "@S6000@").kind, check::RecordKind::kSource);
  EXPECT_EQ(check::LookUpLabel(stepped, "@N1@").kind, check::RecordKind::kNote);
  EXPECT_EQ(check::LookUpLabel(stepped, "@I6000@").kind, check::RecordKind::kNone);  // the index files hold it
  EXPECT_TRUE(check::KeepOtherLabelsStep(c, stepped, next, 1000));                   // nothing left to copy

  // The tables are released only now because the copying above still reads them.
  steps = 1;
  while (!check::ReleaseCheckStep(c, 1)) {
    // This has to end the test: if the tables were gone while the call still returned false, the
    // loop might never finish.
    ASSERT_NE(c.tables, nullptr);
    ++steps;
  }
  EXPECT_GT(steps, 3);
  EXPECT_EQ(c.tables, nullptr);
  // Releasing once more, with no tables left, is allowed and reports at once that it is done.
  EXPECT_TRUE(check::ReleaseCheckStep(c, 1));
}

// A table's blocks are mappings of their own: a new block holds entries as
// they start (a label's link record is kNoId, not zero), and one emptied
// again holds what is put in it afresh, over blocks it keeps.
TEST(CheckLines, TableBlocksStartAsNewEntriesAndAreUsedAgainWhenEmptied) {
  check::Blocks<check::LabelEntry> labels;
  check::LabelEntry e;
  e.key = 7;
  // Two full blocks and one entry more: the third block holds a single pushed entry, at place 0,
  // so its place 1 has never been written.
  for (size_t i = 0; i < 2 * labels.kSize + 1; ++i) labels.push_back(e);
  ASSERT_EQ(labels.blocks.size(), 3u);
  const check::LabelEntry fresh = labels.blocks[2][1];  // a copy: the entry is packed
  // The fields are copied into locals because EXPECT_EQ takes its arguments by reference, and a
  // reference cannot be bound to a field of a packed entry.
  const uint32_t link = fresh.linkRecord;
  const uint64_t key = fresh.key;
  EXPECT_EQ(link, check::kNoId);
  EXPECT_EQ(key, 0u);
  check::Blocks<uint32_t> ids;
  for (uint32_t i = 0; i < ids.kSize + 5; ++i) ids.push_back(i);
  // The second block got the last five ids, at places 0 to 4, so place 5 is the first one still as
  // the block was made.
  EXPECT_EQ(ids.blocks[1][5], 0u);
  ids.clear();
  EXPECT_EQ(ids.size(), 0u);
  // The new values differ from the old 0, 1 and 2 at the same places, so an old value that was
  // left standing would show.
  for (uint32_t i = 0; i < 3; ++i) ids.push_back(100 + i);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], 100u);
  EXPECT_EQ(ids[2], 102u);
  EXPECT_EQ(ids.blocks.size(), 2u);  // kept until the tables go
}

TEST(CheckLines, ManyLabelsGrowTheTable) {
  Lines lines{"0 HEAD"};
  // A round adds four lines and two labels, 10,000 labels in all. Each FAMC points at a family
  // defined on the next line, so links made before the table grows must still be matched
  // afterwards.
  for (int i = 1; i <= 5000; ++i) {
    std::string n = std::to_string(i);
    lines.push_back("0 @I" + n + "@ INDI");
    lines.push_back("1 FAMC @F" + n + "@");
    lines.push_back("0 @F" + n + "@ FAM");
    if (i != 4321) lines.push_back("1 CHIL @I" + n + "@");
  }
  lines.push_back("0 TRLR");
  Lines problems = ProblemTexts(lines);
  // The count is asserted first, since problems[0] must not be read from an empty list.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], std::to_string(3 + 4 * 4320) + ": @F4321@ has no CHIL @I4321@ back");
}

TEST(CheckLines, LineAloneForTheEditor) {
  // The level of the line before and the kind of record the line stands in are passed in, since a
  // line alone shows neither.
  auto texts = [](std::string_view line, int previous, check::RecordKind structure = check::RecordKind::kIndividual) {
    Lines out;
    for (const check::Problem& p : check::CheckLineAlone(line, previous, structure)) out.push_back(p.message);
    return out;
  };
  // No record @F1@ exists here, yet nothing is said: whether a pointer names a record cannot be
  // told from one line.
  EXPECT_EQ(texts("1 FAMS @F1@", 0), Lines{});
  EXPECT_EQ(texts("3 DATE 1900", 1), Lines{"level 3 follows level 1"});
  EXPECT_EQ(texts("1 FAMC", 0), Lines{"FAMC has an empty pointer"});
  EXPECT_EQ(texts("1 WIFE Mary", 0), Lines{});  // not in a family: no pointer needed
  EXPECT_EQ(texts("1 WIFE Mary", 0, check::RecordKind::kFamily), Lines{"WIFE holds text, not a pointer"});
  // Unlike the text "Mary" above, an empty pointer is reported outside a family too.
  EXPECT_EQ(texts("1 WIFE @@", 0), Lines{"WIFE has an empty pointer"});
  EXPECT_EQ(texts("Mary", 0), Lines{"not a GEDCOM line: it has no level"});
  EXPECT_EQ(texts("", 0), Lines{});
}

struct DateCase {
  const char* value;
  bool valid;
};

TEST(CheckDates, Grammar) {
  const DateCase cases[] = {
      {"1900", true}, {"JAN 1900", true}, {"12 JAN 1900", true}, {"29 FEB 2000", true}, {"29 FEB 1900", false},
      {"29 FEB 1904", true}, {"31 FEB 1900", false}, {"31 APR 1900", false}, {"30 APR 1900", true},
      {"0 JAN 1900", false}, {"32 JAN 1900", false}, {"12 JANUARY 1900", false}, {"12 jan 1900", true},
      {"ABT 1850", true}, {"CAL 1850", true}, {"EST 1850", true}, {"BEF 1 JAN 1900", true}, {"AFT 1900", true},
      {"BET 1900 AND 1910", true}, {"BET 1900", false}, {"BET 1900 AND", false}, {"AND 1900", false},
      {"FROM 1900", true}, {"TO 1900", true}, {"FROM 1900 TO 1910", true}, {"FROM 1900 AND 1910", false},
      {"INT 1900 (about then)", true}, {"(a phrase)", true}, {"(unclosed", false}, {"1900 (phrase)", false},
      {"Abt. 1850", false}, {"1850?", false}, {"1850-1860", false}, {"12 JAN", false}, {"JAN", false},
      {"1699/00", true}, {"1699/1700", false}, {"44 B.C.", true}, {"44 BC", true}, {"44 BCE", true},
      {"@#DJULIAN@ 29 FEB 1900", true}, {"@#DGREGORIAN@ 29 FEB 1900", false}, {"@#DHEBREW@ 1 TSH 5760", true},
      {"@#DFRENCH R@ 6 COMP 11", true}, {"@#DFRENCH R@ 7 COMP 11", false}, {"@#DFRENCH R@ 1 JAN 11", false},
      {"@#DROMAN@ whatever 12", true}, {"@#DMARTIAN@ 1900", false}, {"2 TVT 5758", true},
      {"JULIAN 12 JAN 1700", true}, {"FRENCH_R 21 COMP 29", false}, {"ABT @#DJULIAN@ 1700", true},
      {"BET @#DJULIAN@ 1700 AND @#DGREGORIAN@ 1710", true}, {"ABT ABT 1900", false}, {"", false},
  };
  // The value is added to the message because the line number is the same for every row.
  for (const DateCase& c : cases) EXPECT_EQ(check::IsValidGedcomDate(c.value), c.valid) << c.value;
}

}  // namespace
