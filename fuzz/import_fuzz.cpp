// Imports arbitrary bytes as a GEDCOM file, checks the work files, saves
// them back and checks the round-trip invariants (round_trip_check.h).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "check/check.h"
#include "check/result.h"
#include "fuzz/round_trip_check.h"
#include "gedcom_io/import_export.h"
#include "store/work_files.h"

namespace {

// The directory of the files of one input: PELORIN_FUZZ_DIR when set
// (run.sh makes one in memory and removes it afterwards), else a new one in
// /tmp.
const std::string& WorkDir() {
  static const std::string dir = [] {
    if (const char* given = std::getenv("PELORIN_FUZZ_DIR"); given && *given) return std::string(given);
    char pattern[] = "/tmp/pelorin-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern);
  }();
  return dir;
}

// Real files, without flushing a save to the disk: the fuzzer saves
// thousands of documents, and waiting for each one to reach the disk only
// slows it down. The save's temporary file and rename are still exercised.
class NoSyncFileLayer : public store::FileLayer {
 public:
  int Sync(int fd) override { return fd < 0 ? store::kErrFileClosed : 0; }
};

void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "round trip broken: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = WorkDir();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string gedcom = dir + "/fuzz.ged", saved = dir + "/saved.ged";
  {
    std::ofstream out(gedcom, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  NoSyncFileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, gedcom, dir);
  // The import makes the line checks in its pass, as the editor's load does.
  check::ImportLineCheck lineCheck;
  check::StartImportLineCheck(lineCheck);
  gedcom_io::ImportHooks hooks;
  hooks.onRecord = [&](std::string_view text, int32_t record) { check::ImportLineCheckRecord(lineCheck, text, record); };
  gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, gedcom, dir, hooks);
  check::FinishImportLineCheck(lineCheck);
  if (r.outcome != gedcom_io::ImportOutcome::kImported) Fail("import failed");
  if (store::OpenWorkFiles(w) != 0) Fail("reopen failed");
  auto problems = store::CheckWorkFiles(w);
  for (const std::string& p : problems) {
    // An index entry whose label is not in its line can come from any text
    // holding "@ INDI" or "@ FAM"; everything else is a fault.
    if (p.find(" entry ") == std::string::npos) Fail("work files:", p);
  }
  // The integrity checks read any text and any fresh work files without
  // harm; a fresh import's chain is whole.
  {
    check::Checker text;
    check::StartCheck(text, {});
    check::CheckGedcomFile(text, files, gedcom);
    check::Checker work;
    check::CheckResult whole;
    std::vector<std::string> said, saidThroughAFile;
    auto say = [](std::vector<std::string>& to, const check::Problem& p) {
      to.push_back(std::to_string(p.line) + " " + std::to_string(p.record) + " " + std::to_string(int(p.kind)) + " " +
                   std::to_string(int(p.severity)) + " " + p.message);
    };
    check::StartCheck(work, [&](const check::Problem& p) {
      if (p.kind == check::ProblemKind::kWorkFiles &&
          (p.message.find("chain") != std::string::npos || p.message.find("links back") != std::string::npos))
        Fail("work-file check:", p.message);
      check::Collect(whole, p);
      say(said, p);
    });
    check::CheckStoredDocument(work, w);
    // Through the temporary file, a few labels a part: the same problems in the same order.
    check::Checker spilled;
    spilled.labelBudget = 0;
    spilled.labelsPerPart = 2;
    check::StartCheck(spilled, [&](const check::Problem& p) { say(saidThroughAFile, p); });
    check::CheckStoredDocument(spilled, w);
    if (saidThroughAFile != said) Fail("the check through a temporary file says otherwise than the whole check");
    // The import's line checks and those between lines give the whole check's result.
    if (!lineCheck.result.tooMany) {
      const std::vector<uint64_t> hidden = check::LinesHiddenIfLabelTwice(lineCheck.result);
      std::vector<uint64_t> twice;
      check::CheckResult between;
      check::Checker b;
      check::StartCheck(
          b,
          [&](const check::Problem& p) {
            if (p.kind == check::ProblemKind::kDuplicateLabel &&
                std::binary_search(hidden.begin(), hidden.end(), p.line))
              twice.push_back(p.line);
            check::Collect(between, p);
          },
          check::CheckPart::kBetweenLines);
      check::CheckStoredDocument(b, w);
      const check::CheckResult joined = check::JoinResults(lineCheck.result, between, twice);
      if (joined.counts != whole.counts) Fail("the check in halves counts otherwise than the whole check");
      const std::vector<check::Problem> x = check::SortedByKind(joined.problems), y = check::SortedByKind(whole.problems);
      if (x.size() != y.size()) Fail("the check in halves lists otherwise than the whole check");
      for (size_t i = 0; i < x.size(); ++i)
        if (x[i].line != y[i].line || x[i].record != y[i].record || x[i].kind != y[i].kind ||
            x[i].severity != y[i].severity || x[i].message != y[i].message)
          Fail("the check in halves lists otherwise than the whole check:", y[i].message);
    }
  }
  // A UTF-16 input is stored as UTF-8; its lines are those of the UTF-8.
  const std::string utf8 = round_trip::AsUtf8(bytes);
  std::vector<std::string> lines = round_trip::InputLines(utf8);
  int e = gedcom_io::ExportWorkFile(w, saved);
  if (lines.empty()) {
    if (e != store::kErrShortRead) Fail("empty document saved, error", std::to_string(e));
  } else {
    if (e != 0) Fail("export failed");
    std::ifstream in(saved, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    // A save without an edit gives back the bytes read; only a UTF-16 file
    // that its UTF-8 does not give back exactly (a lone surrogate, a cut
    // last unit) comes back with U+FFFD in their place.
    if (round_trip::ExactUtf16(bytes) ? got.str() != bytes : round_trip::AsUtf8(got.str()) != utf8)
      Fail("saved bytes differ");
    // Work files of an earlier version (no side file): the lines as stored.
    // (Not for UTF-16 input: there the old save follows the header's last
    // CHAR line, which the side file's byte order replaces.)
    if (text::DetectUtf16(bytes) == text::Utf16Order::kNone) {
      store::CloseWorkFiles(w);
      (void)store::DeleteOriginalForms(w);
      if (store::OpenWorkFiles(w) != 0) Fail("reopen failed");
      if (gedcom_io::ExportWorkFile(w, saved) != 0) Fail("export without the side file failed");
      std::ifstream again(saved, std::ios::binary);
      std::stringstream old;
      old << again.rdbuf();
      if (old.str() != round_trip::ExpectedExport(bytes)) Fail("saved lines differ without the side file");
    }
  }
  store::CloseWorkFiles(w);
  for (auto* f : {&w.wrk, &w.idx, &w.fdx}) files.Delete(f->name);
  (void)store::DeleteOriginalForms(w);
  files.Delete(saved);
  return 0;
}
