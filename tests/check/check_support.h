// Runs the checker over a GEDCOM text held in memory and gives back its
// problems as "LINE: message" texts: those of the pointers, links, labels,
// line forms, continuations and dates (ProblemTexts), or every one with its
// severity (AllProblemTexts: "LINE: error: message").
#pragma once

#include <string>
#include <vector>

#include "check/check.h"

namespace check_test {

inline std::vector<std::string> ProblemTexts(const std::vector<std::string>& lines, bool all = false) {
  std::vector<std::string> out;
  check::Checker c;
  check::StartCheck(c, [&](const check::Problem& p) {
    if (all)
      out.push_back(std::to_string(p.line) + (p.severity == check::Severity::kError ? ": error: " : ": warning: ") +
                    p.message);
    else if (p.kind <= check::ProblemKind::kWorkFiles)
      out.push_back(std::to_string(p.line) + ": " + p.message);
  });
  for (const std::string& l : lines) check::CheckLine(c, l);
  check::FinishCheck(c);
  return out;
}

inline std::vector<std::string> AllProblemTexts(const std::vector<std::string>& lines) {
  return ProblemTexts(lines, true);
}

}  // namespace check_test
