// F5 on real files: persons and families through the index, sources and
// labels longer than an index record holds through the scan.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "navigation/go_to.h"
#include "navigation/index_lookup.h"
#include "tests/navigation/navigation_fixture.h"
#include "tests/support/outside_checks.h"

namespace navigation_test {
namespace {

std::string ReadSample(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GoToSamples, PersonsFamiliesAndSourcesAreFound) {
  PELORIN_NEED_SAMPLES(samples);
  struct Case { std::string file, typed, first; bool scan; } cases[] = {
      {"Queen.ged", "i11382", "0 @I11382@ INDI", false},   // the last person
      {"Queen.ged", "f6078", "0 @F6078@ FAM", false},      // the last family
      {"TGC551LF.ged", "source1", "0 @SOURCE1@ SOUR", true},
      {"TGC551LF.ged", "adoptive_parents", "0 @ADOPTIVE_PARENTS@ FAM", false},  // 17 characters: a family by its tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.typed);
    NavFixture f;
    f.files.freeBytes = -1;  // the real figure: the fixture's small one is too little for these files
    f.Load(ReadSample(samples + "/" + c.file));
    f.Edit("<F5>" + c.typed + "<ret>" + (c.scan ? "s<ret>" : ""));
    EXPECT_EQ(f.Line(1).substr(0, c.first.size()), c.first);
    EXPECT_EQ(f.EverShown("not in index"), c.scan);
    EXPECT_EQ(f.console.beeps, 0);
  }
}

}  // namespace
}  // namespace navigation_test
