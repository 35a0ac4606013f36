#include "check/check.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "check/check_tables.h"
#include "store/store.h"

namespace check {
namespace {

// The tags the checks know.
enum TagCode : uint8_t {
  kTagOther, kTagIndi, kTagFam, kTagHead, kTagTrlr, kTagCont, kTagConc, kTagFams, kTagFamc, kTagHusb, kTagWife,
  kTagChil, kTagSour, kTagNote, kTagSnote, kTagObje, kTagRepo, kTagSubm, kTagSubn, kTagAsso, kTagAlia, kTagAnci,
  kTagDesi, kTagDate, kTagSdate, kTagCount
};
const char* const kTagNames[kTagCount] = {"",     "INDI", "FAM",  "HEAD", "TRLR", "CONT", "CONC", "FAMS", "FAMC",
                                          "HUSB", "WIFE", "CHIL", "SOUR", "NOTE", "SNOTE", "OBJE", "REPO", "SUBM",
                                          "SUBN", "ASSO", "ALIA", "ANCI", "DESI", "DATE", "SDATE"};

TagCode CodeOf(std::string_view tag) {
  // By length and first letter, so that most lines compare with one name
  // or none.
  auto is = [&](TagCode code) { return std::memcmp(tag.data(), kTagNames[code], tag.size()) == 0 ? code : kTagOther; };
  switch (tag.size()) {
    case 3: return tag[0] == 'F' ? is(kTagFam) : kTagOther;
    case 4:
      switch (tag[0]) {
        case 'A': return tag[1] == 'S' ? is(kTagAsso) : tag[1] == 'N' ? is(kTagAnci) : is(kTagAlia);
        case 'C': return tag[1] == 'H' ? is(kTagChil) : tag[3] == 'T' ? is(kTagCont) : is(kTagConc);
        case 'D': return tag[1] == 'A' ? is(kTagDate) : is(kTagDesi);
        case 'F': return tag[3] == 'S' ? is(kTagFams) : is(kTagFamc);
        case 'H': return tag[1] == 'E' ? is(kTagHead) : is(kTagHusb);
        case 'I': return is(kTagIndi);
        case 'N': return is(kTagNote);
        case 'O': return is(kTagObje);
        case 'R': return is(kTagRepo);
        case 'S': return tag[1] == 'O' ? is(kTagSour) : tag[3] == 'M' ? is(kTagSubm) : is(kTagSubn);
        case 'T': return is(kTagTrlr);
        case 'W': return is(kTagWife);
        default: return kTagOther;
      }
    case 5:
      if (tag[0] == 'S') return tag[1] == 'N' ? is(kTagSnote) : is(kTagSdate);
      return kTagOther;
    default: return kTagOther;
  }
}

const char* KindPhrase(RecordKind k) {
  switch (k) {
    case RecordKind::kIndividual: return "an individual";
    case RecordKind::kFamily: return "a family";
    case RecordKind::kSource: return "a source";
    case RecordKind::kNote: return "a note";
    case RecordKind::kSharedNote: return "a shared note";
    case RecordKind::kObject: return "a multimedia object";
    case RecordKind::kRepository: return "a repository";
    case RecordKind::kSubmitter: return "a submitter";
    case RecordKind::kSubmission: return "a submission";
    case RecordKind::kOther: return "a record of another kind";
    case RecordKind::kNone: break;
  }
  return "no record";
}

// Tags whose value must be a pointer (HUSB and WIFE only at level 1 of a
// family: below an event they hold the spouse's age).
bool NeedsPointer(TagCode tag, int level, RecordKind structure) {
  switch (tag) {
    case kTagFams: case kTagFamc: case kTagChil: case kTagAsso: case kTagAnci: case kTagDesi: case kTagSubn:
      return level > 0;
    case kTagSubm: return level > 0;
    case kTagHusb: case kTagWife: return level == 1 && structure == RecordKind::kFamily;
    default: return false;
  }
}

bool IsTagChar(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// ---- Label keys ---------------------------------------------------------------

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

uint64_t TextHash(std::string_view s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ULL;
  return Mix(h);
}

constexpr uint64_t kLongKey = uint64_t(0xFF) << 56;

bool IsLongKey(uint64_t key) { return (key >> 56) == 0xFF; }

std::string_view LongText(const CheckTables& t, uint64_t key) {
  size_t at = key & 0xFFFFFFFFu;
  size_t n = uint8_t(t.longLabels[at]) | (size_t(uint8_t(t.longLabels[at + 1])) << 8);
  return std::string_view(t.longLabels).substr(at + 2, n);
}

// The packed key of a short inner label; 0 when it does not fit.
uint64_t ShortKey(std::string_view inner) {
  if (inner.empty() || inner.size() > 7) return 0;
  uint64_t k = uint64_t(inner.size()) << 56;
  for (size_t i = 0; i < inner.size(); ++i) k |= uint64_t(uint8_t(inner[i])) << (8 * i);
  return k;
}

// The slot hash of an inner label. Labels are mostly a few letters and a
// running number ("I1", "I2", ...): sixteen neighbours in number share a
// group of sixteen slots (one cache line), so that a file read in order
// touches the table in order too. The groups themselves are spread by the
// hash of the letters, the digit count and the number without its low bits.
uint64_t LabelHash(std::string_view inner) {
  size_t d = inner.size();
  while (d > 0 && inner[d - 1] >= '0' && inner[d - 1] <= '9') --d;
  const size_t digits = inner.size() - d;
  if (digits == 0 || digits > 9) return TextHash(inner);
  uint64_t number = 0;
  for (size_t i = d; i < inner.size(); ++i) number = number * 10 + uint64_t(inner[i] - '0');
  uint64_t prefix = 0;
  if (d <= 7) {
    for (size_t i = 0; i < d; ++i) prefix |= uint64_t(uint8_t(inner[i])) << (8 * i);
  } else {
    prefix = TextHash(inner.substr(0, d));
  }
  uint64_t group = Mix(prefix * 0x9E3779B97F4A7C15ULL ^ (uint64_t(digits) << 58) ^ (number >> 4));
  return (group & ~uint64_t(15)) | (number & 15);
}

std::string InnerText(const CheckTables& t, uint64_t key);

uint64_t SlotHash(const CheckTables& t, uint64_t key) { return LabelHash(InnerText(t, key)); }

std::string InnerText(const CheckTables& t, uint64_t key) {
  if (IsLongKey(key)) return std::string(LongText(t, key));
  std::string s(size_t(key >> 56), '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char((key >> (8 * i)) & 0xFF);
  return s;
}

std::string LabelText(const CheckTables& t, uint32_t id) { return "@" + InnerText(t, t.labels[id].key) + "@"; }

// The slots made anew, n of them (a power of two), with the labels held.
void Rehash(CheckTables& t, size_t n) {
  std::vector<uint32_t>().swap(t.slots);
  t.slots.assign(n, kNoId);
  for (uint32_t id = 0; id < t.labels.size(); ++id) {
    size_t s = SlotHash(t, t.labels[id].key) & (n - 1);
    while (t.slots[s] != kNoId) s = (s + 1) & (n - 1);
    t.slots[s] = id;
  }
}

void Grow(CheckTables& t) { Rehash(t, t.slots.empty() ? 1024 : t.slots.size() * 2); }

// The slot of an inner label: where its number is, or the empty slot it
// would take.
size_t FindSlot(const CheckTables& t, std::string_view inner, uint64_t shortKey, uint64_t hash) {
  size_t mask = t.slots.size() - 1;
  size_t s = hash & mask;
  for (;;) {
    uint32_t id = t.slots[s];
    if (id == kNoId) return s;
    uint64_t k = t.labels[id].key;
    if (shortKey ? k == shortKey : IsLongKey(k) && LongText(t, k) == inner) return s;
    s = (s + 1) & mask;
  }
}

// The number of a label ("@I1@" without its "@" signs), made when new.
uint32_t Intern(CheckTables& t, std::string_view inner) {
  if ((t.used + 1) * 4 > t.slots.size() * 3) Grow(t);
  uint64_t shortKey = ShortKey(inner);
  uint64_t hash = LabelHash(inner);
  size_t s = FindSlot(t, inner, shortKey, hash);
  if (t.slots[s] != kNoId) return t.slots[s];
  if (t.labels.size() + 1 >= kMaxLabels) return kNoId;  // past 134 million labels the rest go unchecked
  uint64_t key = shortKey;
  if (!key) {
    size_t n = std::min<size_t>(inner.size(), 0xFFFF);
    key = kLongKey | (((hash >> 40) & 0xFFFFFF) << 32) | uint64_t(t.longLabels.size());
    t.longLabels.push_back(char(n & 0xFF));
    t.longLabels.push_back(char(n >> 8));
    t.longLabels.append(inner.substr(0, n));
  }
  uint32_t id = static_cast<uint32_t>(t.labels.size());
  LabelEntry entry;
  entry.key = key;
  t.labels.push_back(entry);
  if (t.keepRecords) t.defRecord.push_back(-1);
  t.slots[s] = id;
  ++t.used;
  return id;
}

uint32_t Find(const CheckTables& t, std::string_view inner) {
  if (t.slots.empty()) return kNoId;
  uint64_t shortKey = ShortKey(inner);
  uint64_t hash = LabelHash(inner);
  return t.slots[FindSlot(t, inner, shortKey, hash)];
}

std::string_view Inner(std::string_view label) { return label.substr(1, label.size() - 2); }

// ---- Problems -----------------------------------------------------------------

void Emit(Checker& c, ProblemKind kind, uint64_t line, int32_t record, std::string message,
          Severity severity = Severity::kError, bool unlessLabelTwice = false) {
  // The first of two readings (a large document) says nothing.
  if (c.tables && c.tables->spill && c.tables->spill->phase == Spill::kLabels) return;
  ++c.problems;
  if (severity == Severity::kError) ++c.errors;
  if (c.sink) c.sink(Problem{kind, line, record, std::move(message), severity, unlessLabelTwice});
}

}  // namespace

// A pointer that names no record or one of another kind than it must.
bool KindsDisagree(RecordKind expected, RecordKind found) {
  if (found == RecordKind::kNone) return true;
  // A note record may stand where a shared note is wanted and the other way round.
  const bool notes = (expected == RecordKind::kNote || expected == RecordKind::kSharedNote) &&
                     (found == RecordKind::kNote || found == RecordKind::kSharedNote);
  return expected != RecordKind::kNone && expected != found && !notes;
}

namespace {

void LatePointer(CheckTables& t, uint64_t line, uint8_t tag, uint32_t target, RecordKind expected) {
  const RecordKind found = RecordKind(t.labels[target].kind);
  if (KindsDisagree(expected, found))
    t.late.push_back(LateProblem{uint32_t(line), uint8_t(ProblemKind::kPointer), tag, uint8_t(expected),
                                 uint8_t(found), target, 0});
}

void LateOneWay(CheckTables& t, uint64_t line, uint32_t self, uint32_t other, bool child, bool person) {
  const uint8_t how = uint8_t((child ? kLateChild : 0) | (person ? kLatePerson : 0));
  t.late.push_back(LateProblem{uint32_t(line), uint8_t(ProblemKind::kOneWayLink), how, 0, 0, self, other});
}

// Kind 5: the message of an empty pointer or a pointer tag holding text, or
// "" when the line has neither.
std::string PointerValueProblem(const LineParts& p, TagCode tag, RecordKind structure) {
  if (p.value == "@@") return std::string(p.tag) + " has an empty pointer";
  if (!NeedsPointer(tag, p.level, structure)) return "";
  if (p.value.empty()) return std::string(p.tag) + " has an empty pointer";
  if (!IsPointerValue(p.value) && p.value != "@VOID@") return std::string(p.tag) + " holds text, not a pointer";
  return "";
}

// The links of linked record r: [begin, end).
void LinkRange(const CheckTables& t, uint32_t r, size_t& begin, size_t& end) {
  begin = t.linkStart[r];
  end = r + 1 < t.linkStart.size() ? t.linkStart[r + 1] : t.links.size();
}

// Ends the individual or family being read: its links are sorted by target
// so that the records after it find their links back by halving.
void EndLinkedRecord(CheckTables& t) {
  if (t.currentLinked == kNoId) return;
  size_t b, e;
  LinkRange(t, t.currentLinked, b, e);
  if (e - b > 1) {
    std::vector<Link> buf;
    for (size_t i = b; i < e; ++i) buf.push_back(t.links[i]);
    std::sort(buf.begin(), buf.end(),
              [](const Link& x, const Link& y) { return (x.target & kLinkKey) < (y.target & kLinkKey); });
    for (size_t i = b; i < e; ++i) t.links[i] = buf[i - b];
  }
  t.currentLinked = kNoId;
}

// A link of the record being read names record r, read before: claims r's
// links back to it (want: the reader's label number and the link type).
// False when r has none.
bool ClaimLinkBack(CheckTables& t, uint32_t r, uint32_t want) {
  size_t b, e;
  LinkRange(t, r, b, e);
  const size_t end = e;
  while (b < e) {
    size_t m = b + (e - b) / 2;
    if ((t.links[m].target & kLinkKey) < want) b = m + 1;
    else e = m;
  }
  bool found = false;
  for (; b < end && (t.links[b].target & kLinkKey) == want; ++b) {
    t.links[b].target |= kClaimed;
    found = true;
  }
  return found;
}

}  // namespace

Checker::Checker() = default;
Checker::~Checker() = default;

const char* KindTitle(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kPointer: return "Pointers to no record or the wrong kind";
    case ProblemKind::kOneWayLink: return "One-way family links";
    case ProblemKind::kDuplicateLabel: return "Labels used twice";
    case ProblemKind::kBadLine: return "Lines that are not GEDCOM lines";
    case ProblemKind::kEmptyPointer: return "Empty pointers";
    case ProblemKind::kContinuation: return "Misplaced CONT and CONC";
    case ProblemKind::kDate: return "Dates";
    case ProblemKind::kWorkFiles: return "Work files";
    case ProblemKind::kSchema: return "Structures out of place, too many or missing";
    case ProblemKind::kPayload: return "Values of the wrong type";
    case ProblemKind::kLexical: return "Line syntax";
  }
  return "";
}

RecordKind RecordKindOfTag(std::string_view tag) {
  switch (CodeOf(tag)) {
    case kTagIndi: return RecordKind::kIndividual;
    case kTagFam: return RecordKind::kFamily;
    case kTagSour: return RecordKind::kSource;
    case kTagNote: return RecordKind::kNote;
    case kTagSnote: return RecordKind::kSharedNote;
    case kTagObje: return RecordKind::kObject;
    case kTagRepo: return RecordKind::kRepository;
    case kTagSubm: return RecordKind::kSubmitter;
    case kTagSubn: return RecordKind::kSubmission;
    default: return RecordKind::kOther;
  }
}

LineParts ParseLine(std::string_view text) {
  LineParts p;
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  p.irregular = i > 0;
  size_t d = i;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == d) {
    p.why = "it has no level";
    return p;
  }
  if (i - d > 2) {
    p.why = "its level is not a number from 0 to 99";
    return p;
  }
  p.level = text[d] - '0';
  if (i - d == 2) {
    p.irregular |= p.level == 0;
    p.level = p.level * 10 + (text[d + 1] - '0');
  }
  if (i < n && text[i] != ' ') {
    p.why = "it has no level";
    return p;
  }
  const size_t afterLevel = i;
  while (i < n && text[i] == ' ') ++i;
  p.irregular |= i > afterLevel + 1;
  if (i < n && text[i] == '@') {
    size_t close = text.find('@', i + 1);
    if (close == std::string_view::npos || (close + 1 < n && text[close + 1] != ' ')) {
      p.why = "its label has no closing @";
      return p;
    }
    if (close == i + 1) {
      p.why = "its label is empty";
      return p;
    }
    p.label = text.substr(i, close + 1 - i);
    i = close + 1;
    const size_t afterLabel = i;
    while (i < n && text[i] == ' ') ++i;
    p.irregular |= i > afterLabel + 1;
  }
  size_t t = i;
  while (i < n && text[i] != ' ') ++i;
  p.tag = text.substr(t, i - t);
  if (p.tag.empty()) {
    p.why = "it has no tag";
    return p;
  }
  for (char ch : p.tag) {
    if (!IsTagChar(ch)) {
      p.why = "its tag holds a character other than letters, digits and _";
      return p;
    }
  }
  if (i < n) p.value = text.substr(i + 1);
  p.irregular |= i + 1 == n;  // a blank after the tag, and nothing
  p.valid = true;
  return p;
}

bool IsPointerValue(std::string_view v) {
  if (v.size() < 3 || v.front() != '@' || v.back() != '@' || v[1] == '#') return false;
  if (v.substr(1, v.size() - 2).find('@') != std::string_view::npos) return false;
  return v != "@VOID@";
}

RecordKind ExpectedKind(std::string_view tagText, int level) {
  switch (CodeOf(tagText)) {
    case kTagFams: case kTagFamc: return RecordKind::kFamily;
    case kTagHusb: case kTagWife: case kTagChil: case kTagAsso: case kTagAlia: return RecordKind::kIndividual;
    case kTagSour: return RecordKind::kSource;
    case kTagNote: return level > 0 ? RecordKind::kNote : RecordKind::kNone;
    case kTagSnote: return RecordKind::kSharedNote;
    case kTagObje: return RecordKind::kObject;
    case kTagRepo: return RecordKind::kRepository;
    case kTagSubm: case kTagAnci: case kTagDesi: return RecordKind::kSubmitter;
    case kTagSubn: return RecordKind::kSubmission;
    default: return RecordKind::kNone;
  }
}

std::string PointerProblem(std::string_view tag, std::string_view pointer, RecordKind expected, RecordKind found) {
  if (found == RecordKind::kNone) return std::string(pointer) + " names no record";
  if (!KindsDisagree(expected, found)) return "";
  return std::string(tag) + " " + std::string(pointer) + " names " + KindPhrase(found) + ", not " +
         KindPhrase(expected);
}

bool LevelMayFollow(int level, int previous) { return level <= previous + 1; }

std::string LevelJumpMessage(int level, int previous) {
  return previous < 0 ? "the first line has level " + std::to_string(level) + ", not 0"
                      : "level " + std::to_string(level) + " follows level " + std::to_string(previous);
}

std::string OneWayLinkMessage(std::string_view target, std::string_view self, bool person, bool child) {
  const char* back = person ? (child ? "CHIL " : "HUSB or WIFE ") : (child ? "FAMC " : "FAMS ");
  return std::string(target) + " has no " + back + std::string(self) + " back";
}

namespace {

std::string DateMessage(std::string_view value) { return "\"" + std::string(value) + "\" is not a valid date"; }

bool IsDateTag(TagCode tag) { return tag == kTagDate || tag == kTagSdate; }

bool IsExtensionTag(std::string_view tag) { return tag.size() > 1 && tag[0] == '_'; }

// What the line checks share about the line being read.
struct LineAt {
  const LineParts& p;
  std::string_view text;  // without its page-break mark
  TagCode tag;
  uint64_t line;
  int32_t record;
  bool pointer;  // the value is a pointer "@X@"
};

void Say(Checker& c, const LineAt& x, ProblemKind kind, std::string message,
         Severity severity = Severity::kError) {
  Emit(c, kind, x.line, x.record, std::move(message), severity);
}

// A problem is said for this line already.
bool LineHasProblem(const Checker& c) { return c.problems != c.tables->lineProblems; }

// A problem said only when the line has none yet (LineHasProblem): on a
// level-0 line with a label, a check of the lines alone cannot tell whether
// the label is a second one, which would be said first and hide it.
void SayGated(Checker& c, const LineAt& x, ProblemKind kind, std::string message,
              Severity severity = Severity::kError) {
  Emit(c, kind, x.line, x.record, std::move(message), severity, c.tables->labelledHead);
}

// ---- Kind 11: the line grammar ----------------------------------------------

// A blank line: 5.5.1 asks readers to skip it (a warning), 7.x has none.
void CheckBlankLine(Checker& c, uint64_t line, int32_t record) {
  const bool seven = c.tables->version != grammar::Version::k551;
  Emit(c, ProblemKind::kLexical, line, record, "a blank line", seven ? Severity::kError : Severity::kWarning);
}

// What a label may hold: 7.x capitals, digits and _; 5.5.1 a letter or
// digit first and no @ inside.
bool LabelCharactersAllowed(std::string_view inner, bool seven) {
  if (inner.empty()) return false;
  for (char ch : inner) {
    const bool upper = ch >= 'A' && ch <= 'Z', digit = ch >= '0' && ch <= '9';
    if (seven ? !(upper || digit || ch == '_') : (ch == '@' || uint8_t(ch) < 0x20)) return false;
  }
  const char first = inner[0];
  return seven || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9');
}

void CheckLexical(Checker& c, const LineAt& x) {
  const CheckTables& t = *c.tables;
  const bool seven = t.version != grammar::Version::k551;
  std::string_view s = x.text;
  if (!x.p.irregular) {
    // The common line: only its bytes, label and value to look at.
  } else if (s[0] == ' ') {
    // 5.5.1 asks readers to pass over blanks before the level, and writers not to write them.
    Say(c, x, ProblemKind::kLexical, "blanks before the level", seven ? Severity::kError : Severity::kWarning);
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  }
  if (x.p.irregular && s.size() > 1 && s[0] == '0' && s[1] >= '0' && s[1] <= '9')
    return Say(c, x, ProblemKind::kLexical, "the level " + std::string(s.substr(0, 2)) + " has a leading zero");
  // Eight bytes at a time: a byte below 0x20 or one of 0x7F sends the
  // search to the single bytes (a tab is allowed).
  size_t from = 0;
  for (; from + 8 <= x.text.size(); from += 8) {
    uint64_t w;
    std::memcpy(&w, x.text.data() + from, 8);
    const uint64_t low = (w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL;
    const uint64_t del = w ^ 0x7F7F7F7F7F7F7F7FULL;
    if (low | ((del - 0x0101010101010101ULL) & ~del & 0x8080808080808080ULL)) break;
  }
  for (char ch : x.text.substr(from)) {
    const uint8_t b = uint8_t(ch);
    if ((b < 0x20 && b != '\t') || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", unsigned(b));
      return Say(c, x, ProblemKind::kLexical,
                 std::string("a control character (") + hex + ") in \"" + std::string(x.text.substr(0, 60)) + "\"");
    }
  }
  if (x.p.irregular) {
    // One blank between the parts: the label and the tag begin right after one.
    const size_t tagAt = size_t(x.p.tag.data() - x.text.data());
    const size_t labelAt = x.p.label.empty() ? tagAt : size_t(x.p.label.data() - x.text.data());
    if ((labelAt >= 2 && x.text[labelAt - 2] == ' ') || (tagAt >= 2 && x.text[tagAt - 2] == ' '))
      return Say(c, x, ProblemKind::kLexical, "two blanks where one parts the line");
    if (tagAt + x.p.tag.size() < x.text.size() && x.p.value.empty())
      return Say(c, x, ProblemKind::kLexical, "a blank after " + std::string(x.p.tag) + " but no value");
  }
  if (!x.p.label.empty()) {
    const std::string_view inner = x.p.label.substr(1, x.p.label.size() - 2);
    if (seven && x.p.label == "@VOID@")
      return Say(c, x, ProblemKind::kLexical, "@VOID@ is the null pointer, not a label" + std::string(" (") +
                                                  VersionName(t.version) + ")");
    if (!LabelCharactersAllowed(inner, seven))
      return Say(c, x, ProblemKind::kLexical,
                 "the label " + std::string(x.p.label) + " holds a character a label may not have (" +
                     VersionName(t.version) + ")");
  }
  const std::string_view v = x.p.value;
  if (x.p.level > 0 && v.size() >= 1 && v[0] == '@' && !(v.size() > 1 && v[1] == '@') &&
      !(!seven && v.size() > 1 && v[1] == '#') && !x.pointer && v != "@VOID@" && v != "@")
    return Say(c, x, ProblemKind::kLexical,
               "the value of " + std::string(x.p.tag) + " begins with @ but is no pointer closed by @");
}

// ---- Kind 4: levels ---------------------------------------------------------

void CheckLevel(Checker& c, const LineAt& x) {
  const int previous = c.tables->previousLevel;
  if (!LevelMayFollow(x.p.level, previous)) Say(c, x, ProblemKind::kBadLine, LevelJumpMessage(x.p.level, previous));
}

// ---- Kind 9: the order of the records ---------------------------------------

void CheckRecordOrder(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  // A GEDCOM file begins with its header and ends with its trailer.
  if (!t.sawLine && !(x.p.level == 0 && x.tag == kTagHead && x.p.label.empty()))
    Say(c, x, ProblemKind::kBadLine, "the file does not begin with 0 HEAD");
  const bool first = !t.sawLine;
  t.sawLine = true;
  if (x.p.level != 0) return;
  if (x.tag == kTagHead) {
    if (t.headLine)
      Say(c, x, ProblemKind::kSchema, "a second HEAD: the header is line " + std::to_string(t.headLine));
    else if (!x.p.label.empty() && !first)
      Say(c, x, ProblemKind::kSchema, "HEAD takes no label");
    if (!t.headLine) t.headLine = x.line;
    return;
  }
  if (x.tag == kTagTrlr) {
    if (t.sawTrailer)
      Say(c, x, ProblemKind::kSchema, "a second TRLR: the trailer is line " + std::to_string(t.trailerLine));
    else if (!x.p.label.empty())
      Say(c, x, ProblemKind::kSchema, "TRLR takes no label");
    if (!t.sawTrailer) t.trailerLine = x.line;
    t.sawTrailer = true;
    return;
  }
  if (t.sawTrailer)
    Say(c, x, ProblemKind::kSchema, "a record after the trailer (line " + std::to_string(t.trailerLine) + ")");
}

// ---- Kind 3: labels ---------------------------------------------------------

// A level-0 line: its label is defined, and an individual or family begins
// to take links.
void SpillDefinition(Checker& c, const LineAt& x);

void CheckLabelDefinition(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  if (t.spill) return SpillDefinition(c, x);
  EndLinkedRecord(t);
  t.recordKind0 = x.p.label.empty() ? RecordKind::kNone : RecordKindOfTag(x.p.tag);
  const uint32_t id = x.p.label.empty() ? kNoId : Intern(t, Inner(x.p.label));
  if (id == kNoId) return;
  if (t.labels[id].flags & kDefined) {
    t.labels[id].flags |= kDuplicated;
    Say(c, x, ProblemKind::kDuplicateLabel,
        std::string(x.p.label) + " is also the label of line " + std::to_string(t.labels[id].defLine));
  } else {
    t.labels[id].flags |= kDefined;
    t.labels[id].defLine = static_cast<uint32_t>(x.line);
    t.labels[id].kind = uint8_t(t.recordKind0);
    if (t.keepRecords) t.defRecord[id] = x.record;
  }
  if (t.recordKind0 == RecordKind::kIndividual || t.recordKind0 == RecordKind::kFamily) {
    t.currentLinked = static_cast<uint32_t>(t.recordId.size());
    t.recordId.push_back(id | (t.recordKind0 == RecordKind::kIndividual ? kPersonRecord : 0u));
    t.linkStart.push_back(static_cast<uint32_t>(t.links.size()));
    if (t.labels[id].linkRecord == kNoId) t.labels[id].linkRecord = t.currentLinked;
  }
}

// ---- Kind 6: continuations --------------------------------------------------

// A continuation under a line that takes no text, or apart from the line it
// continues.
void CheckContinuation(Checker& c, const LineAt& x, uint8_t parentTag, bool separated) {
  const CheckTables& t = *c.tables;
  if (x.tag != kTagCont && x.tag != kTagConc) return;
  const int level = x.p.level;
  if (x.tag == kTagConc && t.version != grammar::Version::k551) {
    // 7.x joins no lines: a long text is one line.
    Say(c, x, ProblemKind::kLexical, std::string("CONC is not part of GEDCOM ") + VersionName(t.version));
  } else if (level == 0) {
    Say(c, x, ProblemKind::kContinuation, std::string(x.p.tag) + " at level 0 continues no line");
  } else if (parentTag == kTagIndi || parentTag == kTagFam || parentTag == kTagHead || parentTag == kTagTrlr) {
    Say(c, x, ProblemKind::kContinuation,
        std::string(x.p.tag) + " under " + kTagNames[parentTag] + ", which takes no text");
  } else if (separated) {
    Say(c, x, ProblemKind::kContinuation,
        std::string(x.p.tag) + " is separated from the " +
            std::string(t.tagTextAt[level - 1], t.tagLengthAt[level - 1]) + " line it continues");
  } else if (parentTag == kTagDate || parentTag == kTagSdate) {
    // A date is one line: a continuation would glue text into it.
    Say(c, x, ProblemKind::kContinuation,
        std::string(x.p.tag) + " under " + kTagNames[parentTag] + ", which takes no continuation");
  }
}

// ---- Kind 5: empty pointers -------------------------------------------------

void CheckPointerValue(Checker& c, const LineAt& x) {
  const CheckTables& t = *c.tables;
  if (x.p.value != "@@" && !NeedsPointer(x.tag, x.p.level, t.recordKind0)) return;
  if (LineHasProblem(c)) return;  // the line's value is said to be broken already
  std::string m = PointerValueProblem(x.p, x.tag, t.recordKind0);
  if (!m.empty()) SayGated(c, x, ProblemKind::kEmptyPointer, std::move(m));
}

// ---- Kinds 9, 10 and 7: the structures and their payloads -------------------

std::string TimesText(int max) { return max == 1 ? "once" : "at most " + std::to_string(max) + " times"; }

// The structure at `level` ends: the substructures it must have.
void CloseStructure(Checker& c, int level) {
  CheckTables& t = *c.tables;
  if (!t.requiredAt[level]) return;
  const int32_t s = t.structureAt[level];
  const grammar::Structure& st = grammar::kStructures[s];
  const uint8_t* counts = &t.childCounts[size_t(level) * grammar::kMaxChildCount];
  for (uint16_t i = 0; i < st.childCount; ++i) {
    const grammar::Child& ch = grammar::kChildren[st.firstChild + i];
    if (ch.min == 0 || counts[i] != 0) continue;
    const std::string_view tag = grammar::kStructures[ch.structure].tag;
    // Said as the missing version already.
    if (t.versionMissing && ((std::string_view(st.tag) == "HEAD" && tag == "GEDC") ||
                             (std::string_view(st.tag) == "GEDC" && tag == "VERS")))
      continue;
    // One tag for two structures (a pointer or in place): either will do.
    bool other = false;
    for (uint16_t k = 0; k < st.childCount && !other; ++k)
      other = k != i && counts[k] != 0 && tag == grammar::kStructures[grammar::kChildren[st.firstChild + k].structure].tag;
    if (other) continue;
    Emit(c, ProblemKind::kSchema, t.structureLine[level], t.structureRecord[level],
         std::string(st.tag) + " must have a " + std::string(tag) + " line (" + VersionName(t.version) + ")");
  }
}

void CloseStructuresFrom(Checker& c, int level) {
  CheckTables& t = *c.tables;
  for (int l = t.grammarDepth - 1; l >= level; --l) CloseStructure(c, l);
  t.grammarDepth = level;
}

// An extension tag of 7.x not documented in HEAD.SCHMA: said at its first use.
void CheckExtension(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  if (t.version == grammar::Version::k551) return;
  const std::string tag(x.p.tag);
  if (t.documentedTags.count(tag) || !t.warnedTags.insert(tag).second) return;
  Say(c, x, ProblemKind::kSchema,
      tag + " is an extension tag not documented in HEAD.SCHMA (" + std::string(VersionName(t.version)) + ")",
      Severity::kWarning);
}

// A DATE where the grammar knows no structure (under an extension, say) is
// still read as a date value.
void CheckLooseDate(Checker& c, const LineAt& x) {
  const CheckTables& t = *c.tables;
  if (!IsDateTag(x.tag) || x.p.value.empty() || LineHasProblem(c)) return;
  if (x.p.level > 0 && t.structureAt[x.p.level - 1] < 0 && !IsExtensionTag(t.tagTextAt[x.p.level - 1])) {
    // Under a structure out of place (said there): the lenient reading.
    if (!IsValidGedcomDate(x.p.value)) SayGated(c, x, ProblemKind::kDate, DateMessage(x.p.value));
    return;
  }
  const DateVerdict d = JudgeDate(x.p.value, t.version, grammar::Payload::kDate);
  if (d == DateVerdict::kInvalid) SayGated(c, x, ProblemKind::kDate, DateMessage(x.p.value));
  else if (d == DateVerdict::kNoSuchDay)
    SayGated(c, x, ProblemKind::kDate, "\"" + std::string(x.p.value) + "\" names a day its month does not have",
        Severity::kWarning);
}

// The structure `tag` makes under `parent` (-1: as a record), and its place
// among the parent's substructures, through the memo.
int32_t StructureOf(CheckTables& t, int32_t parent, std::string_view tag, std::string_view value, bool pointer,
                    int& position) {
  if (tag.empty() || tag.size() > 7) {
    position = -1;
    return parent < 0 ? RecordStructure(t.version, tag) : ChildStructure(t.version, parent, tag, value, &position);
  }
  uint64_t key = 0;
  for (size_t i = 0; i < tag.size(); ++i) key |= uint64_t(uint8_t(tag[i])) << (8 * i);
  if (pointer || value == "@VOID@") key |= uint64_t(1) << 63;
  CheckTables::TagMemo& m = t.memo[(key * 0x9E3779B97F4A7C15ULL + uint64_t(parent) * 0x85EBCA6BULL) >> 56];
  if (m.tag != key || m.parent != parent) {
    m.tag = key;
    m.parent = parent;
    int at = -1;
    m.structure = int16_t(parent < 0 ? RecordStructure(t.version, tag) : ChildStructure(t.version, parent, tag, value, &at));
    m.position = int16_t(at);
  }
  position = m.position;
  return m.structure;
}

void CheckGrammar(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  const int level = x.p.level;
  CloseStructuresFrom(c, level);
  const int32_t parent = level == 0 ? kNotJudged : t.structureAt[level - 1];
  auto version = [&t] { return std::string(VersionName(t.version)); };
  int32_t s = kNotJudged;
  if (IsExtensionTag(x.p.tag)) {
    CheckExtension(c, x);  // allowed anywhere; what stands under it is not judged
  } else if (level == 0 && x.tag == kTagHead && t.headLine != x.line) {
    // A second header: said by the record order, not judged again.
  } else if (level == 0) {
    int unused;
    s = StructureOf(t, -1, x.p.tag, x.p.value, x.pointer, unused);
    if (s < 0 && !LineHasProblem(c) && x.tag != kTagCont && x.tag != kTagConc)
      SayGated(c, x, ProblemKind::kSchema, std::string(x.p.tag) + " is not a record (" + version() + ")");
  } else if (level > 0 && !x.p.label.empty()) {
    if (!LineHasProblem(c)) Say(c, x, ProblemKind::kSchema, "a label stands only on a record's line (level 0)");
  } else if (parent >= 0 && (x.tag == kTagConc || x.tag == kTagCont)) {
    // The continuation checks judge where these stand; their value is text.
  } else if (parent >= 0) {
    int at = -1;
    s = StructureOf(t, parent, x.p.tag, x.p.value, x.pointer, at);
    if (s < 0) {
      if (!LineHasProblem(c))
        Say(c, x, ProblemKind::kSchema,
            std::string(x.p.tag) + " is not allowed under " + grammar::kStructures[parent].tag + " (" + version() +
                ")");
    } else {
      if (at >= 0) {
        uint8_t& n = t.childCounts[size_t(level - 1) * grammar::kMaxChildCount + size_t(at)];
        if (n < 255) ++n;
        const int max = grammar::kChildren[grammar::kStructures[parent].firstChild + at].max;
        if (max && n == max + 1 && !LineHasProblem(c))
          Say(c, x, ProblemKind::kSchema,
              std::string(x.p.tag) + " may stand " + TimesText(max) + " under " + grammar::kStructures[parent].tag +
                  " (" + version() + ")");
      }
    }
  }
  t.structureAt[level] = s;
  t.structureLine[level] = x.line;
  t.structureRecord[level] = x.record;
  t.grammarDepth = level + 1;
  t.requiredAt[level] = s >= 0 && grammar::kStructures[s].required;
  if (s < 0) {
    CheckLooseDate(c, x);
    return;
  }
  uint8_t* counts = &t.childCounts[size_t(level) * grammar::kMaxChildCount];
  for (uint16_t i = 0, n = grammar::kStructures[s].childCount; i < n; ++i) counts[i] = 0;
  if (LineHasProblem(c)) return;
  const grammar::Payload type = grammar::kStructures[s].payload;
  // The plain cases at once: most lines are text, or empty where nothing or Y may stand.
  const std::string_view v = x.p.value;
  if ((type == grammar::Payload::kString && (v.empty() || v[0] != '@')) ||
      (v.empty() && (type == grammar::Payload::kNone || type == grammar::Payload::kYesOrEmpty)) ||
      (type == grammar::Payload::kPointer && x.pointer))
    return;
  bool warning = false;
  std::string m = PayloadProblem(t.version, s, x.p.value, warning);
  if (m.empty()) return;
  const bool date = type == grammar::Payload::kDate || type == grammar::Payload::kDateExact ||
                    type == grammar::Payload::kDatePeriod;
  // A pointer tag holding text is said by the pointer checks.
  if (type == grammar::Payload::kPointer && NeedsPointer(x.tag, level, t.recordKind0)) return;
  SayGated(c, x, date ? ProblemKind::kDate : ProblemKind::kPayload, std::move(m),
           warning ? Severity::kWarning : Severity::kError);
}

// ---- Kinds 1 and 2: pointers and family links -------------------------------

void SpillPointer(Checker& c, const LineAt& x);

void CheckPointers(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  const int level = x.p.level;
  const TagCode tag = x.tag;
  if (!x.p.label.empty() || !x.pointer) return;
  if (t.spill) return SpillPointer(c, x);
  uint32_t target = Intern(t, Inner(x.p.value));
  if (target == kNoId) return;
  const bool familyLink = level == 1 && t.currentLinked != kNoId &&
                          ((t.recordKind0 == RecordKind::kIndividual && (tag == kTagFams || tag == kTagFamc)) ||
                           (t.recordKind0 == RecordKind::kFamily &&
                            (tag == kTagHusb || tag == kTagWife || tag == kTagChil)));
  if (familyLink) {
    const uint32_t type = tag == kTagFamc || tag == kTagChil ? kChildLink : 0u;
    if (!(t.labels[target].flags & kDefined)) {
      // Settled when the target is read, or at the end.
      t.links.push_back(Link{target | type | (tag == kTagWife ? kWifeLink : 0u), static_cast<uint32_t>(x.line)});
      return;
    }
    const bool person = t.recordKind0 == RecordKind::kIndividual;
    const RecordKind expected = person ? RecordKind::kFamily : RecordKind::kIndividual;
    if (KindsDisagree(expected, RecordKind(t.labels[target].kind))) {
      LatePointer(t, x.line, tag, target, expected);
      return;
    }
    const uint32_t self = t.recordId[t.currentLinked] & ~kPersonRecord;
    const uint32_t other = t.labels[target].linkRecord;
    if (other != kNoId && !ClaimLinkBack(t, other, self | type)) LateOneWay(t, x.line, self, target, type != 0, person);
    return;
  }
  RecordKind expected = ExpectedKind(x.p.tag, level);
  if (t.labels[target].flags & kDefined) {
    LatePointer(t, x.line, tag, target, expected);
  } else {
    // The tag says what kind the target must be; a level-0 NOTE's pointer may name any record.
    const uint32_t pendingTag = expected == RecordKind::kNone ? kTagOther : tag;
    t.pending.push_back(PendingPointer{target | (pendingTag << kPendingTagShift), static_cast<uint32_t>(x.line)});
  }
}

// ---- A large document: the checks between lines through the temporary file --

// The first reading: the label of a level-0 line, to its part.
void SpillLabelLine(Spill& s, std::string_view text, uint64_t line, int32_t record) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos || text[first] != '0') return;  // no level 0 ("0" or "00")
  const LineParts p = ParseLine(text);
  if (!p.valid || p.level != 0 || p.label.empty()) return;
  const std::string_view inner = Inner(p.label);
  SpillRecord r;
  r.U32(uint32_t(line));
  r.U32(uint32_t(record));
  r.U8(uint8_t(RecordKindOfTag(p.tag)));
  r.Text(inner);
  SpillPut(s.file, s.defs[SpillPartOf(inner, s.parts)], r);
}

// The second reading, a level-0 line: its label said when defined before
// (the first reading found where), and an individual or family begins to
// take links.
void SpillDefinition(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  Spill& s = *t.spill;
  s.linked = false;
  t.recordKind0 = x.p.label.empty() ? RecordKind::kNone : RecordKindOfTag(x.p.tag);
  if (x.p.label.empty()) return;
  bool twice = false, later = false;
  uint32_t first = 0;
  for (int i = MergeHead(s.twiceLines); i >= 0 && s.twiceLines.keys[size_t(i)] <= x.line;
       i = MergeHead(s.twiceLines)) {
    if (s.twiceLines.keys[size_t(i)] == x.line) {
      SpillFields f{s.twiceLines.heads[size_t(i)]};
      f.U32();
      first = f.U32();
      later = f.U8() != 0;
      twice = true;
    }
    MergeAdvance(s, s.twiceLines, s.twice, size_t(i));
  }
  if (later)
    Say(c, x, ProblemKind::kDuplicateLabel,
        std::string(x.p.label) + " is also the label of line " + std::to_string(first));
  if (t.recordKind0 == RecordKind::kIndividual || t.recordKind0 == RecordKind::kFamily) {
    s.linked = true;
    s.self.assign(Inner(x.p.label));
    s.selfFirst = !later;
    s.selfTwice = twice;
  }
}

// Flags of a family link in the streams.
constexpr uint32_t kSpillPerson = 1, kSpillChild = 2, kSpillSelfFirst = 4, kSpillSelfTwice = 8;
constexpr uint32_t kSpillTargetTwice = 16, kSpillMismatch = 32;

// The second reading, a pointer: to the part of its target.
void SpillPointer(Checker& c, const LineAt& x) {
  CheckTables& t = *c.tables;
  Spill& s = *t.spill;
  const std::string_view target = Inner(x.p.value);
  const TagCode tag = x.tag;
  const bool familyLink = x.p.level == 1 && s.linked &&
                          ((t.recordKind0 == RecordKind::kIndividual && (tag == kTagFams || tag == kTagFamc)) ||
                           (t.recordKind0 == RecordKind::kFamily &&
                            (tag == kTagHusb || tag == kTagWife || tag == kTagChil)));
  SpillRecord r;
  r.U32(uint32_t(x.line));
  if (familyLink) {
    r.U8(1);
    r.U8(tag);
    r.U8((t.recordKind0 == RecordKind::kIndividual ? kSpillPerson : 0) |
         (tag == kTagFamc || tag == kTagChil ? kSpillChild : 0) | (s.selfFirst ? kSpillSelfFirst : 0) |
         (s.selfTwice ? kSpillSelfTwice : 0));
    r.Text(target);
    r.Text(s.self);
  } else {
    // The tag tells the kind the target must be; a level-0 NOTE's pointer may name any record.
    const RecordKind expected = ExpectedKind(x.p.tag, x.p.level);
    r.U8(0);
    r.U8(expected == RecordKind::kNone ? kTagOther : tag);
    r.U8(uint8_t(expected));
    r.Text(target);
  }
  SpillPut(s.file, s.refs[SpillPartOf(target, s.parts)], r);
}

// A problem between lines for the merge: its line first.
void SpillLate(std::string& out, uint32_t line, ProblemKind kind, uint32_t tag, RecordKind expected, RecordKind found,
               uint32_t how, std::string_view target, std::string_view self) {
  SpillRecord r;
  r.U32(line);
  r.U8(uint8_t(kind));
  r.U8(tag);
  r.U8(uint8_t(expected));
  r.U8(uint8_t(found));
  r.U8(how);
  r.Text(target);
  r.Text(self);
  out = std::move(r.bytes);
}

void PutLate(Spill& s, SpillStream& to, uint32_t line, ProblemKind kind, uint32_t tag, RecordKind expected,
             RecordKind found, uint32_t how, std::string_view target, std::string_view self) {
  SpillRecord r;
  SpillLate(r.bytes, line, kind, tag, expected, found, how, target, self);
  SpillPut(s.file, to, r);
}

// A family link's link back has the same pair of labels the other way round.
size_t PairPart(const Spill& s, std::string_view from, std::string_view to, bool child) {
  return (SpillPartOf(from, s.parts) * 31 + SpillPartOf(to, s.parts) * 7 + (child ? 1 : 0)) % s.parts;
}

// Step 4, for the part of the targets being worked on: its definitions,
// then its pointers and family links, then what the index entries need.
bool SpillTargetsStep(Spill& s, size_t budget) {
  std::string_view r;
  while (s.part < s.parts && budget > 0 && !s.file.error) {
    if (s.subPhase == 0) {
      if (!SpillNext(s.file, s.defs[s.part], s.reader, r)) {
        s.reader = SpillReader{};
        s.subPhase = 1;
        continue;
      }
      --budget;
      if (s.labels.used == 0 && s.labels.byText.empty()) s.labels.Reserve(s.defs[s.part].records);
      SpillFields f{r};
      const uint32_t line = f.U32();
      const int32_t record = int32_t(f.U32());
      const uint8_t kind = uint8_t(f.U8());
      bool fresh = false;
      SpillLabel& l = s.labels.Get(f.Text(), fresh);
      if (fresh) {
        l.defLine = l.first = line;
        l.defRecord = record;
        l.kind = kind;
      } else {
        l.twice = true;
      }
      continue;
    }
    if (s.subPhase == 1) {
      if (!SpillNext(s.file, s.refs[s.part], s.reader, r)) {
        s.reader = SpillReader{};
        s.subPhase = 2;
        continue;
      }
      --budget;
      SpillFields f{r};
      const uint32_t line = f.U32();
      const uint32_t type = f.U8(), tag = f.U8(), x = f.U8();
      const std::string_view target = f.Text();
      SpillLabel* info = s.labels.Find(target);
      if (info && line < info->first) info->first = line;
      const RecordKind found = info ? RecordKind(info->kind) : RecordKind::kNone;
      if (type == 0) {
        if (KindsDisagree(RecordKind(x), found))
          PutLate(s, s.late[s.part], line, ProblemKind::kPointer, tag, RecordKind(x), found, 0, target, "");
        continue;
      }
      const std::string_view self = f.Text();
      const bool person = x & kSpillPerson, child = x & kSpillChild;
      const RecordKind expected = person ? RecordKind::kFamily : RecordKind::kIndividual;
      const bool mismatch = KindsDisagree(expected, found);
      const bool before = info && info->defLine < line;  // defined when the link was read
      const bool targetTwice = info && info->twice;
      const uint32_t how = (child ? kLateChild : 0) | (person ? kLatePerson : 0);
      if (before && mismatch) {
        PutLate(s, s.late[s.part], line, ProblemKind::kPointer, tag, expected, found, how, target, self);
      } else if (before || (x & kSpillSelfFirst)) {
        // Settled with its link back: a link that finds its target read
        // claims the target's links back (role 1); one kept by the first
        // record of its label waits to be claimed (role 0).
        SpillRecord p;
        p.U32(line);
        p.U8(before ? 1 : 0);
        p.U8(tag);
        p.U8(x | (targetTwice ? kSpillTargetTwice : 0) | (mismatch ? kSpillMismatch : 0));
        p.U8(uint8_t(expected));
        p.U8(uint8_t(found));
        p.Text(self);
        p.Text(target);
        SpillPut(s.file, before ? s.pairs[PairPart(s, target, self, child)] : s.pairs[PairPart(s, self, target, child)],
                 p);
      } else if (mismatch) {
        PutLate(s, s.late[s.part], line, ProblemKind::kPointer, tag, expected, found, how, target, self);
      } else if (!(x & kSpillSelfTwice) && !targetTwice) {
        // Kept by a record no link back can find (its label's second record).
        PutLate(s, s.late[s.part], line, ProblemKind::kOneWayLink, tag, expected, found, how, target, self);
      }
      continue;
    }
    s.labels.ForEach([&](const std::string& label, const SpillLabel& l) {
      if (s.withIndex) {
        SpillRecord k;
        k.U32(l.defLine);
        k.U32(uint32_t(l.defRecord));
        k.U8(l.kind);
        k.U32(l.first);
        k.Text(label);
        SpillPut(s.file, s.known[s.part], k);
      }
      if (!IndexedKind(RecordKind(l.kind))) s.others.push_back(Spill::Other{label, l.kind, l.defRecord});
    });
    SpillFlush(s.file, s.late[s.part]);
    SpillFlush(s.file, s.known[s.part]);
    s.labels.Clear();
    s.subPhase = 0;
    ++s.part;
  }
  if (s.part < s.parts && !s.file.error) return false;
  s.labels.Clear();
  if (!SpillFlushSome(s, s.pairs)) return false;
  s.part = 0;
  s.subPhase = 0;
  return true;
}

// Step 5, for the part of the pairs being worked on: which links have a
// link back, then the problems of those that have none, in line order.
bool SpillPairsStep(Spill& s, size_t budget) {
  std::string_view r;
  while (s.part < s.parts && budget > 0 && !s.file.error) {
    if (s.subPhase == 0) {
      // The part's links are read once and gone through twice in memory.
      if (SpillLoad(s.file, s.pairs[s.part], s.reader)) s.subPhase = 1;
      budget -= std::min<size_t>(budget, 256);
      continue;
    }
    if (s.subPhase < 3) {
      if (!SpillNextLoaded(s.reader, r)) {
        s.reader.at = 0;
        ++s.subPhase;
        continue;
      }
      --budget;
      SpillFields f{r};
      const uint32_t line = f.U32();
      const uint32_t claims = f.U8(), tag = f.U8(), x = f.U8(), expected = f.U8(), found = f.U8();
      const std::string_view self = f.Text(), target = f.Text();
      const bool child = x & kSpillChild;
      const std::string_view from = claims ? target : self, to = claims ? self : target;
      if (s.subPhase == 1) {
        if (s.pairFlags.used == 0 && s.pairFlags.byText.empty()) s.pairFlags.Reserve(s.pairs[s.part].records);
        s.pairFlags.Get(from, to, child) |= uint8_t(claims ? 2 : 1);
        continue;
      }
      const uint8_t other = s.pairFlags.Find(from, to, child) & (claims ? 1 : 2);
      if (other) continue;
      const bool quiet = (x & kSpillSelfTwice) || (x & kSpillTargetTwice);  // a label used twice says it
      const uint32_t how = (child ? kLateChild : 0) | ((x & kSpillPerson) ? kLatePerson : 0);
      std::string late;
      if (!claims && (x & kSpillMismatch))
        SpillLate(late, line, ProblemKind::kPointer, tag, RecordKind(expected), RecordKind(found), how, target, self);
      else if (!quiet)
        SpillLate(late, line, ProblemKind::kOneWayLink, tag, RecordKind(expected), RecordKind(found), how, target,
                  self);
      if (!late.empty()) s.found.emplace_back(line, std::move(late));
      continue;
    }
    SpillPutSorted(s.file, s.found, s.late[s.parts + s.part]);
    std::vector<std::pair<uint32_t, std::string>>().swap(s.found);
    s.pairFlags.Clear();
    s.reader = SpillReader{};
    s.subPhase = 0;
    ++s.part;
  }
  if (s.part < s.parts && !s.file.error) return false;
  s.part = 0;
  s.subPhase = 0;
  return true;
}

// One line for the checks between lines alone: its label defined, its
// pointer and family link noted.
void CheckLineBetween(Checker& c, std::string_view text, uint64_t line, int32_t record) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of(' ') == std::string_view::npos) return;
  const LineParts p = ParseLine(text);
  if (!p.valid) return;
  const LineAt x{p, text, CodeOf(p.tag), line, record, !p.value.empty() && p.value[0] == '@' && IsPointerValue(p.value)};
  if (p.level == 0) CheckLabelDefinition(c, x);
  CheckPointers(c, x);
}

// One line, in document order, with its number.
void CheckOneLine(Checker& c, std::string_view text, uint64_t line, int32_t record) {
  CheckTables& t = *c.tables;
  if (t.part == CheckPart::kBetweenLines) return CheckLineBetween(c, text, line, record);
  t.lineProblems = c.problems;
  t.labelledHead = false;
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    // The import takes a text only when its first line is "0 HEAD"; a
    // blank one is said at line 1 once a GEDCOM line follows (a text of
    // blank lines alone is empty).
    if (line == 1 && !t.keepRecords) t.blankFirstLine = true;
    CheckBlankLine(c, line, record);
    return;
  }
  if (t.blankFirstLine) {
    t.blankFirstLine = false;
    t.sawLine = true;  // the beginning is said: this line is not the first
    Emit(c, ProblemKind::kBadLine, 1, -1, "the file does not begin with 0 HEAD");
  }
  const LineParts p = ParseLine(text);
  if (!p.valid) {
    Emit(c, ProblemKind::kBadLine, line, record, "not a GEDCOM line: " + std::string(p.why));
    return;
  }
  const LineAt x{p, text, CodeOf(p.tag), line, record, !p.value.empty() && p.value[0] == '@' && IsPointerValue(p.value)};
  const int level = p.level;
  CheckLexical(c, x);
  CheckLevel(c, x);
  if (level > t.previousLevel && t.previousLevel >= 0 && (t.previousTag == kTagCont || t.previousTag == kTagConc)) {
    Emit(c, ProblemKind::kContinuation, t.previousLine, t.previousRecord,
         std::string(kTagNames[t.previousTag]) + " has subordinate lines");
  }
  const uint8_t parentTag = level == 0 ? uint8_t(kTagOther) : level > t.previousLevel ? t.previousTag : t.tagAt[level - 1];
  // A continuation goes on right after the line it continues or after
  // another continuation of it; after a sibling it glues its text to the
  // wrong line.
  const bool separated = level > 0 && level <= t.previousLevel &&
                         !(level == t.previousLevel && (t.previousTag == kTagCont || t.previousTag == kTagConc));
  // A line deeper than one below the last is judged under no structure.
  const int judgedLevel = std::min(level, t.previousLevel + 1);
  t.tagAt[level] = x.tag;
  const size_t tagLength = std::min<size_t>(p.tag.size(), sizeof t.tagTextAt[0]);
  std::memcpy(t.tagTextAt[level], p.tag.data(), tagLength);
  t.tagLengthAt[level] = uint8_t(tagLength);
  t.previousLevel = level;
  t.previousTag = x.tag;
  t.previousLine = line;
  t.previousRecord = record;
  CheckRecordOrder(c, x);
  if (t.part == CheckPart::kAll) {
    if (level == 0) CheckLabelDefinition(c, x);
  } else if (level == 0) {
    t.recordKind0 = p.label.empty() ? RecordKind::kNone : RecordKindOfTag(p.tag);
    t.labelledHead = !p.label.empty();
  }
  CheckContinuation(c, x, parentTag, separated);
  CheckPointerValue(c, x);
  if (judgedLevel == level) {
    CheckGrammar(c, x);
  } else {
    CloseStructuresFrom(c, judgedLevel);
    for (int l = judgedLevel; l <= level; ++l) {
      t.structureAt[l] = kNotJudged;
      t.requiredAt[l] = false;
    }
    t.grammarDepth = level + 1;
    CheckLooseDate(c, x);
  }
  if (t.part == CheckPart::kAll) CheckPointers(c, x);
}

// The header's lines are held until it ends: what they say of the version
// and the documented extension tags.
void ReadHeldHeaderLine(CheckTables& t, std::string_view text, uint64_t line) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  const LineParts p = ParseLine(text);
  if (!p.valid || p.level > 2) return;
  if (p.level < 2) {
    t.tagAt[p.level] = CodeOf(p.tag);
    const size_t n = std::min<size_t>(p.tag.size(), sizeof t.tagTextAt[0]);
    std::memcpy(t.tagTextAt[p.level], p.tag.data(), n);
    t.tagLengthAt[p.level] = uint8_t(n);
    return;
  }
  const std::string_view parent(t.tagTextAt[1], t.tagLengthAt[1]);
  if (parent == "GEDC" && p.tag == "VERS" && t.versionLine == 0) {
    t.versionText = std::string(p.value);
    t.versionLine = line;
  } else if (parent == "SCHMA" && p.tag == "TAG") {
    t.documentedTags.insert(std::string(p.value.substr(0, p.value.find(' '))));
  }
}

bool HeldHeaderEnds(const CheckTables& t, std::string_view text) {
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  if (text.empty() || text[0] != '0') return false;
  for (const CheckTables::HeldLine& h : t.held) {
    std::string_view s = h.text;
    if (!s.empty() && uint8_t(s[0]) == store::kPageBreak) s.remove_prefix(1);
    if (s.find_first_not_of(' ') != std::string_view::npos) return true;  // a GEDCOM line came before
  }
  return false;
}

// The header has ended (or the file has): the version is known, and the
// held lines are checked by it.
void SettleVersion(Checker& c) {
  CheckTables& t = *c.tables;
  t.versionSettled = true;
  std::memset(t.tagAt, 0, sizeof t.tagAt);
  std::memset(t.tagLengthAt, 0, sizeof t.tagLengthAt);
  bool header = false;
  uint64_t headerLine = 0;
  for (const CheckTables::HeldLine& h : t.held) {
    std::string_view s = h.text;
    if (!s.empty() && uint8_t(s[0]) == store::kPageBreak) s.remove_prefix(1);
    if (s.find_first_not_of(' ') == std::string_view::npos) continue;
    const LineParts p = ParseLine(s);
    header = p.valid && p.level == 0 && p.tag == "HEAD";
    headerLine = h.line;
    break;
  }
  if (header && t.versionLine == 0) {
    t.versionMissing = true;
    Emit(c, ProblemKind::kSchema, headerLine, -1,
         "the header names no GEDCOM version (HEAD.GEDC.VERS): read as 5.5.1", Severity::kWarning);
  } else if (header && !VersionOf(t.versionText, t.version)) {
    Emit(c, ProblemKind::kSchema, t.versionLine, -1,
         "\"" + t.versionText + "\" is no GEDCOM version the check knows: read as 5.5.1", Severity::kWarning);
  }
  std::vector<CheckTables::HeldLine> held;
  held.swap(t.held);
  for (const CheckTables::HeldLine& h : held) CheckOneLine(c, h.text, h.line, h.record);
}

constexpr size_t kMaxHeldLines = 10000;

}  // namespace

grammar::Version CheckedVersion(const Checker& c) {
  return c.tables ? c.tables->version : grammar::Version::k551;
}

std::vector<Problem> CheckLineAlone(std::string_view text, int previousLevel, RecordKind structure,
                                    bool withDates) {
  std::vector<Problem> out;
  auto add = [&](ProblemKind k, std::string m) { out.push_back(Problem{k, 0, -1, std::move(m)}); };
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  if (text.find_first_not_of(' ') == std::string_view::npos) return out;
  LineParts p = ParseLine(text);
  if (!p.valid) {
    add(ProblemKind::kBadLine, "not a GEDCOM line: " + std::string(p.why));
    return out;
  }
  if (!LevelMayFollow(p.level, previousLevel)) add(ProblemKind::kBadLine, LevelJumpMessage(p.level, previousLevel));
  std::string pointerProblem = PointerValueProblem(p, CodeOf(p.tag), structure);
  if (!pointerProblem.empty()) add(ProblemKind::kEmptyPointer, pointerProblem);
  if (withDates && IsDateTag(CodeOf(p.tag)) && !p.value.empty() && !IsValidGedcomDate(p.value))
    add(ProblemKind::kDate, DateMessage(p.value));
  return out;
}

std::vector<Problem> CheckLineGrammar(std::string_view text, grammar::Version version,
                                      const std::vector<std::string>& path) {
  std::vector<Problem> out;
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  const LineParts p = ParseLine(text);
  if (!p.valid || size_t(p.level) != path.size() || IsExtensionTag(p.tag)) return out;
  int32_t parent = kNotJudged;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsExtensionTag(path[i])) return out;
    parent = i == 0 ? RecordStructure(version, path[i]) : ChildStructure(version, parent, path[i], "");
    if (parent < 0) return out;
  }
  const std::string v = std::string(" (") + VersionName(version) + ")";
  int32_t s;
  if (path.empty()) {
    s = RecordStructure(version, p.tag);
    if (s < 0) out.push_back(Problem{ProblemKind::kSchema, 0, -1, std::string(p.tag) + " is not a record" + v});
  } else {
    if (p.tag == "CONC" || p.tag == "CONT") return out;
    s = ChildStructure(version, parent, p.tag, p.value);
    if (s < 0)
      out.push_back(Problem{ProblemKind::kSchema, 0, -1,
                            std::string(p.tag) + " is not allowed under " + grammar::kStructures[parent].tag + v});
  }
  if (s < 0) return out;
  bool warning = false;
  std::string m = PayloadProblem(version, s, p.value, warning);
  const grammar::Payload type = grammar::kStructures[s].payload;
  if (!m.empty() && !(type == grammar::Payload::kPointer && !IsPointerValue(p.value)))
    out.push_back(Problem{type == grammar::Payload::kDate || type == grammar::Payload::kDateExact ||
                                  type == grammar::Payload::kDatePeriod
                              ? ProblemKind::kDate
                              : ProblemKind::kPayload,
                          0, -1, std::move(m), warning ? Severity::kWarning : Severity::kError});
  return out;
}

void StartCheck(Checker& c, ProblemSink sink, CheckPart part) {
  c.sink = std::move(sink);
  c.tables = std::make_unique<CheckTables>();
  c.tables->part = part;
  c.tables->childCounts.assign(size_t(100) * grammar::kMaxChildCount, 0);
  c.line = 0;
  c.problems = 0;
  c.errors = 0;
}

void CheckLine(Checker& c, std::string_view text, int32_t record) {
  CheckTables& t = *c.tables;
  const uint64_t line = ++c.line;
  if (t.spill && t.spill->phase == Spill::kLabels) return SpillLabelLine(*t.spill, text, line, record);
  if (!t.versionSettled && t.part != CheckPart::kBetweenLines) {
    if (!HeldHeaderEnds(t, text) && t.held.size() < kMaxHeldLines) {
      ReadHeldHeaderLine(t, text, line);
      t.held.push_back(CheckTables::HeldLine{std::string(text), line, record});
      return;
    }
    SettleVersion(c);
  }
  CheckOneLine(c, text, line, record);
}

namespace {

// The links still open at the end: their targets were read later and did
// not link back, or were never defined.
// Records [from, to).
void CheckOpenLinks(CheckTables& t, size_t from, size_t to) {
  std::vector<LateProblem> found;  // of one record, put in line order (its links are in target order)
  for (uint32_t r = uint32_t(from); r < to; ++r) {
    const bool person = t.recordId[r] & kPersonRecord;
    const uint32_t self = t.recordId[r] & ~kPersonRecord;
    size_t b, e;
    LinkRange(t, r, b, e);
    const size_t first = t.late.size();
    for (size_t i = b; i < e; ++i) {
      const Link link = t.links[i];
      if (link.target & kClaimed) continue;
      const uint32_t other = link.target & kLinkTarget;
      const bool child = link.target & kChildLink;
      const RecordKind expected = person ? RecordKind::kFamily : RecordKind::kIndividual;
      if (KindsDisagree(expected, RecordKind(t.labels[other].kind))) {
        const TagCode tag = person ? (child ? kTagFamc : kTagFams)
                                   : child ? kTagChil : (link.target & kWifeLink) ? kTagWife : kTagHusb;
        LatePointer(t, link.line, tag, other, expected);
      } else {
        LateOneWay(t, link.line, self, other, child, person);
      }
    }
    if (t.late.size() - first < 2) continue;
    found.clear();
    for (size_t i = first; i < t.late.size(); ++i) found.push_back(t.late[i]);
    std::stable_sort(found.begin(), found.end(),
                     [](const LateProblem& x, const LateProblem& y) { return x.line < y.line; });
    for (size_t i = first; i < t.late.size(); ++i) t.late[i] = found[i - first];
  }
}

// The message of a problem between lines; "" for a one-way link of a label
// used twice (that is reported as such).
std::string LateMessage(const CheckTables& t, const LateProblem& p) {
  if (ProblemKind(p.kind) == ProblemKind::kPointer)
    return PointerProblem(kTagNames[p.tag], LabelText(t, p.a), RecordKind(p.expected), RecordKind(p.found));
  if ((t.labels[p.a].flags | t.labels[p.b].flags) & kDuplicated) return "";
  const bool child = p.tag & kLateChild, person = p.tag & kLatePerson;
  return OneWayLinkMessage(LabelText(t, p.b), LabelText(t, p.a), person, child);
}

// The end of the document for the line checks.
void FinishLineChecks(Checker& c) {
  CheckTables& t = *c.tables;
  if (!t.versionSettled) SettleVersion(c);
  CloseStructuresFrom(c, 0);
  // The work file ends where its chain does (the save adds the trailer);
  // a text without one may have been cut short.
  if (!t.keepRecords && !t.sawLine)
    Emit(c, ProblemKind::kBadLine, 0, -1, "the file is empty");
  else if (!t.keepRecords && !t.sawTrailer)
    Emit(c, ProblemKind::kBadLine, c.line, -1, "the file ends without 0 TRLR: it may have been cut short");
}

}  // namespace

void FinishCheck(Checker& c) {
  while (!FinishCheckStep(c)) {
  }
}

bool FinishCheckStep(Checker& c, size_t budget) {
  CheckTables& t = *c.tables;
  if (t.finished) return true;
  budget = std::max<size_t>(budget, 1);
  auto Done = [&t] {
    t.finished = true;
    return true;
  };
  switch (t.finishPhase) {
    case 0:
      if (t.part != CheckPart::kBetweenLines) FinishLineChecks(c);
      if (t.part == CheckPart::kLines) return Done();
      if (t.spill) {
        t.spill->phase = Spill::kTargets;
        t.spill->part = 0;
        t.spill->subPhase = 0;
        t.finishPhase = 9;
        return false;
      }
      t.pendingRun = t.late.size();
      t.finishAt = 0;
      t.finishPhase = 1;
      return false;
    case 1: {
      // The pointers whose target came later, or never.
      const size_t end = std::min(t.pending.size(), t.finishAt + budget);
      for (size_t i = t.finishAt; i < end; ++i) {
        const PendingPointer& pp = t.pending[i];
        const uint32_t target = pp.target & (kMaxLabels - 1);
        const uint8_t tag = uint8_t(pp.target >> kPendingTagShift);
        LatePointer(t, pp.line, tag, target, ExpectedKind(kTagNames[tag], 1));
      }
      t.finishAt = end;
      if (end < t.pending.size()) return false;
      t.pending.clear();
      EndLinkedRecord(t);
      t.openRun = t.late.size();
      t.finishAt = 0;
      t.finishPhase = 2;
      return false;
    }
    case 2: {
      // The family links still open.
      const size_t end = std::min(t.recordId.size(), t.finishAt + budget);
      CheckOpenLinks(t, t.finishAt, end);
      t.finishAt = end;
      if (end < t.recordId.size()) return false;
      t.links.clear();
      t.linkStart.clear();
      t.recordId.clear();
      t.mergeAt[0] = 0;
      t.mergeAt[1] = t.pendingRun;
      t.mergeAt[2] = t.openRun;
      t.finishPhase = 3;
      return false;
    }
    case 9:
      // A large document: the pointers and links written out, then the
      // parts of their targets, then of the pairs of labels a family link
      // joins, then their problems merged by line.
      if (SpillFlushSome(*t.spill, t.spill->refs)) t.finishPhase = 10;
      return false;
    case 10:
      if (!SpillTargetsStep(*t.spill, budget)) return false;
      if (t.spill->file.error) return Done();
      t.spill->phase = Spill::kPairs;
      t.finishPhase = 11;
      return false;
    case 11:
      if (!SpillPairsStep(*t.spill, budget)) return false;
      if (t.spill->file.error) return Done();
      t.spill->phase = Spill::kMerge;
      StartMerge(*t.spill, t.spill->merge, t.spill->late);
      t.finishPhase = 12;
      return false;
    case 12: {
      Spill& s = *t.spill;
      for (size_t n = 0; n < budget; ++n) {
        const int i = MergeHead(s.merge);
        if (i < 0 || s.file.error) {
          s.phase = Spill::kEnded;
          return Done();
        }
        SpillFields f{s.merge.heads[size_t(i)]};
        const uint32_t line = f.U32();
        const ProblemKind kind = ProblemKind(f.U8());
        const uint32_t tag = f.U8();
        const RecordKind expected = RecordKind(f.U8()), found = RecordKind(f.U8());
        const uint32_t how = f.U8();
        const std::string target = "@" + std::string(f.Text()) + "@";
        const std::string self = "@" + std::string(f.Text()) + "@";
        if (kind == ProblemKind::kPointer)
          Emit(c, kind, line, -1, PointerProblem(kTagNames[tag < kTagCount ? tag : 0], target, expected, found));
        else
          Emit(c, kind, line, -1, OneWayLinkMessage(target, self, how & kLatePerson, how & kLateChild),
               Severity::kWarning);
        MergeAdvance(s, s.merge, s.late, size_t(i));
      }
      return false;
    }
    default: {
      // The three runs merged by line (on a tie the earlier run first).
      const size_t end[3] = {t.pendingRun, t.openRun, t.late.size()};
      for (size_t n = 0; n < budget; ++n) {
        int best = -1;
        for (int k = 0; k < 3; ++k)
          if (t.mergeAt[k] < end[k] && (best < 0 || t.late[t.mergeAt[k]].line < t.late[t.mergeAt[best]].line))
            best = k;
        if (best < 0) {
          t.late.clear();
          return Done();
        }
        const LateProblem& p = t.late[t.mergeAt[best]++];
        std::string m = LateMessage(t, p);
        const Severity severity =
            ProblemKind(p.kind) == ProblemKind::kOneWayLink ? Severity::kWarning : Severity::kError;
        if (!m.empty()) Emit(c, ProblemKind(p.kind), p.line, -1, std::move(m), severity);
      }
      return false;
    }
  }
}

uint32_t FindLabel(const CheckTables& t, std::string_view inner) { return Find(t, inner); }

bool ReserveLabels(CheckTables& t, size_t n, size_t budget) {
  size_t want = 1024;
  while (want * 3 < (n + 1) * 4) want *= 2;
  if (n >= kMaxLabels || want <= t.slots.size()) return true;
  if (t.labels.size() != 0) {
    Rehash(t, want);
    return true;
  }
  // No label yet: every slot is empty, the new ones as the old.
  if (t.slots.capacity() < want) t.slots.reserve(want);
  t.slots.resize(std::min(want, t.slots.size() + std::max<size_t>(budget, 1)), kNoId);
  return t.slots.size() == want;
}

void KeepRecords(CheckTables& t) {
  if (t.keepRecords) return;
  t.keepRecords = true;
  while (t.defRecord.size() < t.labels.size()) t.defRecord.push_back(-1);
}
std::string LabelTextOf(const CheckTables& t, uint32_t id) { return LabelText(t, id); }

void ReleaseCheck(Checker& c) { c.tables.reset(); }

namespace {

// The slot table is one allocation of up to tens of megabytes: freeing it
// at once gives all its pages back in one call of a millisecond or more.
// Its pages go back 256 KB a call first (the table is not read again),
// true once none is left and it can be freed.
bool GiveBackPages(std::vector<uint32_t>& v, size_t& given) {
  constexpr size_t kBytesPerCall = size_t(256) << 10;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(v.data()) + page - 1) & ~(page - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(v.data() + v.size()) & ~(page - 1);
  if (to <= from + given) return true;
  const size_t n = std::min<size_t>(kBytesPerCall, to - from - given);
  if (madvise(reinterpret_cast<void*>(from + given), n, MADV_DONTNEED) != 0) return true;  // freed at once then
  given += n;
  return from + given >= to;
}

// Frees up to `budget` blocks from the back of a table; true once it is empty.
template <typename T>
bool FreeBlocks(Blocks<T>& b, size_t& budget) {
  while (!b.blocks.empty() && budget > 0) {
    b.blocks.pop_back();
    --budget;
  }
  b.count = std::min(b.count, b.blocks.size() << Blocks<T>::kShift);
  return b.blocks.empty();
}

}  // namespace

bool ReleaseCheckStep(Checker& c, size_t budget) {
  if (!c.tables) return true;
  CheckTables& t = *c.tables;
  budget = std::max<size_t>(budget, 1);
  if (t.spill && !ShrinkSpill(*t.spill)) return false;
  // The slot table is one allocation: it goes as a block of its own.
  if (!FreeBlocks(t.labels, budget) || !FreeBlocks(t.defRecord, budget) || !FreeBlocks(t.recordId, budget) ||
      !FreeBlocks(t.linkStart, budget) || !FreeBlocks(t.links, budget) || !FreeBlocks(t.pending, budget) ||
      !FreeBlocks(t.late, budget) || budget == 0)
    return false;
  if (!t.slots.empty()) {
    if (GiveBackPages(t.slots, t.slotBytesGivenBack)) std::vector<uint32_t>().swap(t.slots);
    return false;
  }
  c.tables.reset();
  return true;
}

int StartSpill(Checker& c, store::FileLayer& files, const std::string& stem, size_t labels) {
  CheckTables& t = *c.tables;
  t.spill = std::make_unique<Spill>();
  if (int e = OpenSpill(*t.spill, files, stem, labels, c.labelsPerPart)) {
    t.spill.reset();
    return e;
  }
  return 0;
}

bool Spilling(const Checker& c) { return c.tables && c.tables->spill; }

bool SpillLabelWalk(const Checker& c) { return Spilling(c) && c.tables->spill->phase == Spill::kLabels; }

bool SpillLabelsDone(Checker& c, size_t budget) {
  Spill& s = *c.tables->spill;
  if (s.phase == Spill::kLabels) {
    if (!SpillFlushSome(s, s.defs)) return false;
    s.phase = Spill::kTwiceFind;
    s.part = 0;
    s.subPhase = 0;
  }
  if (s.phase == Spill::kTwiceFind) {
    if (!SpillTwiceStep(s, budget) && !s.file.error) return false;
    s.phase = Spill::kWalk;
    c.line = 0;
  }
  return true;
}

void StopSpill(Checker& c) {
  if (!Spilling(c)) return;
  c.tables->spill.reset();
  c.line = 0;
}

int SpillError(const Checker& c) { return Spilling(c) ? c.tables->spill->file.error : 0; }

void AddProblem(Checker& c, Problem p) { Emit(c, p.kind, p.line, p.record, std::move(p.message), p.severity); }

LabelInfo LookUpLabel(const Checker& c, std::string_view label) {
  LabelInfo info;
  if (!c.tables || label.size() < 3) return info;
  const CheckTables& t = *c.tables;
  uint32_t id = Find(t, Inner(label));
  if (id == kNoId) return info;
  info.kind = RecordKind(t.labels[id].kind);
  info.line = t.labels[id].defLine;
  if (t.keepRecords) info.record = t.defRecord[id];
  return info;
}

void SetLabel(Checker& c, std::string_view label, RecordKind kind, int32_t record) {
  if (!c.tables || label.size() < 3) return;
  CheckTables& t = *c.tables;
  uint32_t id = Intern(t, Inner(label));
  if (id == kNoId) return;
  t.labels[id].kind = uint8_t(kind);
  if (kind == RecordKind::kNone) t.labels[id].flags &= uint8_t(~kDefined);
  else t.labels[id].flags |= kDefined;
  if (t.keepRecords) t.defRecord[id] = record;
}

bool IndexedKind(RecordKind kind) { return kind == RecordKind::kIndividual || kind == RecordKind::kFamily; }

void KeepOtherLabels(const Checker& from, Checker& to) {
  size_t next = 0;
  KeepOtherLabelsStep(from, to, next, SIZE_MAX);
}

bool KeepOtherLabelsStep(const Checker& from, Checker& to, size_t& next, size_t budget) {
  if (!from.tables || !to.tables) return true;
  const CheckTables& t = *from.tables;
  KeepRecords(*to.tables);
  if (t.spill) {
    const std::vector<Spill::Other>& others = t.spill->others;
    next = std::min(next, others.size());
    const size_t end = next + std::min(others.size() - next, budget);
    for (; next < end; ++next)
      SetLabel(to, "@" + others[next].label + "@", RecordKind(others[next].kind), others[next].record);
    return next == others.size();
  }
  next = std::min(next, t.labels.size());
  const size_t end = next + std::min(t.labels.size() - next, budget);
  for (size_t id = next; id < end; ++id) {
    const LabelEntry& e = t.labels[id];
    if (!(e.flags & kDefined) || IndexedKind(RecordKind(e.kind))) continue;
    SetLabel(to, LabelText(t, uint32_t(id)), RecordKind(e.kind), t.keepRecords ? t.defRecord[id] : -1);
  }
  next = end;
  return next == t.labels.size();
}

std::vector<Problem> SortedByKind(std::vector<Problem> problems) {
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
    if (a.severity != b.severity) return a.severity < b.severity;
    return a.kind != b.kind ? a.kind < b.kind : a.line < b.line;
  });
  return problems;
}

}  // namespace check
