// A document whose labels pass the label budget is checked through a
// temporary file a part of the labels at a time: every problem the label
// table would give, in the same order, with the same counts, for the whole
// check of the work files (in one go and a step at a time), the checks
// between lines behind the editor, and the check of the text; and nothing
// is left beside the work files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "check/check.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/work_files.h"
#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

std::string Describe(const check::Problem& p) {
  return std::to_string(p.line) + " r" + std::to_string(p.record) + " k" + std::to_string(int(p.kind)) +
         (p.severity == check::Severity::kError ? " error: " : " warning: ") + p.message +
         (p.unlessLabelTwice ? " (unless twice)" : "");
}

// How a check is run: in memory, or through the temporary file with parts
// of about `perPart` labels.
struct Way {
  bool spill = false;
  size_t perPart = 0;
};

struct Outcome {
  Lines problems;  // as the sink got them
  uint64_t count = 0, errors = 0;
  Lines others;    // what KeepOtherLabels keeps, for the labels asked about
  bool operator==(const Outcome&) const = default;
};

void Budget(check::Checker& c, const Way& way) {
  if (!way.spill) return;
  c.labelBudget = 0;
  c.labelsPerPart = way.perPart;
}

Outcome Finish(check::Checker& c, Lines problems, const Lines& labels) {
  Outcome out;
  out.problems = std::move(problems);
  out.count = c.problems;
  out.errors = c.errors;
  check::Checker kept;
  check::StartCheck(kept, {});
  check::KeepOtherLabels(c, kept);
  for (const std::string& l : labels) {
    const check::LabelInfo info = check::LookUpLabel(kept, l);
    out.others.push_back(l + " " + std::to_string(int(info.kind)) + " r" + std::to_string(info.record));
  }
  return out;
}

// The stored check, whole (in one go, or a step at a time) or between lines.
Outcome CheckStored(store::WorkFiles& w, check::CheckPart part, const Way& way, bool stepped, const Lines& labels) {
  Lines problems;
  check::Checker c;
  Budget(c, way);
  check::StartCheck(c, [&](const check::Problem& p) { problems.push_back(Describe(p)); }, part);
  if (!stepped) {
    EXPECT_EQ(check::CheckStoredDocument(c, w), 0);
  } else {
    check::StoredDocumentCheck run;
    check::StartStoredDocumentCheck(run, c, w);
    int error = 0, steps = 0;
    while (!check::ContinueStoredDocumentCheck(run, [] { return false; }, error)) ++steps;
    EXPECT_EQ(error, 0);
    EXPECT_GT(steps, 3);
  }
  // (A document without individuals and families has no label the budget counts.)
  EXPECT_EQ(check::Spilling(c), way.spill && store::IndexRecordCount(w.idx) + store::IndexRecordCount(w.fdx) > 0);
  Outcome out = Finish(c, std::move(problems), labels);
  // Freed a step at a time, the temporary file first, as the editor frees it.
  while (!check::ReleaseCheckStep(c, 1)) {
  }
  EXPECT_FALSE(c.tables);
  return out;
}

Outcome CheckText(store::FileLayer& files, const std::string& path, const Way& way, const Lines& labels) {
  Lines problems;
  check::Checker c;
  Budget(c, way);
  check::StartCheck(c, [&](const check::Problem& p) { problems.push_back(Describe(p)); });
  EXPECT_EQ(check::CheckGedcomFile(c, files, path), 0);
  EXPECT_EQ(check::Spilling(c), way.spill);
  return Finish(c, std::move(problems), labels);
}

// Nothing but the work files and the document stand in the folder.
void ExpectNoTemporaryFile(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".CKT"), std::string::npos) << entry.path();
}

// Imports `gedcom` (a copy in a folder of its own, changed by `damage`
// once imported) and requires every way through the temporary file to
// give what the label table gives. Returns the whole check's problems.
Lines ExpectTheSameEveryWay(const std::string& gedcom, const Lines& labels = {},
                            const std::function<void(store::WorkFiles&)>& damage = {}) {
  test_support::TempDir dir;
  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  std::filesystem::copy_file(gedcom, dir.File("family.ged"));
  store::AssignNames(w, dir.File("family.ged"), dir.path());
  EXPECT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path()).outcome,
            gedcom_io::ImportOutcome::kImported);
  EXPECT_EQ(store::OpenWorkFiles(w), 0);
  if (damage) damage(w);
  const Way memory;
  const Outcome whole = CheckStored(w, check::CheckPart::kAll, memory, false, labels);
  const Outcome between = CheckStored(w, check::CheckPart::kBetweenLines, memory, false, labels);
  const Outcome text = CheckText(files, dir.File("family.ged"), memory, labels);
  for (size_t perPart : {1, 3, 50, 100000}) {
    SCOPED_TRACE("labels per part " + std::to_string(perPart));
    const Way way{true, perPart};
    EXPECT_EQ(CheckStored(w, check::CheckPart::kAll, way, false, labels), whole);
    EXPECT_EQ(CheckStored(w, check::CheckPart::kBetweenLines, way, perPart == 3, labels), between);
    EXPECT_EQ(CheckText(files, dir.File("family.ged"), way, labels), text);
  }
  EXPECT_EQ(CheckStored(w, check::CheckPart::kAll, Way{true, 7}, true, labels), whole);
  store::CloseWorkFiles(w);
  ExpectNoTemporaryFile(dir.path());
  return whole.problems;
}

std::string Write(test_support::TempDir& dir, const Lines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  dir.Write("doc.ged", text);
  return dir.File("doc.ged");
}

TEST(CheckLarge, ThePlantedProblemsOfEveryKind) {
  const Lines problems =
      ExpectTheSameEveryWay(std::string(PELORIN_SOURCE_DIR) + "/tests/check/data/twenty_problems.ged");
  EXPECT_GE(problems.size(), 20u);
}

// Family links of every sort: with and without their link back, to records
// read before and after, to records of the wrong kind and to none, from and
// to labels used twice (a source first, an individual second; a link kept
// by the second record of a label, which no link back can claim), a record
// linked to itself; pointers of every kind; a note's and a source's label
// for the look-ups beside the index files.
TEST(CheckLarge, FamilyLinksAndPointersOfEverySort) {
  test_support::TempDir dir;
  const Lines doc = {
      "0 HEAD", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8", "1 SUBM @U1@",
      "0 @U1@ SUBM", "1 NAME Ann",
      "0 @I1@ INDI", "1 FAMS @F1@", "1 FAMC @F2@", "1 FAMS @F9@", "1 FAMS @I2@", "1 SOUR @S1@", "1 ASSO @F1@",
      "0 @I2@ INDI", "1 FAMS @F1@", "1 FAMS @F1@", "1 FAMC @F1@", "1 NOTE @N1@", "1 OBJE @S1@",
      "0 @F1@ FAM", "1 HUSB @I1@", "1 WIFE @I2@", "1 CHIL @I3@", "1 CHIL @I2@", "1 HUSB @S1@",
      "0 @I3@ INDI", "1 FAMC @F1@", "1 FAMS @F3@", "1 FAMS @D1@", "1 FAMC @I3@",
      "0 @D1@ SOUR", "1 TITL first a source",
      "0 @D1@ FAM", "1 HUSB @I3@", "1 CHIL @I4@",
      "0 @F3@ FAM", "1 WIFE @I3@", "1 HUSB @I4@", "1 CHIL @D2@",
      "0 @I4@ INDI", "1 FAMS @F3@", "1 FAMC @D1@", "1 FAMS @D2@",
      "0 @D2@ INDI", "1 FAMC @F3@", "1 FAMS @D2@",
      "0 @D2@ FAM", "1 HUSB @D2@", "1 WIFE @I4@",
      "0 @F2@ FAM", "1 CHIL @I1@", "1 CHIL @I1@", "1 WIFE @I9@",
      "0 @I1@ INDI", "1 FAMS @F2@", "1 FAMC @F1@",
      "0 @I5@ INDI", "1 FAMS @D3@", "0 @D3@ FAM", "1 WIFE @I4@", "0 @D3@ FAM",
      "0 @P1@ INDI", "0 @P1@ INDI", "1 FAMS @Q1@", "0 @Q1@ NOTE", "0 @Q1@ FAM", "1 HUSB @P1@",
      "0 @S1@ SOUR", "1 TITL Registers", "1 NOTE @N1@", "1 REPO @R1@",
      "0 @N1@ NOTE a shared note", "0 @LONG_LABEL_OF_A_NOTE@ NOTE", "1 SOUR @LONG_LABEL_OF_A_NOTE@",
      "0 @R1@ REPO", "1 NAME Archive", "0 NOTE @S1@", "0 TRLR"};
  const Lines problems = ExpectTheSameEveryWay(Write(dir, doc), {"@S1@", "@N1@", "@R1@", "@D1@", "@I1@",
                                                                 "@LONG_LABEL_OF_A_NOTE@", "@U1@"});
  EXPECT_GE(problems.size(), 15u);
}

// Index entries that name the wrong line, twice the same label, a record
// not in the document, and a family with none (said in the order the
// labels first came in: one pointed at before its line); a chain that
// links back wrongly.
TEST(CheckLarge, TheWorkFilesIndexEntries) {
  test_support::TempDir dir;
  const std::string doc = Write(dir, {"0 HEAD", "0 @I1@ INDI", "1 FAMS @F2@", "0 @I2@ INDI", "0 @F1@ FAM", "1 HUSB @I1@",
                                      "0 @I3@ INDI", "0 @I3@ INDI", "0 @F2@ FAM", "0 TRLR"});
  const Lines problems = ExpectTheSameEveryWay(doc, {}, [](store::WorkFiles& w) {
    auto write = [&](store::RecordFile& f, int64_t n, const std::string& label, int32_t record) {
      store::SetLabel(w.indexBuffer, label);
      w.indexBuffer.record = record;
      uint8_t raw[store::kIndexRecordSize];
      store::EncodeIndex(w.indexBuffer, raw);
      ASSERT_EQ(w.files->WriteAt(f.fd, n * store::kIndexRecordSize, raw, sizeof raw), 0);
    };
    write(w.idx, 0, "I1@", 3);
    write(w.idx, 2, "I2@", 2);
    write(w.idx, 3, "I7@", 99);
    write(w.fdx, 1, "F1@", 3);
    ASSERT_EQ(store::ReadLine(w, 5), 0);
    w.current.previous = 1;
    ASSERT_EQ(store::WriteLine(w, 5), 0);
  });
  EXPECT_GE(problems.size(), 6u);
}

// More than 500 problems of a group, many of them on labels used twice.
TEST(CheckLarge, ManyLabelsUsedTwice) {
  test_support::TempDir dir;
  Lines doc = {"0 HEAD", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8"};
  for (int i = 0; i < 700; ++i) {
    doc.push_back("0 @X" + std::to_string(i / 2) + "@ " + (i % 3 ? "BOGUS" : "INDI"));
    doc.push_back("1 FAMS @F" + std::to_string(i % 50) + "@");
    if (i % 7 == 0) doc.push_back("0 @F" + std::to_string(i % 50) + "@ FAM");
    if (i % 7 == 0) doc.push_back("1 HUSB @X" + std::to_string(i / 3) + "@");
  }
  doc.push_back("0 TRLR");
  EXPECT_GT(ExpectTheSameEveryWay(Write(dir, doc)).size(), 500u);
}

// A disk that fills while the temporary file grows ends the check with its
// error (never with a result of part of the document); a text whose
// temporary file cannot be made is checked in memory, with the same result.
TEST(CheckLarge, AFullDiskEndsTheCheckAndATextWithoutRoomChecksInMemory) {
  test_support::TempDir dir;
  const std::string gedcom =
      std::string(PELORIN_SOURCE_DIR) + "/tests/check/data/twenty_problems.ged";
  store::FaultyFileLayer files;
  store::WorkFiles w;
  w.files = &files;
  std::filesystem::copy_file(gedcom, dir.File("family.ged"));
  store::AssignNames(w, dir.File("family.ged"), dir.path());
  ASSERT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path()).outcome,
            gedcom_io::ImportOutcome::kImported);
  ASSERT_EQ(store::OpenWorkFiles(w), 0);
  for (const check::CheckPart part : {check::CheckPart::kAll, check::CheckPart::kBetweenLines}) {
    files.failWriteAt = 1;
    files.persistent = true;
    files.writes = 0;
    check::Checker c;
    Budget(c, Way{true, 3});
    check::StartCheck(c, {}, part);
    EXPECT_EQ(check::CheckStoredDocument(c, w), store::kErrShortWrite);
    files.failWriteAt = 0;
  }
  store::CloseWorkFiles(w);
  ExpectNoTemporaryFile(dir.path());

  const Outcome memory = CheckText(files, dir.File("family.ged"), Way{}, {});
  files.createError = store::kErrAccessDenied;
  Lines problems;
  check::Checker c;
  Budget(c, Way{true, 3});
  check::StartCheck(c, [&](const check::Problem& p) { problems.push_back(Describe(p)); });
  EXPECT_EQ(check::CheckGedcomFile(c, files, dir.File("family.ged")), 0);
  EXPECT_FALSE(check::Spilling(c));
  EXPECT_EQ(problems, memory.problems);
}

TEST(CheckLarge, TheSharedSamples) {
  PELORIN_NEED_SAMPLES(samples);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ExpectTheSameEveryWay(entry.path().string());
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
