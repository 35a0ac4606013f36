// F2, F3, F4 and F10.
#include "editor/line_operations.h"

#include <algorithm>
#include <string>

#include "editor/undo.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/line_model.h"
#include "store/subtree.h"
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

// Where F2 and F3 put their line: after `after` (the cursor line's record,
// or the last piece of it when marking it split it), and the section to
// show afterwards when the cursor line now opens a section of its own.
struct Room {
  bool made = false;
  int32_t after = -1;
  int32_t newSection = -1;
};

// Makes room for one line below the cursor line in its section. A section
// that would grow past 94 lines is split in two by one new page-break mark:
// on the line after the cursor line, so that the cursor line and the new
// one stay on the page; when the cursor line ends its section, on the
// cursor line itself, which then opens the section it shares with the new
// line. No other mark moves, and both sections stay within 95 lines. Where
// no room can be made, the message line says why.
Room MakeRoom(EditorState& ed, int row) {
  Room room;
  const int32_t r = ed.page.recordNumbers[row];
  room.after = r;
  if (SectionLineCount(ed, r, kMostLinesToGrow) <= kMostLinesToGrow) {
    room.made = true;
    return room;
  }
  store::WorkFiles w = *ed.work;  // a walk of its own
  int64_t steps = store::LineRecordCount(w);
  int error = store::ReadLine(w, r);
  const std::string cursorText = error ? std::string() : std::string(store::Text(w.current));
  if (!error && store::ReadNextLine(w, steps, &error)) {
    const std::string next(store::Text(w.current));
    if (!store::IsMarked(next) && !IsLevelZero(next)) {
      error = store::MarkLine(*ed.work, w.currentNumber, next);
      room.made = error == 0;
    }
  }
  if (!room.made && !error && !store::IsMarked(cursorText) && !IsLevelZero(cursorText)) {
    error = store::MarkLine(*ed.work, r, cursorText, nullptr, &room.after);
    room.made = error == 0;
    room.newSection = r;
  }
  if (error) {
    ui::ReportIoError(ed.frame, error);
  } else if (!room.made) {
    ui::Beep(*ed.ui);
    ed.message = "No room: this section holds 95 lines and its first line cannot begin another";
    DrawEditorScreen(ed);
  }
  return room;
}

// Inserts `text` below the cursor line and shows the structure again with
// the new line below the cursor line.
void InsertBelowCursor(EditorState& ed, int& row, const Room& room, const std::string& text) {
  ShowWorking(ed);
  int error = 0;
  if (store::InsertLineAfter(*ed.work, room.after, text, &error) < 0) ui::ReportIoError(ed.frame, error);
  if (room.newSection >= 0) {
    // The cursor line opens the next section now: that one is shown.
    ShowSectionAt(ed, room.newSection, room.newSection, row);
    Redraw(ed);
    return;
  }
  ReloadSameScreen(ed);
  Redraw(ed);
}

bool LevelTooHigh(std::string_view level) { return store::LevelNumber(level) > kHighestLevel; }

// ---- F4 -------------------------------------------------------------------------

// Removes the chain entries that name deleted lines.
void DropDeletedFromChain(EditorState& ed, const store::Subtree& d) {
  Chain& chain = ed.chain;
  int kept = 0;
  for (int i = 1; i <= chain.length; ++i)
    if (!d.Holds(chain.entries[size_t(i)])) chain.entries[size_t(++kept)] = chain.entries[size_t(i)];
  for (int i = kept + 1; i <= chain.length; ++i) chain.entries[size_t(i)] = 0;
  chain.length = kept;
}

bool Live(EditorState& ed, const store::Subtree& d, int32_t n) {
  return n >= 0 && !d.Holds(n) && IsLinkedRecord(ed, n);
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
  const int level = store::continuationLevel(ed.page.lines[row]);
  if (level > kHighestLevel) {
    ui::Beep(*ed.ui);  // "100 CONT" would read as level 10
    return;
  }
  const Room room = MakeRoom(ed, row);
  if (!room.made) return;
  InsertBelowCursor(ed, row, room, std::to_string(level) + " CONT ");
}

void InsertTemplateLine(EditorState& ed, int& row) {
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
  const Room room = MakeRoom(ed, row);
  if (!room.made) return;
  InsertBelowCursor(ed, row, room, text);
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
  const store::Subtree d = store::FindSubtree(*ed.work, r, pageText);
  // A read that failed on the way leaves the subtree's end unknown: nothing
  // is removed (rather than everything to the end of the chain).
  if (d.records.empty() || d.readFailed) {
    ui::Beep(*ed.ui);
    return;
  }
  if (int error = store::DeleteSubtree(*ed.work, d)) {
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
    else if (d.SurvivorInStructure()) target = d.survivor;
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
  // The deletion shows as done: it is in the journal before the pause.
  CommitKeyChanges(ed, ui::kF4, row);
  // Keys typed meanwhile (a held-down F4 repeating) are thrown away.
  ui::PauseMs(*ed.ui, kDeletePauseMs);
  ui::FlushTypeAhead(*ed.ui);
}

}  // namespace editor
