// The grammar of a GEDCOM version put to use: the version a header names,
// the structure a tag makes under its parent, and the payload checks of
// every payload type, each with the message that names the tag and what
// was expected.
#include <algorithm>
#include <cstring>
#include <string>

#include "check/check.h"
#include "check/grammar_tables.h"

namespace check {
namespace {

using grammar::kChildren;
using grammar::kStructures;
using grammar::Payload;

bool Digit(char ch) { return ch >= '0' && ch <= '9'; }
bool Alpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool Alnum(char ch) { return Digit(ch) || Alpha(ch); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!Digit(ch)) return false;
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The suffix that says which grammar judged.
std::string In(grammar::Version v) { return std::string(" (") + grammar::kVersions[int(v)].name + ")"; }

std::string Got(std::string_view value) { return ", got \"" + std::string(value.substr(0, 60)) + "\""; }

bool InSet(const grammar::EnumSet& set, std::string_view value) {
  for (uint16_t i = 0; i < set.count; ++i) {
    const char* v = grammar::kEnumValues[set.first + i];
    if (set.anyCase ? EqualNoCase(value, v) : value == v) return true;
  }
  return false;
}

std::string SetText(const grammar::EnumSet& set) {
  std::string out;
  for (uint16_t i = 0; i < set.count; ++i) {
    if (i) out += ", ";
    out += grammar::kEnumValues[set.first + i];
  }
  return out;
}

// An extension value of a 7.x enumeration ("_NAME").
bool ExtensionTag(std::string_view v) {
  if (v.size() < 2 || v[0] != '_') return false;
  for (char ch : v.substr(1))
    if (!((ch >= 'A' && ch <= 'Z') || Digit(ch) || ch == '_')) return false;
  return true;
}

// 5.5.1: [< | >] and then years, months and days as "12y 3m 4d" in that
// order (any of them), or CHILD, INFANT, STILLBORN. 7.x: [< | > and a
// blank] years, months, weeks and days ("12y 3m 1w 4d"), any of them.
bool ValidAge(std::string_view v, bool seven) {
  size_t i = 0;
  if (!v.empty() && (v[0] == '<' || v[0] == '>')) {
    ++i;
    if (seven) {
      if (i >= v.size() || v[i] != ' ') return false;
      ++i;
    } else if (i < v.size() && v[i] == ' ') {
      ++i;
    }
  }
  std::string_view rest = v.substr(i);
  if (!seven && (rest == "CHILD" || rest == "INFANT" || rest == "STILLBORN")) return true;
  if (rest.empty()) return seven && i == 0;
  const std::string_view units = seven ? "ymwd" : "ymd";
  size_t next = 0;  // the first unit still allowed
  bool first = true;
  while (!rest.empty()) {
    if (!first) {
      if (rest[0] != ' ') return false;
      rest.remove_prefix(1);
    }
    first = false;
    size_t d = 0;
    while (d < rest.size() && Digit(rest[d])) ++d;
    if (d == 0 || d >= rest.size()) return false;
    size_t u = units.find(rest[d]);
    if (u == std::string_view::npos || u < next) return false;
    next = u + 1;
    rest.remove_prefix(d + 1);
  }
  return true;
}

// hh:mm[:ss[.fs]], and in 7.x a closing Z. Hours 0-23, minutes and seconds 0-59.
bool ValidTime(std::string_view v, bool seven) {
  if (seven && !v.empty() && v.back() == 'Z') v.remove_suffix(1);
  auto two = [&](size_t at, int max, size_t& end) {
    size_t d = at;
    while (d < v.size() && Digit(v[d])) ++d;
    if (d == at || d - at > 2) return false;
    int n = 0;
    for (size_t k = at; k < d; ++k) n = n * 10 + (v[k] - '0');
    end = d;
    return n <= max && (max == 23 || d - at == 2);
  };
  size_t at = 0;
  if (!two(0, 23, at) || at >= v.size() || v[at] != ':') return false;
  if (!two(at + 1, 59, at)) return false;
  if (at == v.size()) return true;
  if (v[at] != ':' || !two(at + 1, 59, at)) return false;
  if (at == v.size()) return true;
  return v[at] == '.' && AllDigits(v.substr(at + 1));
}

// A name with at most one surname between two slashes.
bool ValidName(std::string_view v) {
  int slashes = 0;
  for (size_t at = v.find('/'); at != std::string_view::npos && slashes < 3; at = v.find('/', at + 1)) ++slashes;
  return slashes == 0 || slashes == 2;
}

// A language tag: a primary language of 2 to 8 letters and subtags of 1 to
// 8 letters or digits after hyphens.
bool ValidLanguage(std::string_view v) {
  size_t at = 0, n = 0;
  while (at < v.size() && Alpha(v[at])) ++at;
  if (at < 2 || at > 8) return false;
  while (at < v.size()) {
    if (v[at] != '-') return false;
    ++at;
    n = 0;
    while (at < v.size() && Alnum(v[at])) ++at, ++n;
    if (n < 1 || n > 8) return false;
  }
  return true;
}

bool TokenChar(char ch) { return Alnum(ch) || std::strchr("!#$&^_.+-", ch) != nullptr; }

// type "/" subtype, and parameters after ";".
bool ValidMediaType(std::string_view v) {
  size_t slash = v.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  size_t end = v.find(';');
  std::string_view sub = v.substr(slash + 1, end == std::string_view::npos ? std::string_view::npos : end - slash - 1);
  if (sub.empty()) return false;
  for (char ch : v.substr(0, slash))
    if (!TokenChar(ch)) return false;
  for (char ch : sub)
    if (!TokenChar(ch)) return false;
  return true;
}

// A scheme and a colon.
bool ValidUri(std::string_view v) {
  if (v.empty() || !Alpha(v[0])) return false;
  size_t at = 1;
  while (at < v.size() && (Alnum(v[at]) || v[at] == '+' || v[at] == '-' || v[at] == '.')) ++at;
  if (at >= v.size() || v[at] != ':') return false;
  for (char ch : v)
    if (ch == ' ') return false;
  return true;
}

// N/S (E/W) and degrees up to `max`, with an optional fraction.
bool ValidDegrees(std::string_view v, const char* signs, int max) {
  if (v.size() < 2 || (v[0] != signs[0] && v[0] != signs[1])) return false;
  std::string_view n = v.substr(1);
  size_t dot = n.find('.');
  std::string_view whole = n.substr(0, dot);
  if (!AllDigits(whole) || whole.size() > 3) return false;
  int deg = 0;
  for (char ch : whole) deg = deg * 10 + (ch - '0');
  if (dot != std::string_view::npos && !AllDigits(n.substr(dot + 1))) return false;
  if (deg > max) return false;
  return deg < max || dot == std::string_view::npos || n.substr(dot + 1).find_first_not_of('0') == std::string_view::npos;
}

// ---- Looking tags up -----------------------------------------------------------
//
// Every (parent, tag) pair of the tables in one open-addressing table, so
// that a line's structure is found with one hash and mostly one compare. A
// tag of up to 8 characters is its own 64-bit key; the records of a version
// and its structures allowed anywhere stand under pseudo-parents past the
// last structure.

uint64_t PackTag(std::string_view tag) {
  if (tag.empty() || tag.size() > 8) return 0;
  uint64_t k = 0;  // in registers: no store of bytes read back as a word
  for (size_t i = 0; i < tag.size(); ++i) k |= uint64_t(uint8_t(tag[i])) << (8 * i);
  return k;
}

uint32_t RecordsParent(grammar::Version v) { return grammar::kStructureCount + uint32_t(v); }
uint32_t AnywhereParent(grammar::Version v) { return grammar::kStructureCount + 3 + uint32_t(v); }

struct TagIndex {
  struct Slot {
    uint64_t tag = 0;    // 0: empty
    uint32_t parent = 0;
    uint16_t first = 0;  // the first structure of that tag: in kChildren, or (pseudo-parents) a structure
    uint16_t count = 0;  // how many of that tag follow it
  };
  std::vector<Slot> slots;
  size_t mask = 0;

  static size_t Hash(uint32_t parent, uint64_t tag) {
    uint64_t x = tag * 0x9E3779B97F4A7C15ULL ^ (uint64_t(parent) * 0xC2B2AE3D27D4EB4FULL);
    x ^= x >> 29;
    return size_t(x);
  }
  void Add(uint32_t parent, std::string_view tag, uint16_t first) {
    const uint64_t key = PackTag(tag);
    size_t at = Hash(parent, key) & mask;
    while (slots[at].tag != 0 && !(slots[at].tag == key && slots[at].parent == parent)) at = (at + 1) & mask;
    if (slots[at].tag == 0) slots[at] = Slot{key, parent, first, 1};
    else ++slots[at].count;  // another structure of that tag (they stand together)
  }
  const Slot* Find(uint32_t parent, uint64_t key) const {
    for (size_t at = Hash(parent, key) & mask;; at = (at + 1) & mask) {
      const Slot& s = slots[at];
      if (s.tag == 0) return nullptr;
      if (s.tag == key && s.parent == parent) return &s;
    }
  }
};

const TagIndex& Tags() {
  static const TagIndex index = [] {
    TagIndex t;
    // Half full at most: small enough to stay in the cache beside the labels.
    size_t n = 1024;
    while (n < 2u * (grammar::kChildCount + 64)) n *= 2;
    t.slots.resize(n);
    t.mask = n - 1;
    for (uint16_t p = 0; p < grammar::kStructureCount; ++p) {
      const grammar::Structure& st = kStructures[p];
      for (uint16_t i = 0; i < st.childCount; ++i)
        t.Add(p, kStructures[kChildren[st.firstChild + i].structure].tag, uint16_t(st.firstChild + i));
    }
    for (int v = 0; v < grammar::kVersionCount; ++v) {
      const grammar::VersionTable& vt = grammar::kVersions[v];
      for (uint16_t i = 0; i < vt.recordCount; ++i)
        t.Add(RecordsParent(grammar::Version(v)), kStructures[vt.records[i]].tag, vt.records[i]);
      for (uint16_t i = 0; i < vt.anywhereCount; ++i)
        t.Add(AnywhereParent(grammar::Version(v)), kStructures[vt.anywhere[i]].tag, vt.anywhere[i]);
    }
    return t;
  }();
  return index;
}

}  // namespace

bool VersionOf(std::string_view vers, grammar::Version& v) {
  if (vers == "5.5" || vers == "5.5.1") {
    v = grammar::Version::k551;
    return true;
  }
  auto is = [&](std::string_view base) {
    if (vers.substr(0, base.size()) != base) return false;
    std::string_view rest = vers.substr(base.size());
    return rest.empty() || (rest[0] == '.' && AllDigits(rest.substr(1)));
  };
  if (is("7.0")) {
    v = grammar::Version::k70;
    return true;
  }
  if (is("7.1")) {
    v = grammar::Version::k71;
    return true;
  }
  return false;
}

const char* VersionName(grammar::Version v) { return grammar::kVersions[int(v)].name; }

int RecordStructure(grammar::Version v, std::string_view tag) {
  const uint64_t key = PackTag(tag);
  if (!key) return -1;
  const TagIndex::Slot* s = Tags().Find(RecordsParent(v), key);
  return s ? s->first : -1;
}

int ChildStructure(grammar::Version v, int parent, std::string_view tag, std::string_view value, int* position) {
  if (position) *position = -1;
  if (parent < 0) return -1;
  const uint64_t key = PackTag(tag);
  if (!key) return -1;
  const TagIndex& index = Tags();
  if (const TagIndex::Slot* s = index.Find(uint32_t(parent), key)) {
    uint16_t at = s->first;
    if (s->count > 1) {
      // One tag may stand for two structures (5.5.1 NOTE, SOUR and OBJE as
      // a pointer or in place): the value says which.
      const bool pointer = IsPointerValue(value) || value == "@VOID@";
      for (uint16_t i = 0; i < s->count; ++i) {
        if ((kStructures[kChildren[s->first + i].structure].payload == Payload::kPointer) == pointer) {
          at = uint16_t(s->first + i);
          break;
        }
      }
    }
    if (position) *position = at - kStructures[parent].firstChild;
    return kChildren[at].structure;
  }
  const TagIndex::Slot* a = index.Find(AnywhereParent(v), key);
  return a ? a->first : -1;
}

std::string PayloadProblem(grammar::Version v, int structure, std::string_view value, bool& warning) {
  warning = false;
  const grammar::Structure& s = kStructures[structure];
  const bool seven = v != grammar::Version::k551;
  auto Tag = [&s] { return std::string(s.tag); };  // made only for a message
  switch (s.payload) {
    case Payload::kNone:
      return value.empty() ? std::string() : Tag() + " takes no value" + In(v) + Got(value);
    case Payload::kString:
    case Payload::kTextList:
    case Payload::kFilePath:
      if (IsPointerValue(value)) return Tag() + " takes text, not a pointer" + In(v);
      return {};
    case Payload::kYesOrEmpty:
      return value.empty() || value == "Y" ? std::string() : Tag() + " takes Y or nothing" + In(v) + Got(value);
    case Payload::kInteger:
      return value.empty() || AllDigits(value) ? std::string() : Tag() + " must be a whole number" + In(v) + Got(value);
    case Payload::kEnum: {
      const grammar::EnumSet& set = grammar::kEnumSets[s.enumSet];
      if (value.empty() || InSet(set, value) || (seven && ExtensionTag(value))) return {};
      return Tag() + " must be one of " + SetText(set) + In(v) + Got(value);
    }
    case Payload::kEnumList: {
      const grammar::EnumSet& set = grammar::kEnumSets[s.enumSet];
      size_t at = 0;
      while (at <= value.size() && !value.empty()) {
        size_t comma = value.find(',', at);
        std::string_view item = value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!InSet(set, item) && !(seven && ExtensionTag(item)))
          return Tag() + " must be a list of " + SetText(set) + In(v) + Got(value);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
      }
      return {};
    }
    case Payload::kPointer:
      // An empty one or text is said by the pointer checks of the tags they know.
      if (IsPointerValue(value) || (seven && value == "@VOID@")) return {};
      return Tag() + " must be a pointer to a " + s.pointerTo + " record" + In(v) + Got(value);
    case Payload::kDate:
    case Payload::kDateExact:
    case Payload::kDatePeriod: {
      if (value.empty()) return {};
      const DateVerdict d = JudgeDate(value, v, s.payload);
      if (d == DateVerdict::kValid) return {};
      if (d == DateVerdict::kNoSuchDay) {
        warning = true;
        return "\"" + std::string(value) + "\" names a day its month does not have";
      }
      if (s.payload == Payload::kDateExact)
        return "\"" + std::string(value) + "\" is not an exact date (day, month, year)" + In(v);
      if (s.payload == Payload::kDatePeriod)
        return "\"" + std::string(value) + "\" is not a period (FROM ... TO ...)" + In(v);
      return "\"" + std::string(value) + "\" is not a valid date";
    }
    case Payload::kAge:
      if (value.empty() || ValidAge(value, seven)) return {};
      return Tag() + " must be an age such as " + (seven ? "\"> 3y 2m\"" : "\"3y 2m 10d\" or CHILD") + In(v) + Got(value);
    case Payload::kTime:
      if (value.empty() || ValidTime(value, seven)) return {};
      return Tag() + " must be a time hh:mm:ss" + In(v) + Got(value);
    case Payload::kPersonalName:
      if (ValidName(value)) return {};
      return Tag() + " must be a name with at most one surname between two slashes" + In(v) + Got(value);
    case Payload::kLanguage:
      if (value.empty() || ValidLanguage(value)) return {};
      return Tag() + " must be a language tag such as en or de-AT" + In(v) + Got(value);
    case Payload::kMediaType:
      if (value.empty() || ValidMediaType(value)) return {};
      return Tag() + " must be a media type such as image/jpeg" + In(v) + Got(value);
    case Payload::kUri:
      if (value.empty() || ValidUri(value)) return {};
      return Tag() + " must be a URI" + In(v) + Got(value);
    case Payload::kLatitude:
      if (value.empty() || ValidDegrees(value, "NS", 90)) return {};
      return Tag() + " must be N or S and degrees up to 90" + In(v) + Got(value);
    case Payload::kLongitude:
      if (value.empty() || ValidDegrees(value, "EW", 180)) return {};
      return Tag() + " must be E or W and degrees up to 180" + In(v) + Got(value);
    case Payload::kTagDef: {
      const size_t blank = value.find(' ');
      if (blank != std::string_view::npos && ExtensionTag(value.substr(0, blank)) && ValidUri(value.substr(blank + 1)))
        return {};
      return Tag() + " must be an extension tag and its URI" + In(v) + Got(value);
    }
  }
  return {};
}

}  // namespace check
