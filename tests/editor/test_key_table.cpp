// The editor's key table against everything that names its keys: the key
// bars, the help's key summary, the README's key table and the manual page.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/key_table.h"
#include "help/help_texts.h"
#include "page/editor_screen.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

// True when one of the lines names the key as a word of its own ("F1" is
// not in "F10", "F5" not in "Alt-F5").
bool NamesKey(const std::vector<std::string>& lines, const std::string& name) {
  const std::regex word("(^|[^A-Za-z0-9-])" + name + "([^A-Za-z0-9-]|$)");
  for (const std::string& line : lines)
    if (std::regex_search(line, word)) return true;
  return false;
}

TEST(KeyTable, EveryKeyHasOneRow) {
  std::set<int> codes;
  for (const editor::EditorKey& k : editor::EditorKeys()) {
    EXPECT_TRUE(codes.insert(k.code).second) << k.name;
    EXPECT_EQ(editor::FindEditorKey(k.code), &k) << k.name;
  }
}

TEST(KeyTable, EveryRowIsInTheHelpTheReadmeAndTheManualPage) {
  std::vector<std::string> help;
  for (const help::HelpPage* page : help::TopicText(help::HelpTopic::kKeys).pages)
    for (std::string_view line : page->lines) help.emplace_back(line);
  const std::vector<std::string> readme =
      LinesOf(test_support::ReadFile(std::string(PELORIN_SOURCE_DIR) + "/README.md"), "|");
  const std::vector<std::string> manual =
      LinesOf(test_support::ReadFile(std::string(PELORIN_SOURCE_DIR) + "/doc/pelorin.1"), ".B");
  for (const editor::EditorKey& k : editor::EditorKeys()) {
    SCOPED_TRACE(k.name);
    if (*k.help) {
      EXPECT_NE(std::find(help.begin(), help.end(), k.help), help.end());
    }
    EXPECT_TRUE(NamesKey(readme, k.name));
    EXPECT_TRUE(NamesKey(manual, k.name));
  }
}

TEST(KeyTable, TheKeyBarsHoldTheRowsEntriesAndNothingElse) {
  const std::string normal = page::kNormalKeyBar, family = page::kFamilyKeyBar, alt = page::kAltKeyBar;
  size_t normalLength = 0, familyLength = 0, altLength = 0;
  int normalCount = 0, familyCount = 0, altCount = 0;
  for (const editor::EditorKey& k : editor::EditorKeys()) {
    SCOPED_TRACE(k.name);
    const std::string entry = k.keyBar, familyEntry = k.familyKeyBar;
    if (!entry.empty()) {
      const bool onAlt = alt.find(entry) != std::string::npos;
      EXPECT_TRUE(onAlt || normal.find(entry) != std::string::npos);
      (onAlt ? altLength : normalLength) += entry.size();
      ++(onAlt ? altCount : normalCount);
    }
    if (!familyEntry.empty()) {
      EXPECT_NE(family.find(familyEntry), std::string::npos);
      familyLength += familyEntry.size();
      ++familyCount;
    }
  }
  // "; " between the normal bar's entries and a blank at its end; one blank
  // between the others'.
  EXPECT_EQ(normal.size(), normalLength + 2 * (normalCount - 1) + 1);
  EXPECT_EQ(family.size(), familyLength + (familyCount - 1));
  EXPECT_EQ(alt.size(), altLength + (altCount - 1));
}

}  // namespace
