#include "check/check.h"

#include <algorithm>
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

void Grow(CheckTables& t) {
  size_t n = t.slots.empty() ? 1024 : t.slots.size() * 2;
  std::vector<uint32_t>().swap(t.slots);
  t.slots.assign(n, kNoId);
  for (uint32_t id = 0; id < t.labels.size(); ++id) {
    size_t s = SlotHash(t, t.labels[id].key) & (n - 1);
    while (t.slots[s] != kNoId) s = (s + 1) & (n - 1);
    t.slots[s] = id;
  }
}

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

void Emit(Checker& c, ProblemKind kind, uint64_t line, int32_t record, std::string message) {
  ++c.problems;
  if (c.sink) c.sink(Problem{kind, line, record, std::move(message)});
}

// A pointer that names no record or one of another kind than it must.
bool KindsDisagree(RecordKind expected, RecordKind found) {
  if (found == RecordKind::kNone) return true;
  // A note record may stand where a shared note is wanted and the other way round.
  const bool notes = (expected == RecordKind::kNote || expected == RecordKind::kSharedNote) &&
                     (found == RecordKind::kNote || found == RecordKind::kSharedNote);
  return expected != RecordKind::kNone && expected != found && !notes;
}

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
  if (i - d == 2) p.level = p.level * 10 + (text[d + 1] - '0');
  if (i < n && text[i] != ' ') {
    p.why = "it has no level";
    return p;
  }
  while (i < n && text[i] == ' ') ++i;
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
    while (i < n && text[i] == ' ') ++i;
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
  if (p.level > previousLevel + 1) {
    add(ProblemKind::kBadLine, previousLevel < 0 ? "the first line has level " + std::to_string(p.level) + ", not 0"
                                                 : "level " + std::to_string(p.level) + " follows level " +
                                                       std::to_string(previousLevel));
  }
  std::string pointerProblem = PointerValueProblem(p, CodeOf(p.tag), structure);
  if (!pointerProblem.empty()) add(ProblemKind::kEmptyPointer, pointerProblem);
  if (withDates && (p.tag == "DATE" || p.tag == "SDATE") && !p.value.empty() && !IsValidGedcomDate(p.value))
    add(ProblemKind::kDate, "\"" + std::string(p.value) + "\" is not a valid date");
  return out;
}

void StartCheck(Checker& c, ProblemSink sink) {
  c.sink = std::move(sink);
  c.tables = std::make_unique<CheckTables>();
  c.line = 0;
  c.problems = 0;
}

void CheckLine(Checker& c, std::string_view text, int32_t record) {
  CheckTables& t = *c.tables;
  const uint64_t line = ++c.line;
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    // The import takes a text only when its first line is "0 HEAD"; a
    // blank one is said at line 1 once a GEDCOM line follows (a text of
    // blank lines alone is empty).
    if (line == 1 && !t.keepRecords) t.blankFirstLine = true;
    return;
  }
  if (t.blankFirstLine) {
    t.blankFirstLine = false;
    t.sawLine = true;  // the beginning is said: this line is not the first
    Emit(c, ProblemKind::kBadLine, 1, -1, "the file does not begin with 0 HEAD");
  }
  LineParts p = ParseLine(text);
  if (!p.valid) {
    Emit(c, ProblemKind::kBadLine, line, record, "not a GEDCOM line: " + std::string(p.why));
    return;
  }
  const int level = p.level;
  const TagCode tag = CodeOf(p.tag);

  // Kind 4: the level jump. Kind 6: a CONT or CONC with subordinates.
  if (level > t.previousLevel + 1) {
    Emit(c, ProblemKind::kBadLine, line, record,
         t.previousLevel < 0 ? "the first line has level " + std::to_string(level) + ", not 0"
                             : "level " + std::to_string(level) + " follows level " +
                                   std::to_string(t.previousLevel));
  }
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
  t.tagAt[level] = tag;
  const size_t tagLength = std::min<size_t>(p.tag.size(), sizeof t.tagTextAt[0]);
  std::memcpy(t.tagTextAt[level], p.tag.data(), tagLength);
  t.tagLengthAt[level] = uint8_t(tagLength);
  t.previousLevel = level;
  t.previousTag = tag;
  t.previousLine = line;
  t.previousRecord = record;
  // A GEDCOM file begins with its header and ends with its trailer.
  if (!t.sawLine && !(level == 0 && tag == kTagHead && p.label.empty()))
    Emit(c, ProblemKind::kBadLine, line, record, "the file does not begin with 0 HEAD");
  t.sawLine = true;
  if (level == 0 && tag == kTagTrlr) t.sawTrailer = true;

  if (level == 0) {
    EndLinkedRecord(t);
    t.recordKind0 = p.label.empty() ? RecordKind::kNone : RecordKindOfTag(p.tag);
    const uint32_t id = p.label.empty() ? kNoId : Intern(t, Inner(p.label));
    if (id != kNoId) {
      if (t.labels[id].flags & kDefined) {
        t.labels[id].flags |= kDuplicated;
        Emit(c, ProblemKind::kDuplicateLabel, line, record,
             std::string(p.label) + " is also the label of line " + std::to_string(t.labels[id].defLine));
      } else {
        t.labels[id].flags |= kDefined;
        t.labels[id].defLine = static_cast<uint32_t>(line);
        t.labels[id].kind = uint8_t(t.recordKind0);
        if (t.keepRecords) t.defRecord[id] = record;
      }
      if (t.recordKind0 == RecordKind::kIndividual || t.recordKind0 == RecordKind::kFamily) {
        t.currentLinked = static_cast<uint32_t>(t.recordId.size());
        t.recordId.push_back(id | (t.recordKind0 == RecordKind::kIndividual ? kPersonRecord : 0u));
        t.linkStart.push_back(static_cast<uint32_t>(t.links.size()));
        if (t.labels[id].linkRecord == kNoId) t.labels[id].linkRecord = t.currentLinked;
      }
    }
  }

  // Kind 6: a continuation under a line that takes no text.
  if (tag == kTagCont || tag == kTagConc) {
    if (level == 0) {
      Emit(c, ProblemKind::kContinuation, line, record, std::string(p.tag) + " at level 0 continues no line");
    } else if (parentTag == kTagIndi || parentTag == kTagFam || parentTag == kTagHead || parentTag == kTagTrlr) {
      Emit(c, ProblemKind::kContinuation, line, record,
           std::string(p.tag) + " under " + kTagNames[parentTag] + ", which takes no text");
    } else if (separated) {
      Emit(c, ProblemKind::kContinuation, line, record,
           std::string(p.tag) + " is separated from the " +
               std::string(t.tagTextAt[level - 1], t.tagLengthAt[level - 1]) + " line it continues");
    } else if (parentTag == kTagDate || parentTag == kTagSdate) {
      // A date is one line: a continuation would glue text into it.
      Emit(c, ProblemKind::kContinuation, line, record,
           std::string(p.tag) + " under " + kTagNames[parentTag] + ", which takes no continuation");
    }
  }
  // Kind 5.
  if (p.value == "@@" || NeedsPointer(tag, level, t.recordKind0)) {
    std::string m = PointerValueProblem(p, tag, t.recordKind0);
    if (!m.empty()) Emit(c, ProblemKind::kEmptyPointer, line, record, std::move(m));
  }
  // Kind 7.
  if ((tag == kTagDate || tag == kTagSdate) && !p.value.empty() && !IsValidGedcomDate(p.value))
    Emit(c, ProblemKind::kDate, line, record, "\"" + std::string(p.value) + "\" is not a valid date");

  // Kinds 1 and 2: pointers.
  if (!p.label.empty() || !IsPointerValue(p.value)) return;
  uint32_t target = Intern(t, Inner(p.value));
  if (target == kNoId) return;
  const bool familyLink = level == 1 && t.currentLinked != kNoId &&
                          ((t.recordKind0 == RecordKind::kIndividual && (tag == kTagFams || tag == kTagFamc)) ||
                           (t.recordKind0 == RecordKind::kFamily &&
                            (tag == kTagHusb || tag == kTagWife || tag == kTagChil)));
  if (familyLink) {
    const uint32_t type = tag == kTagFamc || tag == kTagChil ? kChildLink : 0u;
    if (!(t.labels[target].flags & kDefined)) {
      // Settled when the target is read, or at the end.
      t.links.push_back(Link{target | type | (tag == kTagWife ? kWifeLink : 0u), static_cast<uint32_t>(line)});
      return;
    }
    const bool person = t.recordKind0 == RecordKind::kIndividual;
    const RecordKind expected = person ? RecordKind::kFamily : RecordKind::kIndividual;
    if (KindsDisagree(expected, RecordKind(t.labels[target].kind))) {
      LatePointer(t, line, tag, target, expected);
      return;
    }
    const uint32_t self = t.recordId[t.currentLinked] & ~kPersonRecord;
    const uint32_t other = t.labels[target].linkRecord;
    if (other != kNoId && !ClaimLinkBack(t, other, self | type)) LateOneWay(t, line, self, target, type != 0, person);
    return;
  }
  RecordKind expected = ExpectedKind(p.tag, level);
  if (t.labels[target].flags & kDefined) {
    LatePointer(t, line, tag, target, expected);
  } else {
    // The tag says what kind the target must be; a level-0 NOTE's pointer may name any record.
    const uint32_t pendingTag = expected == RecordKind::kNone ? kTagOther : tag;
    t.pending.push_back(PendingPointer{target | (pendingTag << kPendingTagShift), static_cast<uint32_t>(line)});
  }
}

namespace {

// The links still open at the end: their targets were read later and did
// not link back, or were never defined.
void CheckOpenLinks(CheckTables& t) {
  std::vector<LateProblem> found;  // of one record, put in line order (its links are in target order)
  for (uint32_t r = 0; r < t.recordId.size(); ++r) {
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
  std::string back = person ? (child ? "CHIL " : "HUSB or WIFE ") : (child ? "FAMC " : "FAMS ");
  return LabelText(t, p.b) + " has no " + back + LabelText(t, p.a) + " back";
}

}  // namespace

void FinishCheck(Checker& c) {
  CheckTables& t = *c.tables;
  if (t.finished) return;
  t.finished = true;
  // The work file ends where its chain does (the save adds the trailer);
  // a text without one may have been cut short.
  if (!t.keepRecords && !t.sawLine)
    Emit(c, ProblemKind::kBadLine, 0, -1, "the file is empty");
  else if (!t.keepRecords && !t.sawTrailer)
    Emit(c, ProblemKind::kBadLine, c.line, -1, "the file ends without 0 TRLR: it may have been cut short");
  const size_t pendingRun = t.late.size();
  for (size_t i = 0; i < t.pending.size(); ++i) {
    const PendingPointer& pp = t.pending[i];
    const uint32_t target = pp.target & (kMaxLabels - 1);
    const uint8_t tag = uint8_t(pp.target >> kPendingTagShift);
    LatePointer(t, pp.line, tag, target, ExpectedKind(kTagNames[tag], 1));
  }
  t.pending.clear();
  EndLinkedRecord(t);
  const size_t openRun = t.late.size();
  CheckOpenLinks(t);
  t.links.clear();
  t.linkStart.clear();
  t.recordId.clear();
  // The three runs merged by line (on a tie the earlier run first).
  size_t at[3] = {0, pendingRun, openRun};
  const size_t end[3] = {pendingRun, openRun, t.late.size()};
  for (;;) {
    int best = -1;
    for (int k = 0; k < 3; ++k)
      if (at[k] < end[k] && (best < 0 || t.late[at[k]].line < t.late[at[best]].line)) best = k;
    if (best < 0) break;
    const LateProblem& p = t.late[at[best]++];
    std::string m = LateMessage(t, p);
    if (!m.empty()) Emit(c, ProblemKind(p.kind), p.line, -1, std::move(m));
  }
  t.late.clear();
}

uint32_t FindLabel(const CheckTables& t, std::string_view inner) { return Find(t, inner); }
std::string LabelTextOf(const CheckTables& t, uint32_t id) { return LabelText(t, id); }

void AddProblem(Checker& c, Problem p) { Emit(c, p.kind, p.line, p.record, std::move(p.message)); }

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

std::vector<Problem> SortedByKind(std::vector<Problem> problems) {
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.line < b.line;
  });
  return problems;
}

}  // namespace check
