// A line with its subordinates (subtree.h): which lines go with a line, and
// the page-break mark they carried.
#include "store/subtree.h"

#include "store/line_model.h"
#include "store/store.h"

namespace store {

// "12" gives 1 * 10 + 2 = 12. On false `level` may have changed: "1x" leaves it at 1.
bool NumericLevel(std::string_view pageText, int& level) {
  const std::string text = LevelText(pageText);
  if (text.empty() || text.size() > 2) return false;
  level = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    level = level * 10 + (c - '0');
  }
  return true;
}

namespace {

// Looks at the stored text, mark included. A marked level-0 line starts with the mark and so does
// not count, which lets a structure run on across page breaks.
bool IsLevelZeroLine(std::string_view stored) { return !stored.empty() && stored[0] == '0'; }

}  // namespace

bool Subtree::SurvivorInStructure() const {
  return survivor >= 0 && survivorText != "0 TRLR" && !IsLevelZeroLine(survivorText);
}

Subtree FindSubtree(int32_t first, std::string_view pageText, int64_t records, const SubtreeReader& read) {
  Subtree s;
  std::string stored;
  int32_t next = -1;
  if (!read(first, stored, next)) return s;
  s.records.push_back(first);
  s.members.insert(first);
  s.heldMark = IsMarked(stored);
  int level = 0;
  // When this is false `level` may be 0 without the line being level 0, so the tests below ask
  // `deep` first.
  const bool deep = pageText.size() >= 2 && NumericLevel(pageText, level);  // rule 1
  s.wholeStructure = deep && level == 0;
  for (int64_t steps = records; next >= 0 && next < records && steps > 0; --steps) {
    const int32_t n = next;
    if (s.Holds(n)) break;  // a cycle
    if (!read(n, stored, next)) {
      s.readFailed = true;
      return s;
    }
    // Noted before the line is judged: a return below leaves it as the survivor, and if the line
    // is taken the next round replaces it.
    s.survivor = n;
    s.survivorText = stored;
    if (!deep || stored == "0 TRLR" || IsLevelZeroLine(stored)) return s;
    const bool marked = IsMarked(stored);
    int below = 0;
    const bool numeric = NumericLevel(marked ? std::string_view(stored).substr(1) : std::string_view(stored), below);
    // Under a level-1 line, a "2 DATE" line is taken (2 > 1) and a "1 DEAT" line ends the walk, as
    // does one without a numeric level. For level 0 the line above has already decided.
    if (level != 0 && !(numeric && below > level)) return s;  // rules 2 and 3
    s.records.push_back(n);
    s.members.insert(n);
    s.heldMark = s.heldMark || marked;
  }
  // Reached when the chain ended, met a cycle or used up its steps. The last line noted as
  // survivor was taken into the subtree, so it must be cleared.
  s.survivor = -1;
  s.survivorText.clear();
  return s;
}

Subtree FindSubtree(const WorkFiles& files, int32_t first, std::string_view pageText) {
  WorkFiles w = files;  // a walk of its own
  return FindSubtree(first, pageText, LineRecordCount(w), [&w](int32_t n, std::string& stored, int32_t& next) {
    if (ReadLine(w, n) != 0) return false;
    stored = std::string(Text(w.current));
    next = w.current.next;
    return true;
  });
}

int DeleteSubtree(WorkFiles& w, const Subtree& s, int* inserted, int32_t* markTakenBy) {
  if (inserted) *inserted = 0;
  if (markTakenBy) *markTakenBy = -1;
  // Also returns 0 with nothing removed, so a caller that needs to know must look at `s` itself.
  if (s.records.empty() || s.readFailed) return 0;
  if (s.heldMark && s.SurvivorInStructure() && !IsMarked(s.survivorText)) {
    // Pieces that MarkLine splits off go in after the survivor, which keeps its record number and
    // is still the right line to link to below.
    if (int e = MarkLine(w, s.survivor, s.survivorText, inserted)) return e;
    if (markTakenBy) *markTakenBy = s.survivor;
  }
  // Only the links around the run change, so the records must lie together in the chain. A
  // survivor of -1 makes the line before them the last.
  return UnlinkLines(w, s.records.front(), s.survivor);
}

}  // namespace store
