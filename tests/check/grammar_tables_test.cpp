// The checker's grammar tables, written at build time, against the data
// files in grammar/ they were written from: every substructure row with its
// tag and cardinality, every record, every payload and every enumeration
// set is there, and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/grammar_tables.h"

namespace {

using check::grammar::kChildren;
using check::grammar::kStructures;
using check::grammar::Payload;
using Rows = std::vector<std::vector<std::string>>;

const std::string kDir = std::string(PELORIN_SOURCE_DIR) + "/grammar/";
const std::string kStandard = "https://gedcom.io/terms/";

// Reads a table of tab-separated cells into rows, without its heading. A file that cannot be
// opened fails the test but still gives an empty list, since a fatal assertion cannot be used in a
// function that returns a value.
Rows ReadTsv(const std::string& name) {
  std::ifstream in(kDir + name);
  EXPECT_TRUE(in.good()) << name;
  Rows rows;
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    // A row starts with one empty cell, so r[0] exists even for an empty line, and a tab at the
    // end of a line leaves an empty last cell instead of dropping it.
    std::vector<std::string> cells(1);
    for (char ch : line) {
      if (ch == '\t') cells.emplace_back();
      else if (ch != '\r') cells.back() += ch;
    }
    rows.push_back(cells);
  }
  return rows;
}

// Searching backward from position 0 can match only at the start, which makes this a test for the
// prefix.
bool Standard(const std::string& uri) { return uri.rfind(kStandard, 0) == 0; }

std::map<std::string, int> StructureByUri() {
  std::map<std::string, int> out;
  for (int i = 0; i < check::grammar::kStructureCount; ++i) out[kStructures[i].uri] = i;
  return out;
}

TEST(GrammarTables, EverySubstructureRowWithItsCardinality) {
  const std::map<std::string, int> byUri = StructureByUri();
  std::map<std::pair<std::string, std::string>, std::string> cards;
  for (const auto& r : ReadTsv("cardinalities.tsv"))
    if (r.size() == 3) cards[{r[0], r[1]}] = r[2];
  size_t rows = 0;
  for (const auto& r : ReadTsv("substructures.tsv")) {
    ASSERT_EQ(r.size(), 3u);
    // Rows without a parent are the records, which EveryRecordOfEachVersion compares.
    if (r[0].empty() || !Standard(r[0]) || !Standard(r[2])) continue;
    const auto parent = byUri.find(r[0]);
    if (parent == byUri.end()) continue;  // a structure no version's records reach
    SCOPED_TRACE(r[0] + " " + r[1]);
    ++rows;
    const check::grammar::Structure& p = kStructures[parent->second];
    bool found = false;
    for (uint16_t i = 0; i < p.childCount && !found; ++i) {
      const check::grammar::Child& c = kChildren[p.firstChild + i];
      // The child is found by its URI alone, so that a wrong tag shows as a difference below and
      // not as a missing row.
      if (kStructures[c.structure].uri != r[2]) continue;
      found = true;
      EXPECT_EQ(kStructures[c.structure].tag, r[1]);
      const auto card = cards.find({r[0], r[2]});
      // A pair without a row in cardinalities.tsv is expected to be optional and unbounded.
      const std::string want = card == cards.end() ? "{0:M}" : card->second;
      // A max of 0 stands for no upper bound: min 1 with max 0 is written {1:M}.
      const std::string got = "{" + std::to_string(c.min) + ":" + (c.max ? std::to_string(c.max) : "M") + "}";
      EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(found);
  }
  size_t generated = 0;
  for (int i = 0; i < check::grammar::kStructureCount; ++i) generated += kStructures[i].childCount;
  // Every row has been found among the children; equal totals then show that the tables hold no
  // child beyond the rows.
  EXPECT_EQ(generated, rows);
  // Without this, files that gave no rows would agree with empty tables.
  EXPECT_GT(rows, 2000u);
}

TEST(GrammarTables, EveryRecordOfEachVersion) {
  // The order must be that of kVersions, as both are read with the same index. The closing slash
  // keeps "v7/" from matching the URIs of 7.1.
  const char* const prefixes[] = {"v5.5.1/", "v7/", "v7.1/"};
  for (int v = 0; v < check::grammar::kVersionCount; ++v) {
    SCOPED_TRACE(check::grammar::kVersions[v].name);
    std::set<std::string> want, got;
    for (const auto& r : ReadTsv("substructures.tsv"))
      if (r[0].empty() && r[2].rfind(kStandard + prefixes[v], 0) == 0) want.insert(r[1]);
    if (v == 2)  // 7.1 keeps 7.0's trailer and CONT
      for (const auto& r : ReadTsv("substructures.tsv"))
        if (r[0].empty() && r[2].rfind(kStandard + "v7/", 0) == 0) want.insert(r[1]);
    const check::grammar::VersionTable& t = check::grammar::kVersions[v];
    for (uint16_t i = 0; i < t.recordCount; ++i) got.insert(kStructures[t.records[i]].tag);
    // Rows without a parent may be in either list of the version, so both go into the one set that
    // is compared.
    for (uint16_t i = 0; i < t.anywhereCount; ++i) got.insert(kStructures[t.anywhere[i]].tag);
    EXPECT_EQ(got, want);
  }
}

TEST(GrammarTables, EveryPayloadAndEnumeration) {
  const std::map<std::string, int> byUri = StructureByUri();
  // Types of both versions can share a kind, as the two date types do. A type that is neither here
  // nor a pointer is not compared.
  const std::map<std::string, Payload> kinds = {
      {"", Payload::kNone},
      {"Y|<NULL>", Payload::kYesOrEmpty},
      {"http://www.w3.org/2001/XMLSchema#nonNegativeInteger", Payload::kInteger},
      {kStandard + "v7/type-Enum", Payload::kEnum},
      {kStandard + "v7/type-List#Enum", Payload::kEnumList},
      {kStandard + "v7/type-Date", Payload::kDate},
      {kStandard + "v7/type-Date#exact", Payload::kDateExact},
      {kStandard + "v7/type-Age", Payload::kAge},
      {kStandard + "v5.5.1/type-DATE_VALUE", Payload::kDate},
      {kStandard + "v5.5.1/type-AGE_AT_EVENT", Payload::kAge},
      {kStandard + "v5.5.1/type-CHARACTER_SET", Payload::kEnum},
  };
  std::map<std::string, std::string> sets;
  for (const auto& r : ReadTsv("enumerations.tsv")) sets[r[0]] = r[1];
  std::map<std::string, size_t> setSizes;
  for (const auto& r : ReadTsv("enumerationsets.tsv")) ++setSizes[r[0]];
  size_t checked = 0;
  for (const auto& r : ReadTsv("payloads.tsv")) {
    const auto s = byUri.find(r[0]);
    if (s == byUri.end()) continue;
    SCOPED_TRACE(r[0]);
    const check::grammar::Structure& st = kStructures[s->second];
    const std::string type = r.size() > 1 ? r[1] : "";
    if (type.size() > 2 && type[0] == '@') {
      EXPECT_EQ(st.payload, Payload::kPointer);
      // Two characters are cut off at each end, leaving the URI of the record pointed at.
      const auto target = byUri.find(type.substr(2, type.size() - 4));
      ASSERT_NE(target, byUri.end());
      EXPECT_STREQ(st.pointerTo, kStructures[target->second].tag);
    } else if (kinds.count(type)) {
      EXPECT_EQ(st.payload, kinds.at(type));
    }
    if (sets.count(r[0])) {
      // A negative enumSet cannot be used as an index, so the test must stop here before kEnumSets
      // is read.
      ASSERT_GE(st.enumSet, 0);
      const check::grammar::EnumSet& set = check::grammar::kEnumSets[st.enumSet];
      EXPECT_EQ(set.uri, sets[r[0]]);
      EXPECT_EQ(set.count, setSizes[sets[r[0]]]);
      EXPECT_FALSE(set.anyCase);
    }
    ++checked;
  }
  // Each structure must have had its row in payloads.tsv; one without a row would otherwise go
  // unnoticed, as the loop runs over the file and not over the tables.
  EXPECT_EQ(checked, size_t(check::grammar::kStructureCount));
}

}  // namespace
