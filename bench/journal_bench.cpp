// The journal's costs on work files of 100,000 lines, on the disk of the
// directory given (default: a fresh directory under /tmp):
//  - a durable, undoable line edit (one group, one journal sync): p50, p99;
//  - a global replace of 70,000 lines as one group, beside the same writes
//    without the journal;
//  - one undo and one redo step of a line edit;
//  - the open (the load) of a journal of 10,000 groups, from its checkpoint
//    and read whole;
//  - the resident memory before and after those 10,000 groups.
// With --resume=FILE.ged instead: FILE is imported into work files beside
// it (when they are not there yet), edited through the journal (a replace of
// every line that holds "DATE", a thousand line edits, a hundred undos), and
// left; then the resume is timed, from the opening of the work files to the
// first record read with the journal recovered, after a clean close and
// after a crash (no checkpoint: every entry replayed).
//
//   pelorin_journal_bench [--dir=DIR]
//   pelorin_journal_bench --resume=FILE.ged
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

#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/journal.h"
#include "store/source_identity.h"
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

int64_t FileBytes(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : int64_t(n);
}

// The store's part of a resume: the work files opened, their counts taken,
// record 0 read, the journal opened (recovered) and record 0 read again.
double TimeResume(const std::string& gedcom, const std::string& dir) {
  store::WorkFiles w;
  auto t0 = Clock::now();
  store::AssignNames(w, gedcom, dir);
  int e = store::OpenWorkFiles(w);
  w.personCount = uint32_t(store::IndexRecordCount(w.idx));
  w.familyCount = uint32_t(store::IndexRecordCount(w.fdx));
  if (!e) e = store::ReadLine(w, 0);
  if (!e && !store::OpenJournal(w).empty()) e = 1;
  if (!e) e = store::ReadLine(w, 0);
  const double ms = Ms(t0, Clock::now());
  if (e) {
    std::fprintf(stderr, "the resume failed (%d)\n", e);
    std::exit(1);
  }
  store::CloseWorkFiles(w);
  return ms;
}

int ResumeBench(const std::string& gedcom) {
  const std::string dir = std::filesystem::path(gedcom).parent_path().string();
  store::WorkFiles w;
  store::AssignNames(w, gedcom, dir);
  if (!std::filesystem::exists(w.wrk.name)) {
    auto t0 = Clock::now();
    gedcom_io::ImportResult r = gedcom_io::ImportToWorkFiles(w, gedcom, dir);
    if (r.outcome != gedcom_io::ImportOutcome::kImported) {
      std::fprintf(stderr, "the import failed\n");
      return 1;
    }
    r.source.path = std::filesystem::canonical(gedcom).string();
    (void)store::WriteSourceIdentity(w, r.source);
    std::printf("imported %s (%.1f MB): %lld records in %.1f s\n", gedcom.c_str(), double(FileBytes(gedcom)) / 1e6,
                (long long)r.records, Ms(t0, Clock::now()) / 1000);
    store::AssignNames(w, gedcom, dir);
    if (store::OpenWorkFiles(w) || !store::OpenJournal(w).empty()) return 1;
    w.personCount = uint32_t(store::IndexRecordCount(w.idx));
    w.familyCount = uint32_t(store::IndexRecordCount(w.fdx));
    // Every line that holds DATE gets DAT_, as one group.
    t0 = Clock::now();
    int changed = 0;
    store::BeginGroup(w, "global replace");
    int64_t steps = store::LineRecordCount(w);
    for (int32_t n = 0; n >= 0 && steps-- > 0;) {
      if (store::ReadLine(w, n)) break;
      const int32_t next = w.current.next;
      std::string text(store::Text(w.current));
      if (const size_t at = text.find("DATE"); at != std::string::npos) {
        text[at + 3] = '_';
        store::SetText(w.current, text);
        (void)store::WriteLine(w, n);
        ++changed;
      }
      n = next;
    }
    (void)store::EndGroup(w);
    std::printf("replaced DATE in %d lines in %.1f s\n", changed, Ms(t0, Clock::now()) / 1000);
    std::mt19937 random(1);
    const auto lines = int32_t(store::LineRecordCount(w));
    for (int i = 0; i < 1000; ++i) {
      const auto n = int32_t(1 + random() % uint32_t(lines - 1));
      store::BeginGroup(w, "line edit", {0, n});
      Edit(w, n, "1 NOTE edited " + std::to_string(i));
      (void)store::EndGroup(w, {0, n});
    }
    for (int i = 0; i < 100; ++i) {
      store::JournalStep step;
      (void)store::Undo(w, step);
    }
    t0 = Clock::now();
    store::CloseWorkFiles(w);
    std::printf("close (the work files synced, the checkpoint written): %.1f ms\n", Ms(t0, Clock::now()));
  }
  const std::string checkpoint = w.journal->name.substr(0, w.journal->name.size() - 4) + ".JCP";
  std::printf("resume of %s: work file %.1f MB, journal %.1f MB\n", gedcom.c_str(), double(FileBytes(w.wrk.name)) / 1e6,
              double(FileBytes(w.journal->name)) / 1e6);
  double clean = 1e9, crashed = 1e9;
  for (int round = 0; round < 3; ++round) clean = std::min(clean, TimeResume(gedcom, dir));
  for (int round = 0; round < 2; ++round) {
    std::filesystem::remove(checkpoint);
    crashed = std::min(crashed, TimeResume(gedcom, dir));
  }
  std::printf("resume to the first record: %.2f ms after a clean close, %.1f ms after a crash  (goal < 50 ms)\n",
              clean, crashed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dir=", 6) == 0) dir = argv[i] + 6;
    if (std::strncmp(argv[i], "--resume=", 9) == 0) return ResumeBench(argv[i] + 9);
  }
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

  // The open of the journal of 10,000 groups (and 2,000 steps): from the
  // checkpoint a clean close wrote, and read whole as after a crash.
  store::CloseWorkFiles(w);
  auto t0 = Clock::now();
  Open(w, dir, true);
  const double resumed = Ms(t0, Clock::now());
  store::CloseWorkFiles(w);
  std::filesystem::remove(dir + "/bench.JCP");
  t0 = Clock::now();
  Open(w, dir, true);
  const double recovery = Ms(t0, Clock::now());
  std::printf("open of %zu groups (+2000 undo/redo steps): %.2f ms from the checkpoint, %.1f ms read whole  "
              "(goal <= 50 ms)\n",
              w.journal->done.size(), resumed, recovery);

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
