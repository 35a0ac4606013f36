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
// "CONT" within the first nine characters.
bool isContinuationLine(std::string_view text);
// The level a continuation line placed directly below `text` receives.
int continuationLevel(std::string_view text);

// The first two characters with every blank removed ("12 DATE" -> "12").
std::string LevelText(std::string_view text);
// A level text read as a number; 0 when it is not a number (a leading
// page-break mark is skipped).
int LevelNumber(std::string_view levelText);

std::string_view TrimBlanks(std::string_view s);         // blanks (32) at both ends
std::string_view TrimLeadingBlanks(std::string_view s);

// The continuation split of a trimmed line: the first piece (at most
// `firstLimit` characters) and then lines "level CONT piece" of at most 80
// characters. A line that fits is returned alone. The first piece, followed
// by every later piece without its "level CONT " prefix, gives back `line`.
// A piece ends after the last blank that fits; one with no blank is cut at
// the most that fits, never inside a UTF-8 character.
std::vector<std::string> ContinuationSplit(std::string_view line, size_t firstLimit = 80);

enum class IndexKind { kNone, kPerson, kFamily };
// Whether a stored line opens an individual ("@ INDI") or a family ("@ FAM",
// without "FAMC" or "FAMS"), and its index label ("I21@"). The label is kept
// whole up to the index record's 10 characters, closing "@" included
// ("@I1234567@" gives "I1234567@"); a longer one is cut there and so never
// matches a lookup of the whole label. (Work files made by earlier versions
// hold labels cut to 7 characters; lookups treat those as not indexed.)
IndexKind IndexEntryKind(std::string_view text);
std::string IndexLabelOf(std::string_view text, IndexKind kind);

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

}  // namespace store
