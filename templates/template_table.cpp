// The template table as data: one array of rows per context, in the order
// the user sees them. Levels are written as the table lists them: a digit
// is a fixed level, "P" the parent level text, "P+1".."P+3" the parent
// level plus 1..3.
#include "templates/template_table.h"

#include <charconv>
#include <cstdint>
#include <span>

namespace templates {
namespace {

// One template line as written in the arrays below. The level is a rule that RowLevel resolves
// against the parent, not yet the text the user sees; tag and description are copied unchanged.
// The pointers refer to string literals, so they stay valid for the whole run.
struct RowEntry {
  const char* level;
  const char* tag;
  const char* description;
};

// The trailing numbers match the row numbers in the built table, since filling starts at 1. A row
// belongs to the nearest row above it with a lower level: row 5 (ADDR, level 3) lies under row 4
// (CORP, level 2), which lies under row 1 (SOUR). Reordering rows therefore changes what they
// mean. VERS occurs at rows 2, 18 and 21, so a tag alone does not identify a row.
constexpr RowEntry kHead[] = {
    {"1", "SOUR", "Source System"},  // 1
    {"2", "VERS", "Source Version"},  // 2
    {"2", "NAME", "Source System name"},  // 3
    {"2", "CORP", "Source Corporate name"},  // 4
    {"3", "ADDR", "Corporate address"},  // 5
    {"2", "DATA", "Source Data name (dn)"},  // 6
    {"3", "DATE", "Source Data date"},  // 7
    {"1", "DEST", "Destination System"},  // 8
    {"1", "DATE", "Transmission date"},  // 9
    {"2", "TIME", "Transmission time"},  // 10
    {"1", "SUBM", "Submitter"},  // 11
    {"1", "FILE", "Filename"},  // 12
    {"1", "COPR", "Copyright notice"},  // 13
    {"2", "CONT", "Copyright, continued"},  // 14
    {"1", "SCHEMA", ""},  // 15
    {"2", "?????", "User-defined TAG"},  // 16
    {"1", "GEDC", ""},  // 17
    {"2", "VERS", "GedCom version number"},  // 18
    {"2", "FORM", "Data format mask"},  // 19
    {"1", "CHAR", "Character Set"},  // 20
    {"2", "VERS", "GedCom Version"},  // 21
    {"1", "LANG", "Language of text"},  // 22
    {"1", "PLAC", ""},  // 23
    {"2", "FORM", "Place format mask"},  // 24
};

// The longest context, with 68 rows, so the table must have room for index 68. EVEN stands here
// twice, at rows 33 and 49, both without a star: picking either one ends the selection with that
// row. The one row that opens a sub-selection is SOUR*, at row 60, which passes on level "1" and
// tag "SOUR".
constexpr RowEntry kFamily[] = {
    {"1", "HUSB", "husband"},  // 1
    {"1", "WIFE", "wife"},  // 2
    {"1", "CHIL", "child"},  // 3
    {"1", "REFN", "User reference #"},  // 4
    {"1", "CENS", ""},  // 5
    {"2", "TYPE", "Census Type"},  // 6
    {"2", "DATE", "Census date"},  // 7
    {"2", "PLAC", "Census place"},  // 8
    {"1", "MARR", ""},  // 9
    {"2", "TYPE", "Type of Marriage"},  // 10
    {"2", "DATE", "Marriage Date"},  // 11
    {"2", "PLAC", "Marriage place"},  // 12
    {"1", "MARB", ""},  // 13
    {"2", "TYPE", "Type of marriage announcement"},  // 14
    {"2", "DATE", "Date of announcement"},  // 15
    {"2", "PLAC", "Place of announcement"},  // 16
    {"1", "MARC", ""},  // 17
    {"2", "TYPE", "Type of marriage contract"},  // 18
    {"2", "DATE", "Contract date"},  // 19
    {"2", "PLAC", "Place of contract"},  // 20
    {"1", "MARL", ""},  // 21
    {"2", "TYPE", "Type of Marriage License"},  // 22
    {"2", "DATE", "Marriage License date"},  // 23
    {"2", "PLAC", "Marriage License place"},  // 24
    {"1", "MARS", ""},  // 25
    {"2", "TYPE", "Type of pre-neptual settlement"},  // 26
    {"2", "DATE", "Settlement date"},  // 27
    {"2", "PLAC", "Settlement place"},  // 28
    {"1", "ENGA", ""},  // 29
    {"2", "TYPE", "Type of engagement"},  // 30
    {"2", "DATE", "date of Engagement"},  // 31
    {"2", "PLAC", "Engagement place"},  // 32
    {"1", "EVEN", ""},  // 33
    {"2", "TYPE", "Type of Event"},  // 34
    {"2", "DATE", "Date of event"},  // 35
    {"2", "PLAC", "Event place"},  // 36
    {"1", "ANUL", ""},  // 37
    {"2", "TYPE", "Type of annulment"},  // 38
    {"2", "DATE", "Date of Annulment"},  // 39
    {"2", "PLAC", "Annulment place"},  // 40
    {"1", "DIV", ""},  // 41
    {"2", "TYPE", "Type of divorce"},  // 42
    {"2", "DATE", "Divorce date"},  // 43
    {"2", "PLAC", "Divorce place"},  // 44
    {"1", "DIVF", ""},  // 45
    {"2", "TYPE", "Type of divorce filing"},  // 46
    {"2", "DATE", "Date filed"},  // 47
    {"2", "PLAC", "Place filed"},  // 48
    {"1", "EVEN", "Marriage dissolution"},  // 49
    {"2", "TYPE", "Descriptive text"},  // 50
    {"2", "DATE", "Date of dissolution"},  // 51
    {"2", "PLAC", "Dissolution place"},  // 52
    {"1", "ASSO", "Associates"},  // 53
    {"2", "TYPE", "Describe association"},  // 54
    {"1", "NCHI", "Number of children"},  // 55
    {"1", "SLGS", ""},  // 56
    {"2", "TYPE", "Type of LDS Ordinance event"},  // 57
    {"2", "DATE", "Date of Ordinance event"},  // 58
    {"2", "TEMP", "Temple value"},  // 59
    {"1", "SOUR*", "Source of data"},  // 60
    {"1", "NOTE", "Family note"},  // 61
    {"1", "AUDIO", "Multi-media: Audio program"},  // 62
    {"1", "PHOTO", "Multi-media: Photo program"},  // 63
    {"1", "VIDEO", "Multi-media: Video program"},  // 64
    {"1", "CHAN", ""},  // 65
    {"2", "DATE", "Date data last changed"},  // 66
    {"3", "TIME", "Time data last changed"},  // 67
    {"2", "NOTE", "Last change note"},  // 68
};

// Two rows descend from here: EVEN* at row 7 leads to kEvent and SOUR* at row 32 to kSource, each
// with parent level "1". The plain SOUR at row 3 is an ordinary level-2 line. Removing a star
// would make its row an end point and leave its sub-selection out of reach from this list.
constexpr RowEntry kIndividual[] = {
    {"1", "NAME", "first, other /SURNAME/"},  // 1
    {"2", "TYPE", "Type of name"},  // 2
    {"2", "SOUR", "Source of name"},  // 3
    {"2", "NOTE", "Note about name"},  // 4
    {"1", "TITL", "Individual title"},  // 5
    {"1", "SEX", "Sex [M/F]"},  // 6
    {"1", "EVEN*", "Person Event records"},  // 7
    {"1", "SITE", "Site name"},  // 8
    {"1", "ADDR", "Address"},  // 9
    {"1", "RELI", "Religious affiliation"},  // 10
    {"1", "EDUC", "Scholastic achievement"},  // 11
    {"1", "OCCU", "Occupation"},  // 12
    {"1", "SSN", "Social Security Number"},  // 13
    {"1", "IDNO", "National ID number"},  // 14
    {"2", "TYPE", "Nation"},  // 15
    {"1", "PROP", "Noteworthy possesions"},  // 16
    {"2", "TYPE", "Type of possessions"},  // 17
    {"1", "DSCR", "Physical description"},  // 18
    {"1", "SIGN", "Signature info"},  // 19
    {"1", "NMR", "Number of marriages"},  // 20
    {"1", "NCHI", "Number of children"},  // 21
    {"1", "NATI", "Nationality"},  // 22
    {"1", "CAST", "Caste name"},  // 23
    {"1", "FAMS", "Spouse of family"},  // 24
    {"1", "FAMC", "Child of family"},  // 25
    {"2", "ADOP", "Adoption event"},  // 26
    {"1", "ASSO", "Associates"},  // 27
    {"2", "TYPE", "Type of association"},  // 28
    {"1", "BAPL", "LDS Baptism"},  // 29
    {"1", "CONL", "LDS Confirmation"},  // 30
    {"1", "ENDL", "LDS Endowment"},  // 31
    {"1", "SOUR*", "Source of info record"},  // 32
    {"1", "NOTE", "Individual note"},  // 33
    {"1", "AUDIO", "Multi-media [program name]"},  // 34
    {"1", "PHOTO", "Multi-media [program name]"},  // 35
    {"1", "VIDEO", "Multi-media [program name]"},  // 36
    {"1", "CHAN", ""},  // 37
    {"2", "DATE", "Date data last changed"},  // 38
    {"3", "TIME", "Time data last changed"},  // 39
    {"2", "NOTE", "Last change note"},  // 40
};

// No row is starred, so the selection ends with the first pick.
constexpr RowEntry kSubmitter[] = {
    {"1", "NAME", "Submitter Name"},  // 1
    {"1", "ADDR", "Submitter address"},  // 2
};

// Rows with "P" take the level of the starred row that led here, so the chosen event stands in
// place of EVEN* and not beneath it. From kIndividual the parent level is "1", which gives BIRT
// level "1" and its DATE level "2"; from EVEN* in kSource under that same person the parent is
// "2", which gives "2" and "3". No row has a star, not even EVEN at row 55, so a descent ends
// here.
constexpr RowEntry kEvent[] = {
    {"P", "ADOP", ""},  // 1
    {"P+1", "TYPE", "Type of adoption"},  // 2
    {"P+1", "AGE", "Age at adoption"},  // 3
    {"P+1", "DATE", "Adoption date"},  // 4
    {"P+1", "PLAC", "adoption place"},  // 5
    {"P", "BIRT", ""},  // 6
    {"P+1", "TYPE", "Birth type"},  // 7
    {"P+1", "DATE", "Birthdate"},  // 8
    {"P+1", "PLAC", "Birthplace"},  // 9
    {"P", "BAPM", ""},  // 10
    {"P+1", "TYPE", "type (Non-LDS) of Baptism"},  // 11
    {"P+1", "RELI", "Baptism religion"},  // 12
    {"P+1", "DATE", "Baptism date"},  // 13
    {"P+1", "PLAC", "Baptism place"},  // 14
    {"P", "BARM", ""},  // 15
    {"P+1", "TYPE", "Type of Bar Mitzvah"},  // 16
    {"P+1", "DATE", "Bar Mitzvah date"},  // 17
    {"P+1", "PLAC", "Bar Mitzvah place"},  // 18
    {"P", "BASM", ""},  // 19
    {"P+1", "TYPE", "Type of Bas Mitzvah"},  // 20
    {"P+1", "DATE", "Bas Mitzvah date"},  // 21
    {"P+1", "PLAC", "Bas Mitzvah place"},  // 22
    {"P", "BURI", ""},  // 23
    {"P+1", "TYPE", "Type of burial"},  // 24
    {"P+1", "DATE", "Burial date"},  // 25
    {"P+1", "PLAC", "Burial place"},  // 26
    {"P", "CHR", ""},  // 27
    {"P+1", "TYPE", "Type (Non-LDS) of christening"},  // 28
    {"P+1", "RELI", "Christening religion"},  // 29
    {"P+1", "DATE", "Christening date"},  // 30
    {"P+1", "PLAC", "Christening place"},  // 31
    {"P", "DEAT", ""},  // 32
    {"P+1", "TYPE", "Cause of death"},  // 33
    {"P+1", "DATE", "Date of death"},  // 34
    {"P+1", "PLAC", "Place of death"},  // 35
    {"P", "MARR", ""},  // 36
    {"P+1", "TYPE", "Type of marriage"},  // 37
    {"P+1", "DATE", "Marriage date"},  // 38
    {"P+1", "PLAC", "Marriage place"},  // 39
    {"P", "WILL", ""},  // 40
    {"P+1", "TYPE", "Type of Will"},  // 41
    {"P+1", "DATE", "Will date"},  // 42
    {"P", "CENS", ""},  // 43
    {"P+1", "TYPE", "Type of census"},  // 44
    {"P+1", "DATE", "Date of census taking"},  // 45
    {"P+1", "PLAC", "Place of Census taking"},  // 46
    {"P", "EMIG", ""},  // 47
    {"P+1", "TYPE", "Type of emigration"},  // 48
    {"P+1", "DATE", "Date emigrated"},  // 49
    {"P+1", "PLAC", "Place emigrated from"},  // 50
    {"P", "IMMI", ""},  // 51
    {"P+1", "TYPE", "Type of immigration"},  // 52
    {"P+1", "DATE", "Date of immigration"},  // 53
    {"P+1", "PLAC", "Place immigrated to"},  // 54
    {"P", "EVEN", ""},  // 55
    {"P+1", "TYPE", "Type of event"},  // 56
    {"P+1", "DATE", "Event date"},  // 57
    {"P+1", "PLAC", "Event place"},  // 58
};

// Unlike kEvent, the rows start at "P+1" because they are details below the source line itself.
// With parent level "1", CLAS becomes "2", the census DATE at row 9 "3" and CALN at row 33 "4".
// EVEN* at row 2 is the only way further down. SOUR at row 5 carries no star, so a source cannot
// open this list again, and the longest path is a level-0 record, then SOUR, then EVEN.
constexpr RowEntry kSource[] = {
    {"P+1", "CLAS", "Source class. code"},  // 1
    {"P+1", "EVEN*", "Individual event"},  // 2
    {"P+1", "PERI", "From [date] To [date]"},  // 3
    {"P+1", "TITL", "Source title"},  // 4
    {"P+1", "SOUR", "Source of source"},  // 5
    {"P+1", "PAGE", "Source Page #"},  // 6
    {"P+1", "DATE", "Date entered here"},  // 7
    {"P+1", "CENS", ""},  // 8
    {"P+2", "DATE", "Census date"},  // 9
    {"P+2", "LINE", "Census line number"},  // 10
    {"P+2", "DWEL", "Census dwelling number"},  // 11
    {"P+2", "FAMN", "Census family number"},  // 12
    {"P+2", "NOTE", "Census note"},  // 13
    {"P+1", "ORIG", ""},  // 14
    {"P+2", "NAME", "Originator name"},  // 15
    {"P+2", "TYPE", "Type of origin"},  // 16
    {"P+2", "NOTE", "Note about originator"},  // 17
    {"P+1", "PUBL", ""},  // 18
    {"P+2", "TYPE", "Type of publication"},  // 19
    {"P+2", "NAME", "Publication name"},  // 20
    {"P+2", "PUBR", "Publisher name"},  // 21
    {"P+2", "ADDR", "Publisher address"},  // 22
    {"P+2", "DATE", "Publication date"},  // 23
    {"P+2", "EDTN", "Publication edition"},  // 24
    {"P+2", "SERS", "Publication series/volume"},  // 25
    {"P+2", "ISSU", "Periodical issue#"},  // 26
    {"P+2", "LCCN", "Library Congress call#"},  // 27
    {"P+1", "REPO", ""},  // 28
    {"P+2", "NAME", "Name of repository"},  // 29
    {"P+2", "CNTC", "Contact person name"},  // 30
    {"P+2", "ADDR", "Repository address"},  // 31
    {"P+2", "MEDI", "Media type"},  // 32
    {"P+3", "CALN", "Repository Call #"},  // 33
    {"P+3", "ITEM", "Film identification"},  // 34
    {"P+3", "SHEE", "Sheet number"},  // 35
    {"P+3", "PAGE", "Page number"},  // 36
    {"P+2", "REFN", "Manual filing ID"},  // 37
    {"P+2", "NOTE", "Repository note"},  // 38
    {"P+1", "IMMI", ""},  // 39
    {"P+2", "TYPE", "Type of Immigration"},  // 40
    {"P+2", "NAME", "Name of vessel"},  // 41
    {"P+2", "PORT", ""},  // 42
    {"P+2", "ARVL", ""},  // 43
    {"P+3", "DATE", "Arrival date"},  // 44
    {"P+3", "PLAC", "Arrival place"},  // 45
    {"P+2", "DPRT", ""},  // 46
    {"P+3", "DATE", "Departure date"},  // 47
    {"P+3", "PLAC", "Departure place"},  // 48
    {"P+2", "TEXT", "Original immigration text"},  // 49
    {"P+2", "NOTE", "Note about source"},  // 50
    {"P+1", "TEXT", "Original Source text"},  // 51
    {"P+1", "AUDIO", "Multi-media [program name]"},  // 52
    {"P+1", "PHOTO", "Multi-media [program name]"},  // 53
    {"P+1", "VIDEO", "Multi-media [program name]"},  // 54
    {"P+1", "NOTE", "Source note"},  // 55
    {"P+1", "STAT", "Search status"},  // 56
    {"P+2", "DATE", "Date search status set"},  // 57
    {"P+1", "REFS", "Referenced Source record"},  // 58
    {"P+1", "FIDE", "Source Fidelity code"},  // 59
    {"P+1", "QUAY", "Quality of data [0-3]"},  // 60
};

// Ties a parent context to its rows. The tag is held without a star because SelectTemplateTag
// removes it before looking up the sub-selection. The span only views one of the arrays above and
// owns nothing.
struct Context {
  bool levelZero;  // a level-0 record (fixed levels), else a sub-selection
  const char* tag;
  std::span<const RowEntry> rows;
};

// Both the tag and the kind of level must match. "SOUR" under "1" finds kSource, while "SOUR"
// under "0" finds nothing and gives an empty list. The pairs are all different, so their order has
// no effect; if a pair were entered twice, the first would win.
constexpr Context kContexts[] = {
    {true, "HEAD", kHead},   {true, "FAM", kFamily}, {true, "INDI", kIndividual},
    {true, "SUBM", kSubmitter}, {false, "EVEN", kEvent}, {false, "SOUR", kSource},
};

// Limits the parent level text, which comes from the caller, to one cell. Shorter text passes
// unchanged, and empty text stays empty.
std::string Cut(std::string_view s) { return std::string(s.substr(0, kMaxCell)); }

// The parent level as a signed 16-bit whole number; 0 when it is empty or
// not one.
int ParentNumber(std::string_view level) {
  // The 16-bit type sets the accepted range: "32767" is read, while "32768" is reported as out of
  // range and becomes 0. The result is returned as int, so adding up to 3 afterwards cannot
  // overflow.
  int16_t n = 0;
  auto [end, error] = std::from_chars(level.data(), level.data() + level.size(), n);
  // Comparing the end pointer rejects text with anything after the digits, so "1x" gives 0 and not
  // 1. A leading blank or plus sign also gives 0, but a minus sign is accepted.
  if (level.empty() || error != std::errc() || end != level.data() + level.size()) return 0;
  return n;
}

// "P" keeps the parent's text, while "P+n" calculates with its number, so the two differ when the
// parent is not a number: for "x", "P" gives "x" but "P+1" gives "1". For parent "2", "P+3" gives
// "5". Just one character after the plus sign is read, so an offset must be a single digit. Any
// other rule is returned as it stands.
std::string RowLevel(std::string_view levelRule, std::string_view parentLevel) {
  if (levelRule == "P") return Cut(parentLevel);
  if (levelRule.starts_with("P+")) return std::to_string(ParentNumber(parentLevel) + (levelRule[2] - '0'));
  return std::string(levelRule);
}

}  // namespace

// Finds the one context that fits, fills rows from index 1 and leaves index 0 blank. When none
// fits, the table stays blank, TemplateRowCount gives 0 and the window closes as a cancel. The two
// views must not point into the table itself, since its rows are cleared before they are read.
void BuildTemplateTable(TemplateTable& table, std::string_view parentLevel, std::string_view parentTag) {
  // Every row is cleared because the count depends on the first blank level. After the 68 family
  // rows, the two submitter rows would otherwise be followed by old rows 3 to 68 and counted with
  // them.
  for (TemplateRow& row : table.rows) row = TemplateRow{};
  // The text must be exactly "0". Anything else, such as "00" or an empty level, is looked up
  // among the sub-selections.
  const bool levelZero = parentLevel == "0";
  for (const Context& context : kContexts) {
    if (context.levelZero != levelZero || parentTag != context.tag) continue;
    int i = 1;
    for (const RowEntry& entry : context.rows) {
      // The index is not checked against the table's size, so a context that grows must still fit
      // within kTemplateRows.
      TemplateRow& row = table.rows[static_cast<size_t>(i++)];
      row.level = RowLevel(entry.level, parentLevel);
      row.tag = entry.tag;
      row.description = entry.description;
    }
    return;
  }
}

// Counts from row 1 to the first row that fails the test, comparing text and not numbers: "10"
// passes, while "" and "-1" do not. For SUBM, rows 1 and 2 hold "1" and row 3 is blank, so the
// result is 2. For EVEN with an empty parent level, row 1 has an empty level, so the result is 0
// although row 2 holds "1".
int TemplateRowCount(const TemplateTable& table) {
  int n = 0;
  // A level that is empty or begins below "0" ends the rows.
  while (n < kTemplateRows && table.rows[static_cast<size_t>(n + 1)].level >= "0") ++n;
  return n;
}

// A star anywhere counts, but the caller drops the last character to get the context's tag, so
// table entries must carry it at the end: "EVEN*" becomes "EVEN".
bool IsStarredTag(std::string_view tag) { return tag.find('*') != std::string_view::npos; }

}  // namespace templates
