// The GEDCOM date grammar, read token by token, in three readings: the
// lenient one of IsValidGedcomDate (any case, both calendar spellings), and
// the standard's own for 5.5.1 and for 7.x (JudgeDate).
//
//   value    := "(" phrase ")" | "INT" date ["(" phrase ")"]
//             | ("ABT"|"CAL"|"EST"|"BEF"|"AFT") date
//             | "BET" date "AND" date | "FROM" date ["TO" date] | "TO" date
//             | date
//   date     := [calendar] [[day] month] year [epoch]
//   calendar := "@#DGREGORIAN@" | "@#DJULIAN@" | "@#DHEBREW@" | "@#DFRENCH R@"
//             | "@#DROMAN@" | "@#DUNKNOWN@" | "GREGORIAN" | "JULIAN" | "HEBREW"
//             | "FRENCH_R" | an extension calendar "_NAME"
//   year     := digits ["/" two digits (Gregorian only)]
//   epoch    := "B.C." | "BC" | "BCE"
//
// 5.5.1 writes keywords and months in capitals, calendars only as escapes,
// the epoch as "B.C."; 7.x writes calendars as words (GREGORIAN, JULIAN,
// FRENCH_R, HEBREW or an extension), the epoch as "BCE", has no dual years,
// no INT and no phrase, and a period or exact date where its payload says so.
#include <cctype>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/grammar_tables.h"

namespace check {
namespace {

enum class Calendar { kGregorian, kJulian, kHebrew, kFrench, kOther };

// How a date is read: any case and spelling, or one version's grammar.
struct Rules {
  bool strict = false;
  bool seven = false;  // 7.x (else 5.5.1)
};

// What the reading found.
struct Found {
  bool noSuchDay = false;  // a day its month does not have (the rest parsed)
};

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; }

// b is upper case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != b[i]) return false;
  return true;
}

// b is upper case; strict: a must be too. (Words are short: a loop of
// their own, no library call.)
bool Equals(std::string_view a, std::string_view b, const Rules& r) {
  if (!r.strict) return EqualsNoCase(a, b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

long Number(std::string_view digits) {
  long n = 0;
  for (char ch : digits) n = n * 10 + (ch - '0');
  return n;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

int MonthOf(std::string_view word, Calendar cal, const Rules& r) {
  static const std::string_view kGreg[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static const std::string_view kHebr[] = {"TSH", "CSH", "KSL", "TVT", "SHV", "ADR", "ADS",
                                      "NSN", "IYR", "SVN", "TMZ", "AAV", "ELL"};
  static const std::string_view kFren[] = {"VEND", "BRUM", "FRIM", "NIVO", "PLUV", "VENT", "GERM",
                                      "FLOR", "PRAI", "MESS", "THER", "FRUC", "COMP"};
  auto find = [&](const std::string_view* names, int n) {
    if (word.empty() || word.size() != names[0].size()) return 0;  // a day or a year at once
    for (int i = 0; i < n; ++i)
      if (Equals(word, names[i], r)) return i + 1;
    return 0;
  };
  switch (cal) {
    case Calendar::kGregorian:
    case Calendar::kJulian: return find(kGreg, 12);
    case Calendar::kHebrew: return find(kHebr, 13);
    case Calendar::kFrench: return find(kFren, 13);
    case Calendar::kOther: return word.empty() || AllDigits(word) ? 0 : 1;
  }
  return 0;
}

int DaysIn(int month, long year, bool leapUnknown, Calendar cal) {
  switch (cal) {
    case Calendar::kHebrew: return 30;
    case Calendar::kFrench: return month == 13 ? 6 : 30;
    case Calendar::kOther: return 99;
    default: break;
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month != 2) return kDays[month - 1];
  bool leap = year % 4 == 0;
  if (cal == Calendar::kGregorian && year % 100 == 0 && year % 400 != 0) leap = false;
  return leap || leapUnknown ? 29 : 28;
}

// At most 16 tokens: no date of the grammar has more.
struct Tokens {
  struct List {
    std::string_view items[16];
    size_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const std::string_view& operator[](size_t i) const { return items[i]; }
    bool push_back(std::string_view v) {
      if (count == 16) return false;
      items[count++] = v;
      return true;
    }
  } t;
  size_t at = 0;
  Rules rules;
  Found found;
  bool Done() const { return at >= t.size(); }
  std::string_view Peek() const { return Done() ? std::string_view() : t[at]; }
  bool Take(std::string_view word) {
    if (Done() || !Equals(t[at], word, rules)) return false;
    ++at;
    return true;
  }
};

// Splits at blanks; a calendar escape "@#D...@" (which may hold a blank) and
// a phrase "(...)" are one token each. False when a phrase or escape does
// not close.
bool Tokenize(std::string_view v, Tokens& out) {
  size_t i = 0;
  while (i < v.size()) {
    if (v[i] == ' ') {
      ++i;
      continue;
    }
    size_t end;
    if (v[i] == '(') {
      end = v.rfind(')');
      if (end == std::string_view::npos || end < i) return false;
      ++end;
    } else if (v.substr(i, 3) == "@#D") {
      end = v.find('@', i + 3);
      if (end == std::string_view::npos) return false;
      ++end;
    } else {
      end = v.find(' ', i);
      if (end == std::string_view::npos) end = v.size();
    }
    if (!out.t.push_back(v.substr(i, end - i))) return false;
    i = end;
  }
  return true;
}

// named: an explicit calendar was given.
bool ReadCalendar(Tokens& tk, Calendar& cal, bool& named) {
  named = true;
  std::string_view w = tk.Peek();
  struct Name {
    std::string_view name;
    Calendar cal;
    bool escape;
  };
  static const Name kNames[] = {{"@#DGREGORIAN@", Calendar::kGregorian, true}, {"@#DJULIAN@", Calendar::kJulian, true},
                                {"@#DHEBREW@", Calendar::kHebrew, true},       {"@#DFRENCH R@", Calendar::kFrench, true},
                                {"@#DROMAN@", Calendar::kOther, true},         {"@#DUNKNOWN@", Calendar::kOther, true},
                                {"GREGORIAN", Calendar::kGregorian, false},     {"JULIAN", Calendar::kJulian, false},
                                {"HEBREW", Calendar::kHebrew, false},           {"FRENCH_R", Calendar::kFrench, false}};
  const Rules& r = tk.rules;
  cal = Calendar::kGregorian;
  for (const Name& n : kNames) {
    if (Equals(w, n.name, r)) {
      // 5.5.1 names a calendar by its escape, 7.x by its word (ROMAN and
      // UNKNOWN are 5.5.1's alone).
      if (r.strict && n.escape == r.seven) return false;
      cal = n.cal;
      ++tk.at;
      return true;
    }
  }
  if (w.substr(0, 3) == "@#D") return false;  // an escape of no calendar known
  if (w.size() > 1 && w[0] == '_' && (!r.strict || r.seven)) {
    cal = Calendar::kOther;
    ++tk.at;
    return true;
  }
  named = false;
  return true;
}

bool ReadYear(std::string_view w, Calendar cal, long& year, bool& dual, const Rules& r) {
  dual = false;
  size_t slash = w.find('/');
  std::string_view digits = w.substr(0, slash);
  if (!AllDigits(digits) || digits.size() > 9) return false;
  year = Number(digits);
  if (slash == std::string_view::npos) return true;
  dual = true;
  if (r.strict && r.seven) return false;  // 7.x has no dual years
  std::string_view second = w.substr(slash + 1);
  return cal == Calendar::kGregorian && second.size() == 2 && AllDigits(second);
}

bool IsEpoch(std::string_view w, const Rules& r) {
  if (r.strict) return w == (r.seven ? "BCE" : "B.C.");
  return EqualsNoCase(w, "B.C.") || EqualsNoCase(w, "BC") || EqualsNoCase(w, "BCE");
}

bool IsKeyword(std::string_view w, const Rules& r) {
  if (w.size() < 2 || w.size() > 4 || (w[0] >= '0' && w[0] <= '9')) return false;  // days and years at once
  // By the first letter, which names the keywords it may be.
  switch (r.strict ? w[0] : Upper(w[0])) {
    case 'A': return Equals(w, "AND", r) || Equals(w, "ABT", r) || Equals(w, "AFT", r);
    case 'B': return Equals(w, "BET", r) || Equals(w, "BEF", r);
    case 'C': return Equals(w, "CAL", r);
    case 'E': return Equals(w, "EST", r);
    case 'F': return Equals(w, "FROM", r);
    case 'I': return Equals(w, "INT", r);
    case 'T': return Equals(w, "TO", r);
    default: return false;
  }
}

// date := [calendar] [[day] month] year [epoch]: the tokens up to the next
// keyword or phrase.
bool ReadDate(Tokens& tk) {
  Calendar cal;
  bool named;
  if (!ReadCalendar(tk, cal, named)) return false;
  std::string_view parts[3];
  size_t count = 0;
  const Rules& r = tk.rules;
  while (!tk.Done() && !IsKeyword(tk.Peek(), r) && tk.Peek()[0] != '(') {
    if (count == 3) {
      if (!IsEpoch(tk.Peek(), r)) return false;
      ++tk.at;
      if (!tk.Done() && !IsKeyword(tk.Peek(), r) && tk.Peek()[0] != '(') return false;
      break;
    }
    parts[count++] = tk.t[tk.at++];
  }
  if (count > 0 && IsEpoch(parts[count - 1], r)) --count;
  if (count == 0) return false;
  const size_t size = count;
  long year;
  bool dual;
  if (!ReadYear(parts[size - 1], cal, year, dual, r)) return false;
  if (size == 1) return true;
  std::string_view monthWord = parts[size - 2];
  int month = MonthOf(monthWord, cal, r);
  // Without a calendar, a Hebrew or French month name says which it is
  // (the names differ from the Gregorian ones).
  for (Calendar other : {Calendar::kHebrew, Calendar::kFrench}) {
    if (month == 0 && !named && MonthOf(monthWord, other, r)) {
      cal = other;
      month = MonthOf(monthWord, cal, r);
    }
  }
  if (month == 0) return false;
  if (size == 2) return true;
  if (!AllDigits(parts[0]) || parts[0].size() > 2) return false;
  int day = int(Number(parts[0]));
  if (day < 1) return false;
  if (day > DaysIn(month, year, dual, cal)) {
    // A day past its month's end is the grammar's own form; the strict
    // readings say so apart from a broken date.
    if (!r.strict || day > 31) return false;
    tk.found.noSuchDay = true;
  }
  return true;
}

bool IsPhrase(std::string_view w) { return w.size() >= 2 && w.front() == '(' && w.back() == ')'; }

}  // namespace

namespace {

// Reads a value as `form` allows; false when it does not parse.
bool ReadValue(Tokens& tk, grammar::Payload form) {
  const Rules& r = tk.rules;
  const bool seven = r.strict && r.seven;
  if (form == grammar::Payload::kDateExact) {
    // day month year, Gregorian, nothing else.
    if (tk.t.size() != 3 || !AllDigits(tk.t[0])) return false;
    Calendar cal;
    bool named;
    if (!ReadCalendar(tk, cal, named) || named) return false;
    return ReadDate(tk) && tk.Done();
  }
  if (form == grammar::Payload::kDatePeriod) {
    bool ok;
    if (tk.Take("FROM")) ok = ReadDate(tk) && (!tk.Take("TO") || ReadDate(tk));
    else ok = tk.Take("TO") && ReadDate(tk);
    return ok && tk.Done();
  }
  if (tk.t.size() == 1 && IsPhrase(tk.t[0])) return !seven;
  bool ok;
  if (!seven && tk.Take("INT")) {
    ok = ReadDate(tk);
    if (ok && !tk.Done()) ok = IsPhrase(tk.t[tk.at++]);
  } else if (tk.Take("BET")) {
    ok = ReadDate(tk) && tk.Take("AND") && ReadDate(tk);
  } else if (tk.Take("FROM")) {
    ok = ReadDate(tk) && (!tk.Take("TO") || ReadDate(tk));
  } else if (tk.Take("TO") || tk.Take("ABT") || tk.Take("CAL") || tk.Take("EST") || tk.Take("BEF") ||
             tk.Take("AFT")) {
    ok = ReadDate(tk);
  } else {
    ok = ReadDate(tk);
  }
  return ok && tk.Done();
}

}  // namespace

bool IsValidGedcomDate(std::string_view value) {
  Tokens tk;
  if (!Tokenize(value, tk) || tk.t.empty()) return false;
  return ReadValue(tk, grammar::Payload::kDate);
}

DateVerdict JudgeDate(std::string_view value, grammar::Version version, grammar::Payload form) {
  Tokens tk;
  tk.rules.strict = true;
  tk.rules.seven = version != grammar::Version::k551;
  if (!Tokenize(value, tk) || tk.t.empty()) return DateVerdict::kInvalid;
  if (!ReadValue(tk, form)) return DateVerdict::kInvalid;
  return tk.found.noSuchDay ? DateVerdict::kNoSuchDay : DateVerdict::kValid;
}

}  // namespace check
