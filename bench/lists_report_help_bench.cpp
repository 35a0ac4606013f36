// The lists, the family report and the help: a page of the persons list at
// 700,000 persons (goal: under 5 ms), a report for a family of ten (under
// 50 ms), opening a help page (under 5 ms). Each also reports how much the
// resident memory grew over its run (rss_growth_kb; the goal is none).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "gedcom_io/import_export.h"
#include "help/help.h"
#include "navigation/lists.h"
#include "report/family_report.h"
#include "store/file_layer.h"
#include "store/store.h"
#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/scripted_console.h"
#include "ui/ui.h"

namespace {

int64_t ResidentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return int64_t(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

// A console on which every key is ESC: a script that grew by a key per
// iteration would show up as memory growth of its own.
class EscConsole : public ui::ScriptedConsole {
 public:
  bool ReadKey(ui::Key& key, int) override {
    key = ui::Key{ui::kEsc};
    return true;
  }
};

struct BenchDirectory {
  std::string path;
  BenchDirectory() {
    char tmpl[] = "/tmp/pelorin_lists_bench_XXXXXX";
    if (const char* made = mkdtemp(tmpl)) path = made;
  }
  ~BenchDirectory() {
    if (path.empty()) return;
    for (const char* name : {"PERSONS", "FAMILY"})
      for (const char* ext : {".WRK", ".IDX", ".FDX", ".GED", ".JNL", ".ORG"})
        std::remove((path + "/" + name + ext).c_str());
    rmdir(path.c_str());
  }
};

const std::string& BenchDir() {
  static const BenchDirectory dir;
  return dir.path;
}

// A work file of `persons` two-line individuals and its persons index,
// written record by record (an import of that size would take the time).
std::string MakePersons(int persons) {
  const std::string base = BenchDir() + "/PERSONS";
  FILE* wrk = std::fopen((base + ".WRK").c_str(), "wb");
  FILE* idx = std::fopen((base + ".IDX").c_str(), "wb");
  std::fclose(std::fopen((base + ".FDX").c_str(), "wb"));
  std::vector<uint8_t> lines, index;
  auto flush = [](std::vector<uint8_t>& buffer, FILE* f) {
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    buffer.clear();
  };
  int32_t n = 0;
  auto put = [&](const std::string& text) {
    store::LineRecord r;
    store::SetText(r, text);
    r.previous = n - 1;
    r.next = n + 1;
    uint8_t raw[store::kLineRecordSize];
    store::EncodeLine(r, raw);
    lines.insert(lines.end(), raw, raw + sizeof raw);
    if (lines.size() > (1 << 20)) flush(lines, wrk);
    return n++;
  };
  put("0 HEAD");
  for (int p = 1; p <= persons; ++p) {
    const int32_t head = put("0 @I" + std::to_string(p) + "@ INDI");
    put("1 NAME Person " + std::to_string(p) + " /Bench/");
    store::IndexRecord e;
    store::SetLabel(e, "I" + std::to_string(p) + "@");
    e.record = head;
    uint8_t raw[store::kIndexRecordSize];
    store::EncodeIndex(e, raw);
    index.insert(index.end(), raw, raw + sizeof raw);
    if (index.size() > (1 << 20)) flush(index, idx);
  }
  put("0 TRLR");
  flush(lines, wrk);
  flush(index, idx);
  std::fclose(wrk);
  std::fclose(idx);
  // The same persons as GEDCOM text, for the grep the name search is held against.
  FILE* ged = std::fopen((base + ".GED").c_str(), "wb");
  std::string text = "0 HEAD\r\n";
  for (int p = 1; p <= persons; ++p) {
    text += "0 @I" + std::to_string(p) + "@ INDI\r\n1 NAME Person " + std::to_string(p) + " /Bench/\r\n";
    if (text.size() > (1 << 20)) {
      std::fwrite(text.data(), 1, text.size(), ged);
      text.clear();
    }
  }
  text += "0 TRLR\r\n";
  std::fwrite(text.data(), 1, text.size(), ged);
  std::fclose(ged);
  return base + ".GED";
}

struct Rig {
  EscConsole console;
  store::FileLayer files;
  ui::Ui ui;
  ui::FrameState frame;
  store::WorkFiles work;
  page::EditorState ed;
  ui::PrinterTestSink sink;

  explicit Rig(const std::string& ged) {
    ui.console = &console;
    ui.printer.testSink = &sink;
    work.files = &files;
    frame.startDirectory = BenchDir();
    frame.currentFileName = ged;
    store::AssignNames(work, ged, BenchDir());
    if (store::OpenWorkFiles(work) != 0) std::abort();
    (void)store::ReadLine(work, 0);
    page::BindEditorState(ed, ui, frame, work);
    editor::InstallEditorCommands(ed);
    editor::DefineEditorFields(ed);
    page::ResetEditorState(ed);
    page::LoadStructure(ed, true);
  }
};

void BM_PersonsListPage(benchmark::State& state) {
  static const std::string ged = MakePersons(700000);
  Rig rig(ged);
  const int64_t rss = ResidentKb();
  int64_t first = 0;
  for (auto _ : state) {
    navigation::IndexListPage page = navigation::BuildIndexListPage(rig.work, navigation::IndexKind::kPersons, first);
    benchmark::DoNotOptimize(page);
    first = (first + 333331) % 700000;  // pages all over the file
  }
  state.counters["rss_growth_kb"] = double(ResidentKb() - rss);
}
BENCHMARK(BM_PersonsListPage)->Unit(benchmark::kMillisecond);

// Alt-I, the list drawn, then ESC: the whole command as the user meets it.
void BM_PersonsListShownAndClosed(benchmark::State& state) {
  static const std::string ged = MakePersons(700000);
  Rig rig(ged);
  const int64_t rss = ResidentKb();
  for (auto _ : state) {
    navigation::ShowIndexList(rig.ed, navigation::IndexKind::kPersons);
  }
  state.counters["rss_growth_kb"] = double(ResidentKb() - rss);
}
BENCHMARK(BM_PersonsListShownAndClosed)->Unit(benchmark::kMillisecond);

// "/" in the person list: a name search through all 700,000 persons for a
// text no name holds (the whole file is read), and grep -c -i for the same
// text in the same persons as GEDCOM text, the bound it is held to (3x).
void BM_NameSearchWholeFile(benchmark::State& state) {
  static const std::string ged = MakePersons(700000);
  Rig rig(ged);
  const int64_t rss = ResidentKb();
  for (auto _ : state) {
    navigation::NameSearchPage page = navigation::SearchNames(rig.work, "zzz", 0, navigation::kIndexListPage);
    benchmark::DoNotOptimize(page);
  }
  state.counters["rss_growth_kb"] = double(ResidentKb() - rss);
}
BENCHMARK(BM_NameSearchWholeFile)->Unit(benchmark::kMillisecond);

// The first page of matches of a common text ("person" is in every name).
void BM_NameSearchFirstPage(benchmark::State& state) {
  static const std::string ged = MakePersons(700000);
  Rig rig(ged);
  for (auto _ : state) {
    navigation::NameSearchPage page = navigation::SearchNames(rig.work, "person", 0, navigation::kIndexListPage);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_NameSearchFirstPage)->Unit(benchmark::kMillisecond);

void BM_GrepCountSameText(benchmark::State& state) {
  static const std::string ged = MakePersons(700000);
  const std::string command = "grep -c -i zzz '" + ged + "' > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_GrepCountSameText)->Unit(benchmark::kMillisecond);

std::string FamilyOfTen() {
  std::string g = "0 HEAD\r\n0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n1 MARR\r\n2 DATE 1900\r\n2 PLAC Leeds\r\n";
  for (int c = 3; c <= 10; ++c) g += "1 CHIL @I" + std::to_string(c) + "@\r\n";
  g += "1 NOTE A family of ten\r\n2 CONT with a note\r\n";
  for (int p = 1; p <= 10; ++p) {
    g += "0 @I" + std::to_string(p) + "@ INDI\r\n1 NAME Person " + std::to_string(p) + " /Ten/\r\n";
    g += std::string("1 SEX ") + (p % 2 ? "M" : "F") + "\r\n1 OCCU Weaver\r\n1 BIRT\r\n2 DATE 1870\r\n2 PLAC York\r\n";
    if (p <= 2) g += "1 FAMS @F1@\r\n1 FAMC @F2@\r\n";
    if (p > 2) g += "1 FAMC @F1@\r\n";
  }
  g += "0 @F2@ FAM\r\n1 HUSB @I1@\r\n0 TRLR\r\n";
  const std::string ged = BenchDir() + "/FAMILY.GED";
  FILE* f = std::fopen(ged.c_str(), "wb");
  std::fwrite(g.data(), 1, g.size(), f);
  std::fclose(f);
  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  store::AssignNames(w, ged, BenchDir());
  if (gedcom_io::ImportToWorkFiles(w, ged, BenchDir()).outcome != gedcom_io::ImportOutcome::kImported) std::abort();
  return ged;
}

void BM_FamilyReportOfTen(benchmark::State& state) {
  static const std::string ged = FamilyOfTen();
  Rig rig(ged);
  const int64_t rss = ResidentKb();
  for (auto _ : state) {
    rig.sink.bytes.clear();
    rig.ed.reportFamilyLabel = "F1@";
    rig.ed.mode = page::EditorMode::kReport;
    report::PrintFamilyReport(rig.ed, false);
    rig.ed.mode = page::EditorMode::kNormal;
  }
  if (rig.sink.bytes.find("Person 10 /Ten/") == std::string::npos) state.SkipWithError("the report lacks a child");
  state.counters["rss_growth_kb"] = double(ResidentKb() - rss);
}
BENCHMARK(BM_FamilyReportOfTen)->Unit(benchmark::kMillisecond);

void BM_OpenHelp(benchmark::State& state) {
  EscConsole console;
  ui::Ui u;
  u.console = &console;
  const int64_t rss = ResidentKb();
  for (auto _ : state) {
    help::ShowHelp(u, help::HelpTopic::kKeys);
  }
  state.counters["rss_growth_kb"] = double(ResidentKb() - rss);
}
BENCHMARK(BM_OpenHelp)->Unit(benchmark::kMillisecond);

}  // namespace
