// A check's result as the editor keeps it: how many problems each group
// (kind and severity) has, and the first problems of each group, at most
// kRowsPerGroup of them, in the order the check found them. The two halves
// of a check (CheckPart::kLines, run by a fresh import in its own pass, and
// CheckPart::kBetweenLines, run behind the editor) join into the result the
// whole check gives. The result's compact form is what is kept beside the
// work files, so that Alt-C lists at once after a resume.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check.h"

namespace check {

constexpr size_t kRowsPerGroup = 500;
// Errors of each kind, then warnings of each kind (index 0 and kKindCount + 1 unused).
constexpr size_t kGroupCount = 2 * (kKindCount + 1);
size_t GroupOf(const Problem& p);

// The most problems a label used twice may hide that a result of the line
// checks keeps; past it, the halves cannot be joined (the whole check runs).
constexpr size_t kMaxHiddenIfLabelTwice = size_t(1) << 16;

struct CheckResult {
  std::array<uint64_t, kGroupCount> counts{};
  // The first kRowsPerGroup counted problems of each group, in the order
  // found; among them, from the line checks, those a label used twice may
  // hide (Problem::unlessLabelTwice), not counted until the halves join.
  std::vector<Problem> problems;
  // ... and such problems past the rows: their line and group.
  std::vector<std::pair<uint64_t, uint8_t>> hiddenPastRows;
  std::array<uint32_t, kGroupCount> rows{};  // counted problems of each group in `problems`
  size_t hidden = 0;                         // unlessLabelTwice problems kept
  bool tooMany = false;                      // more of those than kMaxHiddenIfLabelTwice
  uint64_t Total() const;
};

// Takes one problem as the check sends it.
void Collect(CheckResult& r, const Problem& p);

// The lines of the problems a label used twice would hide (sorted, once
// each): the between-lines half tells which of them hold such a label.
std::vector<uint64_t> LinesHiddenIfLabelTwice(const CheckResult& lines);

// The whole check's result from its halves; `twice`: the lines among
// LinesHiddenIfLabelTwice(lines) whose label the between-lines half found
// used before.
CheckResult JoinResults(const CheckResult& lines, const CheckResult& between, const std::vector<uint64_t>& twice);

// The line checks (CheckPart::kLines) of a fresh import in its own pass:
// each record as the import stores it (the work file's order is then the
// document's), up to the first "0 TRLR" as the check of the work files
// walks the chain, with the messages and records of that check.
//
// Started with a worker, the checks run on a thread of their own: the
// import only copies each record's text into a batch, and hands full
// batches over through a short queue (at most kImportQueueBatches of
// kImportBatchBytes each wait, so memory stays small whatever the file's
// size; the import waits when the worker is that far behind). The worker
// reads nothing but those copies and its own checker. Until it has ended
// (ImportLineCheckEnded) only `records` may be read.
constexpr size_t kImportBatchBytes = size_t(64) << 10;
constexpr size_t kImportQueueBatches = 8;
struct ImportLineCheckWorker;  // result.cpp
struct ImportLineCheck {
  Checker checker;
  CheckResult result;
  alignas(64) int64_t records = 0;   // records seen (by the import, apart from what a worker writes)
  alignas(64) bool trailer = false;  // the first trailer was read: the check reads no further
  bool ended = false;    // Finish was called (with a worker: it finished and was joined)
  grammar::Version version = grammar::Version::k551;  // the grammar the lines were read by
  std::unique_ptr<ImportLineCheckWorker> worker;
  ImportLineCheck();
  ~ImportLineCheck();  // stops and joins a worker still running (its result is lost)
  ImportLineCheck(const ImportLineCheck&) = delete;
  ImportLineCheck& operator=(const ImportLineCheck&) = delete;
};
void StartImportLineCheck(ImportLineCheck& run, bool withWorker = false);
void ImportLineCheckRecord(ImportLineCheck& run, std::string_view text, int32_t record);
// No more records: the checks end. Without a worker, at once; with one,
// the worker ends them on its own (see ImportLineCheckEnded), unless wait.
void FinishImportLineCheck(ImportLineCheck& run, bool wait = true);
// Whether the checks have ended (a worker finished and joined), waiting
// for that at most waitMs milliseconds (0: not at all; -1: as long as it takes).
bool ImportLineCheckEnded(ImportLineCheck& run, int waitMs = 0);
// Forgets all of it (the result too; a worker still running is stopped).
void DropImportLineCheck(ImportLineCheck& run);

// The compact form: the counts, then each kept problem as its line, record,
// kind, severity and message (cut at kMaxKeptMessage bytes). Decode is
// false for bytes that are not such a form.
constexpr size_t kMaxKeptMessage = 400;
std::string EncodeResult(const CheckResult& r);
bool DecodeResult(std::string_view bytes, CheckResult& r);

}  // namespace check
