// The person, family and chain lists: Alt-I and Alt-F list the individuals
// and the families of the index files, 19 to a page; Alt-F5 lists the chain
// of the structures visited, 49 to a page. A choice shows that structure.
//
// The lists read the work file without moving it (store::PeekLine): after
// ESC, the empty last entry or the end of the index, the current record,
// the file position and the end-of-chain flag are as they were, and PgDn
// goes on from the structure on screen. A person's entry is its name from
// its first "1 NAME" line, "Given SURNAME", with the years of birth and
// death ("John SMITH (1850-1910)"); a family's, its husband's and wife's
// names; a structure without them shows its head line. Structures F4
// deleted (entries the work file contradicts) are not listed. In the
// person and family lists PgDn and PgUp page forward and back, and letters
// typed jump to the first entry from the page on whose name, or a word of
// it, begins with them ("smi" reaches the Smiths); "/" in the person list
// lists the persons whose name contains a text. The chain list shows
// the lines themselves; page-break marks are never shown.
//
// A choice in the person or family list loads the index record's own
// record number (a navigation load, the chain grows), once the work file
// confirms it (IsLiveStructureStart); a choice in the chain list reloads
// that structure in place and leaves the chain as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/editor_state.h"
#include "store/line_cache.h"
#include "store/work_files.h"
#include "text/codec.h"

namespace navigation {

inline constexpr const char* kNextScreenEntry = "*     NEXT SCREEN     *";
inline constexpr const char* kNextListEntry = "*     NEXT LIST    *";
constexpr int kIndexListPage = 19;
constexpr int kChainListPage = 49;

enum class IndexKind { kPersons, kFamilies };

// One page of an index list: the entries shown and, for each, the index
// record it came from.
struct IndexListPage {
  std::vector<std::string> entries;  // without the NEXT SCREEN entry
  std::vector<store::IndexRecord> records;
  std::vector<int64_t> numbers;  // each entry's number in the index
  int64_t next = 0;  // the index record after the page
};

// Up to 19 entries from index record `first` on (a missing index file has
// none). The index buffer and the index file's position are put back.
IndexListPage BuildIndexListPage(store::WorkFiles& w, IndexKind kind, int64_t first,
                                 const text::Codec* codec = nullptr);

// A name as the lists show it: "Given SURNAME suffix" from a NAME value
// ("John /Smith/ Jr" -> "John SMITH Jr"; the surname's ASCII letters in
// capitals).
std::string ShownName(std::string_view nameValue, const text::Codec* codec = nullptr);
// What the lists read of a structure (its first section): the first
// "1 NAME" (hasName), the years of the first dates under "1 BIRT" and
// "1 DEAT", a family's first HUSB and WIFE pointers.
struct PersonSummary {
  bool hasName = false;
  std::string name, birthYear, deathYear;
  std::string husband, wife;
};
// `codec` (null: ASCII only) is the document's set, for the surname's capitals.
// `cache` (may be null) serves a walk over many persons.
PersonSummary SummarizePerson(const store::WorkFiles& w, int32_t record, const text::Codec* codec = nullptr,
                              store::LineCache* cache = nullptr);
// Alt-I's entry: "John SMITH (1850-1910)"; the head line's entry when the
// person has no NAME line. Alt-F's: "John SMITH & Mary JONES" ("?" for a
// spouse not named), the head line when it names neither.
std::string PersonListText(const store::WorkFiles& w, int32_t record, const text::Codec* codec = nullptr,
                           store::LineCache* cache = nullptr);
std::string FamilyListText(store::WorkFiles& w, int32_t record, const text::Codec* codec = nullptr);
// The first live entry at or after `from` (wrapping) whose list text, or a
// word of it, begins with `typed` (letters compared without case); -1.
int64_t FindByNameStart(store::WorkFiles& w, IndexKind kind, int64_t from, std::string_view typed,
                        const text::Codec* codec = nullptr);

// The name search ("/" in the person list): the next `want` live persons
// from index entry `from` on whose name contains `text`, letters compared
// without case in the document's set; `next` is where the search goes on
// (the index's count when it went through it all).
struct NameSearchPage {
  std::vector<std::string> entries;
  std::vector<store::IndexRecord> records;
  int64_t next = 0;
};
NameSearchPage SearchNames(store::WorkFiles& w, std::string_view text, int64_t from, int want,
                           const text::Codec* codec = nullptr);
// Asks "Names containing: " and lists the matches a page at a time (NEXT
// SCREEN searches on). Returns true when the list is done with (shown:
// a person was shown); false to go back to the person list.
bool ShowNameSearch(page::EditorState& ed, bool& shown);

// The text a list shows for the structure that starts at `record`: its head
// line, or for an individual (personLine) the line after it when that line
// belongs to the structure. Empty when the record cannot be read.
std::string ListEntryText(const store::WorkFiles& w, int32_t record, bool personLine);

// Alt-I (persons) and Alt-F (families). Returns true when a structure was
// loaded (the editor then puts the cursor on its first line).
bool ShowIndexList(page::EditorState& ed, IndexKind kind);
// Alt-F5; the same result.
bool ShowChainList(page::EditorState& ed);

}  // namespace navigation
