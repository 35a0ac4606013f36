// Measures go-to and search against the tools a user compares them with,
// in the same run and on the same generated GEDCOM file (about 20 MB, or
// --mb=N), once with the chain in import order and once after a line was
// inserted after every fourth (the chain then hops between the original
// records and the appended ones; the tools then read that document as
// saved):
//
//   find     a whole-file Find (Alt-F6) of a text that is not there,
//            against `grep -ci` on the GEDCOM file        goal: <= 3 x grep
//   replace  a global replace of a text in 1% of the lines,
//            against `sed s/../../` on the GEDCOM file    goal: <= 3 x sed
//   scan     F5's scan of the level-0 lines for the last structure,
//            against `grep -c` for its label               goal: <= 3 x grep
//   halt     from ESC to the "Halt Search? " question       goal: < 200 ms
//   memory   peak resident memory while searching           goal: flat
// and, on a file of --persons=700000 individuals:
//   goto     F5 through the index (probe and load)          goal: < 1 ms
//
//   pelorin_search_bench [--mb=20] [--persons=700000] [--dir=DIR]
#include <sys/resource.h>
#include <unistd.h>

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
#include "navigation/go_to.h"
#include "navigation/index_lookup.h"
#include "navigation/search.h"
#include "page/structure_page.h"
#include "store/work_files.h"
#include "ui/console.h"
#include "ui/frame.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A console on the real clock that answers every question with "y" and
// offers ESC to the search's poll once `escAtMs` has come.
class BenchConsole : public ui::Console {
 public:
  int64_t escAtMs = 0;    // 0: never
  int64_t escSeenMs = 0;  // when the poll took the ESC
  int64_t askedMs = 0;    // when the next question read its answer after that
  void Present(const ui::Screen&) override {}
  bool ReadKey(ui::Key& key, int timeoutMs) override {
    if (timeoutMs == 0) {
      if (escAtMs == 0 || NowMs() < escAtMs || escSeenMs) return false;
      escSeenMs = NowMs();
      key = ui::Key{ui::kEsc};
      return true;
    }
    if (escSeenMs && !askedMs) askedMs = NowMs();
    key = ui::Key{'y'};
    return true;
  }
  bool KeyWaiting() override { return false; }
  bool AltHeld() override { return false; }
  void Beep() override {}
  void SleepMs(int) override {}
  int64_t NowMs() override { return ::NowMs(); }
  int RunProgram(const std::string&, const std::string&) override { return -1; }
  void Shutdown() override {}
};

// Persons of two lines up to `persons`.
void GeneratePersons(const std::string& path, int persons) {
  std::ofstream out(path, std::ios::binary);
  std::string buf = "0 HEAD\r\n";
  for (int i = 1; i <= persons; ++i) {
    buf += "0 @I" + std::to_string(i) + "@ INDI\r\n1 NAME Givenname /Surname/\r\n";
    if (buf.size() > (1 << 16)) {
      out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
      buf.clear();
    }
  }
  buf += "0 TRLR\r\n";
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

// The program's state over one work file.
struct Session {
  BenchConsole console;
  ui::Ui u;
  ui::FrameState frame;
  store::WorkFiles w;
  page::EditorState ed;

  bool Open(const std::string& gedcom, const std::string& dir) {
    u.console = &console;
    frame.startDirectory = dir;
    frame.currentFileName = gedcom;
    page::BindEditorState(ed, u, frame, w);
    store::AssignNames(w, gedcom, dir);
    gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, gedcom, dir);
    if (r.outcome != gedcom_io::ImportOutcome::kImported || store::OpenWorkFiles(w) != 0) return false;
    ShowHeader();
    return true;
  }
  void ShowHeader() {
    page::ResetEditorState(ed);
    page::ReadStartRecord(ed, 0);
    page::LoadStructure(ed, true);
  }
  ~Session() {
    store::CloseWorkFiles(w);
    for (store::RecordFile* f : {&w.wrk, &w.idx, &w.fdx}) (void)store::DeleteRecordFile(w, *f);
  }
};

// Inserts a line after every fourth line of the chain.
void ShuffleByInserts(store::WorkFiles& w) {
  int64_t steps = store::LineRecordCount(w);
  (void)store::ReadLine(w, 0);
  for (int64_t n = 0;; ++n) {
    const int32_t at = w.currentNumber;
    if (n % 4 == 3 && std::string(store::Text(w.current)) != "0 TRLR") {
      const int32_t added = store::InsertLineAfter(w, at, "2 NOTE inserted later");
      if (added < 0) return;
      (void)store::ReadLine(w, added);
    }
    if (!store::ReadNextLine(w, steps)) return;
    if (std::string(store::Text(w.current)) == "0 TRLR") return;
  }
}

double RunTool(const std::string& command) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto a = Clock::now();
    if (std::system(command.c_str()) == -1) return -1;
    best = std::min(best, Seconds(a, Clock::now()));
  }
  return best;
}

template <typename F>
double Best(F f, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto a = Clock::now();
    f();
    best = std::min(best, Seconds(a, Clock::now()));
  }
  return best;
}

int failures = 0;
void Report(const char* what, const char* order, double ours, const char* tool, double theirs, double goal) {
  const double ratio = ours / theirs;
  const bool ok = ratio <= goal;
  if (!ok) ++failures;
  std::printf("%-8s %-9s %9.1f ms   %-9s %9.1f ms   %5.2f x   goal <= %.0f x   %s\n", what, order, ours * 1e3, tool,
              theirs * 1e3, ratio, goal, ok ? "ok" : "MISSED");
}

void MeasureFile(const std::string& dir, const std::string& gedcom, bool shuffled) {
  Session s;
  if (!s.Open(gedcom, dir)) {
    std::printf("import failed\n");
    ++failures;
    return;
  }
  const char* order = shuffled ? "inserted" : "in order";
  std::string tools = gedcom;  // the file the tools read: the same document
  if (shuffled) {
    ShuffleByInserts(s.w);
    s.ShowHeader();
    tools = dir + "/SEARCH_INSERTED.GED";
    if (gedcom_io::ExportWorkFile(s.w, tools) != 0) {
      std::printf("export failed\n");
      ++failures;
      return;
    }
  }
  std::printf("%-8s %-9s work file %lld bytes, %.2f times the GEDCOM file's\n", "file", order,
              static_cast<long long>(store::LineRecordCount(s.w) * store::kLineRecordSize),
              double(store::LineRecordCount(s.w) * store::kLineRecordSize) /
                  double(std::filesystem::file_size(tools)));
  const long peakBefore = PeakKb();
  page::SearchSettings& settings = s.ed.search;
  settings.ignoreCase = true;

  settings.searchText = "Nosuchtext";
  if (std::getenv("PELORIN_BENCH_FIND_ONLY")) {  // for a profiler: the Find alone, many times
    for (int i = 0; i < 30; ++i) navigation::SearchAndReplace(s.ed, navigation::SearchMode::kFind, 0, 1);
    return;
  }
  double find = Best([&] {
    navigation::SearchAndReplace(s.ed, navigation::SearchMode::kFind, 0, 1);
    s.ed.mode = page::EditorMode::kNormal;
  });
  Report("find", order, find, "grep -ci", RunTool("grep -ci Nosuchtext '" + tools + "' >/dev/null"), 3);

  settings.askFirst = false;
  settings.ignoreCase = false;
  bool toSmyth = true;
  int64_t changes = 0;
  double replace = Best([&] {
    settings.searchText = toSmyth ? "Smith" : "Smyth";
    settings.replacementText = toSmyth ? "Smyth" : "Smith";
    toSmyth = !toSmyth;
    s.ed.globalReplace = true;
    changes = navigation::SearchAndReplace(s.ed, navigation::SearchMode::kReplace, 0, 1).changes;
  }, 2);
  Report("replace", order, replace, "sed",
         RunTool("sed s/Smith/Smyth/ '" + tools + "' >'" + dir + "/sed.out'"), 3);
  std::printf("         (%lld lines changed per replace)\n", static_cast<long long>(changes));

  double scan = Best([&] {
    s.ShowHeader();
    navigation::ScanLevel0Lines(s.ed, "@S1@");
  });
  Report("scan", order, scan, "grep -c", RunTool("grep -c @S1@ '" + tools + "' >/dev/null"), 3);

  // ESC half-way through a whole-file Find.
  s.ShowHeader();
  settings.searchText = "Nosuchtext";
  settings.ignoreCase = true;
  s.console.escAtMs = NowMs() + static_cast<int64_t>(find * 500);
  s.console.escSeenMs = s.console.askedMs = 0;
  navigation::SearchAndReplace(s.ed, navigation::SearchMode::kFind, 0, 1);
  s.ed.mode = page::EditorMode::kNormal;
  if (s.console.askedMs) {
    const int64_t latency = s.console.askedMs - s.console.escAtMs;
    const bool ok = latency < 200;
    if (!ok) ++failures;
    std::printf("%-8s %-9s %9lld ms from ESC to \"Halt Search? \"                goal < 200 ms   %s\n", "halt", order,
                static_cast<long long>(latency), ok ? "ok" : "MISSED");
  } else {
    std::printf("%-8s %-9s the search ended before the ESC came\n", "halt", order);
  }
  std::printf("%-8s %-9s peak %ld KB before the searches, %ld KB after (+%ld KB)\n", "memory", order, peakBefore,
              PeakKb(), PeakKb() - peakBefore);
}

}  // namespace

int main(int argc, char** argv) {
  int mb = 20, persons = 700000;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) == 0) mb = std::atoi(argv[i] + 5);
    else if (std::strncmp(argv[i], "--persons=", 10) == 0) persons = std::atoi(argv[i] + 10);
    else if (std::strncmp(argv[i], "--dir=", 6) == 0) dir = argv[i] + 6;
    else {
      std::fprintf(stderr, "usage: pelorin_search_bench [--mb=20] [--persons=700000] [--dir=DIR]\n");
      return 2;
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/pelorin_search_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string gedcom = dir + "/SEARCH.GED";
  bench::GenerateSevenLinePersons(gedcom, int64_t(mb) << 20, 7);
  std::printf("search and go-to on %s (%lld bytes)\n", gedcom.c_str(),
              static_cast<long long>(std::filesystem::file_size(gedcom)));
  std::printf("%-8s %-9s %9s      %-9s %9s      %6s\n", "", "chain", "Pelorin", "tool", "", "ratio");
  MeasureFile(dir, gedcom, false);
  MeasureFile(dir, gedcom, true);

  const std::string people = dir + "/PERSONS.GED";
  GeneratePersons(people, persons);
  {
    Session s;
    if (s.Open(people, dir)) {
      const std::string label = "I" + std::to_string(persons - 1) + "@";
      const int calls = 1000;
      auto a = Clock::now();
      for (int i = 0; i < calls; ++i) {
        const int32_t record = navigation::FindIndexedRecord(s.w, label);
        navigation::LoadIndexedRecord(s.ed, record);
      }
      const double each = Seconds(a, Clock::now()) / calls;
      const bool ok = each < 1e-3;
      if (!ok) ++failures;
      std::printf("%-8s %d persons: %.3f ms a lookup and load of %s              goal < 1 ms     %s\n", "goto", persons,
                  each * 1e3, label.c_str(), ok ? "ok" : "MISSED");
    }
  }
  if (ownDir) std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}
