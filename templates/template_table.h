// The template table: for a parent context (a level text and a tag), the
// lines that may stand beneath it, each with its level, its tag and a short
// description for the user.
//
// Six contexts are known: the level-0 records HEAD, FAM, INDI and SUBM with
// fixed levels, and the sub-selections EVEN and SOUR (reached through the
// starred rows "EVEN*" and "SOUR*") at any other parent level, with levels
// counted from the parent level. Every other context builds an empty table.
//
// Rows are numbered 1..68; the rows of a context fill rows 1..n and the rest
// are empty. Every reader stops at the first row with an empty level or
// after row 68 (the FAM context fills all 68).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace templates {

constexpr int kTemplateRows = 68;
constexpr size_t kMaxCell = 40;  // characters of a row's level, tag or description

struct TemplateRow {
  std::string level;        // "1", "2", ...; empty: the row holds nothing
  std::string tag;          // a tag, a starred tag ("EVEN*", "SOUR*") or "?????"
  std::string description;  // may be empty (mostly the head of a group)
};

struct TemplateTable {
  std::array<TemplateRow, kTemplateRows + 1> rows;  // rows[1..68]; rows[0] unused
};

// Empties the table and fills it with the rows of the context. Contexts are
// matched by their exact texts: ("00", "INDI") and ("0", "indi") match nothing.
// In EVEN and SOUR, "P" rows copy the parent level text (cut to 40), and
// "P+n" rows take the parent level read as a signed 16-bit number (0 when it
// is empty or not a whole number) plus n.
void BuildTemplateTable(TemplateTable& table, std::string_view parentLevel, std::string_view parentTag);

// The rows a reader sees: from row 1 up to the first row whose level is
// empty, at most 68.
int TemplateRowCount(const TemplateTable& table);

// The tag stands for a sub-selection ("EVEN*", "SOUR*").
bool IsStarredTag(std::string_view tag);

}  // namespace templates
