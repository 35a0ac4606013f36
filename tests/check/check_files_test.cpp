// The checks over whole files: the planted 20-problem file, the shared
// samples, a pipe, and the work files with their index files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

std::string Text(const check::Problem& p) {
  return std::to_string(p.line) + (p.severity == check::Severity::kError ? ": error: " : ": warning: ") + p.message;
}

// Every problem with its severity, or (integrity) only those of the
// pointers, links, labels, line forms, continuations and dates, without it.
Lines CheckFile(const std::string& path, int* error = nullptr, bool integrity = false) {
  Lines out;
  check::Checker c;
  check::StartCheck(c, [&](const check::Problem& p) {
    if (!integrity) out.push_back(Text(p));
    else if (p.kind <= check::ProblemKind::kWorkFiles) out.push_back(std::to_string(p.line) + ": " + p.message);
  });
  store::FileLayer files;
  int e = check::CheckGedcomFile(c, files, path);
  if (error) *error = e;
  return out;
}

// Every problem planted, in the order the check reports them: first what a
// line shows by itself, then what lies between lines; nothing else (the
// file is 5.5.1 with a full header: the grammar finds nothing more).
const Lines kTwentyProblems = {
    "9: error: CONC under HEAD, which takes no text",
    "30: warning: \"31 FEB 1822\" names a day its month does not have",
    "42: warning: \"29 FEB 1900\" names a day its month does not have",
    "48: error: CONC is separated from the BIRT line it continues",
    "50: error: @I1@ is also the label of line 12",
    "58: error: FAMC has an empty pointer",
    "64: error: level 3 follows level 1",
    "88: error: \"Abt. 1858\" is not a valid date",
    "90: error: HUSB holds text, not a pointer",
    "91: error: WIFE has an empty pointer",
    "92: error: CONT under FAM, which takes no text",
    "97: error: CONT has subordinate lines",
    "103: error: not a GEDCOM line: it has no level",
    "39: error: @F7@ names no record",
    "40: error: FAMS @I4@ names an individual, not a family",
    "59: error: ASSO @S1@ names a source, not an individual",
    "68: warning: @F3@ has no HUSB or WIFE @I6@ back",
    "74: warning: @I5@ has no FAMC @F1@ back",
    "85: error: @I9@ names no record",
    "86: error: SOUR @N1@ names a note, not a source",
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

// Each shared sample: how many errors and warnings the check finds, and one
// problem of each sort with the line it is on, read from the file. The
// samples written by programs break the grammar in many places (a value on
// an event that takes none, months in small letters, tags of their own
// without the _); the torture tests carry 5.5 forms that 5.5.1 dropped.
struct Confirmed {
  uint64_t line;
  const char* text;     // the line begins so
  const char* problem;  // "error: message"
};
struct SampleCase {
  const char* name;
  uint64_t errors, warnings;
  std::vector<Confirmed> confirmed;
};

const std::vector<SampleCase>& SampleCases() {
  // The 5.5 torture test, with CR line ends and with LF ones.
  static const std::vector<Confirmed> kTorture55 = {
      {40, R"x(2 CONT )x", R"x(error: a blank after CONT but no value)x"},
      {173, R"x(2 FORM jpeg)x", R"x(error: FORM is not allowed under OBJE (5.5.1))x"},
      {175, R"x(2 FILE ImgFile.JPG)x", R"x(error: FILE must have a FORM line (5.5.1))x"},
      {180, R"x(2 DATE 7 Sep 2000)x", R"x(error: "7 Sep 2000" is not an exact date (day, month, year) (5.5.1))x"},
      {453, R"x(4 NOTE @N26@)x", R"x(error: NOTE is not allowed under OBJE (5.5.1))x"},
      {485, R"x(3 SOUR @SOURCE1@)x", R"x(error: SOUR is not allowed under PLAC (5.5.1))x"},
      {486, R"x(2 AGE 76)x", R"x(error: AGE must be an age such as "3y 2m 10d" or CHILD (5.5.1), got "76")x"},
      {513, R"x(1 BAPM Y)x", R"x(error: BAPM takes no value (5.5.1), got "Y")x"},
  };
  static const std::vector<SampleCase> cases = {
    {"EnglishTudorRoyalFamily.ged", 1179, 0, {
      {9, R"x(1 DATE 4 Jan 2026)x", R"x(error: "4 Jan 2026" is not an exact date (day, month, year) (5.5.1))x"},
      {18, R"x(1 COMM Sourced from FamilySearch)x", R"x(error: COMM is not allowed under SUBM (5.5.1))x"},
      {31, R"x(2 DATE 28 Jan 1456-1457)x", R"x(error: "28 Jan 1456-1457" is not a valid date)x"},
      {2241, R"x(2 SOUR @S2@)x", R"x(error: SOUR is not allowed under NOTE (5.5.1))x"},
    }},
    {"Issue_64.ged", 2, 6, {
      {1, R"x()x", R"x(warning: a blank line)x"},
      {1, R"x()x", R"x(error: the file does not begin with 0 HEAD)x"},
      {2, R"x(0 HEAD)x", R"x(error: HEAD must have a SUBM line (5.5.1))x"},
    }},
    {"Lord+of+the+Rings+Family+Tree.ged", 111, 1, {
      {5, R"x(1 DATE 04 Jan 2004)x", R"x(error: "04 Jan 2004" is not an exact date (day, month, year) (5.5.1))x"},
      {7, R"x(1 CHAR ANSI)x", R"x(error: CHAR must be one of ANSEL, UTF-8, UNICODE, ASCII (5.5.1), got "ANSI")x"},
      {1, R"x(0 HEAD)x", R"x(error: HEAD must have a SUBM line (5.5.1))x"},
      {1108, R"x()x", R"x(warning: a blank line)x"},
    }},
    {"Queen.ged", 12764, 0, {
      {7, R"x(1 SOUR )x", R"x(error: a blank after SOUR but no value)x"},
      {8, R"x(2 NAME )x", R"x(error: a blank after NAME but no value)x"},
      {13, R"x(1 DEST )x", R"x(error: a blank after DEST but no value)x"},
      {15, R"x(2 TIME 12:02:31 )x", R"x(error: TIME must be a time hh:mm:ss (5.5.1), got "12:02:31 ")x"},
      {20, R"x(0  _PUBLISH)x", R"x(error: two blanks where one parts the line)x"},
      {21, R"x(1 _USERNAME )x", R"x(error: a blank after _USERNAME but no value)x"},
      {27, R"x(0 @U2@ SUBM)x", R"x(error: SUBM must have a NAME line (5.5.1))x"},
      {33, R"x(1 EMAIL )x", R"x(error: a blank after EMAIL but no value)x"},
    }},
    {"TGC551LF.ged", 278, 0, {
      {40, R"x(2 CONT )x", R"x(error: a blank after CONT but no value)x"},
      {173, R"x(2 FORM jpeg)x", R"x(error: FORM is not allowed under OBJE (5.5.1))x"},
      {175, R"x(2 FILE ImgFile.JPG)x", R"x(error: FILE must have a FORM line (5.5.1))x"},
      {180, R"x(2 DATE 7 Sep 2000)x", R"x(error: "7 Sep 2000" is not an exact date (day, month, year) (5.5.1))x"},
      {463, R"x(3 SOUR @SOURCE1@)x", R"x(error: SOUR is not allowed under PLAC (5.5.1))x"},
      {464, R"x(2 AGE 76)x", R"x(error: AGE must be an age such as "3y 2m 10d" or CHILD (5.5.1), got "76")x"},
      {491, R"x(1 BAPM Y)x", R"x(error: BAPM takes no value (5.5.1), got "Y")x"},
      {581, R"x(1 ADOP Y)x", R"x(error: ADOP takes no value (5.5.1), got "Y")x"},
    }},
    {"TGC55C.ged", 285, 0, kTorture55},
    {"TGC55CLF.ged", 285, 0, kTorture55},
    {"cont-conc.ged", 17, 0, {
      {1, R"x(0 HEAD)x", R"x(error: HEAD must have a SOUR line (5.5.1))x"},
      {1, R"x(0 HEAD)x", R"x(error: HEAD must have a SUBM line (5.5.1))x"},
      {49, R"x(1 CONC  lines using CONC tags for concatenation and CONT tags for actual)x", R"x(error: CONC under INDI, which takes no text)x"},
      {50, R"x(1 CONT line breaks.)x", R"x(error: CONT under INDI, which takes no text)x"},
    }},
    {"gedcom7-date-all.ged", 0, 52, {
      {266, R"x(2 DATE TO 31 NOV 1042)x", R"x(warning: "TO 31 NOV 1042" names a day its month does not have)x"},
    }},
    {"pres2020.ged", 143, 0, {
      {189, R"x(1 BURI West Hill Cem,)x", R"x(error: BURI takes no value (5.5.1), got "West Hill Cem,")x"},
      {378, R"x(1 RESI Age: 57; Occupation: Farmer; CannotRead: Yes; CannotWrite: Yes; Enumer)x", R"x(error: RESI takes no value (5.5.1), got "Age: 57; Occupation: Farmer; CannotRead: Yes; CannotWrite: Y")x"},
      {1635, R"x(1 DEAT Whitesides Cemetery)x", R"x(error: DEAT takes Y or nothing (5.5.1), got "Whitesides Cemetery")x"},
      {1766, R"x(1 BIRT Whitesides Cemetery)x", R"x(error: BIRT takes Y or nothing (5.5.1), got "Whitesides Cemetery")x"},
      {6510, R"x(1 FSID GQS9-2KW)x", R"x(error: FSID is not allowed under INDI (5.5.1))x"},
      {12972, R"x(1 DEAT on the steamship, "Minnehaha")x", R"x(error: DEAT takes Y or nothing (5.5.1), got "on the steamship, "Minnehaha"")x"},
      {21117, R"x(1 NAME Gerald R/Jr/Ford/)x", R"x(error: NAME must be a name with at most one surname between two slashes (5.5.1), got "Gerald R/Jr/Ford/")x"},
      {45016, R"x(1 MARR 1st Presby Chur.,)x", R"x(error: MARR takes Y or nothing (5.5.1), got "1st Presby Chur.,")x"},
    }},
    {"royal92.ged", 105, 1, {
      {1, R"x(0 HEAD)x", R"x(warning: the header names no GEDCOM version (HEAD.GEDC.VERS): read as 5.5.1)x"},
      {1, R"x(0 HEAD)x", R"x(error: HEAD must have a SUBM line (5.5.1))x"},
      {13, R"x(1 COMM >> In a message to Cliff Manis (cmanis@csoftec.csf.com))x", R"x(error: COMM is not allowed under SUBM (5.5.1))x"},
      {2684, R"x(2 DATE        1815/1816)x", R"x(error: "       1815/1816" is not a valid date)x"},
      {23297, R"x(1 DIV N)x", R"x(error: DIV takes no value (5.5.1), got "N")x"},
    }},
    {"structural-torture.ged", 3, 0, {
      {1, R"x(0 HEAD)x", R"x(error: HEAD must have a SUBM line (5.5.1))x"},
      {15, R"x(0 @N2@ NOTE @N1@)x", R"x(error: NOTE takes text, not a pointer (5.5.1))x"},
      {20, R"x(1 BUST Marble bust in city hall)x", R"x(error: BUST is not allowed under INDI (5.5.1))x"},
    }},
  };
  return cases;
}

TEST(CheckFiles, SharedSamplesHaveExactlyTheseProblems) {
  PELORIN_NEED_SAMPLES(dir);
  for (const SampleCase& sc : SampleCases()) {
    SCOPED_TRACE(sc.name);
    const std::string path = dir + "/" + sc.name;
    std::vector<check::Problem> problems;
    check::Checker c;
    check::StartCheck(c, [&](const check::Problem& p) { problems.push_back(p); });
    store::FileLayer files;
    ASSERT_EQ(check::CheckGedcomFile(c, files, path), 0);
    EXPECT_EQ(c.errors, sc.errors);
    EXPECT_EQ(c.problems - c.errors, sc.warnings);
    const std::vector<std::string> lines = FileLines(test_support::ReadFile(path));
    for (const Confirmed& k : sc.confirmed) {
      SCOPED_TRACE(std::to_string(k.line) + ": " + k.problem);
      ASSERT_LE(k.line, lines.size());
      std::string line = lines[k.line - 1];
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      EXPECT_EQ(line.substr(0, std::strlen(k.text)), k.text);
      bool found = false;
      for (const check::Problem& p : problems) found = found || Text(p) == std::to_string(k.line) + ": " + k.problem;
      EXPECT_TRUE(found);
    }
  }
  // The UTF-16 sample is read converted, and is sound.
  Lines none = CheckFile(dir + "/gedcom551-char_utf16le-2.ged");
  EXPECT_EQ(none, Lines{});
}

// A blank first line: the import refuses the file ("Not a valid GedCom
// Header"), and the check says why, once, at line 1; the blank lines inside
// the header are skipped as everywhere.
TEST(CheckFiles, ABlankFirstLineIsReportedAtLine1) {
  test_support::TempDir dir;
  dir.Write("blank_first.ged", "\n0 HEAD\n1 GEDC\n\n\n2 VERS 5.5\n1 CHAR ASCII\n0 @I1@ INDI\n0 TRLR\n");
  EXPECT_EQ(CheckFile(dir.File("blank_first.ged"), nullptr, true), Lines{"1: the file does not begin with 0 HEAD"});
  PELORIN_NEED_SAMPLES(samples);
  EXPECT_EQ(CheckFile(samples + "/Issue_64.ged", nullptr, true), Lines{"1: the file does not begin with 0 HEAD"});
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
  // The problems of the pointers, links, labels, lines, continuations,
  // dates and work files (all: every one).
  std::vector<check::Problem> Check(bool all = false) {
    std::vector<check::Problem> out;
    check::Checker c;
    check::StartCheck(c, [&](const check::Problem& p) {
      if (all || p.kind <= check::ProblemKind::kWorkFiles) out.push_back(p);
    });
    EXPECT_EQ(check::CheckStoredDocument(c, w), 0);
    return out;
  }
  Lines CheckTexts() {
    Lines out;
    for (const check::Problem& p : Check()) out.push_back(std::to_string(p.line) + ": " + p.message);
    return out;
  }
};

TEST(CheckStoredDocument, TheDocumentInTheWorkFileChecksLikeTheText) {
  WorkSession s(test_support::ReadFile(kTwenty));
  // The import trims and keeps every line: the same lines, the same problems.
  Lines texts;
  for (const check::Problem& p : s.Check(true)) texts.push_back(Text(p));
  EXPECT_EQ(texts, kTwentyProblems);
}

TEST(CheckStoredDocument, ProblemsNameTheirRecord) {
  WorkSession s("0 HEAD\r\n0 @I1@ INDI\r\n1 FAMS @F9@\r\n1 BIRT\r\n2 DATE 31 FEB 1900\r\n0 TRLR\r\n");
  std::vector<check::Problem> problems = s.Check();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 5u);
  EXPECT_EQ(problems[0].record, 4);
  EXPECT_EQ(problems[1].line, 3u);
  const std::vector<check::LineLocation> at = check::LocateLines(s.w, {3, 7});
  EXPECT_EQ(at[0].record, 2);
  EXPECT_EQ(at[0].structure, 1);
  EXPECT_EQ(at[0].section, 1);
  EXPECT_EQ(at[1].record, -1);  // past the trailer
}

void WriteIndex(store::WorkFiles& w, store::RecordFile& f, int64_t n, const std::string& label, int32_t record) {
  store::SetLabel(w.indexBuffer, label);
  w.indexBuffer.record = record;
  uint8_t raw[store::kIndexRecordSize];
  store::EncodeIndex(w.indexBuffer, raw);
  ASSERT_EQ(w.files->WriteAt(f.fd, n * store::kIndexRecordSize, raw, sizeof raw), 0);
}

TEST(CheckStoredDocument, IndexEntriesAndTheChain) {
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

TEST(CheckStoredDocument, ABrokenChain) {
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

// The labels of the level-0 lines read by record number (as the editor
// reads those appended since its table was made) are those the walk along
// the chain finds, with their kind and record: in the planted file and in
// every shared sample, all records read by number.
TEST(CheckStoredDocument, Level0LabelsByRecordNumberAreThoseOfTheChain) {
  std::vector<std::string> files{kTwenty};
  if (const test_support::OutsideNeed samples = test_support::FindSamples(); samples.missing.empty())
    for (const auto& entry : std::filesystem::directory_iterator(samples.path))
      if (entry.path().extension() == ".ged") files.push_back(entry.path().string());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file, std::ios::binary);
    WorkSession s(std::string(std::istreambuf_iterator<char>(in), {}));
    for (bool withIndexed : {false, true}) {
      check::Checker walked, read;
      check::StartCheck(walked, {});
      check::StartCheck(read, {});
      check::AddLevel0Labels(walked, s.w, withIndexed);
      check::AddLevel0LabelsOf(read, s.w, 0, store::LineRecordCount(s.w), withIndexed);
      int labels = 0;
      for (int32_t n = 0; n >= 0 && n < store::LineRecordCount(s.w); ++n) {
        store::LineRecord r;
        ASSERT_EQ(store::PeekLine(s.w, n, r), 0);
        if (store::Text(r) == "0 TRLR") break;  // (a fresh import's chain is in record order)
        const check::LineParts p = check::ParseLine(store::Text(r));
        if (!p.valid || p.level != 0 || p.label.empty()) continue;
        const check::LabelInfo a = check::LookUpLabel(walked, p.label), b = check::LookUpLabel(read, p.label);
        EXPECT_EQ(a.kind, b.kind) << p.label;
        EXPECT_EQ(a.record, b.record) << p.label;
        ++labels;
      }
      EXPECT_GT(labels, 0);
    }
  }
}

// While a journal group is open its writes are not in the files yet: the
// walks see them as the store does.
TEST(CheckStoredDocument, AnOpenJournalGroupsWritesAreSeen) {
  WorkSession s("0 HEAD\r\n0 @I1@ INDI\r\n1 NAME Ann\r\n0 TRLR\r\n");
  store::OpenJournal(s.w);
  ASSERT_TRUE(store::JournalOpen(s.w));
  store::BeginGroup(s.w, "test");
  ASSERT_GE(store::InsertLineAfter(s.w, 2, "0 @S9@ SOUR"), 0);
  ASSERT_EQ(store::ReadLine(s.w, 1), 0);
  store::SetText(s.w.current, "0 @I2@ INDI");
  ASSERT_EQ(store::WriteLine(s.w, 1), 0);
  check::Checker labels;
  check::StartCheck(labels, [](const check::Problem&) {});
  // A label forgotten before the records are kept (as the editor's look-up
  // does) leaves every later label its record.
  check::SetLabel(labels, "@X1@", check::RecordKind::kNone, -1);
  check::AddLevel0Labels(labels, s.w);
  EXPECT_EQ(check::LookUpLabel(labels, "@S9@").record, 4);
  EXPECT_EQ(check::LookUpLabel(labels, "@I2@").record, 1);
  EXPECT_EQ(check::LookUpLabel(labels, "@I1@").kind, check::RecordKind::kNone);
  EXPECT_EQ(check::LookUpLabel(labels, "@X1@").record, -1);
  // Without the records the index files hold.
  check::Checker others;
  check::StartCheck(others, {});
  check::AddLevel0Labels(others, s.w, /*withIndexed=*/false);
  EXPECT_EQ(check::LookUpLabel(others, "@S9@").record, 4);
  EXPECT_EQ(check::LookUpLabel(others, "@I2@").kind, check::RecordKind::kNone);
  EXPECT_EQ(s.CheckTexts(), (Lines{"2: the individuals' index entry I1@ names a line that does not open @I1@",
                                   "2: @I2@ has no index entry"}));
  EXPECT_EQ(store::EndGroup(s.w), 0);
  store::CloseJournal(s.w);
}

}  // namespace
