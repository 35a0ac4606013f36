// Undo, redo and the journal groups of the key dispatch.
#include "editor/undo.h"

#include "editor/key_table.h"
#include "editor/line_operations.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/journal.h"
#include "store/work_files.h"
#include "ui/form.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace editor {
namespace {

bool Journalled(const EditorState& ed) { return ed.work && store::JournalOpen(*ed.work); }

store::JournalView ViewAt(const EditorState& ed, int row) {
  store::JournalView v;
  v.structureStart = ed.page.startRecord;
  v.cursorRecord = row >= 1 && row <= kPageLines ? ed.page.recordNumbers[row] : kNoRecord;
  return v;
}

// The group's description: its action, and the structure named at its
// beginning (kept in the group until now).
std::string Described(store::WorkFiles& w, const std::string& action) {
  const std::string& label = w.journal->description;
  if (label.empty()) return action;
  return action + " in " + label;
}

// A failed commit: the page may show what the work file does not hold.
void ShowFailedCommit(EditorState& ed, int error) {
  ui::ReportIoError(ed.frame, error);
  ReloadInPlace(ed);
  ui::RefreshFields(*ed.ui, ed.form);
  DrawEditorScreen(ed);
}

void Commit(EditorState& ed, int row) {
  if (int error = store::EndGroup(*ed.work, ViewAt(ed, row))) {
    if (store::GroupOpen(*ed.work)) {
      ui::ReportIoError(ed.frame, error);
      return;
    }
    ShowFailedCommit(ed, error);
  }
}

// Shows the structure beginning at `start` with the cursor on the line of
// `record`, on the screen that holds it (row 1 when it is not there).
void ShowChange(EditorState& ed, const store::JournalView& view, int& row) {
  store::WorkFiles& w = *ed.work;
  int32_t start = view.structureStart;
  if (start < 0 || start >= store::LineRecordCount(w) || !IsLinkedRecord(ed, start)) start = 0;
  ClearRecordNumbers(ed);
  FillPage(ed);
  ed.crossReferenceMark = 0;
  if (ReadStartRecord(ed, start) != 0) return;
  LoadStructure(ed, false);
  MakeShownStructureTop(ed);
  row = 1;
  for (int i = 1; i <= ed.page.lineCount && i <= kPageLines; ++i) {
    if (ed.page.recordNumbers[i] != view.cursorRecord || view.cursorRecord == kNoRecord) continue;
    const int screens = (i - 1) / kScreenLines;
    for (int s = 0; s < screens; ++s) NextScreen(ed);
    ed.page.screenNumber = screens + 1;
    row = i - screens * kScreenLines;
    break;
  }
  // The cursor goes there at once: the line it leaves was reloaded and has
  // nothing to write back.
  ed.form.current = row;
  ed.form.cursorPos = 0;
  ui::RefreshFields(*ed.ui, ed.form);
  DrawEditorScreen(ed);
}

void Say(EditorState& ed, const std::string& text) {
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, text.substr(0, 78));
}

bool TypingPending(const EditorState& ed, int row) {
  const ui::Form& form = ed.form;
  const auto n = static_cast<size_t>(row - 1);
  if (row < 1 || n >= form.buffers.size() || n >= form.loaded.size()) return false;
  return form.buffers[n] != form.loaded[n];
}

}  // namespace

void ShowSectionAt(EditorState& ed, int32_t start, int32_t cursorRecord, int& row) {
  ShowChange(ed, store::JournalView{start, cursorRecord}, row);
}

EditorState::DroppedTyping PendingTyping(const EditorState& ed, int row) {
  EditorState::DroppedTyping pending;
  if (!TypingPending(ed, row) || row > kScreenLines || ed.page.recordNumbers[row] == kNoRecord) return pending;
  pending.record = ed.page.recordNumbers[row];
  pending.structureStart = ed.page.startRecord;
  pending.line = ed.page.lines[row];
  pending.typed = ed.form.buffers[static_cast<size_t>(row - 1)];
  pending.cursorPos = ed.form.cursorPos;
  return pending;
}

void NoteIfTypingDropped(EditorState& ed, const EditorState::DroppedTyping& pending, bool keyGoesOn) {
  if (pending.record == kNoRecord) return;
  // Still in its field (a cursor move inside the line, a refused key): kept.
  for (int r = 1; r <= kScreenLines; ++r) {
    const auto n = static_cast<size_t>(r - 1);
    if (ed.page.recordNumbers[r] == pending.record && n < ed.form.buffers.size() &&
        ed.form.buffers[n] == pending.typed)
      return;
  }
  ed.droppedTyping = pending;
  Say(ed, kTypingDroppedMessage);
  // The engine's move off the line that follows redraws the key bar: the
  // message outlives it.
  if (keyGoesOn) ed.message = kTypingDroppedMessage;
}

bool PutBackDroppedTyping(EditorState& ed, const EditorState::DroppedTyping& dropped, int& row) {
  if (dropped.record == kNoRecord || !ed.work) return false;
  auto onScreen = [&]() {
    for (int r = 1; r <= kScreenLines; ++r)
      if (ed.page.recordNumbers[r] == dropped.record && ed.page.lines[r] == dropped.line) return r;
    return 0;
  };
  int at = onScreen();
  if (at == 0 && dropped.structureStart != kNoRecord) {
    // The key left the structure (PgDn, F5, a list): show it again, on the
    // screen that holds the line.
    ShowChange(ed, store::JournalView{dropped.structureStart, dropped.record}, row);
    at = onScreen();
  }
  if (at == 0) return false;  // the line is gone or changed since
  ui::PutTypedText(*ed.ui, ed.form, at, dropped.typed, dropped.cursorPos);
  row = at;
  ui::ClearMessageLine(*ed.ui, *ed.frame);
  DrawEditorScreen(ed);
  return true;
}

std::string ActionName(const EditorState& ed, int keyCode) {
  const EditorKey* key = FindEditorKey(keyCode);
  if (!key) return "";
  const std::string name = key->undoName;
  // A replacement that went over the whole file is one step of its own.
  if (name == "replacement" && ed.globalReplace) return "global replace";
  return name;
}

std::string StructureLabel(EditorState& ed) {
  if (!ed.work || ed.page.startRecord == kNoRecord) return "";
  std::string label;
  if (page::StructureLabelNow(ed, label)) return label;  // noted by the load, nothing written since
  store::LineRecord first;
  if (store::PeekLine(*ed.work, ed.page.startRecord, first) != 0) return "";
  page::NoteStartLabel(*ed.work, ed.page, ed.page.startRecord, store::Text(first));
  return ed.page.startLabel;
}

void BeginKeyGroup(EditorState& ed, int keyCode, int row) {
  (void)keyCode;
  if (!Journalled(ed)) return;
  store::BeginGroup(*ed.work, StructureLabel(ed), ViewAt(ed, row));
}

namespace {

// Names the key's group after what it did.
void DescribeKeyGroup(EditorState& ed, int keyCode) {
  store::WorkFiles& w = *ed.work;
  const std::string action = ActionName(ed, keyCode);
  const store::Journal& j = *w.journal;
  if (j.depth > 1 || j.description != j.begun) {
    // A nested group, or a command that said itself what it did.
  } else if (const EditorKey* key = FindEditorKey(keyCode); key && key->labelJoint) {
    // Named after the structure on screen now: the one made, the one with
    // the replacement.
    const std::string label = StructureLabel(ed);
    store::DescribeGroup(w, label.empty() ? action : action + key->labelJoint + label);
  } else {
    store::DescribeGroup(w, Described(w, action.empty() ? "change" : action));
  }
}

}  // namespace

void EndKeyGroup(EditorState& ed, int keyCode, int row) {
  if (!Journalled(ed) || !store::GroupOpen(*ed.work)) return;
  DescribeKeyGroup(ed, keyCode);
  Commit(ed, row);
}

void CommitKeyChanges(EditorState& ed, int keyCode, int row) {
  if (!Journalled(ed) || !store::GroupOpen(*ed.work)) return;
  DescribeKeyGroup(ed, keyCode);
  if (int error = store::CommitOpenGroup(*ed.work, ViewAt(ed, row))) ShowFailedCommit(ed, error);
}

void BeginLineEditGroup(EditorState& ed, int row) {
  if (!Journalled(ed)) return;
  store::BeginGroup(*ed.work, StructureLabel(ed), ViewAt(ed, row));
}

void EndLineEditGroup(EditorState& ed, int row) {
  if (!Journalled(ed) || !store::GroupOpen(*ed.work)) return;
  store::DescribeGroup(*ed.work, Described(*ed.work, "line edit"));
  Commit(ed, row);
}

void UndoStep(EditorState& ed, bool redo, int& row) {
  ui::Ui& u = *ed.ui;
  if (TypingPending(ed, row)) {
    if (redo) {
      ui::Beep(u);
      return;
    }
    ui::RefreshField(u, ed.form, row);
    Say(ed, "Undone: typing in this line");
    return;
  }
  if (!Journalled(ed) || store::GroupOpen(*ed.work)) {
    ui::Beep(u);
    return;
  }
  if (!(redo ? store::CanRedo(*ed.work) : store::CanUndo(*ed.work))) {
    // At the end of the history: the message of the last step must not
    // stand there as if this key had done it again.
    ui::Beep(u);
    Say(ed, redo ? "Nothing to redo" : "Nothing to undo");
    return;
  }
  ShowWorking(ed);  // a step of a global replace writes thousands of records
  ui::Present(u);
  store::JournalStep step;
  bool done = false;
  const int error = redo ? store::Redo(*ed.work, step, &done) : store::Undo(*ed.work, step, &done);
  if (!done) {
    DrawEditorScreen(ed);  // the key bar back in place of "Working..."
    ui::Beep(u);
    ui::ReportIoError(ed.frame, error);
    return;
  }
  ShowChange(ed, step.view, row);
  ui::ReportIoError(ed.frame, error);
  Say(ed, (redo ? "Redone: " : "Undone: ") + step.description);
}

}  // namespace editor
