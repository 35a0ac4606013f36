// The checks over whole files: the planted 20-problem file, the shared
// samples, a pipe, and the work files with their index files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "check/check.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/journal.h"
#include "store/work_files.h"
#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kTwenty = std::string(PELORIN_SOURCE_DIR) + "/tests/check/data/twenty_problems.ged";

Lines CheckFile(const std::string& path, int* error = nullptr) {
  Lines out;
  check::Checker c;
  check::StartCheck(c, [&](const check::Problem& p) { out.push_back(std::to_string(p.line) + ": " + p.message); });
  store::FileLayer files;
  int e = check::CheckGedcomFile(c, files, path);
  if (error) *error = e;
  return out;
}

// Every problem planted, in the order the check reports them: first what a
// line shows by itself, then what lies between lines; nothing else.
const Lines kTwentyProblems = {
    "9: CONC under HEAD, which takes no text",
    "30: \"31 FEB 1822\" is not a valid date",
    "42: \"29 FEB 1900\" is not a valid date",
    "48: CONC is separated from the BIRT line it continues",
    "50: @I1@ is also the label of line 12",
    "58: FAMC has an empty pointer",
    "64: level 3 follows level 1",
    "88: \"Abt. 1858\" is not a valid date",
    "90: HUSB holds text, not a pointer",
    "91: WIFE has an empty pointer",
    "92: CONT under FAM, which takes no text",
    "97: CONT has subordinate lines",
    "103: not a GEDCOM line: it has no level",
    "39: @F7@ names no record",
    "40: FAMS @I4@ names an individual, not a family",
    "59: ASSO @S1@ names a source, not an individual",
    "68: @F3@ has no HUSB or WIFE @I6@ back",
    "74: @I5@ has no FAMC @F1@ back",
    "85: @I9@ names no record",
    "86: SOUR @N1@ names a note, not a source",
};

TEST(CheckFiles, TwentyPlantedProblemsAreFoundWithNoFalseAlarm) {
  int error = -1;
  EXPECT_EQ(CheckFile(kTwenty, &error), kTwentyProblems);
  EXPECT_EQ(error, 0);
}

TEST(CheckFiles, LineEndsDoNotMatter) {
  test_support::TempDir dir;
  std::string lf = test_support::ReadFile(kTwenty), crlf, cr;
  for (char ch : lf) {
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    cr += ch == '\n' ? '\r' : ch;
  }
  dir.Write("crlf.ged", "\xEF\xBB\xBF" + crlf);
  dir.Write("cr.ged", cr);
  EXPECT_EQ(CheckFile(dir.File("crlf.ged")), kTwentyProblems);
  EXPECT_EQ(CheckFile(dir.File("cr.ged")), kTwentyProblems);
}

TEST(CheckFiles, UnreadableFiles) {
  test_support::TempDir dir;
  int error = 0;
  EXPECT_EQ(CheckFile(dir.File("missing.ged"), &error), Lines{});
  EXPECT_EQ(error, store::kErrFileNotFound);
  // UTF-16 is read as the import reads it, converted to UTF-8.
  dir.Write("utf16.ged", std::string("\xFF\xFE" "0\0 \0H\0E\0A\0D\0\r\0\n\0", 18));
  CheckFile(dir.File("utf16.ged"), &error);
  EXPECT_EQ(error, 0);
}

// ---- The shared samples ---------------------------------------------------

// The level-0 labels of a file, read with no help from the checker.
std::set<std::string> DefinedLabels(const std::string& bytes) {
  std::set<std::string> labels;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find("0 @");
    if (at > 3) continue;  // a byte-order mark may stand before it
    size_t end = line.find('@', at + 3);
    if (end != std::string::npos) labels.insert(line.substr(at + 2, end - at - 1));
  }
  return labels;
}

std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      cur += bytes[i];
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The files that are sound report nothing; the others only problems that a
// plain reading of the line confirms: a pointer whose label no level-0 line
// holds, a DATE line, a CONT or CONC at level 1 of an individual, a first
// line other than "0 HEAD" (Issue_64.ged begins with a blank line).
TEST(CheckFiles, SharedSamplesReportOnlyWhatIsThere) {
  PELORIN_NEED_SAMPLES(dir);
  const std::set<std::string> sound = {"Lord+of+the+Rings+Family+Tree.ged", "TGC551LF.ged",
                                       "TGC55C.ged",     "TGC55CLF.ged", "pres2020.ged", "structural-torture.ged"};
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".ged") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::vector<check::Problem> problems;
    check::Checker c;
    check::StartCheck(c, [&](const check::Problem& p) { problems.push_back(p); });
    store::FileLayer files;
    int error = check::CheckGedcomFile(c, files, entry.path().string());
    if (name.find("utf16") != std::string::npos) {
      EXPECT_EQ(error, 0);  // read converted; its labels are not in its raw bytes
      continue;
    }
    ++checked;
    ASSERT_EQ(error, 0);
    if (sound.count(name)) {
      for (const check::Problem& p : problems) ADD_FAILURE() << p.line << ": " << p.message;
      continue;
    }
    const std::string bytes = test_support::ReadFile(entry.path().string());
    const std::set<std::string> labels = DefinedLabels(bytes);
    const std::vector<std::string> lines = FileLines(bytes);
    for (const check::Problem& p : problems) {
      ASSERT_GE(p.line, 1u);
      ASSERT_LE(p.line, lines.size());
      const std::string& line = lines[p.line - 1];
      SCOPED_TRACE(std::to_string(p.line) + ": " + p.message + " | " + line);
      switch (p.kind) {
        case check::ProblemKind::kPointer: {
          size_t at = p.message.find('@');
          std::string label = p.message.substr(at, p.message.find('@', at + 1) - at + 1);
          EXPECT_EQ(labels.count(label), 0u);
          EXPECT_NE(line.find(label), std::string::npos);
          break;
        }
        case check::ProblemKind::kDate:
          EXPECT_EQ(line.find(" DATE "), 1u);
          break;
        case check::ProblemKind::kContinuation:
          EXPECT_TRUE(line.rfind("1 CONT", 0) == 0 || line.rfind("1 CONC", 0) == 0);
          break;
        case check::ProblemKind::kBadLine:
          EXPECT_EQ(p.message, "the file does not begin with 0 HEAD");
          EXPECT_EQ(p.line, 1u);
          EXPECT_NE(line, "0 HEAD");
          break;
        default:
          ADD_FAILURE() << "unexpected kind";
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// A blank first line: the import refuses the file ("Not a valid GedCom
// Header"), and the check says why, once, at line 1; the blank lines inside
// the header are skipped as everywhere.
TEST(CheckFiles, ABlankFirstLineIsReportedAtLine1) {
  test_support::TempDir dir;
  dir.Write("blank_first.ged", "\n0 HEAD\n1 GEDC\n\n\n2 VERS 5.5\n1 CHAR ASCII\n0 @I1@ INDI\n0 TRLR\n");
  EXPECT_EQ(CheckFile(dir.File("blank_first.ged")), Lines{"1: the file does not begin with 0 HEAD"});
  PELORIN_NEED_SAMPLES(samples);
  EXPECT_EQ(CheckFile(samples + "/Issue_64.ged"), Lines{"1: the file does not begin with 0 HEAD"});
}

// ---- The command-line check on a pipe -------------------------------------

TEST(CheckFiles, CommandLineOnAPipe) {
  std::string command = std::string("cat '") + kTwenty + "' | '" + PELORIN_BINARY + "' --check -";
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string expected;
  for (const std::string& l : kTwentyProblems) expected += "<stdin>:" + l + "\n";
  EXPECT_EQ(out, expected);
}

// ---- The work files ---------------------------------------------------------

struct WorkSession {
  test_support::TempDir dir;
  store::FileLayer files;
  store::WorkFiles w;
  WorkSession(const std::string& gedcom) {
    w.files = &files;
    dir.Write("family.ged", gedcom);
    store::AssignNames(w, dir.File("family.ged"), dir.path());
    EXPECT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("family.ged"), dir.path()).outcome,
              gedcom_io::ImportOutcome::kImported);
    EXPECT_EQ(store::OpenWorkFiles(w), 0);
  }
  std::vector<check::Problem> Check() {
    std::vector<check::Problem> out;
    check::Checker c;
    check::StartCheck(c, [&](const check::Problem& p) { out.push_back(p); });
    EXPECT_EQ(check::CheckWorkFiles(c, w), 0);
    return out;
  }
  Lines CheckTexts() {
    Lines out;
    for (const check::Problem& p : Check()) out.push_back(std::to_string(p.line) + ": " + p.message);
    return out;
  }
};

TEST(CheckWorkFiles, TheDocumentInTheWorkFileChecksLikeTheText) {
  WorkSession s(test_support::ReadFile(kTwenty));
  // The import trims and keeps every line: the same lines, the same problems.
  EXPECT_EQ(s.CheckTexts(), kTwentyProblems);
}

TEST(CheckWorkFiles, ProblemsNameTheirRecord) {
  WorkSession s("0 HEAD\r\n0 @I1@ INDI\r\n1 FAMS @F9@\r\n1 BIRT\r\n2 DATE 31 FEB 1900\r\n0 TRLR\r\n");
  std::vector<check::Problem> problems = s.Check();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 5u);
  EXPECT_EQ(problems[0].record, 4);
  EXPECT_EQ(problems[1].line, 3u);
  int32_t record = -1, start = -1;
  ASSERT_TRUE(check::FindLineRecord(s.w, 3, record, start));
  EXPECT_EQ(record, 2);
  EXPECT_EQ(start, 1);
  EXPECT_FALSE(check::FindLineRecord(s.w, 7, record, start));
}

void WriteIndex(store::WorkFiles& w, store::RecordFile& f, int64_t n, const std::string& label, int32_t record) {
  store::SetLabel(w.indexBuffer, label);
  w.indexBuffer.record = record;
  uint8_t raw[store::kIndexRecordSize];
  store::EncodeIndex(w.indexBuffer, raw);
  ASSERT_EQ(w.files->WriteAt(f.fd, n * store::kIndexRecordSize, raw, sizeof raw), 0);
}

TEST(CheckWorkFiles, IndexEntriesAndTheChain) {
  WorkSession s("0 HEAD\r\n0 @I1@ INDI\r\n0 @I2@ INDI\r\n0 @F1@ FAM\r\n0 TRLR\r\n");
  EXPECT_EQ(s.CheckTexts(), Lines{});
  // Entry 0 names the wrong line, entry 1 is given twice, one names nothing.
  WriteIndex(s.w, s.w.idx, 0, "I1@", 3);
  WriteIndex(s.w, s.w.idx, 2, "I2@", 2);
  WriteIndex(s.w, s.w.idx, 3, "I7@", 99);
  // The family has no entry: its index file is emptied.
  ASSERT_EQ(s.w.files->Close(s.w.fdx.fd), 0);
  ASSERT_EQ(s.w.files->Create(s.w.fdx.name, s.w.fdx.fd), 0);
  EXPECT_EQ(s.CheckTexts(), (Lines{"4: the individuals' index entry I1@ names a line that does not open @I1@",
                                   "0: the individuals' index entry I7@ names record 99, which is not a line of the document",
                                   "2: @I1@ has no index entry", "3: @I2@ has more than one index entry",
                                   "4: @F1@ has no index entry"}));
}

TEST(CheckWorkFiles, ABrokenChain) {
  WorkSession s("0 HEAD\r\n0 @I1@ INDI\r\n1 NAME Ann\r\n0 TRLR\r\n");
  ASSERT_EQ(store::ReadLine(s.w, 2), 0);
  s.w.current.next = 1;  // back into the individual: a loop
  ASSERT_EQ(store::WriteLine(s.w, 2), 0);
  Lines texts = s.CheckTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "3: the chain of lines runs back into record 1");
  ASSERT_EQ(store::ReadLine(s.w, 2), 0);
  s.w.current.next = 50;  // out of the file: the end of the document, as without a trailer
  ASSERT_EQ(store::WriteLine(s.w, 2), 0);
  EXPECT_EQ(s.CheckTexts(), Lines{});
  ASSERT_EQ(store::ReadLine(s.w, 2), 0);
  s.w.current.next = 3;
  s.w.current.previous = 0;
  ASSERT_EQ(store::WriteLine(s.w, 2), 0);
  EXPECT_EQ(s.CheckTexts(), Lines{"3: record 2 links back to record 0, not 1"});
}

// While a journal group is open its writes are not in the files yet: the
// walks see them as the store does.
TEST(CheckWorkFiles, AnOpenJournalGroupsWritesAreSeen) {
  WorkSession s("0 HEAD\r\n0 @I1@ INDI\r\n1 NAME Ann\r\n0 TRLR\r\n");
  store::OpenJournal(s.w);
  ASSERT_TRUE(store::JournalOpen(s.w));
  store::BeginGroup(s.w, "test");
  ASSERT_GE(store::InsertLineAfter(s.w, 2, "0 @S9@ SOUR"), 0);
  ASSERT_EQ(store::ReadLine(s.w, 1), 0);
  store::SetText(s.w.current, "0 @I2@ INDI");
  ASSERT_EQ(store::WriteLine(s.w, 1), 0);
  EXPECT_EQ(check::FindLevel0Label(s.w, "@S9@"), 4);
  EXPECT_EQ(check::FindLevel0Label(s.w, "@I2@"), 1);
  EXPECT_EQ(check::FindLevel0Label(s.w, "@I1@"), -1);
  EXPECT_EQ(s.CheckTexts(), (Lines{"2: the individuals' index entry I1@ names a line that does not open @I1@",
                                   "2: @I2@ has no index entry"}));
  store::EndGroup(s.w);
  store::CloseJournal(s.w);
}

}  // namespace
