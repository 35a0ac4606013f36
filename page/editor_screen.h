// The editor screen: the file line, the hint, the counters, the key bars,
// the "Working..." notice and the Alt key bar. It stands on the page floor,
// so the commands above it and the loader beside it can draw it.
#pragma once

#include <string>

#include "page/editor_state.h"

namespace page {

// The key bars of row 24 (76 characters each) and the Alt key bar (77, with
// the undo and redo keys).
inline constexpr const char* kNormalKeyBar =
    "F2=cont line; F3=ins line; F4=del; F5=goto; F6=search; F7=add new; F8=Shell ";
inline constexpr const char* kFamilyKeyBar =
    "F2=CONT F3=Ins F4=del F5=GoTo F6=Search F7=Add Struct F8=Shell F9=FAM Report";
inline constexpr const char* kAltKeyBar =
    "AltF5=Chains AltF6=Full Search AltI=INDI AltF=FAM AltC=Check ^Z=Undo ^Y=Redo";
inline constexpr const char* kEditorHint =
    "Press ESC when done; F1 for help; F10 to view structure template";

// Rows 2, 3, 23 and 24 (the file line, the hint, the counters, the key bar,
// or ed.message in its place, which is then cleared) and the document's
// character set ("[ UTF-8 ]") from column 4 of row 25; sets the go-to label
// when the family variant shows; clears the Alt-bar flag.
void DrawEditorScreen(EditorState& ed);
// "Working..." in black on yellow on the cleared message line.
void ShowWorking(EditorState& ed);
// The idle routine of the session: the clock, and the Alt key bar while the
// console reports Alt held.
void AltBarIdle(EditorState& ed);
// The idle routine's part in the counters row's free space: read again
// when the figure is a second old or the work file was written since, for
// the next redraw (which itself reads it only once it is a second old).
void EditorFreeSpaceIdle(EditorState& ed);
// Shows the Alt key bar on the message line.
void ShowAltKeyBar(EditorState& ed);
// The page line the key bar's family variant is taken from (1 or the marked
// row), or 0 when the normal variant shows. A structure is a family by its
// tag ("0 @33076125@ FAM"); a marked line points at one by its tag (FAMC,
// FAMS) or, for tags that name no kind, by "@F".
int FamilyKeyBarLine(const EditorState& ed);
// The go-to label taken from a line: after its first "@", cut after the
// next "@"; empty when no "@" closes it.
std::string GoToLabelFrom(const std::string& line);

}  // namespace page
