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

bool isContinuationLine(std::string_view text) {
  std::string_view head = text.substr(0, 9);
  return head.find("CONT") != std::string_view::npos || head.find("CONC") != std::string_view::npos;
}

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

namespace {

bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;  // not a lead byte
}
bool IsAnselAccent(uint8_t b) { return b >= 0xE0 && b <= 0xFE; }
uint8_t At(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// True when a cut before s[k] would fall inside a UTF-8 character: a lead
// byte up to three bytes back starts a whole sequence that reaches past k.
bool InsideUtf8(std::string_view s, size_t k) {
  if (k == 0 || k >= s.size() || !IsUtf8Continuation(At(s, k))) return false;
  for (size_t back = 1; back <= 3 && back <= k; ++back) {
    uint8_t b = At(s, k - back);
    if (IsUtf8Continuation(b)) continue;
    size_t n = Utf8Length(b);
    if (n <= back || k - back + n > s.size()) return false;
    for (size_t i = k - back + 1; i < k - back + n; ++i)
      if (!IsUtf8Continuation(At(s, i))) return false;
    return true;
  }
  return false;
}

// A cut before s[k] that keeps every character whole.
bool KeepsCharacters(std::string_view s, size_t k) { return !IsAnselAccent(At(s, k - 1)) && !InsideUtf8(s, k); }

// The words of a line (runs of non-blanks) that begin and end with "@":
// labels, pointers and "@#...@" escapes, which no cut may fall inside.
struct Span {
  size_t from, to;  // [from, to)
};
std::vector<Span> PointerSpans(std::string_view line) {
  std::vector<Span> spans;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j - i >= 2 && line[i] == '@' && line[j - 1] == '@') spans.push_back({i, j});
    i = j;
  }
  return spans;
}
bool InsideSpan(const std::vector<Span>& spans, size_t at) {
  auto it = std::upper_bound(spans.begin(), spans.end(), at, [](size_t v, const Span& sp) { return v < sp.from; });
  return it != spans.begin() && at < (it - 1)->to;
}

// Where the first piece of `s` (longer than `limit`) ends: the last place
// k in (from, limit] as SplitLongLine describes (and not inside one of the
// spans, which are positions of s shifted by `base`), else the last one
// that keeps the characters whole, else the limit; the two fallbacks set
// *unsafe.
size_t CutPoint(std::string_view s, size_t limit, size_t from, size_t base, const std::vector<Span>& spans,
                bool& unsafe) {
  for (size_t k = limit; k > from; --k)
    if (s[k - 1] != ' ' && s[k] != ' ' && s[k - 1] != '@' && s[k] != '@' && KeepsCharacters(s, k) &&
        !InsideSpan(spans, base + k))
      return k;
  unsafe = true;
  for (size_t k = limit; k > 0; --k)
    if (KeepsCharacters(s, k)) return k;
  return limit;
}

// Where the value of a line begins: after the level, a label and the tag,
// and the one blank after them (the line's size when there is none).
size_t ValueStart(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  auto word = [&] {
    while (i < line.size() && line[i] != ' ') ++i;
    if (i < line.size()) ++i;
  };
  if (i == std::string_view::npos) return line.size();
  word();  // the level
  if (i < line.size() && line[i] == '@') word();
  word();  // the tag
  return i;
}

// The split of SplitLongLine. With `sections`, every piece is counted as a
// line of the document in turn, and a piece that falls on a page-break
// position gets the mark in front, the mark's byte counted in that piece's
// limit, so the piece is cut once and needs no second split.
std::vector<std::string> SplitPieces(std::string_view line, size_t firstLimit, SectionCounter* sections,
                                     size_t pieceLimit, bool* unsafeOut) {
  bool unsafe = false;
  std::vector<std::string> pieces;
  // Whether the piece that begins as `start` does takes a mark (the counter
  // reads only how a line begins).
  auto marks = [&](std::string_view start) { return sections && sections->Next(start); };
  auto add = [&](bool marked, std::string_view head, std::string_view text) {
    pieces.emplace_back();
    if (marked) pieces.back() += static_cast<char>(kPageBreak);
    pieces.back().append(head).append(text);
  };
  bool marked = marks(line);
  const size_t limit = firstLimit - (marked ? 1 : 0);
  if (line.size() <= limit) {
    add(marked, {}, line);
    return pieces;
  }
  const std::string prefix = std::to_string(continuationLevel(line)) + " CONC ";
  const std::vector<Span> spans = PointerSpans(line);
  size_t cut = CutPoint(line, limit, std::min(ValueStart(line), limit), 0, spans, unsafe);
  add(marked, {}, line.substr(0, cut));
  std::string_view rest = line.substr(cut);
  while (!rest.empty()) {
    marked = marks(prefix);
    const size_t room = pieceLimit - (marked ? 1 : 0) - prefix.size();
    size_t n = rest.size() <= room ? rest.size() : CutPoint(rest, room, 0, line.size() - rest.size(), spans, unsafe);
    add(marked, prefix, rest.substr(0, n));
    rest.remove_prefix(n);
  }
  if (unsafeOut) *unsafeOut = unsafe;
  return pieces;
}

}  // namespace

std::vector<std::string> SplitLongLine(std::string_view line, size_t firstLimit, size_t pieceLimit, bool* unsafe) {
  if (unsafe) *unsafe = false;
  return SplitPieces(line, firstLimit, nullptr, pieceLimit, unsafe);
}

std::vector<std::string> StoredPieces(std::string_view line, SectionCounter& sections, bool* unsafe) {
  if (unsafe) *unsafe = false;
  return SplitPieces(line, kMaxLineText, &sections, kMaxLineText, unsafe);
}

std::string_view ConcText(std::string_view piece) {
  if (!piece.empty() && static_cast<uint8_t>(piece[0]) == kPageBreak) piece.remove_prefix(1);
  std::string_view t = TrimLeadingBlanks(piece);
  size_t at = t.find("CONC");
  return at == std::string_view::npos || at + 5 > t.size() ? std::string_view() : t.substr(at + 5);
}

bool IsConcLine(std::string_view t) {
  std::string_view rest = t.size() > 2 ? t.substr(2) : std::string_view();
  if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  return rest.substr(0, 4) == "CONC" && (rest.size() == 4 || rest[4] == ' ');
}

void JoinConcLine(std::string& line, std::string_view conc) {
  std::string_view t = TrimLeadingBlanks(conc);
  size_t at = t.find("CONC");
  std::string_view text = at == std::string_view::npos || at + 5 > t.size() ? std::string_view() : t.substr(at + 5);
  if (text.empty()) return;
  // A line without a value is short: level, label and tag. A line that
  // ends in a label cut short ("0 @I12", no closing "@") goes on inside
  // the label: no blank there.
  const size_t blank = line.find_last_of(' ');
  const std::string_view last = blank == std::string::npos ? std::string_view(line) : std::string_view(line).substr(blank + 1);
  const bool cutLabel = !last.empty() && last[0] == '@' && (last.size() == 1 || last.back() != '@');
  if (!cutLabel && line.size() < 256 && ValueStart(line) >= line.size() && (line.empty() || line.back() != ' '))
    line += ' ';
  line.append(text);
}

// The tag of a level-0 line "0 @label@ TAG ...": where it starts, or npos.
static size_t RecordTagAt(std::string_view text) {
  if (!text.starts_with("0 @")) return std::string_view::npos;
  const size_t close = text.find("@ ", 3);
  if (close == std::string_view::npos) return std::string_view::npos;
  return close + 2;
}

IndexKind IndexEntryKind(std::string_view text) {
  const size_t at = RecordTagAt(text);
  if (at == std::string_view::npos) return IndexKind::kNone;
  std::string_view tag = text.substr(at);
  tag = tag.substr(0, tag.find(' '));
  if (tag == "INDI") return IndexKind::kPerson;
  if (tag == "FAM") return IndexKind::kFamily;
  return IndexKind::kNone;
}

// The characters after "0 @" up to and including the "@" that closes the
// label, blanks removed.
std::string IndexLabelOf(std::string_view text, IndexKind kind) {
  const size_t at = RecordTagAt(text);
  if (kind == IndexKind::kNone || at == std::string_view::npos || IndexEntryKind(text) != kind) return {};
  std::string label;
  for (char ch : text.substr(3, at - 1 - 3))
    if (ch != ' ') label += ch;
  return label;
}

bool IsMarked(std::string_view text) { return !text.empty() && static_cast<uint8_t>(text[0]) == kPageBreak; }

bool HasMark(std::string_view text) { return text.find(static_cast<char>(kPageBreak)) != std::string_view::npos; }

std::string PageRowText(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (char c : stored)
    if (static_cast<uint8_t>(c) != kPageBreak) out += c;
  if (out.size() > size_t(kMaxLineText)) out.resize(kMaxLineText);
  return out;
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
  std::vector<std::string> pieces = SplitLongLine(text, kMaxLineText - 1);
  pieces[0].insert(pieces[0].begin(), static_cast<char>(kPageBreak));
  return pieces;
}

}  // namespace store
