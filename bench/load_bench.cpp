// The load as a user meets it: the whole program (app::StartProgram with
// the file named on the command line) on the scripted console, on a
// generated GEDCOM file whose pointers all have their links back, at 20 and
// 200 MB (1 GB too with PELORIN_BENCH_1GB=1). For each size, beside the raw
// I/O baseline measured in the same run (bench/bench_files.h):
//
//   fresh    no work files: from the start of the load to the first
//            structure on the screen, and to the check's line on row 24
//            ("The file has N problems; Alt-C lists them." or "The check
//            found no problems in the file."); peak memory (VmHWM) during
//            the load and, counted afresh from the first structure, while
//            the check runs behind the editor; the length of its slices
//   resumed  the same after a clean quit (work files and kept check there)
//   check    the check of the work files alone, in one go (what Alt-C runs);
//            the fresh and the edited cases' time to the check's line is
//            set against their own time to the first structure and this
//            check added up (the load and then the check, one after the
//            other, as before the check ran behind the editor)
//   keys     a fresh load again, then keys while the check runs: PgDn, PgUp,
//            Down, Up until the check's line shows, then the same with line
//            edits (End, BS, a letter, ENTER on a birth's place: each change
//            starts the check again). Each key comes at a moment of its own,
//            1 to 15 ms after the last one was done, usually in the middle
//            of a slice of the check; its latency is the wall time from that
//            moment until the key reader asks for the next key (p50, p99,
//            max), and beside it the time from the key's hand-over alone
//            (what the command costs)
//   edited   resumed after the keys case's edits and its clean quit: the
//            journal holds them and the check runs again behind the editor
//   replaced a global replace of a word in every individual's birth place
//            (F6 without questions: one journal group of a change per
//            individual), its time from the first structure to its message
//            and its peak memory; after a clean quit, resumed again: the
//            journal now holds a group of that size
//   crashed  the program killed (SIGKILL) half-way through the replace back
//            ("City" by "Town"; the load after it takes the group's parts
//            back), then at once after the same replace's message: each
//            time the load after it, to the first structure
//
// Each case runs in a child process of its own, so its peak memory is its
// own, and starts after a sync(), with nothing of the parts before it left
// to write back; so does the baseline. The generated file is left to settle for a few seconds before its
// first load, as a user's file has (a file changed in the last seconds has
// its checksum read whole on every resume). The console's clock is the
// wall clock (steady_clock), not the scripted console's virtual one, so
// that the check's slices of a few milliseconds and the progress pacing
// last what they last on a terminal; a look for a key between two slices
// waits its millisecond as the terminal's does. Nothing is drawn on a
// terminal: the screen is only kept.
//
// A benchmark: it prints its figures beside the goals and never fails
// because a goal is missed (only when a run does not work).
//
//   pelorin_load_bench [--sizes=20,200] [--keys=400] [--dir=DIR]
//                      [--cases=fresh,resumed,check,keys,edited,replaced,crashed] [--file=FILE.ged]...
//
// (--cases runs only the cases named, for a profile: resumed and check
// need fresh, edited and replaced need keys, crashed needs replaced. --file measures a copy of
// a file of one's own in place of the generated ones, in the cases fresh,
// resumed and check only.) PELORIN_BENCH_TRACE=1 writes every
// screen's row 24, every look for a key and every key's latency to
// standard error.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench/bench_files.h"
#include "check/check.h"
#include "page/editor_screen.h"
#include "store/source_identity.h"
#include "store/work_files.h"
#include "ui/key.h"
#include "ui/scripted_console.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// User and system processor seconds of this process so far.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// VmHWM of this process in kB (0 when /proc cannot say).
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Starts VmHWM again from the memory in use now; false when the kernel
// does not let it.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
  int count = 0;
};

Percentiles Summarise(std::vector<double> us) {
  Percentiles p;
  if (us.empty()) return p;
  std::sort(us.begin(), us.end());
  p.count = static_cast<int>(us.size());
  p.p50 = us[us.size() / 2];
  p.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  p.max = us.back();
  return p;
}

// What a case sends back to the parent (plain data through a pipe).
struct CaseResult {
  bool ok = false;
  bool skipped = false;
  double firstStructureS = -1;  // from the start of the load
  double firstStructureCpuS = 0;  // processor time (user and system) of the process until then
  double problemLineS = -1;     // from the start of the load; -1: not seen
  long loadPeakKb = 0;          // VmHWM at the first structure
  long checkPeakKb = 0;         // VmHWM from the first structure to the check's line
  bool peakReset = false;       // checkPeakKb counts from the first structure (else from the start)
  double checkAloneS = -1;
  uint64_t checkAloneProblems = 0;
  // Latencies in microseconds: from the key's moment; from its hand-over
  // (the command alone); split by kind, and the keys of the first check.
  Percentiles keys, keysCommand, navigation, navigationCommand, edits, editsCommand, writes, writesCommand, firstCheck;
  Percentiles slices;  // ms of each slice of background work (between two looks for a key)
  int keysDuringCheck = 0;  // keys that came while the check ran
  char problemLine[81] = {};
  double replacedS = -1;  // kScript: from the first structure to "N changes made"
  long replacePeakKb = 0;
  char replaceLine[40] = {};
  char failure[200] = {};
};

// The key kinds the latencies are split by.
enum class KeyKind { kNavigation, kEdit, kWrite };  // kWrite: the ENTER that writes the line

struct PlannedKey {
  ui::Key key;
  KeyKind kind;
};

std::vector<PlannedKey> KeysOf(const std::string& script, KeyKind kind) {
  std::vector<ui::ScriptItem> items;
  std::string error;
  if (!ui::ParseKeyScript(script, items, error)) std::abort();
  std::vector<PlannedKey> keys;
  for (const ui::ScriptItem& i : items) keys.push_back({i.key, kind});
  return keys;
}

// The scripted console with the wall clock, watching every screen shown for
// the first structure and the check's line, and handing out the keys of a
// case at their moments. When a case has no keys left it goes on with its
// script (the clean quit).
class BenchConsole : public ui::ScriptedConsole {
 public:
  // kScript: the keys of `script` as soon as the first structure shows,
  // then the quit.
  enum class Mode { kWaitForCheckLine, kKeys, kScript };

  BenchConsole(Mode mode, CaseResult& result, size_t editKeys, const std::string& script = "",
               bool killAtReplaceMessage = false)
      : mode_(mode), result_(result), editKeys_(editKeys), start_(Clock::now()),
        killAtReplaceMessage_(killAtReplaceMessage) {
    AddKeys(script);
    AddKeys("<esc>Y<esc> ");  // leave the editor, the menu, the exit screen
    // Each cycle leaves the cursor on the row it found it on (PgDn and
    // PgUp keep the row; ENTER moves one down): the first line of a
    // structure, where the editor starts.
    navigation_ = KeysOf("<pgdn><pgdn><pgdn><down><down><down><up><up><up><pgdn><pgup>", KeyKind::kNavigation);
    std::vector<PlannedKey> edit = KeysOf("<end><bs>H", KeyKind::kEdit);
    edit.push_back(KeysOf("<ret>", KeyKind::kWrite).front());
    // The edit: the place of a birth, its last letter typed again in
    // capitals ("Earth" becomes "EartH"), a change that makes no problem.
    mixed_ = KeysOf("<pgdn><pgdn><down><down><down><down>", KeyKind::kNavigation);
    mixed_.insert(mixed_.end(), edit.begin(), edit.end());
    for (const PlannedKey& k : KeysOf("<up><up><up><up><up><pgdn>", KeyKind::kNavigation)) mixed_.push_back(k);
  }

  void StartLoad() { loadStart_ = Clock::now(); }

  void Present(const ui::Screen& screen) override {
    ui::ScriptedConsole::Present(screen);
    const auto now = Clock::now();
    if (result_.firstStructureS < 0 && ShowsStructure(screen)) {
      result_.firstStructureS = Seconds(loadStart_, now);
      result_.loadPeakKb = PeakKb();
      result_.firstStructureCpuS = CpuSeconds();
      result_.peakReset = ResetPeak();
      nextAt_ = now + std::chrono::microseconds(gap_(random_));
    }
    if (trace_) {
      std::fprintf(stderr, "%9.3f ms present: %s\n", Seconds(loadStart_, now) * 1000, ui::RowText(screen, 24).c_str());
    }
    if (result_.firstStructureS >= 0 && result_.problemLineS < 0) {
      const std::string row = ui::RowText(screen, 24);
      if (row.find("The file has ") != std::string::npos ||
          row.find("The check found no problems") != std::string::npos) {
        result_.problemLineS = Seconds(loadStart_, now);
        result_.checkPeakKb = PeakKb();
        std::string text = row;
        while (!text.empty() && (text.back() == ' ' || static_cast<unsigned char>(text.back()) >= 0x80))
          text.pop_back();
        std::snprintf(result_.problemLine, sizeof result_.problemLine, "%s", text.c_str() + text.find("The "));
      }
    }
    if (mode_ == Mode::kScript && result_.firstStructureS >= 0 && result_.replacedS < 0) {
      const std::string row = ui::RowText(screen, 24);
      if (const size_t at = row.find(" changes made"); at != std::string::npos) {
        if (killAtReplaceMessage_) kill(getpid(), SIGKILL);  // the change is committed: a crash now
        result_.replacedS = Seconds(loadStart_, now) - result_.firstStructureS;
        result_.replacePeakKb = PeakKb();
        size_t from = at;
        while (from > 0 && row[from - 1] >= '0' && row[from - 1] <= '9') --from;
        std::snprintf(result_.replaceLine, sizeof result_.replaceLine, "%s", row.substr(from, at - from + 13).c_str());
      }
    }
  }

  bool ReadKey(ui::Key& key, int timeoutMs) override {
    const auto now = Clock::now();
    if (inSlice_) {
      slicesMs_.push_back(std::chrono::duration<double, std::milli>(now - sliceFrom_).count());
      inSlice_ = false;
    }
    const bool got = Read(key, timeoutMs, now);
    // The key reader's look between two slices of background work takes a
    // millisecond; what comes before the next look is a slice.
    if (!got && timeoutMs == 1) {
      inSlice_ = true;
      sliceFrom_ = Clock::now();
    }
    return got;
  }

  bool Read(ui::Key& key, int timeoutMs, Clock::time_point now) {
    if (trace_) std::fprintf(stderr, "%9.3f ms read key (%d ms)\n", Seconds(loadStart_, now) * 1000, timeoutMs);
    if (result_.firstStructureS < 0) {
      if (timeoutMs == 0) return false;  // a look for ESC during the import
      Fail("the load waits for a key before the first structure shows");
    }
    if (timeoutMs == 0) return false;  // a command looking for ESC: no key is typed then
    if (handedOut_) {
      // The key's command is done: the key reader asks for the next one.
      handedOut_ = false;
      samples_.push_back({kind_, result_.problemLineS < 0, Micro(arrivedAt_, now), Micro(handedAt_, now)});
      if (trace_)
        std::fprintf(stderr, "%9.3f ms key done: %.0f us from its moment, %.0f us from its hand-over\n",
                     Seconds(loadStart_, now) * 1000, samples_.back().latencyUs, samples_.back().commandUs);
      if (result_.problemLineS < 0) ++result_.keysDuringCheck;
      nextAt_ = now + std::chrono::microseconds(gap_(random_));
    }
    if (Quitting()) return ui::ScriptedConsole::ReadKey(key, timeoutMs);
    if (!MoreKeys()) {
      if (Seconds(loadStart_, now) > kGiveUpS) Fail("the check's line did not show");
      Wait(timeoutMs);
      return false;
    }
    if (Seconds(loadStart_, now) > kGiveUpS) Fail("the check's line did not show while keys came");
    if (now < nextAt_) {
      // The key comes while the program waits: it is there when the wait
      // ends (a terminal's wait ends at once on a key; a sleep here may
      // end a little late, which is not the program's time).
      Wait(timeoutMs);
      const auto woke = Clock::now();
      if (woke < nextAt_) return false;
      arrivedAt_ = woke;
    } else {
      // It came while the program worked (a slice of the check, a command).
      arrivedAt_ = nextAt_;
    }
    const PlannedKey& k = NextKey();
    if (trace_)
      std::fprintf(stderr, "key on row %d: %s\n", shown.cursorRow, ui::RowText(shown, shown.cursorRow).c_str());
    key = k.key;
    kind_ = k.kind;
    handedOut_ = true;
    handedAt_ = Clock::now();
    return true;
  }

  bool KeyWaiting() override {
    const auto now = Clock::now();
    if (result_.firstStructureS >= 0 && MoreKeys()) return !handedOut_ && now >= nextAt_;
    return Quitting() && ui::ScriptedConsole::KeyWaiting();
  }

  int64_t NowMs() override {
    return kDefaultStartMs + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }

  void SleepMs(int ms) override {
    ui::ScriptedConsole::SleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  void Finish() {
    auto summary = [&](const std::function<bool(const Sample&)>& take, bool command) {
      std::vector<double> us;
      for (const Sample& k : samples_)
        if (take(k)) us.push_back(command ? k.commandUs : k.latencyUs);
      return Summarise(std::move(us));
    };
    auto all = [](const Sample&) { return true; };
    auto navigation = [](const Sample& k) { return k.kind == KeyKind::kNavigation; };
    auto edit = [](const Sample& k) { return k.kind == KeyKind::kEdit; };
    result_.keys = summary(all, false);
    result_.keysCommand = summary(all, true);
    result_.navigation = summary(navigation, false);
    result_.navigationCommand = summary(navigation, true);
    result_.edits = summary(edit, false);
    result_.editsCommand = summary(edit, true);
    auto write = [](const Sample& k) { return k.kind == KeyKind::kWrite; };
    result_.writes = summary(write, false);
    result_.writesCommand = summary(write, true);
    result_.firstCheck = summary([](const Sample& k) { return k.firstCheck; }, false);
    result_.slices = Summarise(slicesMs_);
  }

  struct Stop {};

 private:
  static constexpr double kGiveUpS = 600;

  // The editor screen (its hint on row 3) with a level-0 line on row 4.
  static bool ShowsStructure(const ui::Screen& s) {
    return ui::RowText(s, 3).find(page::kEditorHint) != std::string::npos && ui::RowText(s, 4).rfind("0 ", 0) == 0;
  }

  static double Micro(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
  }

  [[noreturn]] void Fail(const char* why) {
    std::snprintf(result_.failure, sizeof result_.failure, "%s", why);
    throw Stop{};
  }

  // The terminal's look for a key waits up to its timeout; so does this one
  // (never past the next key's moment).
  void Wait(int timeoutMs) {
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (MoreKeys()) until = std::min(until, nextAt_);
    std::this_thread::sleep_until(until);
  }

  // The case is over: the clean quit's keys come now.
  bool Quitting() const {
    return result_.firstStructureS >= 0 && !MoreKeys() &&
           (mode_ != Mode::kWaitForCheckLine || result_.problemLineS >= 0);
  }

  bool MoreKeys() const {
    return mode_ == Mode::kKeys && (result_.problemLineS < 0 || mixedDone_ < editKeys_);
  }

  // Navigation while the first check runs; after its line, the mixed cycle
  // with edits (each starting the check again), ending on a whole cycle.
  const PlannedKey& NextKey() {
    if (result_.problemLineS < 0 || navigationAt_ % navigation_.size() != 0)
      return navigation_[navigationAt_++ % navigation_.size()];
    const PlannedKey& k = mixed_[mixedDone_ % mixed_.size()];
    ++mixedDone_;
    if (mixedDone_ >= editKeys_ && mixedDone_ % mixed_.size() != 0) editKeys_ = mixedDone_ + 1;
    return k;
  }

  Mode mode_;
  CaseResult& result_;
  size_t editKeys_;
  Clock::time_point start_, loadStart_, nextAt_, arrivedAt_, handedAt_;
  bool killAtReplaceMessage_;
  std::vector<PlannedKey> navigation_, mixed_;
  size_t navigationAt_ = 0, mixedDone_ = 0;
  bool handedOut_ = false;
  bool trace_ = std::getenv("PELORIN_BENCH_TRACE") != nullptr;
  KeyKind kind_ = KeyKind::kNavigation;
  struct Sample {
    KeyKind kind;
    bool firstCheck;  // came before the first check's line
    double latencyUs, commandUs;
  };
  std::vector<Sample> samples_;
  bool inSlice_ = false;
  Clock::time_point sliceFrom_;
  std::vector<double> slicesMs_;
  std::mt19937 random_{19};
  std::uniform_int_distribution<int> gap_{1000, 15000};  // microseconds after the last key was done
};

// The program from its start to its end, loading `gedcom` as named on the
// command line.
void RunProgram(const std::string& gedcom, BenchConsole::Mode mode, size_t editKeys, CaseResult& r,
                const std::string& script = "", bool killAtReplaceMessage = false) {
  app::Program p;
  BenchConsole console(mode, r, editKeys, script, killAtReplaceMessage);
  try {
    console.StartLoad();
    app::StartProgram(p, console, gedcom);
  } catch (const ui::ProgramEnded&) {
    r.ok = true;
  } catch (const ui::ScriptEnded&) {
    std::snprintf(r.failure, sizeof r.failure, "the program still waited for keys after the quit");
  } catch (const BenchConsole::Stop&) {
  }
  console.Finish();
  if (r.ok && r.firstStructureS < 0) {
    r.ok = false;
    std::snprintf(r.failure, sizeof r.failure, "no structure was shown");
  }
}

// The check of the work files in one go, as Alt-C runs it.
void CheckAlone(const std::string& gedcom, const std::string& dir, CaseResult& r) {
  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, gedcom, dir);
  check::Checker c;
  check::StartCheck(c, [](const check::Problem&) {});
  const auto t0 = Clock::now();
  const bool done = store::OpenWorkFiles(w) == 0 && check::CheckStoredDocument(c, w) == 0;
  r.checkAloneS = Seconds(t0, Clock::now());
  r.checkAloneProblems = c.problems;
  r.checkPeakKb = PeakKb();
  store::CloseWorkFiles(w);
  r.ok = done;
  if (!done) std::snprintf(r.failure, sizeof r.failure, "the check of the work files failed");
}

// Runs `work` in a child process and returns what it sent back.
CaseResult InChild(const std::function<void(CaseResult&)>& work) {
  CaseResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    CaseResult mine;
    work(mine);
    const ssize_t n = write(fds[1], &mine, sizeof mine);
    _exit(n == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
  }
  close(fds[1]);
  size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&r);
  while (got < sizeof r) {
    const ssize_t n = read(fds[0], bytes + got, sizeof r - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r = CaseResult{};
    std::snprintf(r.failure, sizeof r.failure, "the child process ended without its figures");
  }
  return r;
}

void RemoveWorkFiles(const std::string& gedcom) {
  const std::filesystem::path g(gedcom);
  const std::string stem = g.stem().string();
  for (const auto& entry : std::filesystem::directory_iterator(g.parent_path())) {
    const std::filesystem::path& f = entry.path();
    if (f != g && f.stem().string() == stem) std::filesystem::remove(f);
  }
}

std::string Mb(long kb) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(kb) / 1024.0);
  return b;
}

std::string Ms(double s) {
  char b[32];
  if (s < 0) return "-";
  std::snprintf(b, sizeof b, "%.1f ms", s * 1000);
  return b;
}

void Row(const char* what, const std::string& figure, const std::string& goal, const std::string& note = "") {
  std::printf("  %-42s %14s   %-22s %s\n", what, figure.c_str(), goal.c_str(), note.c_str());
}

std::string Ratio(double a, double b) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f x", b > 0 ? a / b : 0.0);
  return buf;
}

std::string UsMs(const Percentiles& p) {
  char b[64];
  std::snprintf(b, sizeof b, "%.1f/%.1f/%.1f ms", p.p50, p.p99, p.max);
  return b;
}

std::string Count(int n) { return std::to_string(n); }

std::string Us(const Percentiles& p) {
  char b[64];
  std::snprintf(b, sizeof b, "%.0f/%.0f/%.0f", p.p50, p.p99, p.max);
  return b;
}

bool Report(const char* what, const CaseResult& r) {
  if (r.ok || r.skipped) return true;
  std::printf("  %s: FAILED (%s)\n", what, r.failure[0] ? r.failure : "no figures");
  return false;
}

// One size: the file, the baseline, the four cases, the table.
// `megabytes` of a generated file, or a copy of `given` (with the cases
// that need no knowledge of its structures: fresh, resumed, check).
bool MeasureSize(const std::string& dir, int megabytes, size_t editKeys, std::string cases,
                 const std::string& given = "") {
  const std::string gedcom = dir + "/load" + (given.empty() ? std::to_string(megabytes) : "given") + ".ged";
  int persons = 0;
  int64_t lines = 0;
  if (given.empty()) {
    persons = bench::PersonsForBytes(int64_t(megabytes) * 1000 * 1000);
    lines = bench::GenerateLinked(gedcom, persons);
  } else {
    std::filesystem::copy_file(given, gedcom, std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(gedcom, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) ++lines;
    for (const char* needs : {"keys", "edited", "replaced"})
      if (const size_t at = cases.find(needs); at != std::string::npos) cases.erase(at, std::strlen(needs));
  }
  const double mb = static_cast<double>(std::filesystem::file_size(gedcom)) / 1e6;
  // A user's file was written long before it is loaded; one changed in the
  // last seconds has its checksum read whole on every resume (its change
  // time is not yet to be trusted), so the load waits until it is settled.
  std::filesystem::last_write_time(gedcom, std::filesystem::last_write_time(gedcom) - std::chrono::hours(24));
  const auto settled = Clock::now() + std::chrono::seconds(store::kSettledSeconds + 1);
  RemoveWorkFiles(gedcom);

  // Every timed part starts with nothing left to write back from the one
  // before (the generated file, the baseline's output, earlier work files).
  // The better of two runs, as for the fresh load (the machine may be busy).
  double baseline = 0, baselineCpu = 0;
  for (int run = 0; run < 2; ++run) {
    sync();
    const auto t0 = Clock::now();
    const double cpu0 = CpuSeconds();
    bench::RawBaseline(gedcom, dir + "/baseline.bin");
    const double cpu = CpuSeconds() - cpu0;
    baselineCpu = run == 0 ? cpu : std::min(baselineCpu, cpu);
    const double s = Seconds(t0, Clock::now());
    baseline = run == 0 ? s : std::min(baseline, s);
    std::filesystem::remove(dir + "/baseline.bin");
  }
  std::this_thread::sleep_until(settled);

  using Mode = BenchConsole::Mode;
  // A case left out (--cases) reads as skipped; one that needs the work
  // files of another runs only after it.
  auto run = [&](const char* name, bool can, const std::function<void(CaseResult&)>& work) {
    if (!can || cases.find(name) == std::string::npos) {
      CaseResult skipped;
      skipped.skipped = true;
      return skipped;
    }
    sync();
    return InChild(work);
  };
  const CaseResult fresh =
      run("fresh", true, [&](CaseResult& r) { RunProgram(gedcom, Mode::kWaitForCheckLine, 0, r); });
  const CaseResult resumed =
      run("resumed", fresh.ok, [&](CaseResult& r) { RunProgram(gedcom, Mode::kWaitForCheckLine, 0, r); });
  const CaseResult alone = run("check", fresh.ok, [&](CaseResult& r) { CheckAlone(gedcom, dir, r); });
  RemoveWorkFiles(gedcom);
  const CaseResult keys = run("keys", true, [&](CaseResult& r) { RunProgram(gedcom, Mode::kKeys, editKeys, r); });
  const CaseResult edited =
      run("edited", keys.ok, [&](CaseResult& r) { RunProgram(gedcom, Mode::kWaitForCheckLine, 0, r); });
  // F6, Replace "Town" by "City" throughout without asking (a birth's
  // place in every individual), its message, the quit; then the resume.
  const CaseResult replace = run("replaced", keys.ok, [&](CaseResult& r) {
    RunProgram(gedcom, Mode::kScript, 0, r, "<F6><tab><ret>Town<ret>nCity<ret>ny<wait:1>x");
  });
  const CaseResult replaced =
      run("replaced", replace.ok, [&](CaseResult& r) { RunProgram(gedcom, Mode::kWaitForCheckLine, 0, r); });
  // The replace back, "City" by "Town", in a program killed with SIGKILL
  // `afterS` seconds after its start (0: at once after its message).
  auto killed = [&](CaseResult& r, double afterS) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      if (afterS > 0)
        std::thread([afterS] {
          std::this_thread::sleep_for(std::chrono::duration<double>(afterS));
          kill(getpid(), SIGKILL);
        }).detach();
      CaseResult mine;
      RunProgram(gedcom, Mode::kScript, 0, mine, "<F6><tab><ret>City<ret>nTown<ret>ny<wait:1>x", afterS <= 0);
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.ok = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!r.ok) std::snprintf(r.failure, sizeof r.failure, "the program was not killed");
  };
  const CaseResult midKill =
      run("crashed", replaced.ok, [&](CaseResult& r) { killed(r, replaced.firstStructureS + replace.replacedS / 2); });
  const CaseResult afterMidKill =
      run("crashed", midKill.ok, [&](CaseResult& r) { RunProgram(gedcom, Mode::kWaitForCheckLine, 0, r); });
  const CaseResult endKill = run("crashed", afterMidKill.ok, [&](CaseResult& r) { killed(r, 0); });
  const CaseResult afterEndKill =
      run("crashed", endKill.ok, [&](CaseResult& r) { RunProgram(gedcom, Mode::kWaitForCheckLine, 0, r); });
  RemoveWorkFiles(gedcom);
  std::filesystem::remove(gedcom);

  if (given.empty())
    std::printf("\n%.1f MB, %lld lines, %d persons (generated; every pointer has its link back)\n", mb,
                static_cast<long long>(lines), persons);
  else
    std::printf("\n%s: %.1f MB, %lld lines (a copy)\n", given.c_str(), mb, static_cast<long long>(lines));
  // Figures taken on a machine busy with other work read longer: say how busy.
  std::ifstream loadavg("/proc/loadavg");
  double busy = -1;
  loadavg >> busy;
  std::printf("  load average %.1f on %u processors while measured\n", busy, std::thread::hardware_concurrency());
  std::printf("  %-42s %14s   %-22s %s\n", "", "figure", "goal", "");
  Row("raw I/O baseline (best of 2)", Ms(baseline), "", "processor " + Ms(baselineCpu));
  bool ok = Report("fresh load", fresh);
  if (fresh.ok) {
    // The better of the two fresh loads (this one and the keys case's).
    const double first = keys.ok ? std::min(fresh.firstStructureS, keys.firstStructureS) : fresh.firstStructureS;
    Row("fresh: load to first structure (best of 2)", Ms(first),
        megabytes >= 200 ? "<= 1.2 x baseline" : "(1.2 x at 200 MB)", Ratio(first, baseline));
    Row("  this one", Ms(fresh.firstStructureS), "", Ratio(fresh.firstStructureS, baseline));
    Row("  its processor time", Ms(fresh.firstStructureCpuS), "",
        Ratio(fresh.firstStructureCpuS, baselineCpu) + " the baseline's");
    Row("fresh: load to the check's line", Ms(fresh.problemLineS), "", fresh.problemLine);
    // Before the check ran behind the editor, the load and then the check
    // of the work files came one after the other: the line is measured
    // against the two of this run added up.
    if (alone.ok)
      Row("  against the load and the check in turn", Ratio(fresh.problemLineS, fresh.firstStructureS + alone.checkAloneS),
          "<= 1.5 x", Ms(fresh.firstStructureS) + " + " + Ms(alone.checkAloneS));
    Row("fresh: check behind the editor", Ms(fresh.problemLineS - fresh.firstStructureS),
        "<= 1.5 x check alone",
        alone.ok ? Ratio(fresh.problemLineS - fresh.firstStructureS, alone.checkAloneS) : "");
    Row("fresh: slices of the check, p50/p99/max", UsMs(fresh.slices), "(8 ms each)", Count(fresh.slices.count));
    Row("fresh: peak memory during the load", Mb(fresh.loadPeakKb), "< 16 MB");
    Row("fresh: peak memory while the check runs", Mb(fresh.checkPeakKb), "< 64 MB",
        fresh.peakReset ? "(counted from the first structure)" : "(peak of the whole run)");
  }
  ok = Report("resumed load", resumed) && ok;
  if (resumed.ok) {
    Row("resumed: load to first structure", Ms(resumed.firstStructureS), "< 50 ms");
    Row("resumed: load to the check's line", Ms(resumed.problemLineS), "", resumed.problemLine);
    Row("resumed: peak memory during the load", Mb(resumed.loadPeakKb), "< 16 MB");
    Row("resumed: peak memory after it", Mb(resumed.checkPeakKb), "< 64 MB",
        resumed.peakReset ? "(counted from the first structure)" : "(peak of the whole run)");
  }
  ok = Report("check alone", alone) && ok;
  if (alone.ok) {
    char problems[48];
    std::snprintf(problems, sizeof problems, "%llu problems",
                  static_cast<unsigned long long>(alone.checkAloneProblems));
    Row("check of the work files alone (Alt-C)", Ms(alone.checkAloneS), "", problems);
    Row("  its peak memory", Mb(alone.checkPeakKb), "< 64 MB");
  }
  ok = Report("keys while the check runs", keys) && ok;
  if (keys.ok) {
    char count[64];
    std::snprintf(count, sizeof count, "%d keys, %d during the first check", keys.keys.count,
                  keys.keysDuringCheck);
    Row("keys: latency p50/p99/max (us)", Us(keys.keys), "p99 < 200 us", count);
    Row("  during the first check (PgDn, Down...)", Us(keys.firstCheck), "p99 < 200 us");
    Row("  PgDn, PgUp, Down, Up", Us(keys.navigation), "p99 < 200 us");
    Row("  line edit: End, BS, a letter", Us(keys.edits), "p99 < 200 us");
    Row("  line edit: ENTER (the line written)", Us(keys.writes), "p99 < 200 us");
    Row("  the command alone: all keys", Us(keys.keysCommand), "");
    Row("  the command alone: PgDn, PgUp, Down, Up", Us(keys.navigationCommand), "");
    Row("  the command alone: End, BS, a letter", Us(keys.editsCommand), "");
    Row("  the command alone: ENTER", Us(keys.writesCommand), "");
    Row("  its fresh load to first structure", Ms(keys.firstStructureS), "", Ratio(keys.firstStructureS, baseline));
    Row("  slices of the check, p50/p99/max", UsMs(keys.slices), "", Count(keys.slices.count));
  }
  ok = Report("resumed after the edits", edited) && ok;
  if (edited.ok) {
    char count[64];
    std::snprintf(count, sizeof count, "after %d keys with edits", keys.keys.count);
    Row("resumed after edits: to first structure", Ms(edited.firstStructureS), "< 50 ms", count);
    Row("resumed after edits: to the check's line", Ms(edited.problemLineS), "", edited.problemLine);
    if (alone.ok)
      Row("  against the load and the check in turn",
          Ratio(edited.problemLineS, edited.firstStructureS + alone.checkAloneS), "<= 1.5 x",
          Ms(edited.firstStructureS) + " + " + Ms(alone.checkAloneS));
    Row("resumed after edits: peak memory, load", Mb(edited.loadPeakKb), "< 16 MB");
    Row("resumed after edits: peak memory, check", Mb(edited.checkPeakKb), "< 64 MB");
  }
  ok = Report("global replace", replace) && ok;
  if (replace.ok) {
    Row("replace: first structure to its message", Ms(replace.replacedS), "", replace.replaceLine);
    Row("replace: peak memory from the first structure", Mb(replace.replacePeakKb), "< 64 MB");
  }
  ok = Report("resumed after the global replace", replaced) && ok;
  if (replaced.ok) {
    Row("resumed after replace: to first structure", Ms(replaced.firstStructureS), "< 50 ms");
    Row("resumed after replace: to the check's line", Ms(replaced.problemLineS), "", replaced.problemLine);
    Row("resumed after replace: peak memory, load", Mb(replaced.loadPeakKb), "< 16 MB");
    Row("resumed after replace: peak memory, check", Mb(replaced.checkPeakKb), "< 64 MB");
  }
  ok = Report("killed half-way through a replace", midKill) && Report("resumed after that kill", afterMidKill) &&
       Report("killed after a replace", endKill) && Report("resumed after that kill", afterEndKill) && ok;
  if (afterMidKill.ok)
    Row("killed mid-replace: to first structure", Ms(afterMidKill.firstStructureS), "",
        "(its parts taken back)");
  if (afterEndKill.ok) Row("killed after replace: to first structure", Ms(afterEndKill.firstStructureS), "< 50 ms");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {20, 200};
  if (const char* big = std::getenv("PELORIN_BENCH_1GB"); big && std::string(big) == "1") sizes.push_back(1000);
  size_t editKeys = 400;
  std::string cases = "fresh,resumed,check,keys,edited,replaced,crashed";
  std::vector<std::string> files;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0) sizes = bench::SizesOf(a.substr(8));
    else if (a.rfind("--keys=", 0) == 0) editKeys = static_cast<size_t>(std::stoul(a.substr(7)));
    else if (a.rfind("--dir=", 0) == 0) dir = a.substr(6);
    else if (a.rfind("--cases=", 0) == 0) cases = a.substr(8);
    else if (a.rfind("--file=", 0) == 0) files.push_back(std::filesystem::absolute(a.substr(7)).string());
    else {
      std::fprintf(stderr,
                   "usage: pelorin_load_bench [--sizes=20,200] [--keys=400] [--dir=DIR] [--cases=%s]"
                   " [--file=FILE.ged]...\n",
                   cases.c_str());
      return 2;
    }
  }
  const bool own = dir.empty();
  if (own) {
    char pattern[] = "/tmp/pelorin-load-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    dir = pattern;
  }
  // The program works in its start folder; the work files go beside the file.
  std::filesystem::current_path(dir);
  std::printf("The load through the whole program (scripted console, wall clock); times from the start of the load\n");
  bool ok = true;
  if (files.empty())
    for (int mb : sizes) ok = MeasureSize(dir, mb, editKeys, cases) && ok;
  for (const std::string& f : files) ok = MeasureSize(dir, 0, editKeys, cases, f) && ok;
  if (own) std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
