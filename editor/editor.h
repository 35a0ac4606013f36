// The structure editor: its screen, its key dispatch and the edit session.
//
// A session is a run of the data-entry form whose 19 fields are bound to
// page lines 1..19. The field engine hands every key to EditorKeyHook first;
// the hook runs the editor's commands and leaves typing and cursor moves to
// the engine. When the cursor leaves a line, LeaveRowHook writes it back.
//
// How the top floor uses it:
//   editor::EditorState ed;                       // one per program run
//   editor::BindEditorState(ed, ui, frame, work);
//   editor::DefineEditorFields(ed);               // once, at start-up
//   ... the load (gedcom_io) calls StartEditing(ed) through its callback.
#pragma once

#include <string>

#include "editor/editor_state.h"
#include "editor/structure_page.h"
#include "ui/key.h"

namespace editor {

// The key bars of row 24 (76 characters each) and the Alt key bar.
inline constexpr const char* kNormalKeyBar =
    "F2=cont line; F3=ins line; F4=del; F5=goto; F6=search; F7=add new; F8=Shell ";
inline constexpr const char* kFamilyKeyBar =
    "F2=CONT F3=Ins F4=del F5=GoTo F6=Search F7=Add Struct F8=Shell F9=FAM Report";
inline constexpr const char* kAltKeyBar =
    "AltF5=Chains      AltF6=Full Search      AltI=INDIviduals      AltF=FAMilies";
inline constexpr const char* kEditorHint =
    "Press ESC when done; F1 for help; F10 to view structure template";

// ---- Screen ---------------------------------------------------------------
// Rows 2, 3, 23 and 24 (the file line, the hint, the counters, the key bar);
// sets the go-to label when the family variant shows; clears the Alt-bar flag.
void DrawEditorScreen(EditorState& ed);
// "Working..." in black on yellow on the cleared message line.
void ShowWorking(EditorState& ed);
// The idle routine of the session: the clock, and the Alt key bar while the
// console reports Alt held.
void AltBarIdle(EditorState& ed);
// Shows the Alt key bar on the message line.
void ShowAltKeyBar(EditorState& ed);
// The page line the key bar's family variant is taken from (1 or the marked
// row), or 0 when the normal variant shows.
int FamilyKeyBarLine(const EditorState& ed);
// The go-to label taken from a line: after its first "@", at most 10
// characters, cut after the next "@"; empty when no "@" remains.
std::string GoToLabelFrom(const std::string& line);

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

// The program F8 runs: COMSPEC when set and not empty, else SHELL, else /bin/sh.
std::string ShellProgram();

}  // namespace editor
