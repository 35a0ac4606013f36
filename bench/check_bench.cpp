// Measures the checks (integrity and grammar) on a generated GEDCOM 5.5.1 file of about 200 MB
// (about 7 million lines, 700,000 individuals and 350,000 families, the
// sources at the end so that every citation points forwards; about 1 GB
// with PELORIN_BENCH_1GB=1): the import of the file beside them, the import
// with the line checks in its own pass, the check of the text (as `pelorin
// --check` runs it), the whole check of the work files (as Alt-C runs it,
// and as the check behind the editor ran after every load before the line
// checks went into the import), and the checks between lines that are left
// for behind the editor after a fresh import (its time is the wait for the
// problem line). Each runs in a child process of its own, so that its peak
// resident memory is its own. Then the check of a written line in the
// editor, and the heap the editor's check session holds once the check
// behind it has ended.
//
// --label-budget=N makes the checks of the text and the work files go
// through the temporary file past N labels (0: always), as a larger file's do.
//
//   pelorin_check_bench [--persons=700000] [--dir=DIR] [--label-budget=N] [--generate=OUT.ged] [FILE.ged]
#include <malloc.h>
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
#include "check/result.h"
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
double heapAfterCheckMb = 0;  // the heap the check session holds when the check has ended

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
  const size_t heapBefore = mallinfo2().uordblks;
  ed.commands.checkAfterLoad(ed, row);
  // The check runs behind the editor: here to its end before the edits.
  while (u.background && u.background() == ui::Ui::Background::kMore) {
  }
  heapAfterCheckMb = double(mallinfo2().uordblks - std::min(heapBefore, mallinfo2().uordblks)) / (1 << 20);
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

// The figures a child sends back beside its seconds.
struct Phases {
  double seconds[2] = {0, 0};
  double cpu[2] = {0, 0};   // processor seconds (user and system) of each phase
  long peakKb[2] = {0, 0};  // peak resident memory at the end of each phase
  uint64_t problems[2] = {0, 0};
};

double CpuSoFar() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakKbSoFar() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs `work` in a child process that sends back `phases` when it ends;
// false when it failed.
bool PhasesInChild(const std::function<bool(Phases&)>& work, Phases& phases) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Phases p;
    const bool ok = work(p);
    ssize_t n = ok ? write(fds[1], &p, sizeof p) : 0;
    _exit(n == sizeof p ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], &phases, sizeof phases);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == sizeof phases && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs `work` in a child process; returns its seconds (written through a
// pipe) and its peak resident memory in kB.
double lastChildCpu = 0;  // processor seconds of the last InChild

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
  lastChildCpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  return got == sizeof seconds && seconds >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int persons = 700000;
  size_t labelBudget = check::kLabelBudget;  // past it the checks between lines go through a temporary file
  if (const char* big = std::getenv("PELORIN_BENCH_1GB"); big && std::string(big) == "1")
    persons = bench::PersonsForBytes(int64_t(1000) << 20);
  std::string dir = std::filesystem::temp_directory_path().string(), given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--persons=", 0) == 0) persons = std::stoi(a.substr(10));
    else if (a.rfind("--label-budget=", 0) == 0) labelBudget = std::stoul(a.substr(15));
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
  double importS = 0, textS = 0, workS = 0, importCpu = 0, textCpu = 0, workCpu = 0;
  long importKb = 0, textKb = 0, workKb = 0;
  uint64_t textProblems = 0, workProblems = 0;
  sync();  // the generated file on the disk: the import does not pay for its write-back
  bool ok = InChild([&] { return gedcom_io::ImportToWorkFiles(w, gedcom, work).outcome ==
                                gedcom_io::ImportOutcome::kImported; },
                    importS, importKb);
  importCpu = lastChildCpu;
  ok = ok && InChild([&] {
         check::Checker c;
         c.labelBudget = labelBudget;
         check::StartCheck(c, [&](const check::Problem&) {});
         bool done = check::CheckGedcomFile(c, files, gedcom) == 0;
         textProblems = c.problems;
         if (textProblems) std::printf("  (the text check found %llu problems)\n", (unsigned long long)textProblems);
         return done;
       }, textS, textKb);
  textCpu = lastChildCpu;
  ok = ok && InChild([&] {
         check::Checker c;
         c.labelBudget = labelBudget;
         check::StartCheck(c, [&](const check::Problem&) {});
         bool done = store::OpenWorkFiles(w) == 0 && check::CheckStoredDocument(c, w) == 0;
         workProblems = c.problems;
         if (workProblems) std::printf("  (the work-file check found %llu problems)\n", (unsigned long long)workProblems);
         return done;
       }, workS, workKb);
  workCpu = lastChildCpu;
  // A fresh import with the line checks in its pass, then the checks
  // between lines, joined: the load as the editor makes it now.
  // Into no work files again, as the import before (an import over work
  // files pays for the old ones' deletion).
  for (const std::string* name : {&w.wrk.name, &w.idx.name, &w.fdx.name, &w.formsName})
    if (!name->empty()) std::filesystem::remove(*name);
  sync();
  Phases folded;
  ok = ok && PhasesInChild([&](Phases& p) {
         check::ImportLineCheck lines;
         check::StartImportLineCheck(lines, true);  // on a worker, as the editor runs them
         gedcom_io::ImportHooks hooks;
         hooks.onRecord = [&](std::string_view text, int32_t record) {
           check::ImportLineCheckRecord(lines, text, record);
         };
         auto t0 = Clock::now();
         double c0 = CpuSoFar();
         if (gedcom_io::ImportToWorkFiles(w, gedcom, work, hooks).outcome != gedcom_io::ImportOutcome::kImported)
           return false;
         check::FinishImportLineCheck(lines);
         p.seconds[0] = Since(t0);
         p.cpu[0] = CpuSoFar() - c0;
         c0 = CpuSoFar();
         p.peakKb[0] = PeakKbSoFar();
         p.problems[0] = lines.result.Total();
         t0 = Clock::now();
         check::CheckResult between;
         check::Checker c;
         c.labelBudget = labelBudget;
         check::StartCheck(c, [&](const check::Problem& q) { check::Collect(between, q); },
                           check::CheckPart::kBetweenLines);
         if (store::OpenWorkFiles(w) != 0 || check::CheckStoredDocument(c, w) != 0) return false;
         const check::CheckResult joined = check::JoinResults(lines.result, between, {});
         check::ReleaseCheck(c);
         p.seconds[1] = Since(t0);
         p.cpu[1] = CpuSoFar() - c0;
         p.peakKb[1] = PeakKbSoFar();
         p.problems[1] = joined.Total();
         return true;
       }, folded);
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
  std::printf("%-40s %8s %8s %10s %10s\n", "", "seconds", "cpu s", "peak MB", "x import");
  auto row = [&](const char* what, double s, double cpu, long kb) {
    std::printf("%-40s %8.3f %8.3f %10.1f %10.2f\n", what, s, cpu, kb / 1024.0, s / importS);
  };
  row("import", importS, importCpu, importKb);
  row("import with the line checks in its pass", folded.seconds[0], folded.cpu[0], folded.peakKb[0]);
  row("check of the text (--check)", textS, textCpu, textKb);
  row("whole check of the work files", workS, workCpu, workKb);
  row("checks between lines (the problem line)", folded.seconds[1], folded.cpu[1], folded.peakKb[1]);
  std::printf("the line checks in the import: %.3f s (%.3f cpu s) more than the import alone; the text check alone %.3f s\n",
              folded.seconds[0] - importS, folded.cpu[0] - importCpu, textS);
  std::printf("the problem line after a fresh import: %.2f x the whole check (cpu %.2f x); problems %llu (line checks %llu)\n",
              folded.seconds[1] / workS, folded.cpu[1] / workCpu, (unsigned long long)folded.problems[1],
              (unsigned long long)folded.problems[0]);
  std::printf("check of a written line: %zu calls, p50 %.1f us, p99 %.1f us, max %.1f us\n", lineCalls, lineP50,
              lineP99, lineMax);
  std::printf("heap the check session holds after the check behind the editor ended: %.1f MB\n", heapAfterCheckMb);
  std::printf("goals: each check at most 2 s and 2 x the import, peak at most 64 MB; a written line under 100 us at p99;\n"
              "       the text check with the grammar at most 1.2 x the one without it (1.3 s on 200 MB);\n"
              "       memory during the load under 16 MB, under 64 MB while the check runs; the problem line\n"
              "       within 1.5 x the whole check\n");
  std::filesystem::remove_all(work);
  return 0;
}
