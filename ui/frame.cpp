#include "ui/frame.h"

#include "ui/screen.h"

namespace ui {

void ClearMessageLine(Ui& ui, const FrameState& frame) {
  WriteText(ui.screen, 2, frame.MessageRow(), kYellow, kBlack, std::string_view(frame.blankLine).substr(0, 78));
}

void ClearWorkArea(Ui& ui, const FrameState& frame) {
  FillRect(ui.screen, 1, 4, kScreenCols, 22, kBrown, kLightGrey);
  WriteText(ui.screen, 1, 2, kYellow, kBlue, frame.blankLine);
}

void ShowProgressLine(Ui& ui, const FrameState& frame, std::string_view text) {
  std::string shown(text.substr(0, 20));
  shown.resize(20, ' ');
  WriteText(ui.screen, 24, frame.MessageRow(), kYellow, kBlack, shown);
}

void ShowClock(Ui& ui, const FrameState& frame) {
  WriteText(ui.screen, frame.clockCol, frame.clockRow, frame.clockFg, frame.clockBg, TimeText(ui));
}

}  // namespace ui
