// The model of one GEDCOM line: its fields, where a structure ends, the
// continuation lines, and the text rules that the import, the export and
// the editor share (trimming, the continuation split, index labels, the
// editor's marks). Everything here works on text alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace store {

struct GedcomLineFields {
  std::string level;  // one or two characters, "0".."99"; the mark alone on a marked line
  std::string label;  // "@I21@", or empty
  std::string tag;    // "NAME"; on a line with a label everything after the label
  std::string value;  // text after the tag and one space; empty on a line with a label
};

GedcomLineFields splitLine(std::string_view text);
// True when a line of level `lineLevel` does not belong to a structure whose
// first line had level `structureLevel` (levels compare as text).
bool endsStructure(std::string_view structureLevel, std::string_view lineLevel);
// A continuation line: "CONT" or "CONC" within the first nine characters.
bool isContinuationLine(std::string_view text);
// The level a continuation line placed directly below `text` receives: a
// CONT or CONC line's own level, one more than the level of any other line.
int continuationLevel(std::string_view text);

// The first two characters with every blank removed ("12 DATE" -> "12").
std::string LevelText(std::string_view text);
// A level text read as a number; 0 when it is not a number (a leading
// page-break mark is skipped).
int LevelNumber(std::string_view levelText);

std::string_view TrimBlanks(std::string_view s);         // blanks (32) at both ends
std::string_view TrimLeadingBlanks(std::string_view s);

// ---- The split of a line too long for a record ----
// The one split the program makes by itself, wherever a line does not fit
// in a record: the import of a line over 80 characters, the write-back of a
// marked line, and any command whose result or inserted line is too long.
//
// SplitLongLine("1 NOTE <text of 200 characters>") gives
//   "1 NOTE <first part>", "2 CONC <next part>", "2 CONC <last part>"
// The first piece holds at most `firstLimit` characters (the line itself,
// alone, when it fits), every other piece is a CONC line of at most 80
// characters at continuationLevel(line): a CONT or CONC line is continued at
// its own level, any other line one level deeper. CONC joins its text on
// without a separator, so in every GEDCOM reader the pieces read as the
// text of `line`: the first piece followed by the text of each CONC piece
// after its "level CONC " gives back `line` exactly (JoinConcLine).
//
// Where a piece ends: at the last place within the limit where neither the
// piece nor the rest begins or ends with a blank (readers trim those) or an
// "@" (a rest that begins with one reads as a pointer, and "@@" and "@#...@"
// must stay on one line), after the tag and its blank; never inside a UTF-8
// character, never between an ANSEL accent (0xE0..0xFE) and the letter
// after it, and never inside a word that begins and ends with "@" (a
// label, a pointer, an "@#...@" escape), so never between a level-0 label
// and its tag either. Only a text with no such place (a run of blanks, a
// long label or pointer) is cut at the limit, its blanks kept; *unsafe
// (when given) then tells so, and the import keeps such a line whole.
// Continuation pieces hold at most `pieceLimit` characters.
std::vector<std::string> SplitLongLine(std::string_view line, size_t firstLimit = 80, size_t pieceLimit = 80,
                                       bool* unsafe = nullptr);

// True when the (trimmed) line is a CONC line: its tag is CONC.
bool IsConcLine(std::string_view trimmed);
// Appends the text of the CONC line `conc` to `line`, as a GEDCOM reader
// joins them (a blank first when `line` has no value yet, unless it ends
// in a label cut short).
void JoinConcLine(std::string& line, std::string_view conc);
// The text a CONC piece adds to its line: all after "CONC " (a page-break
// mark in front is skipped); empty when there is none.
std::string_view ConcText(std::string_view piece);

enum class IndexKind { kNone, kPerson, kFamily };
// Whether a stored line opens an individual or a family: a level-0 line
// "0 @label@ INDI" or "0 @label@ FAM", by its tag whatever the label
// ("0 @FATHER@ INDI" is a person, "0 @33076125@ FAM" a family); and its
// index label, whole, closing "@" included ("I392005955647@"). An index
// record keeps a label of up to 10 characters as it is and a longer one by
// its length and last characters (store.h). (Work files made by earlier
// versions hold labels cut to 7 or 10 characters; lookups of the whole label
// miss those, and F5 offers the scan.)
IndexKind IndexEntryKind(std::string_view text);
std::string IndexLabelOf(std::string_view text, IndexKind kind);

// True when the stored text begins with the page-break mark (16).
bool IsMarked(std::string_view text);
// True when the page-break mark stands anywhere in the text.
bool HasMark(std::string_view text);
// The text a page row shows of a stored text: every page-break mark
// removed, at most 80 characters.
std::string PageRowText(std::string_view stored);
// The text without the editor's page-break marks (16), and without filler
// (176) when it begins with filler (an unused page row); every other 176 is
// a document byte and is kept.
std::string StripEditorMarks(std::string_view text);

// Counts the lines of the current page section; Next returns true when the
// line must carry a page-break mark (so no section holds more than 95 lines).
constexpr int kPageLines = 95;
struct SectionCounter {
  int count = 0;
  bool Next(std::string_view text);
};
// A line that gets a page-break mark: the marked first piece and the
// continuation pieces that keep the rest when the line has 80 characters.
std::vector<std::string> MarkedPieces(std::string_view text);
// The records a line of any length takes where `sections` stands: the
// pieces of SplitLongLine(line), each counted by `sections` in turn, and
// each one that falls on a page-break position with the mark in front. The
// mark's byte counts in that piece's limit, so a marked piece is cut once,
// by the rules of SplitLongLine (no second split leaves a tiny piece);
// without marks the pieces are those of SplitLongLine(line).
std::vector<std::string> StoredPieces(std::string_view line, SectionCounter& sections, bool* unsafe = nullptr);

}  // namespace store
