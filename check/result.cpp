#include "check/result.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "check/check_tables.h"
#include "store/line_model.h"
#include "store/store.h"

namespace check {

size_t GroupOf(const Problem& p) {
  return size_t(p.kind) + (p.severity == Severity::kWarning ? kKindCount + 1 : 0);
}

uint64_t CheckResult::Total() const {
  uint64_t n = 0;
  for (uint64_t c : counts) n += c;
  return n;
}

void Collect(CheckResult& r, const Problem& p) {
  const size_t g = GroupOf(p);
  if (g >= kGroupCount) return;
  if (!p.unlessLabelTwice) {
    ++r.counts[g];
    if (r.rows[g] < kRowsPerGroup) {
      r.problems.push_back(p);
      ++r.rows[g];
    }
    return;
  }
  if (r.hidden >= kMaxHiddenIfLabelTwice) {
    r.tooMany = true;
    return;
  }
  ++r.hidden;
  // Within the rows it may still be one of the first of its group.
  if (r.rows[g] < kRowsPerGroup) r.problems.push_back(p);
  else r.hiddenPastRows.emplace_back(p.line, uint8_t(g));
}

std::vector<uint64_t> LinesHiddenIfLabelTwice(const CheckResult& lines) {
  std::vector<uint64_t> out;
  for (const Problem& p : lines.problems)
    if (p.unlessLabelTwice) out.push_back(p.line);
  for (const auto& [line, group] : lines.hiddenPastRows) out.push_back(line);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

CheckResult JoinResults(const CheckResult& lines, const CheckResult& between, const std::vector<uint64_t>& twice) {
  CheckResult out;
  out.counts = lines.counts;
  auto hides = [&](uint64_t line) { return std::binary_search(twice.begin(), twice.end(), line); };
  // The line checks' problems in the order found: those the label hides
  // dropped, the others counted, the first kRowsPerGroup of each group kept.
  for (const Problem& p : lines.problems) {
    const size_t g = GroupOf(p);
    if (p.unlessLabelTwice) {
      if (hides(p.line)) continue;
      ++out.counts[g];
    }
    if (out.rows[g] >= kRowsPerGroup) continue;
    Problem kept = p;
    kept.unlessLabelTwice = false;
    out.problems.push_back(std::move(kept));
    ++out.rows[g];
  }
  for (const auto& [line, group] : lines.hiddenPastRows)
    if (!hides(line)) ++out.counts[group];
  // The groups of the two halves are apart.
  for (size_t g = 0; g < kGroupCount; ++g) {
    out.counts[g] += between.counts[g];
    out.rows[g] += between.rows[g];
  }
  out.problems.insert(out.problems.end(), between.problems.begin(), between.problems.end());
  return out;
}

// The worker of an import's line checks and the queue that feeds it.
struct ImportLineCheckWorker {
  // Records' texts one after the other, and each one's length and record.
  struct Batch {
    std::string bytes;
    std::vector<std::pair<uint32_t, int32_t>> items;
  };
  static constexpr size_t kMaxItems = 8192;

  Batch filling;  // the import's own, until handed over
  alignas(64) std::mutex m;  // guards all below
  std::condition_variable work;  // to the worker: a batch, the end or stop
  std::condition_variable room;  // to the import: room in the queue
  std::condition_variable done;  // to the editor: the worker has ended
  std::deque<Batch> queue;       // handed over, not yet checked
  std::vector<Batch> spare;      // checked, kept for reuse
  bool closing = false;          // no more batches will come
  bool stop = false;             // end now, without a result
  bool finished = false;         // the worker has ended
  std::thread thread;
};

namespace {

// One record for the line checks, read as the work file's lines are.
void StartLineChecker(ImportLineCheck& run) {
  StartCheck(run.checker, [&run](const Problem& p) { Collect(run.result, p); }, CheckPart::kLines);
  // Read as the work file's lines are: the import takes no file whose first line is not "0 HEAD".
  KeepRecords(*run.checker.tables);
}

// `trailer`: the first trailer was read.
void CheckImportedRecord(ImportLineCheck& run, std::string_view text, int32_t record, bool& trailer) {
  if (trailer || !run.checker.tables) return;
  CheckLine(run.checker, text, record);
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  trailer = store::TrimBlanks(text) == "0 TRLR";
}

void EndImportLineCheck(ImportLineCheck& run) {
  FinishCheck(run.checker);
  run.version = CheckedVersion(run.checker);
  run.checker.tables.reset();
}

// The worker's own loop: batch after batch, then the end of the checks.
// (What it writes per line is its own: `run`'s fields that the import
// writes per record are on other cache lines.)
void RunWorker(ImportLineCheck& run, ImportLineCheckWorker& w) {
  // Its tables made here, from the thread's own heap: nothing the import
  // writes shares their cache lines.
  StartLineChecker(run);
  bool trailer = false;
  for (;;) {
    ImportLineCheckWorker::Batch b;
    {
      std::unique_lock<std::mutex> lock(w.m);
      w.work.wait(lock, [&w] { return w.stop || w.closing || !w.queue.empty(); });
      if (w.stop || w.queue.empty()) break;
      b = std::move(w.queue.front());
      w.queue.pop_front();
    }
    w.room.notify_one();
    size_t at = 0;
    for (const auto& [length, record] : b.items) {
      CheckImportedRecord(run, std::string_view(b.bytes).substr(at, length), record, trailer);
      at += length;
    }
    b.bytes.clear();
    b.items.clear();
    std::lock_guard<std::mutex> lock(w.m);
    if (w.spare.size() < 2) w.spare.push_back(std::move(b));
  }
  bool stopped;
  {
    std::lock_guard<std::mutex> lock(w.m);
    stopped = w.stop;
  }
  if (!stopped) {
    run.trailer = trailer;
    EndImportLineCheck(run);
  }
  {
    std::lock_guard<std::mutex> lock(w.m);
    w.finished = true;
  }
  w.done.notify_all();
}

// The batch being filled goes to the worker (the import waits while the
// queue is full).
void HandOver(ImportLineCheckWorker& w) {
  if (w.filling.items.empty()) return;
  {
    std::unique_lock<std::mutex> lock(w.m);
    w.room.wait(lock, [&w] { return w.queue.size() < kImportQueueBatches || w.finished; });
    w.queue.push_back(std::move(w.filling));
    w.filling = ImportLineCheckWorker::Batch{};
    if (!w.spare.empty()) {
      w.filling = std::move(w.spare.back());
      w.spare.pop_back();
    }
  }
  w.work.notify_one();
}

// Stops a worker and waits for it.
void StopWorker(ImportLineCheck& run) {
  if (!run.worker) return;
  ImportLineCheckWorker& w = *run.worker;
  {
    std::lock_guard<std::mutex> lock(w.m);
    w.stop = true;
  }
  w.work.notify_all();
  w.room.notify_all();
  if (w.thread.joinable()) w.thread.join();
  run.worker.reset();
}

}  // namespace

ImportLineCheck::ImportLineCheck() = default;
ImportLineCheck::~ImportLineCheck() { StopWorker(*this); }

void StartImportLineCheck(ImportLineCheck& run, bool withWorker) {
  DropImportLineCheck(run);
  if (!withWorker) return StartLineChecker(run);
  run.worker = std::make_unique<ImportLineCheckWorker>();
  run.worker->filling.bytes.reserve(kImportBatchBytes + 1024);
  run.worker->thread = std::thread(RunWorker, std::ref(run), std::ref(*run.worker));
}

void ImportLineCheckRecord(ImportLineCheck& run, std::string_view text, int32_t record) {
  ++run.records;
  if (!run.worker) return CheckImportedRecord(run, text, record, run.trailer);
  ImportLineCheckWorker& w = *run.worker;
  w.filling.bytes.append(text);
  w.filling.items.emplace_back(uint32_t(text.size()), record);
  if (w.filling.bytes.size() >= kImportBatchBytes || w.filling.items.size() >= ImportLineCheckWorker::kMaxItems)
    HandOver(w);
}

void FinishImportLineCheck(ImportLineCheck& run, bool wait) {
  if (!run.worker) {
    if (!run.checker.tables) return;
    EndImportLineCheck(run);
    run.ended = true;
    return;
  }
  ImportLineCheckWorker& w = *run.worker;
  HandOver(w);
  {
    std::lock_guard<std::mutex> lock(w.m);
    w.closing = true;
  }
  w.work.notify_one();
  if (wait) ImportLineCheckEnded(run, -1);
}

bool ImportLineCheckEnded(ImportLineCheck& run, int waitMs) {
  if (!run.worker) return run.ended;
  ImportLineCheckWorker& w = *run.worker;
  {
    std::unique_lock<std::mutex> lock(w.m);
    if (!w.closing) return false;  // records may still come
    auto over = [&w] { return w.finished; };
    if (waitMs < 0) w.done.wait(lock, over);
    else if (!w.done.wait_for(lock, std::chrono::milliseconds(waitMs), over)) return false;
  }
  w.thread.join();
  run.worker.reset();
  run.ended = true;
  return true;
}

void DropImportLineCheck(ImportLineCheck& run) {
  StopWorker(run);
  run.checker.tables.reset();
  run.checker.sink = {};
  run.result = CheckResult{};
  run.records = 0;
  run.trailer = run.ended = false;
}

namespace {

void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
}

struct Reader {
  std::string_view in;
  size_t at = 0;
  bool ok = true;
  uint64_t Get(int bytes) {
    if (at + size_t(bytes) > in.size()) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(uint8_t(in[at + size_t(i)])) << (8 * i);
    at += size_t(bytes);
    return v;
  }
};

}  // namespace

std::string EncodeResult(const CheckResult& r) {
  std::string out;
  Put(out, kGroupCount, 4);
  for (uint64_t c : r.counts) Put(out, c, 8);
  Put(out, r.problems.size(), 4);
  for (const Problem& p : r.problems) {
    const std::string_view m = std::string_view(p.message).substr(0, kMaxKeptMessage);
    Put(out, p.line, 8);
    Put(out, uint32_t(p.record), 4);
    Put(out, uint8_t(p.kind), 1);
    Put(out, uint8_t(p.severity), 1);
    Put(out, m.size(), 2);
    out.append(m);
  }
  return out;
}

bool DecodeResult(std::string_view bytes, CheckResult& r) {
  Reader in{bytes};
  CheckResult got;
  if (in.Get(4) != kGroupCount) return false;
  for (uint64_t& c : got.counts) c = in.Get(8);
  const uint64_t n = in.Get(4);
  if (!in.ok || n > kGroupCount * kRowsPerGroup) return false;
  for (uint64_t i = 0; i < n && in.ok; ++i) {
    Problem p;
    p.line = in.Get(8);
    p.record = int32_t(uint32_t(in.Get(4)));
    const uint64_t kind = in.Get(1), severity = in.Get(1), length = in.Get(2);
    if (!in.ok || kind < 1 || kind > uint64_t(kKindCount) || severity > 1 || length > kMaxKeptMessage ||
        in.at + length > bytes.size())
      return false;
    p.kind = ProblemKind(kind);
    p.severity = Severity(severity);
    p.message = std::string(bytes.substr(in.at, length));
    in.at += length;
    const size_t g = GroupOf(p);
    if (++got.rows[g] > got.counts[g] || got.rows[g] > kRowsPerGroup) return false;
    got.problems.push_back(std::move(p));
  }
  if (!in.ok || in.at != bytes.size()) return false;
  r = std::move(got);
  return true;
}

}  // namespace check
