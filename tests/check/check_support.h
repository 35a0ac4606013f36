// Runs the checker over a GEDCOM text held in memory and gives back its
// problems as "LINE: message" texts.
#pragma once

#include <string>
#include <vector>

#include "check/check.h"

namespace check_test {

inline std::vector<std::string> ProblemTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  check::Checker c;
  check::StartCheck(c, [&](const check::Problem& p) { out.push_back(std::to_string(p.line) + ": " + p.message); });
  for (const std::string& l : lines) check::CheckLine(c, l);
  check::FinishCheck(c);
  return out;
}

}  // namespace check_test
