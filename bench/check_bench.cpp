// Measures the checks (integrity and grammar) on a generated GEDCOM 5.5.1 file of about 200 MB
// (about 7 million lines, 700,000 individuals and 350,000 families, the
// sources at the end so that every citation points forwards): the import of
// the file beside them, the check of the text (as `pelorin --check` runs
// it) and the check of the work files (as Alt-C runs it). Each runs in a
// child process of its own, so that its peak resident memory is its own.
//
//   pelorin_check_bench [--persons=700000] [--dir=DIR] [--generate=OUT.ged] [FILE.ged]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <algorithm>
#include <vector>

#include "bench/bench_files.h"
#include "check/check.h"
#include "editor/commands.h"
#include "editor/editor.h"
#include "gedcom_io/import_export.h"
#include "page/structure_page.h"
#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/scripted_console.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

// The check of a written line, as the editor runs it when the cursor leaves
// an edited line: for individuals spread over the file, their FAMS line
// pointed at another family (one-way), at a missing one, at an individual,
// and put back, and their name changed. Returns the microseconds of every
// call.
std::vector<double> TimeLineChecks(store::WorkFiles& w, int samples) {
  std::vector<double> us;
  ui::ScriptedConsole console;
  ui::Ui u;
  u.console = &console;
  ui::FrameState frame;
  page::EditorState ed;
  page::BindEditorState(ed, u, frame, w);
  editor::InstallEditorCommands(ed);
  editor::DefineEditorFields(ed);
  int row = 1;
  ed.commands.checkAfterLoad(ed, row);
  // The check runs behind the editor: here to its end before the edits.
  while (u.background && u.background() == ui::Ui::Background::kMore) {
  }
  const int64_t persons = store::IndexRecordCount(w.idx);
  for (int k = 0; k < samples; ++k) {
    const int64_t i = (persons / samples) * k + 3;
    if (store::ReadIndex(w, w.idx, i)) break;
    page::FillPage(ed);
    if (page::ReadStartRecord(ed, w.indexBuffer.record)) break;
    page::LoadStructure(ed, false);
    for (int line = 2; line <= ed.page.lineCount && line <= 19; ++line) {
      std::string& text = ed.page.lines[line];
      const bool fams = text.rfind("1 FAMS ", 0) == 0, name = text.rfind("1 NAME ", 0) == 0;
      if (!fams && !name) continue;
      const std::string original = text;
      std::vector<std::string> edits;
      if (fams) edits = {"1 FAMS @F" + std::to_string(i + 7) + "@", "1 FAMS @F0@", "1 FAMS @I1@", original};
      else edits = {original + "x", original};
      std::string before = original;
      for (const std::string& e : edits) {
        text = e;
        auto t0 = Clock::now();
        ed.commands.checkWrittenLine(ed, line, before);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        before = e;
      }
    }
  }
  return us;
}

// Runs `work` in a child process; returns its seconds (written through a
// pipe) and its peak resident memory in kB.
bool InChild(const std::function<bool()>& work, double& seconds, long& peakKb) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto t0 = Clock::now();
    bool ok = work();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!ok) s = -1;
    ssize_t n = write(fds[1], &s, sizeof s);
    _exit(n == sizeof s ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], &seconds, sizeof seconds);
  close(fds[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  peakKb = u.ru_maxrss;
  return got == sizeof seconds && seconds >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int persons = 700000;
  std::string dir = std::filesystem::temp_directory_path().string(), given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--persons=", 0) == 0) persons = std::stoi(a.substr(10));
    else if (a.rfind("--dir=", 0) == 0) dir = a.substr(6);
    else if (a.rfind("--generate=", 0) == 0) return bench::GenerateLinked(a.substr(11), persons) > 0 ? 0 : 1;
    else given = a;
  }
  std::string work = dir + "/pelorin_check_bench_" + std::to_string(getpid());
  std::filesystem::create_directories(work);
  std::string gedcom = given.empty() ? work + "/bench.ged" : given;
  if (given.empty()) {
    int64_t lines = bench::GenerateLinked(gedcom, persons);
    std::printf("generated %s: %.1f MB, %lld lines, %d individuals\n", gedcom.c_str(),
                double(std::filesystem::file_size(gedcom)) / 1e6, static_cast<long long>(lines), persons);
  }

  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, gedcom, work);
  double importS = 0, textS = 0, workS = 0;
  long importKb = 0, textKb = 0, workKb = 0;
  uint64_t textProblems = 0, workProblems = 0;
  bool ok = InChild([&] { return gedcom_io::ImportToWorkFiles(w, gedcom, work).outcome ==
                                gedcom_io::ImportOutcome::kImported; },
                    importS, importKb);
  ok = ok && InChild([&] {
         check::Checker c;
         check::StartCheck(c, [&](const check::Problem&) {});
         bool done = check::CheckGedcomFile(c, files, gedcom) == 0;
         textProblems = c.problems;
         if (textProblems) std::printf("  (the text check found %llu problems)\n", (unsigned long long)textProblems);
         return done;
       }, textS, textKb);
  ok = ok && InChild([&] {
         check::Checker c;
         check::StartCheck(c, [&](const check::Problem&) {});
         bool done = store::OpenWorkFiles(w) == 0 && check::CheckStoredDocument(c, w) == 0;
         workProblems = c.problems;
         if (workProblems) std::printf("  (the work-file check found %llu problems)\n", (unsigned long long)workProblems);
         return done;
       }, workS, workKb);
  double lineP50 = 0, lineP99 = 0, lineMax = 0;
  size_t lineCalls = 0;
  if (ok) {
    // In this process: the numbers come back with it.
    store::WorkFiles ew;
    ew.files = &files;
    store::AssignNames(ew, gedcom, work);
    ok = store::OpenWorkFiles(ew) == 0;
    std::vector<double> us = ok ? TimeLineChecks(ew, 2000) : std::vector<double>{};
    store::CloseWorkFiles(ew);
    std::sort(us.begin(), us.end());
    lineCalls = us.size();
    if (!us.empty()) {
      lineP50 = us[us.size() / 2];
      lineP99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
      lineMax = us.back();
    }
  }
  if (!ok) {
    std::fprintf(stderr, "check bench: a run failed\n");
    return 1;
  }
  std::printf("%-28s %8s %10s %12s\n", "", "seconds", "peak MB", "x import");
  std::printf("%-28s %8.3f %10.1f %12s\n", "import", importS, importKb / 1024.0, "1.00");
  std::printf("%-28s %8.3f %10.1f %12.2f\n", "check of the text (--check)", textS, textKb / 1024.0, textS / importS);
  std::printf("%-28s %8.3f %10.1f %12.2f\n", "check of the work files", workS, workKb / 1024.0, workS / importS);
  std::printf("check of a written line: %zu calls, p50 %.1f us, p99 %.1f us, max %.1f us\n", lineCalls, lineP50,
              lineP99, lineMax);
  std::printf("goals: each check at most 2 s and 2 x the import, peak at most 64 MB; a written line under 100 us at p99;\n"
              "       the text check with the grammar at most 1.2 x the one without it (1.3 s on 200 MB)\n");
  std::filesystem::remove_all(work);
  return 0;
}
