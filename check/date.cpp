// The GEDCOM date grammar, read token by token.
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
#include <cctype>
#include <string>
#include <vector>

#include "check/check.h"

namespace check {
namespace {

enum class Calendar { kGregorian, kJulian, kHebrew, kFrench, kOther };

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

int MonthOf(std::string_view word, Calendar cal) {
  static const char* const kGreg[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static const char* const kHebr[] = {"TSH", "CSH", "KSL", "TVT", "SHV", "ADR", "ADS",
                                      "NSN", "IYR", "SVN", "TMZ", "AAV", "ELL"};
  static const char* const kFren[] = {"VEND", "BRUM", "FRIM", "NIVO", "PLUV", "VENT", "GERM",
                                      "FLOR", "PRAI", "MESS", "THER", "FRUC", "COMP"};
  auto find = [&](const char* const* names, int n) {
    for (int i = 0; i < n; ++i)
      if (EqualsNoCase(word, names[i])) return i + 1;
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

struct Tokens {
  std::vector<std::string_view> t;
  size_t at = 0;
  bool Done() const { return at >= t.size(); }
  std::string_view Peek() const { return Done() ? std::string_view() : t[at]; }
  bool Take(std::string_view word) {
    if (Done() || !EqualsNoCase(t[at], word)) return false;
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
    out.t.push_back(v.substr(i, end - i));
    i = end;
  }
  return true;
}

// named: an explicit calendar was given.
bool ReadCalendar(Tokens& tk, Calendar& cal, bool& named) {
  named = true;
  std::string_view w = tk.Peek();
  struct Name {
    const char* name;
    Calendar cal;
  };
  static const Name kNames[] = {{"@#DGREGORIAN@", Calendar::kGregorian}, {"@#DJULIAN@", Calendar::kJulian},
                                {"@#DHEBREW@", Calendar::kHebrew},       {"@#DFRENCH R@", Calendar::kFrench},
                                {"@#DROMAN@", Calendar::kOther},         {"@#DUNKNOWN@", Calendar::kOther},
                                {"GREGORIAN", Calendar::kGregorian},     {"JULIAN", Calendar::kJulian},
                                {"HEBREW", Calendar::kHebrew},           {"FRENCH_R", Calendar::kFrench}};
  cal = Calendar::kGregorian;
  for (const Name& n : kNames) {
    if (EqualsNoCase(w, n.name)) {
      cal = n.cal;
      ++tk.at;
      return true;
    }
  }
  if (w.substr(0, 3) == "@#D") return false;  // an escape of no calendar known
  if (w.size() > 1 && w[0] == '_') {
    cal = Calendar::kOther;
    ++tk.at;
    return true;
  }
  named = false;
  return true;
}

bool ReadYear(std::string_view w, Calendar cal, long& year, bool& dual) {
  dual = false;
  size_t slash = w.find('/');
  std::string_view digits = w.substr(0, slash);
  if (!AllDigits(digits) || digits.size() > 9) return false;
  year = std::stol(std::string(digits));
  if (slash == std::string_view::npos) return true;
  dual = true;
  std::string_view second = w.substr(slash + 1);
  return cal == Calendar::kGregorian && second.size() == 2 && AllDigits(second);
}

bool IsEpoch(std::string_view w) { return EqualsNoCase(w, "B.C.") || EqualsNoCase(w, "BC") || EqualsNoCase(w, "BCE"); }

bool IsKeyword(std::string_view w) {
  for (const char* k : {"AND", "TO", "FROM", "BET", "ABT", "CAL", "EST", "BEF", "AFT", "INT"})
    if (EqualsNoCase(w, k)) return true;
  return false;
}

// date := [calendar] [[day] month] year [epoch]: the tokens up to the next
// keyword or phrase.
bool ReadDate(Tokens& tk) {
  Calendar cal;
  bool named;
  if (!ReadCalendar(tk, cal, named)) return false;
  std::vector<std::string_view> parts;
  while (!tk.Done() && !IsKeyword(tk.Peek()) && tk.Peek()[0] != '(') parts.push_back(tk.t[tk.at++]);
  if (!parts.empty() && IsEpoch(parts.back())) parts.pop_back();
  if (parts.empty() || parts.size() > 3) return false;
  long year;
  bool dual;
  if (!ReadYear(parts.back(), cal, year, dual)) return false;
  if (parts.size() == 1) return true;
  std::string_view monthWord = parts[parts.size() - 2];
  int month = MonthOf(monthWord, cal);
  // Without a calendar, a Hebrew or French month name says which it is
  // (the names differ from the Gregorian ones).
  for (Calendar other : {Calendar::kHebrew, Calendar::kFrench}) {
    if (month == 0 && !named && MonthOf(monthWord, other)) {
      cal = other;
      month = MonthOf(monthWord, cal);
    }
  }
  if (month == 0) return false;
  if (parts.size() == 2) return true;
  if (!AllDigits(parts[0]) || parts[0].size() > 2) return false;
  int day = std::stoi(std::string(parts[0]));
  return day >= 1 && day <= DaysIn(month, year, dual, cal);
}

bool IsPhrase(std::string_view w) { return w.size() >= 2 && w.front() == '(' && w.back() == ')'; }

}  // namespace

bool IsValidGedcomDate(std::string_view value) {
  Tokens tk;
  if (!Tokenize(value, tk) || tk.t.empty()) return false;
  if (tk.t.size() == 1 && IsPhrase(tk.t[0])) return true;
  bool ok;
  if (tk.Take("INT")) {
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

}  // namespace check
