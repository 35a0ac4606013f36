/*
 * Shows a one-line notice on the message row and holds the caller until a key arrives.
 */
#include "navigation/messages.h"

#include "ui/frame.h"
#include "ui/screen.h"

namespace navigation {

ui::Key ShowNotice(page::EditorState& ed, const std::string& text) {
  ui::Ui& u = *ed.ui;
  ui::Beep(u);
  ui::ClearMessageLine(u, *ed.frame);
  // A text shorter than the limit, even empty, passes substr whole.
  ui::WriteText(u.screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, text.substr(0, ui::kScreenCols - 2));
  return ui::WaitForKey(u);
}

}  // namespace navigation
