// The structure editor: its screen, its key dispatch and the edit session.
//
// A session is a run of the data-entry form whose 19 fields are bound to
// page lines 1..19. The field engine hands every key to EditorKeyHook first;
// the hook runs the editor's commands and leaves typing and cursor moves to
// the engine. When the cursor leaves a line, LeaveRowHook writes it back.
//
// How the top floor uses it:
//   page::EditorState ed;                         // one per program run
//   page::BindEditorState(ed, ui, frame, work);
//   editor::DefineEditorFields(ed);               // once, at start-up
//   ... the load (gedcom_io) calls StartEditing(ed) through its callback.
#pragma once

#include <string>

#include "page/editor_screen.h"
#include "page/editor_state.h"
#include "page/structure_page.h"
#include "ui/key.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

// ---- Key dispatch -----------------------------------------------------------
void EditorKeyHook(EditorState& ed, ui::Key& key, int& row, int& refresh);
void LeaveRowHook(EditorState& ed, int row, int& refresh);

// ---- Session ------------------------------------------------------------------
// Creates the 19 line fields: field i at column 1 of row i+3, bound to page
// line i, picture "#" + 79 "*", neighbours i-1 and i+1.
void DefineEditorFields(EditorState& ed);
// Runs the form on the page as loaded by the caller; returns when the user
// leaves the editor. Afterwards the page is emptied, the mode is normal,
// rows 4..22 are blank and the previous idle routine is back.
void RunEditor(EditorState& ed);
// What a load does once the work files are open with record 0 as the
// current record: ResetEditorState, a navigation load, RunEditor.
void StartEditing(EditorState& ed);

// The program F8 runs: COMSPEC when set and not empty, else SHELL when set
// and not empty, else /bin/sh.
std::string ShellProgram(const char* comspec, const char* shell);
std::string ShellProgram();  // from the environment

}  // namespace editor
