// The fault layer's own faults: the Nth call of a kind fails, once or from
// then on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/file_layer.h"
#include "tests/support/temp_dir.h"

namespace {

using store::FaultyFileLayer;

// Each row arms one fault at call 2 and makes four calls of that kind. A single fault must give
// fail, pass, pass after the first pass; a persistent one must fail calls 2, 3 and 4.
TEST(FaultyFileLayer, TheNthCallFailsOnceOrForGood) {
  struct Case {
    const char* what;
    // Chooses the counter to arm and, compared in the loop below, also which call is made.
    int FaultyFileLayer::*at;
    bool persistent;
    std::vector<bool> fails;  // calls 1..4
  } cases[] = {
      {"sync", &FaultyFileLayer::failSyncAt, false, {false, true, false, false}},
      {"sync", &FaultyFileLayer::failSyncAt, true, {false, true, true, true}},
      {"truncate", &FaultyFileLayer::failTruncateAt, false, {false, true, false, false}},
      {"truncate", &FaultyFileLayer::failTruncateAt, true, {false, true, true, true}},
      {"rename", &FaultyFileLayer::failRenameAt, false, {false, true, false, false}},
      {"rename", &FaultyFileLayer::failRenameAt, true, {false, true, true, true}},
      {"write", &FaultyFileLayer::failWriteAt, true, {false, true, true, true}},
      {"any", &FaultyFileLayer::failOperationAt, false, {false, true, false, false}},
      {"any", &FaultyFileLayer::failOperationAt, true, {false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.persistent ? " for good" : " once"));
    test_support::TempDir dir;
    FaultyFileLayer files;
    int fd = -1;
    ASSERT_EQ(files.Create(dir.File("a"), fd), 0);
    // Reset after Create, so that failOperationAt = 2 means the loop's second call whatever the
    // setup added to the count.
    files.operations = 0;
    files.*c.at = 2;
    files.persistent = c.persistent;
    for (int call = 1; call <= 4; ++call) {
      int e = 0;
      // The "any" rows use Sync as their sample operation, which relies on one Sync counting as
      // one operation.
      if (c.at == &FaultyFileLayer::failSyncAt || c.at == &FaultyFileLayer::failOperationAt) {
        e = files.Sync(fd);
      } else if (c.at == &FaultyFileLayer::failTruncateAt) {
        e = files.Truncate(fd, call);
      } else if (c.at == &FaultyFileLayer::failWriteAt) {
        e = files.WriteAt(fd, 0, "x", 1);
      } else {
        // A source file of its own for each call, so earlier moves cannot affect the check on this
        // one.
        const std::string name = "f" + std::to_string(call);
        dir.Write(name, "x");
        e = files.Rename(dir.File(name), dir.File(name + ".moved"));
        EXPECT_EQ(dir.Exists(name), e != 0);  // a failed rename moves nothing
      }
      // Calls count from 1 and the vector from 0: call 2 is checked against fails[1].
      EXPECT_EQ(e != 0, c.fails[size_t(call - 1)]) << "call " << call;
    }
    files.Close(fd);
  }
}

}  // namespace
