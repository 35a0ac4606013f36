// The person, family and chain lists: Alt-I and Alt-F list the individuals
// and the families of the index files, 19 to a page; Alt-F5 lists the chain
// of the structures visited, 49 to a page. A choice shows that structure.
//
// The lists read the work file without moving it (store::PeekLine): after
// ESC, the empty last entry or the end of the index, the current record,
// the file position and the end-of-chain flag are as they were, and PgDn
// goes on from the structure on screen. A person's entry is the line after
// its head line (normally "1 NAME ...") when that line belongs to the
// structure, else the head line; an entry that cannot be read shows its
// label; page-break marks are never shown.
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
#include "store/work_files.h"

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
  int64_t next = 0;  // the index record after the page
};

// Up to 19 entries from index record `first` on (a missing index file has
// none). The index buffer and the index file's position are put back.
IndexListPage BuildIndexListPage(store::WorkFiles& w, IndexKind kind, int64_t first);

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
