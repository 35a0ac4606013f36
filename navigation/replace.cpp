#include "navigation/replace.h"

#include "store/journal.h"
#include "store/line_cache.h"
#include "store/line_model.h"
#include "store/subtree.h"

namespace navigation {
namespace {

bool IsLevelCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// Keeps the read state of the work file across the writes of a change
// (the line being split is the editor's, and no write touches it).
struct ReadStateKeeper {
  store::WorkFiles& w;
  store::LineRecord current;
  int32_t number;
  int64_t position;
  explicit ReadStateKeeper(store::WorkFiles& files)
      : w(files), current(files.current), number(files.currentNumber), position(files.wrk.position) {}
  ~ReadStateKeeper() {
    w.current = current;
    w.currentNumber = number;
    w.wrk.position = position;
  }
};

// The first line of the page section that holds line n: the nearest line
// at or before it that is a level-0 line or carries the page-break mark.
int32_t SectionStartOf(const store::WorkFiles& files, int32_t n) {
  store::WorkFiles w = files;  // a walk of its own
  if (store::ReadLine(w, n) != 0) return -1;
  int64_t steps = store::LineRecordCount(w);
  do {
    std::string_view text = store::Text(w.current);
    if (store::IsMarked(text) || (!text.empty() && text[0] == '0')) return w.currentNumber;
  } while (store::ReadPreviousLine(w, steps));
  return w.currentNumber;
}

// Line deletion: the line with its subordinate lines (the store's subtree
// rule, as F4 deletes), never a level-0 line. A deleted page-break mark
// passes to the first surviving line of the structure.
ChangeResult DeleteLine(Walk& walk, const WalkLine& line, Change& change, int& error) {
  if (line.text.empty() || line.text[0] == '0') return ChangeResult::kRefused;
  const int64_t records = store::CachedRecordCount(walk.w, walk.cache);
  const store::Subtree subtree =
      store::FindSubtree(line.record, line.text, records, [&walk](int32_t n, std::string& stored, int32_t& next) {
        const uint8_t* r = walk.Line(n);
        if (!r) return false;
        stored = std::string(store::RawText(r));
        next = store::RawNext(r);
        return true;
      });
  if (walk.readError || subtree.readFailed || subtree.records.empty()) return ChangeResult::kRefused;
  change.deleted = subtree.records;
  change.heldMark = subtree.heldMark;
  change.firstKept = subtree.survivor;
  ReadStateKeeper keep(walk.w);
  const uint8_t* own = walk.Line(line.record);
  const int32_t before = own ? store::RawPrevious(own) : -1;
  int inserted = 0;
  error = store::DeleteSubtree(walk.w, subtree, &inserted, &change.markTakenBy);
  change.inserted += inserted;
  walk.budget += inserted;
  if (error) return ChangeResult::kError;
  if (change.heldMark && change.markTakenBy < 0 && before >= 0) change.sectionBefore = SectionStartOf(walk.w, before);
  return ChangeResult::kWritten;
}

// Writes the replaced text of a line; an over-long one goes on in CONC lines.
ChangeResult WriteReplacement(Walk& walk, const WalkLine& line, const std::string& text, Change& change,
                              int& error) {
  if (text.empty() || text[0] == ' ' || static_cast<uint8_t>(text[0]) == store::kFiller ||
      !IsLevelCharacter(text[0]))
    return ChangeResult::kRefused;
  // The document must still load and save whole: its first line stays
  // "0 HEAD", and no line becomes the trailer, where every reader stops.
  if ((line.text == "0 HEAD" && text != line.text) || text == "0 TRLR") return ChangeResult::kRefused;
  const size_t limit = line.marked ? store::kMaxLineText - 1 : store::kMaxLineText;
  std::vector<std::string> pieces;
  if (text.size() > limit) pieces = store::SplitLongLine(text, limit);
  const std::string_view first = pieces.empty() ? std::string_view(text) : std::string_view(pieces[0]);
  ReadStateKeeper keep(walk.w);
  if ((error = store::ReadCachedLine(walk.w, walk.cache, line.record))) return ChangeResult::kError;
  if (line.marked) store::SetText(walk.w.current, std::string(1, char(store::kPageBreak)).append(first));
  else store::SetText(walk.w.current, first);
  if ((error = store::WriteLine(walk.w, line.record))) return ChangeResult::kError;
  int32_t after = line.record;
  for (size_t i = 1; i < pieces.size(); ++i) {
    after = store::InsertLineAfter(walk.w, after, pieces[i], &error);
    if (after < 0) return ChangeResult::kError;
    ++change.inserted;
    ++walk.budget;
  }
  return ChangeResult::kWritten;
}

}  // namespace

ChangeResult EditHit(Walk& walk, const WalkLine& line, bool deletion, size_t at, size_t length,
                     const std::string& replacement, Change& change, int& error) {
  if (deletion) return DeleteLine(walk, line, change, error);
  std::string text;
  text.reserve(line.text.size() - length + replacement.size());
  text.append(line.text, 0, at).append(replacement).append(line.text, at + length);
  return WriteReplacement(walk, line, text, change, error);
}

}  // namespace navigation
