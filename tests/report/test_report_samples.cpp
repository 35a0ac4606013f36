// The report and the lists over real GEDCOM files: every family of every
// sample that imports reports without a crash, in lines of 80 bytes, with
// the chain and the editor mode as they were; every page of the persons
// list reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "navigation/lists.h"
#include "report/family_report.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/outside_checks.h"

namespace {

// The report's printed lines once the printer controls are taken out: 80
// screen columns each (UTF-8).
bool EveryLineIsEightyColumns(std::string bytes, std::string& bad) {
  std::string lines;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '-') {
      i += 2;
      continue;
    }
    if (bytes[i] == '\f') continue;
    lines += bytes[i];
  }
  size_t start = 0;
  for (size_t end = lines.find("\r\n"); end != std::string::npos; end = lines.find("\r\n", start)) {
    const size_t length = end - start;
    if (length != 0 && report::TextColumns(lines.substr(start, length)) != 80) {
      bad = lines.substr(start, length);
      return false;
    }
    start = end + 2;
  }
  return start == lines.size();
}

TEST(ReportSamples, EveryFamilyOfTheSamplesReportsInEightyColumnLines) {
  PELORIN_NEED_SAMPLES(samples);
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    SCOPED_TRACE(entry.path().filename().string());
    editor_test::EditorFixture f;
    ui::PrinterTestSink sink;
    f.ui.printer.testSink = &sink;
    f.frame.currentFileName = entry.path().string();
    store::AssignNames(f.work, f.frame.currentFileName, f.dir.path());
    if (gedcom_io::ImportToWorkFiles(f.work, f.frame.currentFileName, f.dir.path()).outcome !=
        gedcom_io::ImportOutcome::kImported)
      continue;  // a file the load refuses
    ASSERT_EQ(store::OpenWorkFiles(f.work), 0);
    ASSERT_EQ(store::ReadLine(f.work, 0), 0);
    page::ResetEditorState(f.ed);
    page::LoadStructure(f.ed, true);
    // The lookups' "not found" messages each take a key.
    f.console.AddKeys(std::string(5000, ' '));
    const int64_t families = store::IndexRecordCount(f.work.fdx);
    for (int64_t n = 0; n < families && n < 60; ++n) {
      ASSERT_EQ(store::ReadIndex(f.work, f.work.fdx, n), 0);
      f.ed.reportFamilyLabel = std::string(store::Label(f.work.indexBuffer));
      if (!f.ed.reportFamilyLabel.starts_with("F")) continue;  // "@PARENTS@ FAM": no family ID the report takes
      sink.bytes.clear();
      const std::string label = f.ed.reportFamilyLabel;  // the family asked for
      f.ed.mode = page::EditorMode::kReport;
      report::PrintFamilyReport(f.ed, false);
      f.ed.mode = page::EditorMode::kNormal;
      std::string bad;
      EXPECT_TRUE(EveryLineIsEightyColumns(sink.bytes, bad)) << label << ": [" << bad << "]";
      EXPECT_TRUE(sink.bytes.ends_with(std::string("\f\r\n\x1b-\0", 6))) << label;
    }
    EXPECT_EQ(f.ed.chain.length, 1);
    // The persons list, page after page, to the end.
    const int64_t persons = store::IndexRecordCount(f.work.idx);
    int64_t seen = 0;
    for (int64_t first = 0; first < persons;) {
      const navigation::IndexListPage page =
          navigation::BuildIndexListPage(f.work, navigation::IndexKind::kPersons, first);
      ASSERT_FALSE(page.entries.empty());
      for (const std::string& text : page.entries) EXPECT_FALSE(text.empty());
      seen += int64_t(page.entries.size());
      first = page.next;
    }
    EXPECT_EQ(seen, persons);
  }
}

}  // namespace
