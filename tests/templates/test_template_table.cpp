// The template table: every context's rows, their order and the level rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templates/template_table.h"

namespace templates {
namespace {

TemplateTable Built(const std::string& level, const std::string& tag) {
  TemplateTable t;
  BuildTemplateTable(t, level, tag);
  return t;
}

// Row `i`, counted from 1, as level|tag|description; an unused row reads "||".
std::string RowText(const TemplateTable& t, int i) {
  const TemplateRow& r = t.rows[size_t(i)];
  return r.level + "|" + r.tag + "|" + r.description;
}

// The row numbers, counted from 1, whose tag carries the star that makes the selection window open
// another list.
std::vector<int> StarredRows(const TemplateTable& t) {
  std::vector<int> out;
  for (int i = 1; i <= TemplateRowCount(t); ++i)
    if (IsStarredTag(t.rows[size_t(i)].tag)) out.push_back(i);
  return out;
}

// A context and what its table should hold; `starred` lists row numbers, not indexes from 0.
struct ContextCase {
  std::string level, tag;
  int count;
  std::string first, last;
  std::vector<int> starred;
};

TEST(TemplateTable, EveryContextWithItsRowsFirstLastAndStarred) {
  const ContextCase cases[] = {
      {"0", "HEAD", 24, "1|SOUR|Source System", "2|FORM|Place format mask", {}},
      {"0", "FAM", 68, "1|HUSB|husband", "2|NOTE|Last change note", {60}},
      {"0", "INDI", 40, "1|NAME|first, other /SURNAME/", "2|NOTE|Last change note", {7, 32}},
      {"0", "SUBM", 2, "1|NAME|Submitter Name", "1|ADDR|Submitter address", {}},
      {"1", "EVEN", 58, "1|ADOP|", "2|PLAC|Event place", {}},
      {"2", "SOUR", 60, "3|CLAS|Source class. code", "3|QUAY|Quality of data [0-3]", {2}},
  };
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.level + " " + c.tag);
    TemplateTable t = Built(c.level, c.tag);
    // The count has to be right before going on, because it is the index of the last row read
    // below.
    ASSERT_EQ(TemplateRowCount(t), c.count);
    EXPECT_EQ(RowText(t, 1), c.first);
    EXPECT_EQ(RowText(t, c.count), c.last);
    // A context that filled the whole table would have no row after its last one to look at.
    if (c.count < kTemplateRows) {
      EXPECT_EQ(RowText(t, c.count + 1), "||");
    }
    EXPECT_EQ(StarredRows(t), c.starred);
  }
}

// Pins rows that a tidy-up might be tempted to change: empty descriptions, the repeated EVEN, the
// question-mark tag and a head without details. The row numbers matter too, since the selection
// window's tests reach rows by counting key presses.
TEST(TemplateTable, RowsKeptAsListedWhereTheyLookOdd) {
  TemplateTable fam = Built("0", "FAM");
  EXPECT_EQ(RowText(fam, 33), "1|EVEN|");
  EXPECT_EQ(RowText(fam, 49), "1|EVEN|Marriage dissolution");
  EXPECT_EQ(RowText(fam, 60), "1|SOUR*|Source of data");
  EXPECT_EQ(RowText(Built("0", "HEAD"), 21), "2|VERS|GedCom Version");
  EXPECT_EQ(RowText(Built("0", "HEAD"), 16), "2|?????|User-defined TAG");
  TemplateTable source = Built("1", "SOUR");
  // PORT is followed at once by ARVL on the same level, so it has no detail rows.
  EXPECT_EQ(RowText(source, 42), "3|PORT|");  // heads no rows
  EXPECT_EQ(RowText(source, 43), "3|ARVL|");
  EXPECT_EQ(RowText(source, 33), "4|CALN|Repository Call #");
  TemplateTable person = Built("0", "INDI");
  EXPECT_EQ(RowText(person, 7), "1|EVEN*|Person Event records");
  EXPECT_EQ(RowText(person, 32), "1|SOUR*|Source of info record");
  EXPECT_EQ(RowText(person, 24), "1|FAMS|Spouse of family");
}

TEST(TemplateTable, EventGroupHeadsTakeTheParentLevelDetailsOneMore) {
  const std::vector<std::string> heads{"ADOP", "BIRT", "BAPM", "BARM", "BASM", "BURI", "CHR",
                                       "DEAT", "MARR", "WILL", "CENS", "EMIG", "IMMI", "EVEN"};
  TemplateTable t = Built("1", "EVEN");
  std::vector<std::string> seen;
  for (int i = 1; i <= TemplateRowCount(t); ++i) {
    const TemplateRow& r = t.rows[size_t(i)];
    // With parent level 1 a row at level 1 starts a group, and the others have to be at level 2.
    // Collecting the heads in table order checks their sequence as well as their presence.
    if (r.level == "1") {
      seen.push_back(r.tag);
    } else {
      EXPECT_EQ(r.level, "2") << i;
    }
  }
  EXPECT_EQ(seen, heads);
  EXPECT_EQ(RowText(t, 6), "1|BIRT|");
  EXPECT_EQ(RowText(t, 8), "2|DATE|Birthdate");
}

// An event head repeats the parent's level text as it is, while its details use the parent's
// number plus one. Source rows are numeric throughout, one to three above the parent: for parent
// 2, CLAS is 3, DATE under a head is 4 and CALN is 5. Text that is no number counts as 0, so "abc"
// gives 1, and 99 gives the three-digit 100.
TEST(TemplateTable, LevelRules) {
  struct Case {
    std::string level;
    std::string tag;
    int row;
    std::string text;
    int count;
  };
  const Case cases[] = {
      {"3", "EVEN", 1, "3|ADOP|", 58},            // the nested event list of a source
      {"3", "EVEN", 2, "4|TYPE|Type of adoption", 58},
      {"x", "EVEN", 1, "x|ADOP|", 58},            // P copies the text, P+1 reads it as 0
      {"x", "EVEN", 2, "1|TYPE|Type of adoption", 58},
      {"", "EVEN", 1, "|ADOP|", 0},  // empty group heads: a reader sees no rows
      {"", "EVEN", 2, "1|TYPE|Type of adoption", 0},
      {"2", "SOUR", 9, "4|DATE|Census date", 60},
      {"2", "SOUR", 33, "5|CALN|Repository Call #", 60},
      {"99", "SOUR", 1, "100|CLAS|Source class. code", 60},
      {"abc", "SOUR", 1, "1|CLAS|Source class. code", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level + " " + c.tag);
    TemplateTable t = Built(c.level, c.tag);
    // A mismatch here does not stop the case, and the row below is read by number, because with an
    // empty parent level the count is 0 although the rows are filled in.
    EXPECT_EQ(TemplateRowCount(t), c.count);
    const TemplateRow& r = t.rows[size_t(c.row)];
    EXPECT_EQ(r.level + "|" + r.tag + "|" + r.description, c.text);
  }
}

// Level and tag have to match exactly: lower case, a leading or trailing blank and "00" for "0"
// give no rows. SOUR and EVEN are known tags, but not at level 0, and HEAD is not known at level
// 1.
TEST(TemplateTable, UnknownContextsAreEmpty) {
  const std::pair<std::string, std::string> unknown[] = {
      {"0", "NOTE"}, {"0", "TRLR"}, {"0", "indi"}, {"1", "HEAD"}, {"00", "INDI"},
      {" 0", "INDI"}, {"0", "INDI "}, {"0", "SOUR"}, {"0", "EVEN"}, {"2", "DATE"}, {"\x10", "NOTE"},
  };
  for (const auto& [level, tag] : unknown) {
    TemplateTable t = Built(level, tag);
    EXPECT_EQ(TemplateRowCount(t), 0) << level << " " << tag;
  }
}

TEST(TemplateTable, ABuildLeavesNothingOfTheOneBefore) {
  TemplateTable t;
  BuildTemplateTable(t, "0", "FAM");
  BuildTemplateTable(t, "1", "SOUR");
  EXPECT_EQ(TemplateRowCount(t), 60);
  // The family list has 68 rows and the source list 60, so rows 61 to 68 would still show family
  // rows if a build did not clear the table first.
  for (int i = 61; i <= kTemplateRows; ++i) EXPECT_EQ(RowText(t, i), "||") << i;
  // An unknown context has to clear the table too, not just leave it as it was.
  BuildTemplateTable(t, "0", "NOTE");
  for (int i = 1; i <= kTemplateRows; ++i) EXPECT_EQ(RowText(t, i), "||") << i;
}

}  // namespace
}  // namespace templates
