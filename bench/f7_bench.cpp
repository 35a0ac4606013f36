// F7 (adding an individual) through the whole program as a user meets it,
// on the work files (of 1 MB and 200 MB, and of 1 GB when
// PELORIN_BENCH_1GB=1 is set: that set needs about 1.5 GB of disk) of
// generated GEDCOM files.
//
// For each size: the file is imported by one program (which then ends
// without any F7), and then each of five fresh programs resumes its work
// files and adds 21 individuals, each as the keys F7, ENTER (INDIvidual),
// SPACE (tag the first row), ENTER. A key's time runs from the moment the
// program asks for the F7 to the moment it asks for the next F7: the
// windows, the new label, the writes, the journal and the new structure's
// screen. Reported per size, in milliseconds:
//   first F7 after the import   the first program's first F7
//   first F7 after a resume     the later programs' first F7 (median)
//   steady F7                   every later F7 (median and mean)
// and, each in one more program: for families (F7, Down, ENTER, SPACE,
// ENTER) the first and the steady F7; the F7 after F4 took away the
// individual the F7 before it added (the greatest label is then no longer
// there); and, once the number files are deleted (work files of an earlier
// version), the first F7 at once, which makes them again, and the first F7
// after ten seconds (of the scripted clock) without keys, in which the idle
// time has made them. Last, a written line after a resume (PgDn, Down,
// Alt-D, the line, ENTER: from the ENTER to the next key): one with no
// pointer, one whose check looks a pointer up in the label index at once
// (the lookup makes the index's lookup tables), and one after ten seconds
// without keys (the idle time has made them), with the tables' memory;
// then a line with a pointer to a note at once after a resume (its check
// reads every level-0 line for the labels the index files do not hold) and
// one more after an F7 has added a structure.
// Beside them, in one more program, submitters (F7, Down, Down, ENTER,
// SPACE, ENTER): the first and the steady F7; a file with no "S" label
// puts them before the trailer.
// All of it for files labelled "I1", "F1" and on, then for files whose
// labels are numbers of one count for both kinds, then for files of
// sources alone ("0 @S1@ SOUR" and on): there the first F7 after the
// import adds the first individual into an empty index (before the
// trailer), the first family F7 the first family, and a submitter is
// numbered above the sources and goes after the last of them. The goal:
// F7 at 1 GB within 1.2 times F7 at 1 MB.
//
// The files go into a folder made under --dir (default: the current one)
// and are removed at the end. The page cache is warm: the import has just
// read and written the files.
//
//   pelorin_f7_bench [--dir=DIR] [--sizes=1,200]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "store/label_index.h"
#include "store/store.h"
#include "store/work_files.h"
#include "ui/key.h"
#include "ui/scripted_console.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

// A scripted console that notes the real time at which each F7 is asked for.
class TimingConsole : public ui::ScriptedConsole {
 public:
  using ui::ScriptedConsole::ScriptedConsole;
  bool ReadKey(ui::Key& key, int timeoutMs) override {
    const Clock::time_point asked = Clock::now();
    if (ScriptEmpty() && ended == Clock::time_point{}) ended = asked;  // the end of the last F7
    const bool got = ui::ScriptedConsole::ReadKey(key, timeoutMs);
    if (got && key.code == ui::kF7) f7Asked.push_back(asked);
    if (got && (key.code == ui::kEnter || key.code == ui::kUp)) lineKeysAsked.push_back(asked);
    return got;
  }
  std::vector<Clock::time_point> f7Asked;
  std::vector<Clock::time_point> lineKeysAsked;  // ENTER and Up: a written line's time
  Clock::time_point ended{};
};

// The labels of a file: "I1", "F1" and on; one count for both kinds ("1"
// to "3" the individuals of family "4"), as some programs write them; or
// sources alone, "S1" and on.
enum class Labels { kKinds, kShared, kSources };

// A file of families of three individuals each (names with letters of two
// and three bytes, birth events, the links both ways), or of sources of
// five lines each, whose work file holds about `workBytes` (89 bytes a
// line).
void WriteGedcom(const std::string& path, int64_t workBytes, Labels labels) {
  const bool shared = labels == Labels::kShared;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  std::fputs("0 HEAD\n1 SOUR BENCH\n1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n", out);
  int64_t records = 0;
  std::string block;
  for (int64_t family = 1; records * store::kLineRecordSize < workBytes; ++family) {
    block.clear();
    if (labels == Labels::kSources) {
      const std::string n = std::to_string(family);
      block = "0 @S" + n + "@ SOUR\n1 TITL Kirchenbuch St. Michaelis " + n + "\n1 AUTH J\u00FCrgen Gro\u00DF" +
              "\n1 PUBL Hamburg, " + std::to_string(1800 + family % 200) + "\n1 NOTE Abschrift, Seite " + n + "\n";
      std::fwrite(block.data(), 1, block.size(), out);
      records += 5;
      continue;
    }
    const int64_t first = shared ? 4 * family - 3 : 3 * family - 2;
    const std::string p = shared ? "" : "I";
    const std::string f = shared ? std::to_string(4 * family) : "F" + std::to_string(family);
    for (int64_t k = 0; k < 3; ++k) {
      const std::string n = std::to_string(first + k);
      block += "0 @" + p + n + "@ INDI\n1 NAME J\u00FCrgen Person " + n + " /Gro\u00DF\u2013Bench/\n1 SEX " +
               (k == 1 ? "F" : "M") + "\n1 BIRT\n2 DATE 12 MAR " + std::to_string(1800 + family % 200) +
               "\n2 PLAC Hamburg, Germany\n" + (k < 2 ? "1 FAMS @" : "1 FAMC @") + f + "@\n";
    }
    block += "0 @" + f + "@ FAM\n1 HUSB @" + p + std::to_string(first) + "@\n1 WIFE @" + p +
             std::to_string(first + 1) + "@\n1 CHIL @" + p + std::to_string(first + 2) + "@\n";
    std::fwrite(block.data(), 1, block.size(), out);
    records += std::count(block.begin(), block.end(), '\n');
  }
  std::fputs("0 TRLR\n", out);
  std::fclose(out);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// One program from its start: the load of `ged` (an import or a resume) and
// then the keys. Returns the console with its times.
std::unique_ptr<TimingConsole> RunProgram(const std::string& dir, const std::string& ged, const std::string& keys,
                                          const std::function<void(app::Program&)>& atEnd = nullptr) {
  auto console = std::make_unique<TimingConsole>(keys);
  auto program = std::make_unique<app::Program>();
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  try {
    app::StartProgram(*program, *console, ged);
  } catch (const ui::ScriptEnded&) {
  } catch (const ui::ProgramEnded&) {
  }
  if (atEnd) atEnd(*program);
  program.reset();  // closes the files and lets go of the lock
  std::filesystem::current_path(before);
  return console;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct SizeResult {
  int megabytes = 0;
  double afterImport = 0, afterResume = 0, steadyMedian = 0, steadyMean = 0;
  double earlierVersion = 0, earlierVersionIdle = 0, afterDeletion = 0, familyFirst = 0, familySteady = 0;
  double plainLine = 0, pointerAtOnce = 0, pointerAfterIdle = 0;
  double submitterFirst = 0, submitterSteady = 0;
  double notePointerFirst = 0, notePointerAfterAdd = 0;
  size_t labelTableBytes = 0;
};

SizeResult RunSize(const std::string& dir, int megabytes, Labels labels) {
  const bool shared = labels == Labels::kShared;
  const std::string base = "F7BENCH" + std::to_string(megabytes);
  const std::string ged = base + ".ged";
  const std::string path = dir + "/" + ged;
  WriteGedcom(path, int64_t(megabytes) * 1024 * 1024, labels);
  const Clock::time_point t0 = Clock::now();
  RunProgram(dir, ged, "<wait:1>");
  const double importSeconds = Ms(t0, Clock::now()) / 1000;
  const std::string work = dir + "/" + base + ".WRK";
  std::printf("%5d MB work file%s: GEDCOM %lld bytes, work file %lld bytes, import through the program %.1f s\n",
              megabytes,
              shared                          ? " (one count for both kinds' labels)"
              : labels == Labels::kSources ? " (sources alone: no individual, family or submitter)"
                                             : "",
              (long long)FileSize(path), (long long)FileSize(work), importSeconds);

  constexpr int kPrograms = 5, kAdds = 21;
  std::string keys = "<wait:1>";
  for (int i = 0; i < kAdds; ++i) keys += "<F7><ret><space><ret>";
  SizeResult result;
  result.megabytes = megabytes;
  std::vector<double> firsts, steady;
  for (int run = 0; run < kPrograms; ++run) {
    std::unique_ptr<TimingConsole> c = RunProgram(dir, ged, keys);
    std::vector<Clock::time_point> marks = c->f7Asked;
    if (c->ended != Clock::time_point{}) marks.push_back(c->ended);
    if (marks.size() < size_t(kAdds) + 1) {
      std::printf("  run %d: only %zu F7 keys were read\n", run, c->f7Asked.size());
      continue;
    }
    const double first = Ms(marks[0], marks[1]);
    (run == 0 ? result.afterImport : result.afterResume) = first;
    if (run > 0) firsts.push_back(first);
    for (size_t i = 1; i + 1 < marks.size(); ++i) steady.push_back(Ms(marks[i], marks[i + 1]));
  }
  result.afterResume = Median(firsts);
  // Families: F7, Down (FAMily), ENTER, SPACE, ENTER.
  {
    std::string familyKeys = "<wait:1>";
    for (int i = 0; i < 11; ++i) familyKeys += "<F7><down><ret><space><ret>";
    std::unique_ptr<TimingConsole> c = RunProgram(dir, ged, familyKeys);
    std::vector<Clock::time_point> marks = c->f7Asked;
    if (c->ended != Clock::time_point{}) marks.push_back(c->ended);
    std::vector<double> later;
    for (size_t i = 1; i + 1 < marks.size(); ++i) later.push_back(Ms(marks[i], marks[i + 1]));
    if (marks.size() >= 2) result.familyFirst = Ms(marks[0], marks[1]);
    result.familySteady = Median(later);
  }
  // Submitters: F7, Down, Down (SUBMitter), ENTER, SPACE, ENTER.
  {
    std::string submitterKeys = "<wait:1>";
    for (int i = 0; i < 11; ++i) submitterKeys += "<F7><down><down><ret><space><ret>";
    std::unique_ptr<TimingConsole> c = RunProgram(dir, ged, submitterKeys);
    std::vector<Clock::time_point> marks = c->f7Asked;
    if (c->ended != Clock::time_point{}) marks.push_back(c->ended);
    std::vector<double> later;
    for (size_t i = 1; i + 1 < marks.size(); ++i) later.push_back(Ms(marks[i], marks[i + 1]));
    if (marks.size() >= 2) result.submitterFirst = Ms(marks[0], marks[1]);
    result.submitterSteady = Median(later);
  }
  // F4 on the head line of the one just added takes it away again; the
  // next F7 places its structure after the greatest one still there.
  {
    std::unique_ptr<TimingConsole> c =
        RunProgram(dir, ged, "<wait:1><F7><ret><space><ret><F4><wait:1000><F7><ret><space><ret><F7><ret><space><ret>");
    if (c->f7Asked.size() >= 3) result.afterDeletion = Ms(c->f7Asked[1], c->f7Asked[2]);
  }
  // Work files of an earlier version, without the number files: an F7 at
  // once makes them from the index; after ten seconds of waiting for keys
  // the idle time has made them.
  const std::pair<const char*, double*> waits[] = {{"<wait:1>", &result.earlierVersion},
                                                   {"<wait:10000>", &result.earlierVersionIdle}};
  for (const auto& [wait, figure] : waits) {
    for (const char* ext : {".IDN", ".FDN"}) std::remove((dir + "/" + base + ext).c_str());
    std::unique_ptr<TimingConsole> c =
        RunProgram(dir, ged, std::string(wait) + "<F7><ret><space><ret><F7><ret><space><ret>");
    if (c->f7Asked.size() >= 2) *figure = Ms(c->f7Asked[0], c->f7Asked[1]);
  }
  // A written line whose check looks a pointer up in the label index: at
  // once after a resume (the lookup makes the lookup tables), and after ten
  // seconds without keys (the idle time has made them); beside it a line
  // with no pointer. Each program first lets the check after its load end
  // in a program of its own, so the next resume runs none.
  {
    const std::string settle = "<wait:10000>";
    auto lineTime = [&](const std::string& wait, const std::string& line, size_t* tableBytes) {
      RunProgram(dir, ged, settle);
      std::unique_ptr<TimingConsole> c =
          RunProgram(dir, ged, wait + "<pgdn><down><a-d>" + line + "<ret><up>", [&](app::Program& p) {
            if (tableBytes) *tableBytes = store::LabelTableBytes(p.work);
          });
      const std::vector<Clock::time_point>& k = c->lineKeysAsked;
      return k.size() >= 2 ? Ms(k[k.size() - 2], k.back()) : 0.0;
    };
    result.plainLine = lineTime("<wait:1>", "1 NOTE a line with no pointer", nullptr);
    const std::string p = shared ? "" : "I";  // two individuals' labels
    result.pointerAtOnce = lineTime("<wait:1>", "1 ASSO @" + p + "1001@", nullptr);
    result.pointerAfterIdle = lineTime("<wait:10000>", "1 ASSO @" + p + "1002@", &result.labelTableBytes);
    // A pointer to a note (no record the index files hold): the first of a
    // program makes the table of such labels from every level-0 line; after
    // an F7 has added a structure, the next reads the records added.
    RunProgram(dir, ged, settle);
    std::unique_ptr<TimingConsole> c = RunProgram(
        dir, ged, "<wait:1><pgdn><down><a-d>1 NOTE @N1@<ret><up><F7><ret><space><ret><down><a-d>1 NOTE @N2@<ret><up>");
    const std::vector<Clock::time_point>& k = c->lineKeysAsked;
    if (k.size() >= 6) {
      result.notePointerFirst = Ms(k[0], k[1]);
      result.notePointerAfterAdd = Ms(k[k.size() - 2], k.back());
    }
  }
  result.steadyMedian = Median(steady);
  double sum = 0;
  for (double s : steady) sum += s;
  result.steadyMean = steady.empty() ? 0 : sum / double(steady.size());
  std::printf("  first F7 after the import %8.2f ms\n", result.afterImport);
  std::printf("  first F7 after a resume   %8.2f ms (median of %d programs)\n", result.afterResume, kPrograms - 1);
  std::printf("  steady F7                 %8.2f ms median, %.2f ms mean (%zu keys)\n", result.steadyMedian,
              result.steadyMean, steady.size());
  std::printf("  family: first F7 after a resume %8.2f ms, steady %.2f ms median\n", result.familyFirst,
              result.familySteady);
  std::printf("  submitter: first F7 after a resume %8.2f ms, steady %.2f ms median\n", result.submitterFirst,
              result.submitterSteady);
  std::printf("  F7 after F4 took the last one added away %8.2f ms\n", result.afterDeletion);
  std::printf("  work files without their number files (an earlier version's): first F7 at once %.2f ms, after 10 s"
              " of idle time %.2f ms\n",
              result.earlierVersion, result.earlierVersionIdle);
  std::printf("  written line after a resume: no pointer %.2f ms; a pointer at once %.2f ms, after 10 s of idle time"
              " %.2f ms (label lookup tables %.2f MB)\n",
              result.plainLine, result.pointerAtOnce, result.pointerAfterIdle,
              double(result.labelTableBytes) / (1024.0 * 1024.0));
  std::printf("  written line with a pointer to a note: the first after a resume %.2f ms, after an F7 %.2f ms\n",
              result.notePointerFirst, result.notePointerAfterAdd);
  std::fflush(stdout);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = ".";
  std::vector<int> sizes = {1, 200};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dir=", 6) == 0) {
      parent = argv[i] + 6;
    } else if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
      sizes.clear();
      for (const char* s = argv[i] + 8; *s;) {
        sizes.push_back(std::atoi(s));
        while (*s && *s != ',') ++s;
        if (*s == ',') ++s;
      }
    } else {
      std::fprintf(stderr, "usage: pelorin_f7_bench [--dir=DIR] [--sizes=1,200]\n");
      return 2;
    }
  }
  const char* big = std::getenv("PELORIN_BENCH_1GB");
  if (big && std::strcmp(big, "1") == 0 && std::find(sizes.begin(), sizes.end(), 1024) == sizes.end())
    sizes.push_back(1024);
  std::string tmpl = parent + "/pelorin_f7_bench_XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = std::filesystem::absolute(tmpl).string();
  std::printf("F7 through the program (keys F7 ENTER SPACE ENTER), fresh programs on the work files\n");
  for (Labels labels : {Labels::kKinds, Labels::kShared, Labels::kSources}) {
    std::vector<SizeResult> results;
    for (int mb : sizes) {
      results.push_back(RunSize(dir, mb, labels));
      // One size's files at a time: a 1 GB set is several GB.
      for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    }
    if (results.size() < 2 || results.front().steadyMedian <= 0) continue;
    const SizeResult& small = results.front();
    for (size_t i = 1; i < results.size(); ++i)
      std::printf("ratio %d MB / %d MB: first after import %.2f, first after resume %.2f, steady %.2f; family first"
                  " %.2f; submitter first %.2f, steady %.2f (goal <= 1.2)\n",
                  results[i].megabytes, small.megabytes, results[i].afterImport / small.afterImport,
                  results[i].afterResume / small.afterResume, results[i].steadyMedian / small.steadyMedian,
                  results[i].familyFirst / small.familyFirst, results[i].submitterFirst / small.submitterFirst,
                  results[i].submitterSteady / small.submitterSteady);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
