// The messages of go-to and search: a notice on the message line that
// waits for a key, and the file errors they pass on.
#pragma once

#include <string>

#include "page/editor_state.h"
#include "ui/key.h"

namespace navigation {

// The beep, the message line cleared, `text` at column 2 of row 24 in
// yellow on black (cut to the line), and a wait for one key, which is
// returned.
ui::Key ShowNotice(page::EditorState& ed, const std::string& text);

}  // namespace navigation
