// The integrity checks in the editor: Alt-C runs the full check and lists
// the problems grouped by check, ENTER goes to the line of one; after a
// load one line on the message line says how many problems the file has;
// a written line that breaks a pointer, a family link, a line's form or a
// pointer's value is named at once on the message line. No check changes
// the document: a fix is an ordinary edit.
//
// The session (one per EditorState, in the closures of its slots) keeps the
// last full check's result and, for the check of a written line, the labels
// of the records the index files do not hold; individuals and families are
// looked up in the index files. A fresh import hands it the line checks
// made in the import's own pass (checkImportBegin, checkImportedRecord,
// checkImportEnd), so that the check behind the editor adds only those
// between lines.
#pragma once

#include <cstdint>
#include <string>

#include "check/result.h"
#include "page/editor_state.h"

namespace editor {

// The editor floor works on the page's state and names.
using namespace page;

// Fills checkDocument (Alt-C), checkAfterLoad, checkWrittenLine and the
// import's line-check hooks.
void InstallCheckCommands(EditorState& ed);

// The message after a load: "The file has 20 problems; Alt-C lists them."
std::string LoadCheckMessage(uint64_t problems);

// The problems list shows at most this many rows of one kind.
constexpr size_t kCheckRowsPerKind = check::kRowsPerGroup;

}  // namespace editor
