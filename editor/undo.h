// Undo and redo in the editor, and the groups of the journal (store/
// journal.h) that make one user action one undoable step.
//
// The key dispatch brackets every key it handles in a group (BeginKeyGroup
// before, EndKeyGroup after), and the leave-row hook brackets the write-back
// of a line ("line edit"). So every command, whichever area built it, writes
// inside one group: F2, F3, F4, F7, a search and replace. A key that wrote
// nothing leaves no step.
//
// Ctrl-Z undoes the last step, Ctrl-Y redoes it. The structure the step
// changed is shown with the cursor on the changed line and the message line
// says what was undone ("Undone: line edit in @I21@"). With nothing to undo
// (or redo) there is the beep. A new edit after undos drops what was undone.
#pragma once

#include <string>

#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

// What the group of a key is called ("deleted lines" for F4; "" for a key
// that is no command of its own).
std::string ActionName(const EditorState& ed, int keyCode);
// The label of the structure on the page as the message names it: "@I21@",
// "HEAD"; "" when its first line names none.
std::string StructureLabel(EditorState& ed);

void BeginKeyGroup(EditorState& ed, int keyCode, int row);
// Commits the key's group; a failed commit is reported and the structure is
// shown again as the work file holds it.
void EndKeyGroup(EditorState& ed, int keyCode, int row);
// Commits what the key's command has changed so far, the group staying
// open for the rest of the command: before the command shows the change as
// made and waits (a pause, a message), so that a hang-up there keeps it.
void CommitKeyChanges(EditorState& ed, int keyCode, int row);
// The same for the write-back of the line at `row`.
void BeginLineEditGroup(EditorState& ed, int row);
void EndLineEditGroup(EditorState& ed, int row);

// Typing not yet accepted that a key throws away (Up, Down, PgDn, a
// command: the fields are reloaded from the page) is never dropped in
// silence. PendingTyping notes the cursor row's typing before the key
// (record kNoRecord when there is none); NoteIfTypingDropped, after the
// key, sees whether the typing is gone and then says on the message line
// "Typing dropped: Ctrl-Z brings it back" and keeps it for the next key.
// A Ctrl-Z right after puts it back into its line, not yet accepted
// (PutBackDroppedTyping, true when it did; the structure is shown again
// when the key left it).
inline constexpr const char* kTypingDroppedMessage = "Typing dropped: Ctrl-Z brings it back";
EditorState::DroppedTyping PendingTyping(const EditorState& ed, int row);
void NoteIfTypingDropped(EditorState& ed, const EditorState::DroppedTyping& pending, bool keyGoesOn);
bool PutBackDroppedTyping(EditorState& ed, const EditorState::DroppedTyping& dropped, int& row);

// Shows the section (or structure) that begins at `start` with the cursor
// on the line of record `cursorRecord`, on the screen that holds it; `row`
// gets the cursor's row. The chain's top names what is shown.
void ShowSectionAt(EditorState& ed, int32_t start, int32_t cursorRecord, int& row);

// Ctrl-Z (redo false) and Ctrl-Y. A line with typing not yet accepted gets
// its text back first (that is the step Ctrl-Z takes back). Sets row to the
// changed line's row.
void UndoStep(EditorState& ed, bool redo, int& row);

}  // namespace editor
