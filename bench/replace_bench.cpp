// A global replace of a common text beside `sed` doing the same on the
// original file, in the same run, with the replace's own peak memory; then
// its undo and redo, and the same after a restart (the history read back
// from the journal).
//
// The file (about 200 MB) holds individuals of seven lines, one of them a
// "2 DATE" line: the replace of DATE by DAT_ changes one line in seven
// (14%; about 1.2 million changes at 200 MB). The replace runs as the user
// runs it: F6's command (navigation::SearchCommand) answered "Replace",
// "DATE", no ignore case, "DAT_", not asking first, global, inside the
// journal group a key's command gets, on work files with their journal
// open, as the editor has them after a load.
//
// Each phase runs in a process of its own (this program again, with
// --phase), so that the peak memory shown is the replace's and not that of
// the generator or the import: the peak is reset (/proc/self/clear_refs)
// just before the measured step and read (VmHWM) after it.
//
//   replace  the global replace, committed         goal: <= 2 x sed, < 64 MB
//   undo     Ctrl-Z of it, then redo               goal: < 64 MB each
//   restart  the work files and journal opened again: the history is there,
//            the replace is undone and redone, and the saved file equals
//            sed's output                          goal: < 64 MB each
//
//   pelorin_replace_bench [--mb=N] [--dir=DIR]
//   pelorin_replace_bench --phase=generate|replace|restart --dir=DIR [--mb=N]
//       one phase alone on DIR/REPLACE.GED (for a profiler)
//
// 200 MB by default; PELORIN_BENCH_1GB=1 adds a file of 1000 MB (about 5.9
// million changes; about 8 GB of disk while it runs); --mb=N measures N MB
// alone. The files are made in DIR/replace_bench (default: a fresh folder
// under /tmp) and deleted at the end.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "gedcom_io/import_export.h"
#include "navigation/search.h"
#include "page/structure_page.h"
#include "store/journal.h"
#include "store/line_model.h"
#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/scripted_console.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalRatio = 2.0;
constexpr long kGoalKb = 64 * 1024;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
// CPU seconds (user and system) of this process, or of its children.
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The keys of the replace after F6, and the key for its final message.
const char* const kReplaceKeys = "<tab><ret>DATE<ret>nDAT_<ret>ny<wait:1>x";

// The scripted keys on the real clock (so that the progress is paced as on
// the terminal); the final message is noted when it is shown.
class BenchConsole : public ui::ScriptedConsole {
 public:
  std::string lastMessage;
  explicit BenchConsole(std::string_view keys) : ScriptedConsole(keys) {}
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }
  bool ReadKey(ui::Key& key, int timeoutMs) override {
    if (timeoutMs != 0)
      for (int row = 1; row <= ui::kScreenRows; ++row) {
        const std::string text = ui::RowText(shown, row);
        if (text.find("changes made") != std::string::npos) lastMessage = text.substr(0, text.find_last_not_of(' ') + 1);
      }
    return ScriptedConsole::ReadKey(key, timeoutMs);
  }
};

// Peak resident memory (VmHWM) in KB, and its reset to what is resident now.
long PeakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

// The program's state over the work files of `gedcom`, with the journal.
struct Session {
  BenchConsole console;
  ui::Ui u;
  ui::FrameState frame;
  store::WorkFiles w;
  page::EditorState ed;

  Session(const std::string& gedcom, const std::string& dir, const std::string& keys) : console(keys) {
    u.console = &console;
    frame.startDirectory = dir;
    frame.currentFileName = gedcom;
    page::BindEditorState(ed, u, frame, w);
    store::AssignNames(w, gedcom, dir);
  }
  bool Import(const std::string& gedcom, const std::string& dir) {
    return gedcom_io::ImportToWorkFiles(w, gedcom, dir).outcome == gedcom_io::ImportOutcome::kImported;
  }
  // As the load does: the work files, their counts, the journal (made, or
  // recovered with its history).
  bool Open() {
    if (store::OpenWorkFiles(w) != 0) return false;
    w.familyCount = static_cast<uint32_t>(store::IndexRecordCount(w.fdx));
    w.personCount = static_cast<uint32_t>(store::IndexRecordCount(w.idx));
    int error = 0;
    const std::string message = store::OpenJournal(w, &error);
    if (!message.empty() || error) {
      std::printf("journal: %s (error %d)\n", message.c_str(), error);
      return false;
    }
    if (store::ReadLine(w, 0) != 0) return false;
    w.lineBeingSplit = std::string(store::Text(w.current));
    page::ResetEditorState(ed);
    page::ReadStartRecord(ed, 0);
    page::LoadStructure(ed, true);
    return true;
  }
};

// Runs that did not work (a goal missed is shown, and fails nothing).
int failures = 0;
void Line(const char* what, double seconds, long peakKb, const std::string& more = "") {
  const bool ok = peakKb < kGoalKb;
  std::printf("%-8s %9.3f s   peak %7.1f MB (goal < 64 MB) %-6s %s\n", what, seconds, double(peakKb) / 1024,
              ok ? "ok" : "MISSED", more.c_str());
}

// Undo, then redo, each timed with its own peak.
bool UndoRedo(Session& s, const char* undoName, const char* redoName) {
  store::JournalStep step;
  bool done = false;
  ResetPeak();
  auto a = Clock::now();
  int e = store::Undo(s.w, step, &done);
  auto b = Clock::now();
  if (e || !done) {
    std::printf("%s failed (error %d)\n", undoName, e);
    return false;
  }
  Line(undoName, Seconds(a, b), PeakKb(), "\"" + step.description + "\"");
  ResetPeak();
  a = Clock::now();
  e = store::Redo(s.w, step, &done);
  b = Clock::now();
  if (e || !done) {
    std::printf("%s failed (error %d)\n", redoName, e);
    return false;
  }
  Line(redoName, Seconds(a, b), PeakKb());
  return true;
}

// Phase "replace": import, then the replace, its undo and redo.
// The replace as the user runs it: F6's command inside the journal group
// the editor's key dispatch makes for a key. Its time, CPU time and peak.
struct ReplaceRun {
  double seconds = 0, cpu = 0;
  long peakKb = 0;
  int error = 0;
  bool peakReset = false;
};
ReplaceRun RunReplace(Session& s) {
  ReplaceRun run;
  run.peakReset = ResetPeak();
  const double cpu = CpuSeconds();
  const auto a = Clock::now();
  store::BeginGroup(s.w, std::string(store::Text(s.w.current)), {s.ed.page.startRecord, 0});
  int row = 1;
  navigation::SearchCommand(s.ed, row, true);
  run.error = store::EndGroup(s.w, {s.ed.page.startRecord, s.ed.page.recordNumbers[size_t(row)]});
  run.seconds = Seconds(a, Clock::now());
  run.cpu = CpuSeconds() - cpu;
  run.peakKb = PeakKb();
  return run;
}

// Phase "replace": import; the replace, undone and made again (the better
// of the two counts, as sed's better run does); its undo and redo.
int PhaseReplace(const std::string& dir, const std::string& gedcom, double sedSeconds, double sedCpu) {
  Session s(gedcom, dir, std::string(kReplaceKeys) + kReplaceKeys);
  if (!s.Import(gedcom, dir) || !s.Open()) {
    std::printf("import failed\n");
    return 2;
  }
  const long beforeKb = PeakKb();
  ReplaceRun best = RunReplace(s);
  const std::string message = s.console.lastMessage;
  store::JournalStep step;
  if (best.error == 0 && store::Undo(s.w, step) == 0) {
    page::ReadStartRecord(s.ed, 0);
    page::LoadStructure(s.ed, true);
    const ReplaceRun again = RunReplace(s);
    std::printf("         (the two replaces %.3f s and %.3f s)\n", best.seconds, again.seconds);
    if (again.error || again.seconds < best.seconds) best.seconds = again.seconds, best.cpu = again.cpu;
    best.error = again.error;
    best.peakKb = std::max(best.peakKb, again.peakKb);
  }
  if (best.error) std::printf("commit failed (error %d)\n", best.error);
  const double ratio = best.seconds / sedSeconds;
  const bool ok = ratio <= kGoalRatio && best.peakKb < kGoalKb && best.error == 0;
  if (best.error) ++failures;
  std::printf("replace  %9.3f s   %5.2f x sed (goal <= 2 x)   peak %.1f MB (goal < 64 MB)   %s\n", best.seconds, ratio,
              double(best.peakKb) / 1024, ok ? "ok" : "MISSED");
  std::printf("         (CPU %.3f s, %.2f x sed's CPU %.3f s; the better of two replaces)\n", best.cpu,
              best.cpu / sedCpu, sedCpu);
  std::printf("         \"%s\"%s\n", message.c_str(),
              best.peakReset ? "" : " (the peak could not be reset: it includes the import)");
  std::printf("         (the import before it peaked at %.1f MB)\n", double(beforeKb) / 1024);
  if (!UndoRedo(s, "undo", "redo")) return 2;
  store::CloseWorkFiles(s.w);
  return failures ? 1 : 0;
}

// Phase "restart": the work files and the journal opened again, the
// history used, the document saved and compared with sed's output.
int PhaseRestart(const std::string& dir, const std::string& gedcom, const std::string& sedOut) {
  Session s(gedcom, dir, "");
  ResetPeak();
  const auto a = Clock::now();
  if (!s.Open()) {
    std::printf("reopen failed\n");
    return 1;
  }
  const auto b = Clock::now();
  Line("reopen", Seconds(a, b), PeakKb(), "(recovery of the journal)");
  if (!store::CanUndo(s.w)) {
    std::printf("restart  the undo history is gone\n");
    return 1;
  }
  if (!UndoRedo(s, "undo", "redo")) return 1;
  const std::string saved = dir + "/SAVED.GED";
  if (gedcom_io::ExportWorkFile(s.w, saved) != 0) {
    std::printf("save failed\n");
    return 1;
  }
  const bool same =
      std::system(("cmp -s '" + saved + "' '" + sedOut + "'").c_str()) == 0;
  std::printf("saved    %s\n", same ? "the same as sed's output" : "DIFFERS from sed's output");
  if (!same) ++failures;
  std::filesystem::remove(saved);
  store::CloseWorkFiles(s.w);
  return failures ? 1 : 0;
}

int RunPhase(const std::string& phase, const std::string& dir, const std::string& extra) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    const std::string a1 = "--phase=" + phase, a2 = "--dir=" + dir, a3 = "--extra=" + extra;
    execl(self.c_str(), self.c_str(), a1.c_str(), a2.c_str(), a3.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int mb = 0;
  std::string dir, phase, extra;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) == 0) mb = std::atoi(argv[i] + 5);
    else if (std::strncmp(argv[i], "--dir=", 6) == 0) dir = argv[i] + 6;
    else if (std::strncmp(argv[i], "--phase=", 8) == 0) phase = argv[i] + 8;
    else if (std::strncmp(argv[i], "--extra=", 8) == 0) extra = argv[i] + 8;
    else {
      std::fprintf(stderr, "usage: pelorin_replace_bench [--mb=200] [--dir=DIR]\n");
      return 2;
    }
  }
  if (!phase.empty()) {
    const std::string gedcom = dir + "/REPLACE.GED";
    if (phase == "generate") std::filesystem::create_directories(dir);
    if (phase == "generate") return bench::GenerateSevenLinePersons(gedcom, int64_t(mb > 0 ? mb : 200) << 20) > 0 ? 0 : 1;
    if (phase == "replace") {
      const size_t comma = extra.find(',');
      return PhaseReplace(dir, gedcom, std::atof(extra.c_str()),
                          comma == std::string::npos ? 0 : std::atof(extra.c_str() + comma + 1));
    }
    if (phase == "restart") return PhaseRestart(dir, gedcom, extra);
    return 2;
  }
  // 200 MB, and 1 GB as well when PELORIN_BENCH_1GB=1 asks for it.
  std::vector<int> sizes{200};
  if (mb > 0) sizes = {mb};
  else if (const char* big = std::getenv("PELORIN_BENCH_1GB"); big && std::string(big) == "1") sizes.push_back(1000);
  const bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/pelorin_replace_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  } else {
    dir = std::filesystem::absolute(dir).string() + "/replace_bench";
    std::filesystem::create_directories(dir);
  }
  int result = 0;
  for (int size : sizes) {
    const std::string gedcom = dir + "/REPLACE.GED", sedOut = dir + "/sed.out";
    const int64_t dates = bench::GenerateSevenLinePersons(gedcom, int64_t(size) << 20);
    std::printf("global replace on %s (%lld bytes, %lld DATE lines)\n", gedcom.c_str(),
                static_cast<long long>(std::filesystem::file_size(gedcom)), static_cast<long long>(dates));
    // sed, the better of two runs (the first also reads the file into the cache).
    double sed = 1e9, sedCpu = 1e9;
    for (int i = 0; i < 2; ++i) {
      const double cpu = CpuSeconds(RUSAGE_CHILDREN);
      const auto a = Clock::now();
      if (std::system(("sed s/DATE/DAT_/ '" + gedcom + "' >'" + sedOut + "'").c_str()) != 0) {
        std::printf("sed failed\n");
        return 1;
      }
      sed = std::min(sed, Seconds(a, Clock::now()));
      sedCpu = std::min(sedCpu, CpuSeconds(RUSAGE_CHILDREN) - cpu);
    }
    std::printf("sed      %9.3f s   (CPU %.3f s)\n", sed, sedCpu);
    char sedText[64];
    std::snprintf(sedText, sizeof sedText, "%.6f,%.6f", sed, sedCpu);
    int r = RunPhase("replace", dir, sedText);
    if (r != 2) r = std::max(r, RunPhase("restart", dir, sedOut));
    result = std::max(result, r);
    // The next size begins with an empty folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
  }
  std::filesystem::remove_all(dir);
  return result;
}
