// The journal's costs on work files of 100,000 lines, on the disk of the
// directory given (default: a fresh directory under /tmp):
//  - a durable, undoable line edit (one group, one journal sync): p50, p99;
//  - a global replace of 70,000 lines as one group, beside the same writes
//    without the journal;
//  - one undo and one redo step of a line edit;
//  - the recovery (the load) of a journal of 10,000 groups;
//  - the resident memory before and after those 10,000 groups.
//
//   pelorin_journal_bench [--dir=DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/file_layer.h"
#include "store/journal.h"
#include "store/work_files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 100000;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long ResidentKb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Work files of kLines lines in one chain, and an empty index.
void MakeWorkFiles(const std::string& dir) {
  std::vector<uint8_t> all(size_t(kLines) * store::kLineRecordSize);
  for (int i = 0; i < kLines; ++i) {
    store::LineRecord r;
    store::SetText(r, i == 0 ? std::string("0 HEAD") : "1 NOTE line " + std::to_string(i) + " of the benchmark");
    r.previous = i - 1;
    r.next = i + 1 < kLines ? i + 1 : -1;
    store::EncodeLine(r, all.data() + size_t(i) * store::kLineRecordSize);
  }
  std::FILE* f = std::fopen((dir + "/bench.WRK").c_str(), "wb");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
  for (const char* ext : {".IDX", ".FDX"}) std::fclose(std::fopen((dir + "/bench" + ext).c_str(), "wb"));
  std::filesystem::remove(dir + "/bench.JNL");
}

void Open(store::WorkFiles& w, const std::string& dir, bool journal) {
  store::CloseWorkFiles(w);
  w = store::WorkFiles{};
  store::AssignNames(w, "bench.ged", dir);
  if (store::OpenWorkFiles(w) != 0) {
    std::fprintf(stderr, "cannot open the work files in %s\n", dir.c_str());
    std::exit(1);
  }
  if (journal) store::OpenJournal(w);
}

void Edit(store::WorkFiles& w, int32_t n, const std::string& text) {
  (void)store::ReadLine(w, n);
  store::SetText(w.current, text);
  (void)store::WriteLine(w, n);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The writes of a global replace: the first `lines` lines along the chain
// get a new text. Returns the milliseconds.
double Replace(store::WorkFiles& w, int lines, const std::string& mark, bool group) {
  auto t0 = Clock::now();
  if (group) store::BeginGroup(w, "global replace");
  int32_t n = 0;
  for (int i = 0; i < lines; ++i) {
    (void)store::ReadLine(w, n);
    const int32_t next = w.current.next;
    std::string text(store::Text(w.current));
    text.replace(0, std::min<size_t>(text.size(), mark.size()), mark);
    store::SetText(w.current, text);
    (void)store::WriteLine(w, n);
    n = next;
    if (n < 0) break;
  }
  if (group) (void)store::EndGroup(w);
  return Ms(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--dir=", 6) == 0) dir = argv[i] + 6;
  bool own = dir.empty();
  if (own) {
    char tmpl[] = "/tmp/pelorin-journal-bench-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  std::printf("journal benchmark: %d lines in %s\n", kLines, dir.c_str());
  MakeWorkFiles(dir);
  store::WorkFiles w;
  Open(w, dir, true);
  std::mt19937 random(1);

  // A durable line edit: one group, one sync. Beside it, for the disk's own
  // figure, a bare write of 267 bytes at the end of a file and its sync.
  const long rssBefore = ResidentKb();
  long rssHalf = 0;
  std::vector<double> edits, bare;
  const std::string scratch = dir + "/bench.sync";
  int scratchFd = -1;
  store::FileLayer posix;
  posix.Create(scratch, scratchFd);
  const std::string bytes(267, 'x');
  for (int i = 0; i < 10000; ++i) {
    if (i == 5000) rssHalf = ResidentKb();
    auto b0 = Clock::now();
    posix.WriteAt(scratchFd, int64_t(i) * 267, bytes.data(), bytes.size());
    posix.Sync(scratchFd);
    bare.push_back(Ms(b0, Clock::now()));
    const auto n = int32_t(1 + random() % (kLines - 1));
    auto t0 = Clock::now();
    store::BeginGroup(w, "line edit", {0, n});
    Edit(w, n, "1 NOTE edited " + std::to_string(i));
    (void)store::EndGroup(w, {0, n});
    edits.push_back(Ms(t0, Clock::now()));
  }
  const long rssAfter = ResidentKb();
  posix.Close(scratchFd);
  posix.Delete(scratch);
  std::printf("line edit (one group, one sync), 10000 edits: p50 %.3f ms  p99 %.3f ms  max %.3f ms  (goal p99 <= 1 ms)\n",
              Percentile(edits, 0.5), Percentile(edits, 0.99), Percentile(edits, 1.0));
  std::printf("  the disk alone, 267 bytes appended and synced:   p50 %.3f ms  p99 %.3f ms\n", Percentile(bare, 0.5),
              Percentile(bare, 0.99));
  std::printf("resident memory: %ld kB before, %ld kB after 5000 groups, %ld kB after 10000 (history: %zu groups)\n",
              rssBefore, rssHalf, rssAfter, w.journal->done.size());

  // Undo and redo steps.
  std::vector<double> undos, redos;
  for (int i = 0; i < 1000; ++i) {
    store::JournalStep step;
    auto t0 = Clock::now();
    (void)store::Undo(w, step);
    undos.push_back(Ms(t0, Clock::now()));
  }
  for (int i = 0; i < 1000; ++i) {
    store::JournalStep step;
    auto t0 = Clock::now();
    (void)store::Redo(w, step);
    redos.push_back(Ms(t0, Clock::now()));
  }
  std::printf("undo step: p50 %.3f ms  p99 %.3f ms;  redo step: p50 %.3f ms  p99 %.3f ms  (goal <= 1 ms)\n",
              Percentile(undos, 0.5), Percentile(undos, 0.99), Percentile(redos, 0.5), Percentile(redos, 0.99));

  // Recovery of the journal of 10,000 groups (and 2,000 steps).
  store::CloseWorkFiles(w);
  auto t0 = Clock::now();
  Open(w, dir, true);
  const double recovery = Ms(t0, Clock::now());
  std::printf("recovery of %zu groups (+2000 undo/redo steps): %.1f ms  (goal <= 50 ms)\n", w.journal->done.size(),
              recovery);

  // A global replace of 70,000 lines: one group against plain writes.
  const int kReplace = 70000;
  double journalled = 1e9, plain = 1e9;
  for (int round = 0; round < 3; ++round) {
    Open(w, dir, true);
    journalled = std::min(journalled, Replace(w, kReplace, "J" + std::to_string(round), true));
    Open(w, dir, false);
    plain = std::min(plain, Replace(w, kReplace, "P" + std::to_string(round), false));
  }
  std::printf("global replace of %d lines: %.1f ms as one group with one sync, %.1f ms without the journal: %.2fx  "
              "(goal <= 1.5x)\n",
              kReplace, journalled, plain, journalled / plain);
  Open(w, dir, true);
  t0 = Clock::now();
  store::JournalStep step;
  (void)store::Undo(w, step);
  std::printf("undo of the last global replace: %.1f ms\n", Ms(t0, Clock::now()));
  store::CloseWorkFiles(w);
  if (own) std::filesystem::remove_all(dir);
  return 0;
}
