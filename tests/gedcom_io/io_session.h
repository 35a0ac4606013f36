// An import and export session on real files in a fresh temporary
// directory, through a file layer that can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/round_trip_check.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/work_files.h"
#include "tests/support/temp_dir.h"

namespace gedcom_io_test {

using namespace gedcom_io;

struct Session {
  test_support::TempDir dir;
  store::FaultyFileLayer files;
  store::WorkFiles w;
  // Opens the work files without their side file of original forms, as
  // work files made before it existed are: the save then gives the lines
  // as they are stored (round_trip::ExpectedExport).
  bool oldModel = false;
  Session() { w.files = &files; }

  ImportResult Import(const std::string& bytes, const std::string& name = "test.ged") {
    dir.Write(name, bytes);
    return ImportFile(dir.File(name));
  }
  ImportResult ImportFile(const std::string& path) {
    store::AssignNames(w, path, dir.path());
    return ImportToWorkFiles(w, path, dir.path());
  }
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    for (int32_t n = 0; n < store::LineRecordCount(w); ++n) {
      EXPECT_EQ(store::ReadLine(w, n), 0);
      out.emplace_back(store::Text(w.current));
    }
    return out;
  }
  // Import, check the work files, save; returns the saved bytes.
  std::string RoundTrip(const std::string& bytes) {
    ImportResult r = Import(bytes);
    EXPECT_EQ(r.outcome, ImportOutcome::kImported);
    if (oldModel) {
      EXPECT_EQ(store::DeleteOriginalForms(w), 0);
    }
    EXPECT_EQ(store::OpenWorkFiles(w), 0);
    EXPECT_EQ(w.forms != nullptr, !oldModel);
    auto problems = store::CheckWorkFiles(w);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(ExportWorkFile(w, dir.File("out.ged")), 0);
    return test_support::ReadFile(dir.File("out.ged"));
  }
};

}  // namespace gedcom_io_test
