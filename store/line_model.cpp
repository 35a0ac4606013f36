#include "store/line_model.h"

#include <algorithm>

#include "store/store.h"

namespace store {

static std::string Cut80(std::string_view s) { return std::string(s.substr(0, kMaxLineText)); }

std::string LevelText(std::string_view text) {
  std::string level;
  for (char c : text.substr(0, 2))
    if (c != ' ') level += c;
  return level;
}

int LevelNumber(std::string_view levelText) {
  if (!levelText.empty() && static_cast<uint8_t>(levelText[0]) == kPageBreak) levelText.remove_prefix(1);
  if (levelText.empty()) return 0;
  int n = 0;
  for (char c : levelText) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

GedcomLineFields splitLine(std::string_view text) {
  GedcomLineFields f;
  f.level = LevelText(text);
  if (!f.level.empty() && static_cast<uint8_t>(f.level[0]) == kPageBreak) f.level.resize(1);
  std::string_view rest = text.size() > 2 ? text.substr(2) : std::string_view();
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  size_t space = rest.find(' ');
  if (space == std::string_view::npos) {
    f.tag = Cut80(rest);
    return f;
  }
  if (rest[0] == '@') {
    f.label = Cut80(rest.substr(0, space));
    f.tag = Cut80(rest.substr(space + 1));
  } else {
    f.tag = Cut80(rest.substr(0, space));
    f.value = Cut80(rest.substr(space + 1));
  }
  return f;
}

bool endsStructure(std::string_view structureLevel, std::string_view lineLevel) {
  const std::string_view mark("\x10", 1);
  if (structureLevel == "0" && lineLevel == "0") return true;
  if (!lineLevel.empty() && lineLevel.compare(structureLevel) < 0) return true;
  if (structureLevel == mark && (lineLevel == "0" || lineLevel == mark)) return true;
  return false;
}

bool isContinuationLine(std::string_view text) { return text.substr(0, 9).find("CONT") != std::string_view::npos; }

int continuationLevel(std::string_view text) {
  return LevelNumber(LevelText(text)) + (isContinuationLine(text) ? 0 : 1);
}

std::string_view TrimLeadingBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view TrimBlanks(std::string_view s) {
  s = TrimLeadingBlanks(s);
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

static bool IsUtf8Lead(uint8_t b) { return b >= 0xC2 && b <= 0xF4; }
static bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }
static size_t Utf8Length(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// Where to end a piece of `s` (longer than `limit`): after the last blank
// within the limit, else at the limit, moved back off a UTF-8 character
// that the cut would break.
static size_t CutPoint(std::string_view s, size_t limit) {
  size_t blank = s.substr(0, limit).rfind(' ');
  if (blank != std::string_view::npos) return blank + 1;
  size_t cut = limit;
  size_t j = cut;
  while (j > 0 && cut - j < 3 && IsUtf8Continuation(static_cast<uint8_t>(s[j]))) --j;
  if (j > 0 && j < cut && IsUtf8Lead(static_cast<uint8_t>(s[j])) && j + Utf8Length(static_cast<uint8_t>(s[j])) > cut)
    return j;
  return cut;
}

std::vector<std::string> ContinuationSplit(std::string_view line, size_t firstLimit) {
  std::vector<std::string> pieces;
  if (line.size() <= firstLimit) {
    pieces.emplace_back(line);
    return pieces;
  }
  int c = line.substr(0, 8).find("CONT") != std::string_view::npos ? 1 : 0;
  std::string prefix = std::to_string(LevelNumber(LevelText(line)) + 1 - c) + " CONT ";
  size_t cut = CutPoint(line, firstLimit);
  pieces.emplace_back(line.substr(0, cut));
  std::string_view rest = line.substr(cut);
  size_t room = kMaxLineText - prefix.size();
  while (!rest.empty()) {
    size_t n = rest.size() <= room ? rest.size() : CutPoint(rest, room);
    pieces.push_back(prefix);
    pieces.back().append(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  return pieces;
}

IndexKind IndexEntryKind(std::string_view text) {
  if (text.find("@ INDI") != std::string_view::npos) return IndexKind::kPerson;
  if (text.find("FAMC") == std::string_view::npos && text.find("FAMS") == std::string_view::npos &&
      text.find("@ FAM") != std::string_view::npos)
    return IndexKind::kFamily;
  return IndexKind::kNone;
}

// The characters from the third up to and including the "@" that begins
// the marker, at most 8 of them, blanks removed, the first one dropped.
std::string IndexLabelOf(std::string_view text, IndexKind kind) {
  size_t at = text.find(kind == IndexKind::kPerson ? "@ INDI" : "@ FAM");
  if (kind == IndexKind::kNone || at == std::string_view::npos || at < 2) return {};
  // "@" and the label with its closing "@", as much as an index record holds.
  std::string_view span = text.substr(2, at - 2 + 1).substr(0, size_t(kMaxLabel) + 1);
  std::string label;
  for (char ch : span)
    if (ch != ' ') label += ch;
  if (!label.empty()) label.erase(0, 1);
  return label;
}

std::string StripEditorMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (static_cast<uint8_t>(c) != kPageBreak) out += c;
  // Filler is the editor's only in a row that begins with it (an unused
  // page row; no GEDCOM line begins so). Anywhere else 176 is a byte of the
  // document: the degree sign of Latin-1, a letter of ANSEL, part of a UTF-8
  // letter. It is kept, or a save would change the document.
  if (!out.empty() && static_cast<uint8_t>(out[0]) == kFiller)
    out.erase(std::remove(out.begin(), out.end(), static_cast<char>(kFiller)), out.end());
  return out;
}

bool SectionCounter::Next(std::string_view text) {
  ++count;
  if (!text.empty() && text[0] == '0') count = 1;
  if (count > kPageLines) {
    count = 1;
    return true;
  }
  return false;
}

std::vector<std::string> MarkedPieces(std::string_view text) {
  std::vector<std::string> pieces = ContinuationSplit(text, kMaxLineText - 1);
  pieces[0].insert(pieces[0].begin(), static_cast<char>(kPageBreak));
  return pieces;
}

}  // namespace store
