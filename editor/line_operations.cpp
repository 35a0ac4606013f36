// F2, F3, F4 and F10.
#include "editor/line_operations.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/line_model.h"
#include "store/work_files.h"
#include "templates/tag_selection.h"
#include "ui/frame.h"
#include "ui/ui.h"

namespace editor {
namespace {

constexpr int kMostLinesToGrow = 93;  // a section may grow by one line only up to 94
constexpr int kHighestLevel = 99;
constexpr int kDeletePauseMs = 500;

// An unmarked level-0 line: the start of a structure (or "0 TRLR").
bool IsLevelZero(std::string_view text) { return !text.empty() && text[0] == '0'; }

void Refresh(EditorState& ed) { ui::RefreshFields(*ed.ui, ed.form); }

// Reloads the structure on the page from its own start record and shows
// the screen it showed (or the last one it still has).
void ReloadSameScreen(EditorState& ed) {
  const int screen = ed.page.screenNumber;
  ReloadInPlace(ed);
  while (ed.page.screenNumber < screen && !IsFillerLine(ed.page.lines[kScreenLines + 1])) NextScreen(ed);
}

void Redraw(EditorState& ed) {
  Refresh(ed);
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  DrawEditorScreen(ed);
}

// The gate of F2 and F3: the section of the cursor line has room for one
// more line. Refused with the beep.
bool SectionHasRoom(EditorState& ed, int32_t n) {
  if (SectionLineCount(ed, n, kMostLinesToGrow) <= kMostLinesToGrow) return true;
  ui::Beep(*ed.ui);
  return false;
}

// Inserts `text` after the cursor line's record and shows the structure
// again with the new line below the cursor line.
void InsertBelowCursor(EditorState& ed, int row, const std::string& text) {
  ShowWorking(ed);
  int error = 0;
  if (store::InsertLineAfter(*ed.work, ed.page.recordNumbers[row], text, &error) < 0) ui::ReportIoError(ed.frame, error);
  ReloadSameScreen(ed);
  Redraw(ed);
}

bool LevelTooHigh(std::string_view level) { return store::LevelNumber(level) > kHighestLevel; }

// A level text read as a number; false when it is not one (empty, blanks,
// letters, the mark).
bool NumericLevel(std::string_view level, int& number) {
  if (level.empty() || level.size() > 2) return false;
  number = 0;
  for (char c : level) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

// ---- F4 -------------------------------------------------------------------------

struct Deletion {
  std::unordered_set<int32_t> records;  // the lines to unlink, the cursor line first
  int32_t survivor = -1;                // the first line that stays (-1: the chain ends)
  std::string survivorText;
  bool heldMark = false;                // a deleted line carried the page-break mark
  bool wholeStructure = false;          // a level-0 line went with its structure
};

// The lines F4 removes: the cursor line and every following line of a
// deeper level (as numbers), never past an unmarked level-0 line, "0 TRLR",
// the end of the chain or a cycle. A level-0 line takes its whole
// structure, across its page-break marks. A line without a numeric level
// (empty, one character, letters) takes only itself.
Deletion FindDeletion(EditorState& ed, int32_t r, const std::string& pageText) {
  Deletion d;
  store::WorkFiles w = *ed.work;  // a walk of its own: the editor's current record stays
  int64_t steps = store::LineRecordCount(w);
  if (store::ReadLine(w, r) != 0) return d;
  d.records.insert(r);
  d.heldMark = store::IsMarked(store::Text(w.current));
  int level = 0;
  const bool deep = pageText.size() >= 2 && NumericLevel(store::LevelText(pageText), level);
  d.wholeStructure = deep && level == 0;
  while (store::ReadNextLine(w, steps)) {
    const std::string text(store::Text(w.current));
    if (d.records.count(w.currentNumber)) break;  // a cycle
    d.survivor = w.currentNumber;
    d.survivorText = text;
    if (!deep || text == "0 TRLR" || IsLevelZero(text)) return d;
    const bool marked = store::IsMarked(text);
    int next = 0;
    const bool numeric = NumericLevel(store::LevelText(marked ? text.substr(1) : text), next);
    const bool below = level == 0 ? true : numeric && next > level;
    if (!below) return d;
    d.records.insert(w.currentNumber);
    d.heldMark = d.heldMark || marked;
  }
  d.survivor = -1;
  d.survivorText.clear();
  return d;
}

// The survivor belongs to the structure of the deleted lines.
bool SurvivorInStructure(const Deletion& d) {
  return d.survivor >= 0 && d.survivorText != "0 TRLR" && !IsLevelZero(d.survivorText);
}

// The first surviving line of the structure takes the mark of a deleted
// line, so its section stays within 95 lines. A line of 80 characters keeps
// its end in a continuation line.
int PassMarkOn(EditorState& ed, const Deletion& d) {
  if (!d.heldMark || !SurvivorInStructure(d) || store::IsMarked(d.survivorText)) return 0;
  return store::MarkLine(*ed.work, d.survivor, d.survivorText);
}

// Removes the chain entries that name deleted lines.
void DropDeletedFromChain(EditorState& ed, const Deletion& d) {
  Chain& chain = ed.chain;
  int kept = 0;
  for (int i = 1; i <= chain.length; ++i)
    if (!d.records.count(chain.entries[size_t(i)])) chain.entries[size_t(++kept)] = chain.entries[size_t(i)];
  for (int i = kept + 1; i <= chain.length; ++i) chain.entries[size_t(i)] = 0;
  chain.length = kept;
}

bool Live(EditorState& ed, const Deletion& d, int32_t n) {
  return n >= 0 && !d.records.count(n) && IsLinkedRecord(ed, n);
}

}  // namespace

bool IsLinkedRecord(EditorState& ed, int32_t n) {
  if (n == 0) return true;
  store::WorkFiles w = *ed.work;
  if (n < 0 || n >= store::LineRecordCount(w) || store::ReadLine(w, n) != 0) return false;
  const int32_t previous = w.current.previous;
  return previous >= 0 && store::ReadLine(w, previous) == 0 && w.current.next == n;
}

int SectionLineCount(EditorState& ed, int32_t n, int enough) {
  store::WorkFiles w = *ed.work;
  if (store::ReadLine(w, n) != 0) return 0;
  const int64_t records = store::LineRecordCount(w);
  // Back to the section's first line, counting it and the lines on the way.
  int count = 1;
  int64_t steps = records;
  const int32_t cursor = n;
  while (count <= enough) {
    std::string_view text = store::Text(w.current);
    if (store::IsMarked(text) || IsLevelZero(text)) break;
    if (!store::ReadPreviousLine(w, steps)) break;
    ++count;
  }
  // On from the cursor line to the section's end.
  if (store::ReadLine(w, cursor) != 0) return count;
  steps = records;
  while (count <= enough && store::ReadNextLine(w, steps)) {
    std::string_view text = store::Text(w.current);
    if (store::IsMarked(text) || IsLevelZero(text)) break;
    ++count;
  }
  return count;
}

void ResolveParentContext(EditorState& ed) {
  if (!store::IsMarked(ed.parent.level)) return;
  store::WorkFiles w = *ed.work;
  int32_t start = -1;
  for (int i = 1; i <= kPageLines && start < 0; ++i)
    if (!IsFillerLine(ed.page.lines[i]) && ed.page.recordNumbers[i] != kNoRecord) start = ed.page.recordNumbers[i];
  if (start < 0 || store::ReadLine(w, start) != 0) return;
  int64_t steps = store::LineRecordCount(w);
  do {
    std::string_view text = store::Text(w.current);
    if (IsLevelZero(text)) {
      store::GedcomLineFields fields = store::splitLine(text);
      ed.parent.level = fields.level;
      ed.parent.tag = fields.tag;
      return;
    }
  } while (store::ReadPreviousLine(w, steps));
}

void AddContinuationLine(EditorState& ed, int& row) {
  if (!SectionHasRoom(ed, ed.page.recordNumbers[row])) return;
  const int level = store::continuationLevel(ed.page.lines[row]);
  if (level > kHighestLevel) {
    ui::Beep(*ed.ui);  // "100 CONT" would read as level 10
    return;
  }
  InsertBelowCursor(ed, row, std::to_string(level) + " CONT ");
}

void InsertTemplateLine(EditorState& ed, int& row) {
  if (!SectionHasRoom(ed, ed.page.recordNumbers[row])) return;
  ResolveParentContext(ed);
  templates::TagSelection selection;
  templates::SelectTemplateTag(*ed.ui, ed.parent.level, ed.parent.tag, selection);
  if (templates::SelectionCancelled(selection)) {
    ui::ClearMessageLine(*ed.ui, *ed.frame);
    DrawEditorScreen(ed);
    return;
  }
  const templates::TemplateRow& chosen = selection.table.rows[size_t(selection.pick.chosenRow)];
  if (LevelTooHigh(chosen.level)) {
    ui::Beep(*ed.ui);
    DrawEditorScreen(ed);
    return;
  }
  std::string text = chosen.level + " " + chosen.tag + " ";
  if (text.size() > size_t(store::kMaxLineText)) text.resize(store::kMaxLineText);
  InsertBelowCursor(ed, row, text);
}

void ViewTemplate(EditorState& ed, int& row) {
  ResolveParentContext(ed);
  templates::TagSelection selection;
  templates::SelectTemplateTag(*ed.ui, ed.parent.level, ed.parent.tag, selection);
}

void DeleteLineWithSubordinates(EditorState& ed, int& row) {
  const int32_t r = ed.page.recordNumbers[row];
  if (r == 0) {  // the document's first line, whatever its text has become
    ui::Beep(*ed.ui);
    return;
  }
  const std::string pageText = ed.page.lines[row];
  Deletion d = FindDeletion(ed, r, pageText);
  if (d.records.empty()) {
    ui::Beep(*ed.ui);
    return;
  }
  int error = PassMarkOn(ed, d);
  if (!error) error = store::UnlinkLines(*ed.work, r, d.survivor);
  if (error) {
    ui::ReportIoError(ed.frame, error);
    Redraw(ed);
    return;
  }

  // Where to reload from: a level-0 line took its structure, so the one
  // shown before it; otherwise the first line of the screen, or, when that
  // went too, the line that took the deleted lines' place.
  const bool structureGone = d.wholeStructure;
  const int32_t firstOnScreen = ed.page.recordNumbers[1];
  const int32_t start = ed.page.startRecord;
  DropDeletedFromChain(ed, d);
  int32_t target = -1;
  if (!structureGone) {
    if (Live(ed, d, firstOnScreen)) target = firstOnScreen;
    else if (SurvivorInStructure(d)) target = d.survivor;
    else if (Live(ed, d, start)) target = start;
    if (ed.chain.length > 0 && ChainTop(ed) == start) --ed.chain.length;  // the reload adds it again
  }
  if (target < 0) {
    while (ed.chain.length > 0 && !Live(ed, d, ChainTop(ed))) --ed.chain.length;
    target = ed.chain.length > 0 ? ChainTop(ed) : 0;
    if (ed.chain.length > 0) --ed.chain.length;  // the reload adds it again
  }

  FillPage(ed);
  ed.crossReferenceMark = 0;
  if (ReadStartRecord(ed, target) == 0) LoadStructure(ed, true);
  ed.page.screenNumber = 1;
  Refresh(ed);
  DrawEditorScreen(ed);
  // Keys typed meanwhile (a held-down F4 repeating) are thrown away.
  ui::PauseMs(*ed.ui, kDeletePauseMs);
  ui::FlushTypeAhead(*ed.ui);
}

}  // namespace editor
