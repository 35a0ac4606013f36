// The structure page and the chain: loading a structure from the work file
// into the page, writing an edited page line back to its record, paging the
// page by screens of 19 lines, and the history of the structures shown.
//
// Invariants the loader keeps:
//  1. It never stores more than 95 lines: a longer run that belongs to one
//     structure is cut after line 95; its 96th line stays in the current
//     record, so PgDn shows the rest as a structure of its own.
//  2. Every walk stops at the end of the chain: a next link outside the work
//     file, a link to a line already on the page (a cycle), or a failed read
//     ends the load and sets chainEnded. Nothing loops.
//  3. The current record after a load is the line that ended the structure
//     (the first line of the next one, or "0 TRLR").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/editor_state.h"

namespace page {

// Empties the page and the chain: chain length 0, all entries 0, all record
// numbers 0, every page line filler, structure level and tag empty, line
// count 0, screen 1, editor mode normal.
void ResetEditorState(EditorState& ed);

// Fills page lines 1..95 with the filler character (record numbers stay).
void FillPage(EditorState& ed);
// Sets all 95 record numbers to 0.
void ClearRecordNumbers(EditorState& ed);

// Loads the structure that begins with the current record into the page
// from page line 1 on. recordInChain: a navigation load, which appends the
// structure's start record to the chain in normal mode with the global
// replace off. The caller fills the page beforehand when the structure may
// be shorter than what the page holds.
// Every load shows the structure from its first screen: screen number 1,
// the cross-reference mark cleared, the 19 fields refreshed from the page
// (a field buffer of the old page must never be stored over a line of the
// new one). The page's startRecord becomes the record it started at.
void LoadStructure(EditorState& ed, bool recordInChain);

// The label of a stored level-0 line ("0 @I21@ INDI" -> "@I21@", "0 HEAD"
// -> "HEAD"); "" for any other line.
std::string StructureLabelOf(std::string_view stored);
// The label of the page's first line as the load noted it, when nothing
// was written to the work file since and no open journal group holds a
// write of the line; false when it must be read.
bool StructureLabelNow(const EditorState& ed, std::string& label);
// Notes it (LoadStructure does, for the line it starts at).
void NoteStartLabel(const store::WorkFiles& w, StructurePage& page, int32_t record, std::string_view stored);

// Reloads the structure on the page in place (no chain entry) from the
// page's own start record: fills the page, reads that record, loads.
// Returns the read error (0: ok; the page is then unchanged).
int ReloadInPlace(EditorState& ed);

// After a command that leaves on screen a structure other than the chain's
// top (a halted search, a choice in the chain list): the structure on the
// page becomes the top, appended to the chain.
void MakeShownStructureTop(EditorState& ed);

// Reads record n as the current record (the start of a load), reporting a
// read error through the frame's error reporter. Returns the error (0: ok).
int ReadStartRecord(EditorState& ed, int32_t n);

// Writes page line `row` (1..19) back to its record; the work file's
// position and the current record are restored afterwards. A line whose
// record carries the page-break mark keeps the mark in front; when mark and
// text together exceed 80 characters, the text is split as the import
// splits an over-long line: the record keeps the mark and the first piece,
// and the rest follows in continuation records inserted after it (also on
// the page, below the line).
void WriteBackLine(EditorState& ed, int row);

// Shows the next screen of the structure (moves page lines 20..95 up by 19),
// or, with no line beyond the screen, reloads the structure below the chain
// top. Refreshes the 19 fields.
void NextScreen(EditorState& ed);

// Appends a start record to the chain; past 4000 entries the oldest is
// dropped (with the "Working..." notice).
void RecordInChain(EditorState& ed, int32_t startRecord);
// Entry `length` of the chain (0 for an empty chain).
int32_t ChainTop(const EditorState& ed);
// Removes the top entry; the chain never gets shorter than 1 this way.
void PopChain(EditorState& ed);

// The header adjustment of the loader: the text a line below "0 HEAD" shows
// on the page. lastLevel1 is the last level-1 line loaded before it.
std::string AdjustHeaderLine(const std::string& text, const std::string& lastLevel1);

}  // namespace page
