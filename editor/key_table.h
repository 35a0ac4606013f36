// The editor's keys in one table: for every key, when it applies, the
// command it runs, the name of the change it makes (for undo), its entry in
// the key bars and its line in the help's key summary. DispatchKey, the
// free-Alt-key test and the undo names read it; a test holds every row
// against the key bars, the help pages, the README and the manual page.
//
// To add a key: one row in kEditorKeys (editor.cpp, in the place of the
// order it must run in), its handler, and a test of it; then its line in
// the help (help/help_texts.cpp), the README's key table and doc/pelorin.1.
#pragma once

#include <span>

#include "page/editor_state.h"
#include "ui/key.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

struct EditorKey {
  int code = 0;              // ui key code (ui::kF4, ui::AltLetter('c'))
  const char* name = "";     // as the README and the manual page spell it: "F4", "Alt-F6"
  // When the key applies; nullptr: always. A key that does not apply is
  // left to the field engine, which rejects it with the beep.
  bool (*applies)(const EditorState& ed, int row) = nullptr;
  // The command. It consumes the key when it has handled it, and may turn
  // it into another (Down on the last line becomes PgDn) for the rows after
  // it. nullptr: the key hook handles the key before the dispatch (Ctrl-Z).
  void (*handler)(EditorState& ed, ui::Key& key, int& row) = nullptr;
  const char* undoName = "";   // its journal group's name ("deleted lines"); "" for "change"
  // How the undo name joins the label of the structure on screen after the
  // key ("new structure @I9@", "replacement in @I2@"); nullptr: the group
  // is named after the structure on screen before it.
  const char* labelJoint = nullptr;
  const char* keyBar = "";        // its entry on the normal or the Alt key bar ("F4=del")
  const char* familyKeyBar = "";  // its entry on the family key bar ("F4=del")
  const char* help = "";          // its line in the help's key summary
};

// Every row, in the order DispatchKey tries them.
std::span<const EditorKey> EditorKeys();
// The row of a key code; nullptr when no row has it.
const EditorKey* FindEditorKey(int code);

}  // namespace editor
