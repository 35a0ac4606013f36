// The subtree rule (store/subtree.h) on chains of lines held in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/subtree.h"

namespace {

using store::Subtree;

const std::string kMark = "\x10";

// Lines 0..n-1 linked in order; line `failAt` cannot be read.
Subtree Find(const std::vector<std::string>& lines, int32_t first, int32_t failAt = -1) {
  const std::string page = lines[first].starts_with(kMark) ? lines[first].substr(1) : lines[first];
  return store::FindSubtree(first, page, int64_t(lines.size()), [&](int32_t n, std::string& stored, int32_t& next) {
    if (n == failAt) return false;
    stored = lines[size_t(n)];
    next = n + 1 < int32_t(lines.size()) ? n + 1 : -1;
    return true;
  });
}

TEST(Subtree, WhichLinesGoWithALine) {
  const std::vector<std::string> doc = {
      "0 HEAD",          // 0
      "0 @I1@ INDI",     // 1
      "1 NAME Ann /B/",  // 2
      "2 GIVN Ann",      // 3
      kMark + "2 SURN B",  // 4: a page-break mark inside the name
      "1 BIRT",          // 5
      "X NOTE odd",      // 6: no numeric level
      "2 DATE 1900",     // 7
      "1",               // 8: a line of one character
      "2 NOTE x",        // 9
      "0 TRLR",          // 10
  };
  struct Case {
    int32_t first;
    std::vector<int32_t> records;
    int32_t survivor;
    bool heldMark, whole;
  } cases[] = {
      {2, {2, 3, 4}, 5, true, false},                     // deeper levels, across the mark
      {3, {3}, 4, false, false},                          // a line of the same level ends it
      {4, {4}, 5, true, false},                           // a marked line keeps its level behind the mark
      {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, true, true},   // a level-0 line: the whole structure
      {6, {6}, 7, false, false},                          // no numeric level: only itself
      {8, {8}, 9, false, false},                          // one character: only itself
      {9, {9}, 10, false, false},                         // "0 TRLR" ends it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(doc[size_t(c.first)]);
    const Subtree s = Find(doc, c.first);
    EXPECT_EQ(s.records, c.records);
    EXPECT_EQ(s.survivor, c.survivor);
    EXPECT_EQ(s.heldMark, c.heldMark);
    EXPECT_EQ(s.wholeStructure, c.whole);
    EXPECT_FALSE(s.readFailed);
  }
}

TEST(Subtree, TheEndOfTheChainAndAFailedRead) {
  const std::vector<std::string> doc = {"0 HEAD", "1 NOTE a", "2 CONT b", "2 CONT c"};
  Subtree s = Find(doc, 1);
  EXPECT_EQ(s.records, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(s.survivor, -1);  // the chain ends with the subtree
  EXPECT_FALSE(s.SurvivorInStructure());
  // A read that fails on the way must not turn into "to the end of the chain".
  s = Find(doc, 1, 2);
  EXPECT_TRUE(s.readFailed);
  // The first line unreadable: nothing at all.
  EXPECT_TRUE(Find(doc, 1, 1).records.empty());
}

TEST(Subtree, TheSurvivorInTheStructure) {
  struct Case { std::string survivor; bool in; } cases[] = {
      {"1 NOTE x", true}, {kMark + "1 NOTE x", true}, {"0 @I2@ INDI", false}, {"0 TRLR", false},
  };
  for (const Case& c : cases) {
    Subtree s;
    s.survivor = 4;
    s.survivorText = c.survivor;
    EXPECT_EQ(s.SurvivorInStructure(), c.in) << c.survivor;
  }
}

TEST(Subtree, NumericLevels) {
  struct Case { std::string text; bool numeric; int level; } cases[] = {
      {"0 HEAD", true, 0}, {"12 DATE x", true, 12}, {" 2 X", true, 2}, {"X NOTE", false, 0},
      {"", false, 0}, {kMark + "1 NOTE", false, 0}, {"1A NOTE", false, 0},
  };
  for (const Case& c : cases) {
    int level = -1;
    EXPECT_EQ(store::NumericLevel(c.text, level), c.numeric) << c.text;
    if (c.numeric) {
      EXPECT_EQ(level, c.level) << c.text;
    }
  }
}

}  // namespace
