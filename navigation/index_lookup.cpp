/*
 * Turns a cross-reference label into a work-file record through the two index files and loads the
 * structure found there. LookUpIndexedStructure joins the steps: FindIndexedRecord goes through
 * the index candidates, IsLiveStructureStart checks them against the work file, and
 * LoadIndexedRecord brings the accepted one into the page. A miss travels up as -1 and becomes a
 * message in LookUpIndexedStructure, unless the caller asked for quiet.
 */
#include "navigation/index_lookup.h"

#include <algorithm>
#include <vector>

#include "navigation/messages.h"
#include "page/structure_page.h"
#include "store/file_layer.h"
#include "store/label_index.h"
#include "store/store.h"
#include "ui/frame.h"
#include "ui/screen.h"

namespace navigation {
store::RecordFile* IndexFileFor(store::WorkFiles& w, std::string_view label) {
  if (label.empty()) return nullptr;
  if (label[0] == 'I') return &w.idx;
  if (label[0] == 'F') return &w.fdx;
  return nullptr;
}

std::optional<int64_t> LabelNumber(std::string_view label) {
  if (label.empty()) return std::nullopt;
  std::string_view digits = label.substr(1);
  size_t at = digits.find('@');
  if (at != std::string_view::npos) digits = digits.substr(0, at);
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
    // Tested after each digit, so n is at most INT32_MAX before the next multiplication and the
    // 64-bit value cannot overflow, however many digits the label has.
    if (n > INT32_MAX) return std::nullopt;
  }
  return n;
}

bool IsLiveStructureStart(store::WorkFiles& w, int32_t record, std::string_view label) {
  const int64_t count = store::LineRecordCount(w);
  if (record < 0 || record >= count) return false;
  store::LineRecord line;
  if (store::PeekLine(w, record, line) != 0) return false;
  // A label longer than its first record holds goes on in CONC pieces.
  const std::string joined = label.size() + 3 > store::Text(line).size() ? store::HeadLineText(w, line) : std::string();
  // For "I21@" the line must hold 3 + 4 = 7 characters; only a shorter first record is joined, and
  // an empty join falls back to the record's own text.
  std::string_view text = joined.empty() ? store::Text(line) : std::string_view(joined);
  if (!text.starts_with("0 @") || text.substr(3).substr(0, label.size()) != label) return false;
  if (record == 0) return true;
  const int32_t before = line.previous;
  if (before < 0 || before >= count) return false;
  store::LineRecord previous;
  // A record taken out of the chain can keep its old text and previous link, so the neighbour's
  // next must lead back here too.
  return store::PeekLine(w, before, previous) == 0 && previous.next == record;
}

int32_t FindIndexedRecord(store::WorkFiles& w, std::string_view label, store::IndexKind kind) {
  if (label.empty()) return -1;
  for (store::RecordFile* f : {&w.idx, &w.fdx}) {
    if ((f == &w.idx && kind == store::IndexKind::kFamily) || (f == &w.fdx && kind == store::IndexKind::kPerson)) continue;
    int32_t found = -1;
    store::ForEachCandidate(w, *f, label, [&](int64_t, const store::IndexRecord& entry) {
      // False passes over a stale candidate and leaves found at -1.
      if (!IsLiveStructureStart(w, entry.record, label)) return false;
      found = entry.record;
      return true;
    });
    if (found >= 0) return found;
  }
  return -1;
}

bool LoadIndexedRecord(page::EditorState& ed, int32_t record) {
  // Leaving before FillPage is what keeps the page unchanged on a read error.
  if (page::ReadStartRecord(ed, record) != 0) return false;
  page::FillPage(ed);
  // A navigation load appends `record` itself as the new top (normal mode,
  // global replace off); in any other mode the chain is left alone.
  page::LoadStructure(ed, true);
  return true;
}

ui::Key ShowLabelNotFound(page::EditorState& ed, std::string_view label) {
  return ShowNotice(ed, "@" + std::string(label) + " not found. Press any key to continue");
}

bool LookUpIndexedStructure(page::EditorState& ed, std::string_view label, bool quietWhenMissing,
                            ui::Key* lastKey, store::IndexKind kind) {
  const int32_t record = FindIndexedRecord(*ed.work, label, kind);
  if (record >= 0 && LoadIndexedRecord(ed, record)) return true;
  // A label of no indexed shape that is not there is no one's to report.
  if (!quietWhenMissing && (kind != store::IndexKind::kNone || IndexFileFor(*ed.work, label))) {
    // lastKey is written only here; a quiet miss leaves it as the caller set it.
    ui::Key key = ShowLabelNotFound(ed, label);
    if (lastKey) *lastKey = key;
  }
  return false;
}

}  // namespace navigation
