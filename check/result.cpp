#include "check/result.h"

#include <algorithm>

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

void StartImportLineCheck(ImportLineCheck& run) {
  run.result = CheckResult{};
  run.records = 0;
  run.trailer = run.ended = false;
  StartCheck(run.checker, [&run](const Problem& p) { Collect(run.result, p); }, CheckPart::kLines);
  // Read as the work file's lines are: the import takes no file whose first line is not "0 HEAD".
  KeepRecords(*run.checker.tables);
}

void ImportLineCheckRecord(ImportLineCheck& run, std::string_view text, int32_t record) {
  ++run.records;
  if (run.trailer || !run.checker.tables) return;
  CheckLine(run.checker, text, record);
  if (!text.empty() && uint8_t(text[0]) == store::kPageBreak) text.remove_prefix(1);
  run.trailer = store::TrimBlanks(text) == "0 TRLR";
}

void FinishImportLineCheck(ImportLineCheck& run) {
  if (!run.checker.tables) return;
  FinishCheck(run.checker);
  run.version = CheckedVersion(run.checker);
  run.checker.tables.reset();
  run.ended = true;
}

void DropImportLineCheck(ImportLineCheck& run) {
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
