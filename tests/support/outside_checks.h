// What tests need from outside the source tree, found at run time so that a
// test without it is skipped (reported by ctest as skipped, with the reason)
// instead of failing on a fresh clone:
//
// The corpus of real GEDCOM files: $PELORIN_SAMPLES_DIR, else
// ../shared/gedcom-samples beside the source tree.
//
//   TEST(X, Y) {
//     PELORIN_NEED_SAMPLES(samples);           // std::string samples = the folder
//     ... samples + "/royal92.ged" ...
//   }
//
// The independent GEDCOM reader (tests/support/gedcom_reader_compare, on the
// npm package parse-gedcom that `make gedcom-reader` installs), to check that
// a saved file reads the same in a parser this project did not write:
//
//   PELORIN_NEED_GEDCOM_READER();
//   test_support::ReaderComparison c = test_support::CompareInGedcomReader(original, saved);
//   EXPECT_EQ(c.exitCode, 0) << c.output;     // 0 same, 1 differ, 3 the reader rejects `original`
//
// Where the environment names a folder ($PELORIN_SAMPLES_DIR,
// $PELORIN_GEDCOM_READER_DIR; CI sets both) and it is not usable, the test
// fails instead: there it must run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

struct OutsideNeed {
  std::string path;     // the folder found
  std::string missing;  // why it cannot be used ("" when it can)
  bool required = false;  // named by the environment: a missing one fails the test
};

OutsideNeed FindSamples();
OutsideNeed FindGedcomReader();

struct ReaderComparison {
  int exitCode = -1;    // of gedcom_reader_compare (-1: it could not be run)
  std::string output;   // what it printed (both streams)
};
// Reads `original` and `saved` with the independent reader and compares the
// trees; `options` are passed on (--ignore PATH, --ignore-value PATH, --max N).
ReaderComparison CompareInGedcomReader(const std::string& original, const std::string& saved,
                                       const std::vector<std::string>& options = {});

}  // namespace test_support

#define PELORIN_SKIP_OR_FAIL_WITHOUT_(need)                        \
  if (!(need).missing.empty()) {                                   \
    if ((need).required) GTEST_FAIL() << (need).missing;           \
    GTEST_SKIP() << (need).missing;                                \
  }

#define PELORIN_NEED_SAMPLES(var)                                  \
  const test_support::OutsideNeed var##_need_ = test_support::FindSamples(); \
  PELORIN_SKIP_OR_FAIL_WITHOUT_(var##_need_)                       \
  const std::string var = var##_need_.path

#define PELORIN_NEED_GEDCOM_READER()                               \
  do {                                                             \
    const test_support::OutsideNeed need_ = test_support::FindGedcomReader(); \
    PELORIN_SKIP_OR_FAIL_WITHOUT_(need_)                           \
  } while (0)
