// The check in two halves: the line checks a fresh import makes in its own
// pass, and those between lines made afterwards, joined, give what the
// whole check of the work files gives (and `--check` of the text, where the
// import stores the lines as they stand); and the kept form of a result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "check/check.h"
#include "check/result.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/work_files.h"
#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

std::string Describe(const check::Problem& p) {
  return std::to_string(p.line) + " r" + std::to_string(p.record) + " k" + std::to_string(int(p.kind)) +
         (p.severity == check::Severity::kError ? " error: " : " warning: ") + p.message;
}

Lines Described(const check::CheckResult& r, bool withRecords = true) {
  Lines out;
  for (const check::Problem& p : check::SortedByKind(r.problems)) {
    check::Problem q = p;
    if (!withRecords) q.record = -1;
    out.push_back(Describe(q));
  }
  return out;
}

struct Checked {
  check::CheckResult whole;   // the whole check of the work files
  check::CheckResult joined;  // the import's line checks joined to those between lines
  check::CheckResult text;    // the check of the text (--check)
  bool usable = true;         // the import's half could be joined
};

Checked CheckBothWays(const std::string& gedcomPath) {
  Checked out;
  test_support::TempDir dir;
  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, dir.File("family.ged"), dir.path());
  // The same line checks in the import's thread and on a worker fed by batches.
  check::ImportLineCheck lines, behind;
  check::StartImportLineCheck(lines);
  check::StartImportLineCheck(behind, true);
  gedcom_io::ImportHooks hooks;
  hooks.onRecord = [&](std::string_view text, int32_t record) {
    check::ImportLineCheckRecord(lines, text, record);
    check::ImportLineCheckRecord(behind, text, record);
  };
  EXPECT_EQ(gedcom_io::ImportToWorkFiles(w, gedcomPath, dir.path(), hooks).outcome,
            gedcom_io::ImportOutcome::kImported);
  check::FinishImportLineCheck(lines);
  check::FinishImportLineCheck(behind, false);
  EXPECT_TRUE(check::ImportLineCheckEnded(behind, -1));
  EXPECT_TRUE(behind.ended);
  EXPECT_EQ(behind.records, lines.records);
  EXPECT_EQ(behind.version, lines.version);
  EXPECT_EQ(behind.result.tooMany, lines.result.tooMany);
  EXPECT_EQ(behind.result.counts, lines.result.counts);
  EXPECT_EQ(Described(behind.result), Described(lines.result));
  EXPECT_EQ(check::LinesHiddenIfLabelTwice(behind.result), check::LinesHiddenIfLabelTwice(lines.result));
  EXPECT_EQ(store::OpenWorkFiles(w), 0);
  out.usable = !lines.result.tooMany;

  check::Checker whole;
  check::StartCheck(whole, [&](const check::Problem& p) { check::Collect(out.whole, p); });
  EXPECT_EQ(check::CheckStoredDocument(whole, w), 0);

  const std::vector<uint64_t> hidden = check::LinesHiddenIfLabelTwice(lines.result);
  std::vector<uint64_t> twice;
  check::CheckResult between;
  check::Checker b;
  check::StartCheck(
      b,
      [&](const check::Problem& p) {
        if (p.kind == check::ProblemKind::kDuplicateLabel && std::binary_search(hidden.begin(), hidden.end(), p.line))
          twice.push_back(p.line);
        check::Collect(between, p);
      },
      check::CheckPart::kBetweenLines);
  EXPECT_EQ(check::CheckStoredDocument(b, w), 0);
  out.joined = check::JoinResults(lines.result, between, twice);
  EXPECT_EQ(lines.version, check::CheckedVersion(whole));

  check::Checker t;
  check::StartCheck(t, [&](const check::Problem& p) { check::Collect(out.text, p); });
  EXPECT_EQ(check::CheckGedcomFile(t, files, gedcomPath), 0);
  store::CloseWorkFiles(w);
  return out;
}

void ExpectSame(const Checked& c, bool likeTheText) {
  ASSERT_TRUE(c.usable);
  EXPECT_EQ(c.joined.counts, c.whole.counts);
  EXPECT_EQ(Described(c.joined), Described(c.whole));
  if (likeTheText) {
    EXPECT_EQ(c.text.counts, c.whole.counts);
    EXPECT_EQ(Described(c.text, false), Described(c.whole, false));
  }
}

std::string Join(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

TEST(CheckHalves, ThePlantedProblemsOfEveryKind) {
  ExpectSame(CheckBothWays(std::string(PELORIN_SOURCE_DIR) + "/tests/check/data/twenty_problems.ged"), true);
}

// Lines the import stores otherwise than they stand (split, marked, blank),
// a label used twice on a line with other problems (it hides them), lines
// after the trailer, problems of every kind.
TEST(CheckHalves, LinesTheImportSplitsMarksOrHidesBehindALabelUsedTwice) {
  test_support::TempDir dir;
  Lines doc = {"0 HEAD", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8", "1 SUBM @U1@",
               "0 @U1@ SUBM", "1 NAME Ann", "0 @I1@ INDI", "1 NAME Ann /Smith/", "1 SEX female", "1 FAMS @F1@",
               "1 FAMC @F9@", "1 BIRT", "2 DATE 31 FEB 1900", "2 DATE sometime", "3 CONT x", "1 NOTE " +
               std::string(300, 'n'), "", "1 ASSO @S1@", "1 FAMS", "4 NOTE deep", "1 NOTE a\x01" "b",
               "1 @X@ NOTE labelled", "1 NOTE @bad", "1 CONC joined", "0 @I1@ BOGUS", "0 @I1@ NOTE @@",
               "0 @N2@ BOGUS", "0 @N3@ NOTE @@", "0 @N4@ NOTE", "1 CONT text", "0 @F1@ FAM", "1 HUSB @I1@",
               "1 WIFE @I9@", "1 CHIL text", "0 @S1@ SOUR", "1 TITL Registers", "0 HEAD"};
  for (int i = 0; i < 150; ++i) doc.push_back("1 NOTE line " + std::to_string(i));
  doc.push_back("1 DATE 30 FEB 1901");
  doc.push_back("0 TRLR");
  doc.push_back("0 @Z1@ INDI");
  doc.push_back("1 FAMS @F5@");
  dir.Write("every.ged", Join(doc));
  const Checked c = CheckBothWays(dir.File("every.ged"));
  // (The text's lines are numbered otherwise: the long note is four pieces
  // in the work file, and its check stops at the trailer.)
  ExpectSame(c, false);
  EXPECT_GE(c.whole.Total(), 24u);
  // The label used twice hides the other problems of its lines; the lines
  // whose label is new keep theirs.
  const Lines all = Described(c.joined);
  auto has = [&](const std::string& text) {
    for (const std::string& l : all)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("31 r30 k3 error: @I1@ is also the label of line 9"));
  EXPECT_TRUE(has("33 r32 k9 error: BOGUS is not a record"));
  EXPECT_FALSE(has("31 r30 k9"));
  EXPECT_TRUE(has("34 r33 k5 error: NOTE has an empty pointer"));
  EXPECT_FALSE(has("32 r31 k5"));
}

// More than 500 problems of one group, among them many a label used twice
// hides: the first 500 the whole check lists are those listed, and the
// counts agree.
TEST(CheckHalves, ThePerKindRowsPastFiveHundred) {
  test_support::TempDir dir;
  Lines doc = {"0 HEAD", "1 GEDC", "2 VERS 5.5.1", "2 FORM LINEAGE-LINKED", "1 CHAR UTF-8", "1 SUBM @U1@",
               "0 @U1@ SUBM", "1 NAME Ann"};
  for (int i = 0; i < 700; ++i) {
    doc.push_back("0 @X" + std::to_string(i / 2) + "@ BOGUS");   // every second one a label used twice
    if (i % 3 == 0) doc.push_back("1 @Y" + std::to_string(i) + "@ NOTE");  // a label off level 0
  }
  doc.push_back("0 TRLR");
  dir.Write("many.ged", Join(doc));
  const Checked c = CheckBothWays(dir.File("many.ged"));
  ExpectSame(c, true);
  check::Problem schema;
  schema.kind = check::ProblemKind::kSchema;
  EXPECT_GT(c.whole.counts[check::GroupOf(schema)], check::kRowsPerGroup);
}

TEST(CheckHalves, TheSharedSamples) {
  PELORIN_NEED_SAMPLES(samples);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ExpectSame(CheckBothWays(entry.path().string()), false);
    ++files;
  }
  EXPECT_GT(files, 0);
}

// The finish a pointer, a record, a problem at a time (as behind the
// editor, in bounded steps) says what the finish in one go says.
TEST(CheckHalves, TheFinishInTheSmallestStepsSaysTheSame) {
  std::vector<std::string> lines;
  {
    std::ifstream in(std::string(PELORIN_SOURCE_DIR) + "/tests/check/data/twenty_problems.ged");
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find_last_not_of('\r') + 1));
  }
  Lines whole, stepped;
  for (Lines* out : {&whole, &stepped}) {
    check::Checker c;
    check::StartCheck(c, [out](const check::Problem& p) { out->push_back(Describe(p)); });
    for (const std::string& l : lines) check::CheckLine(c, l);
    if (out == &whole) {
      check::FinishCheck(c);
    } else {
      int steps = 0;
      while (!check::FinishCheckStep(c, 1)) ++steps;
      EXPECT_GT(steps, 10);
    }
  }
  EXPECT_EQ(stepped, whole);
  EXPECT_GT(whole.size(), 15u);
}

// A worker is not ended before the records end; one still at its batches
// (or waiting for the next) is stopped by a new start, a drop or its
// owner's end, and a new start checks afresh.
TEST(CheckHalves, AWorkerStoppedOrStartedAgainLeavesNothingBehind) {
  Lines doc = {"0 HEAD", "1 GEDC", "2 VERS 5.5.1", "0 @I1@ INDI", "1 BIRT", "2 DATE 31 FEB 1900"};
  for (int i = 0; i < 20000; ++i) doc.push_back("1 NOTE a note long enough to fill batches " + std::to_string(i));
  auto feed = [&](check::ImportLineCheck& run, size_t count) {
    for (size_t i = 0; i < count && i < doc.size(); ++i) check::ImportLineCheckRecord(run, doc[i], int32_t(i));
  };
  {
    check::ImportLineCheck run;
    check::StartImportLineCheck(run, true);
    feed(run, doc.size());
    EXPECT_FALSE(check::ImportLineCheckEnded(run, 5));  // records may still come
    check::DropImportLineCheck(run);
    EXPECT_FALSE(run.ended);
    EXPECT_EQ(run.records, 0);
    check::StartImportLineCheck(run, true);
    feed(run, 6);
    check::FinishImportLineCheck(run);
    EXPECT_TRUE(run.ended);
    check::ImportLineCheck alone;
    check::StartImportLineCheck(alone);
    feed(alone, 6);
    check::FinishImportLineCheck(alone);
    EXPECT_GE(run.result.Total(), 2u);  // the missing trailer and the day February lacks among them
    EXPECT_EQ(Described(run.result), Described(alone.result));
    check::StartImportLineCheck(run, true);  // from the beginning again
    feed(run, doc.size());
  }  // stopped by its owner's end, mid-way
}

TEST(CheckResult, TheKeptFormReadsBackAndRefusesWhatItIsNot) {
  test_support::TempDir dir;
  const Checked c = CheckBothWays(std::string(PELORIN_SOURCE_DIR) + "/tests/check/data/twenty_problems.ged");
  check::CheckResult r = c.whole;
  r.problems[0].message = std::string(1000, 'm');  // cut to the kept length
  const std::string bytes = check::EncodeResult(r);
  check::CheckResult back;
  ASSERT_TRUE(check::DecodeResult(bytes, back));
  EXPECT_EQ(back.counts, r.counts);
  ASSERT_EQ(back.problems.size(), r.problems.size());
  EXPECT_EQ(back.problems[0].message, std::string(check::kMaxKeptMessage, 'm'));
  for (size_t i = 1; i < r.problems.size(); ++i) EXPECT_EQ(Describe(back.problems[i]), Describe(r.problems[i]));
  // Cut anywhere, or with bytes after it: not a kept result.
  for (size_t n = 0; n < bytes.size(); n += 7) EXPECT_FALSE(check::DecodeResult(bytes.substr(0, n), back)) << n;
  EXPECT_FALSE(check::DecodeResult(bytes + "x", back));
}

}  // namespace
