// The editor fixture with what the go-to and search tests look at: texts
// shown at any moment of the run, and the chain as a list.
#pragma once

#include <string>
#include <vector>

#include "tests/editor/editor_fixture.h"

namespace navigation_test {

using editor_test::EditorFixture;
using editor_test::Gedcom;
using editor_test::Individual;
using editor_test::Join;
using editor_test::Repeat;

struct NavFixture : EditorFixture {
  // True when some screen presented during the run showed `utf8`.
  bool EverShown(const std::string& utf8) const {
    for (const ui::Screen& s : console.history)
      for (int row = 1; row <= ui::kScreenRows; ++row)
        if (test_support::Row(s, row).find(utf8) != std::string::npos) return true;
    return false;
  }
  std::vector<int32_t> ChainEntries() const {
    return std::vector<int32_t>(ed.chain.entries.begin() + 1, ed.chain.entries.begin() + 1 + ed.chain.length);
  }
  // Page lines 1..n as they stand (the screen's 19 rows are lines 1..19).
  std::string Line(int i) const { return ed.page.lines[static_cast<size_t>(i)]; }
};

}  // namespace navigation_test
