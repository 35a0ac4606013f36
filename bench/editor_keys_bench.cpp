// The cost of one key in the structure editor, on a work file of 1 MB and
// one of 200 MB: PgDn to the next structure, a line edit accepted with
// ENTER, and Up to the previous structure. Reported per key in microseconds
// (us_per_key) and in bytes the terminal backend writes (bytes_per_key);
// the goal is under 200 us and no growth with the file's size.
//
// The commands that change the chain, per command (us_per_unit): F2 then
// F4 on the line it added, and F7 adding an individual (the first one
// makes the persons index's number file, which these work files lack) or a
// submitter (which reads every line of the document for the greatest "0 @S"
// label).
//
// Keys come from a scripted console; every screen it is shown also goes to
// a real ncurses terminal backend on a pseudo-terminal, whose output is
// counted. Without a usable terminal entry the bytes read -1.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "store/file_layer.h"
#include "store/store.h"
#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/scripted_console.h"
#include "ui/terminal_console.h"
#include "ui/ui.h"

namespace {

// A scripted console that also draws every screen on a terminal backend
// writing into a pseudo-terminal, and counts the bytes that come out.
class CountingConsole : public ui::ScriptedConsole {
 public:
  CountingConsole() {
    std::setlocale(LC_ALL, "C.UTF-8");
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    ui::TerminalSetup setup;
    setup.out = fdopen(slave, "w");
    setup.in = fdopen(dup(slave), "r");
    setup.term = "xterm-256color";
    setup.handleSignals = false;
    std::string error;
    terminal_ = ui::TerminalConsole::Open(setup, error);
    Drain();
  }
  ~CountingConsole() override {
    if (terminal_) terminal_->Shutdown();
    Drain();
  }
  void Present(const ui::Screen& screen) override {
    ui::ScriptedConsole::Present(screen);
    if (terminal_) {
      terminal_->Present(screen);
      Drain();
    }
  }
  bool HasTerminal() const { return terminal_ != nullptr; }
  int64_t bytes = 0;

 private:
  void Drain() {
    if (master_ < 0) return;
    char buf[65536];
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      bytes += n;
    }
  }
  int master_ = -1;
  std::unique_ptr<ui::TerminalConsole> terminal_;
};

// Writes a work file of about `megabytes` MB: the header (UTF-8), two-line
// individuals whose names hold letters of two and three bytes, the
// trailer, linked in file order; the persons index of them and an empty
// families index.
std::string MakeWorkFile(const std::string& dir, int megabytes) {
  const std::string ged = dir + "/BENCH" + std::to_string(megabytes) + ".GED";
  const int64_t records = int64_t(megabytes) * 1024 * 1024 / store::kLineRecordSize;
  const std::string base = dir + "/BENCH" + std::to_string(megabytes);
  FILE* wrk = std::fopen((base + ".WRK").c_str(), "wb");
  FILE* idx = std::fopen((base + ".IDX").c_str(), "wb");
  std::fclose(std::fopen((base + ".FDX").c_str(), "wb"));
  std::vector<uint8_t> buffer;
  buffer.reserve(1 << 20);
  auto put = [&](int64_t n, const std::string& text) {
    store::LineRecord r;
    store::SetText(r, text);
    r.previous = static_cast<int32_t>(n - 1);
    r.next = static_cast<int32_t>(n + 1);
    uint8_t raw[store::kLineRecordSize];
    store::EncodeLine(r, raw);
    buffer.insert(buffer.end(), raw, raw + sizeof raw);
    if (buffer.size() >= (1 << 20) - store::kLineRecordSize) {
      std::fwrite(buffer.data(), 1, buffer.size(), wrk);
      buffer.clear();
    }
  };
  int64_t n = 0;
  put(n++, "0 HEAD");
  put(n++, "1 CHAR UTF-8");
  for (int64_t person = 1; n + 2 < records; ++person) {
    store::IndexRecord entry;
    store::SetLabel(entry, "I" + std::to_string(person) + "@");
    entry.record = static_cast<int32_t>(n);
    uint8_t rawEntry[store::kIndexRecordSize];
    store::EncodeIndex(entry, rawEntry);
    std::fwrite(rawEntry, 1, sizeof rawEntry, idx);
    put(n++, "0 @I" + std::to_string(person) + "@ INDI");
    put(n++, "1 NAME J\u00FCrgen Person " + std::to_string(person) + " /Gro\u00DF\u2013Bench/");
  }
  put(n++, "0 TRLR");
  std::fwrite(buffer.data(), 1, buffer.size(), wrk);
  std::fclose(wrk);
  std::fclose(idx);
  return ged;
}

struct Rig {
  CountingConsole console;
  store::FileLayer files;
  ui::Ui ui;
  ui::FrameState frame;
  store::WorkFiles work;
  page::EditorState ed;

  explicit Rig(const std::string& ged, const std::string& dir) {
    ui.console = &console;
    work.files = &files;
    frame.startDirectory = dir;
    frame.currentFileName = ged;
    store::AssignNames(work, ged, dir);
    if (store::OpenWorkFiles(work) != 0) std::abort();
    (void)store::ReadLine(work, 0);
    page::BindEditorState(ed, ui, frame, work);
    editor::InstallEditorCommands(ed);
    editor::DefineEditorFields(ed);
  }
  // Runs the keys in the form as it stands (the first call starts the session).
  void Keys(const std::string& keys, bool start = false) {
    console.AddKeys(keys);
    try {
      if (start) {
        editor::StartEditing(ed);
      } else {
        ui::RunForm(ui, ed.form, ed.form.current);
      }
    } catch (const ui::ScriptEnded&) {
    }
  }
};

std::string Repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// A temporary directory for the work files, removed with them at exit.
struct BenchDirectory {
  std::string path;
  BenchDirectory() {
    char tmpl[] = "/tmp/pelorin_editor_bench_XXXXXX";
    if (const char* made = mkdtemp(tmpl)) path = made;
  }
  ~BenchDirectory() {
    if (path.empty()) return;
    for (const char* size : {"1", "200"})
      for (const char* ext : {".WRK", ".IDX", ".FDX", ".ORG", ".IDN", ".FDN"})
        std::remove((path + "/BENCH" + size + ext).c_str());
    rmdir(path.c_str());
  }
};

const std::string& BenchDir() {
  static const BenchDirectory dir;
  return dir.path;
}

const std::string& WorkFileOf(int megabytes) {
  static std::string small, large;
  std::string& slot = megabytes <= 1 ? small : large;
  if (slot.empty()) slot = MakeWorkFile(BenchDir(), megabytes);
  return slot;
}

enum Scenario { kPgDn, kEditEnter, kUp, kContinuationAndDelete, kAddIndividual, kAddSubmitter };

// One timed run of `units` repetitions; each unit has `keysPerUnit` keys.
void RunScenario(benchmark::State& state, Scenario scenario) {
  const int megabytes = static_cast<int>(state.range(0));
  const int units = scenario == kAddIndividual || scenario == kAddSubmitter ? 20 : 2000;
  Rig rig(WorkFileOf(megabytes), BenchDir());
  std::string unit;
  int keysPerUnit = 1;
  switch (scenario) {
    case kPgDn:
      rig.Keys("", true);
      unit = "<pgdn>";
      break;
    case kEditEnter:
      // On the NAME line: change its last character for a letter of two
      // bytes, ENTER (the line is written back), Up back onto it (written
      // back unchanged).
      rig.Keys("<pgdn><down>", true);
      unit = "<end><bs>\u00FC<ret><up>";
      keysPerUnit = 5;
      break;
    case kUp:
      // Up on row 1 loads the previous structure with the cursor on its
      // last line; the second Up moves back to row 1.
      rig.Keys(Repeat("<pgdn>", units + 1), true);
      unit = "<up><up>";
      keysPerUnit = 2;
      break;
    case kContinuationAndDelete:
      // On the NAME line: F2 adds a continuation line below it, F4 deletes
      // it again (after its pause, which the scripted clock passes at once).
      rig.Keys("<pgdn><down>", true);
      unit = "<F2><down><F4><wait:1><up>";
      keysPerUnit = 4;
      break;
    case kAddIndividual:
      rig.Keys("", true);
      unit = "<F7><ret><space><ret>";
      keysPerUnit = 4;
      break;
    case kAddSubmitter:
      rig.Keys("", true);
      unit = "<F7><down><down><ret><space><ret>";
      keysPerUnit = 6;
      break;
  }
  for (auto _ : state) {
    const std::string script = Repeat(unit, units);
    const int64_t bytesBefore = rig.console.bytes;
    const auto start = std::chrono::steady_clock::now();
    rig.Keys(script);
    const auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    const double keys = double(units) * keysPerUnit;
    state.counters["us_per_key"] = seconds * 1e6 / keys;
    state.counters["us_per_unit"] = seconds * 1e6 / units;
    state.counters["bytes_per_key"] =
        rig.console.HasTerminal() ? double(rig.console.bytes - bytesBefore) / keys : -1.0;
    state.counters["file_records"] = double(store::LineRecordCount(rig.work));
  }
}

void BM_EditorPgDn(benchmark::State& state) { RunScenario(state, kPgDn); }
void BM_EditorLineEditEnter(benchmark::State& state) { RunScenario(state, kEditEnter); }
void BM_EditorUpToPreviousStructure(benchmark::State& state) { RunScenario(state, kUp); }
void BM_EditorF2ThenF4(benchmark::State& state) { RunScenario(state, kContinuationAndDelete); }
void BM_EditorF7Individual(benchmark::State& state) { RunScenario(state, kAddIndividual); }
void BM_EditorF7Submitter(benchmark::State& state) { RunScenario(state, kAddSubmitter); }

BENCHMARK(BM_EditorPgDn)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorLineEditEnter)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorUpToPreviousStructure)
    ->Arg(1)
    ->Arg(200)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorF2ThenF4)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorF7Individual)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorF7Submitter)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
