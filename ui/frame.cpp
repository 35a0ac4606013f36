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
  // The text is a line of the document being read: whole characters only.
  std::string shown = FitText(text, 20);
  shown += std::string(static_cast<size_t>(20 - TextColumns(shown)), ' ');
  WriteText(ui.screen, 24, frame.MessageRow(), kYellow, kBlack, shown);
}

bool ProgressPacer::Due(Ui& ui, bool final) {
  const int64_t now = ui.console ? ui.console->NowMs() : 0;
  if (started && !final && now - shownAt < kProgressIntervalMs) return false;
  started = true;
  shownAt = now;
  return true;
}

void ShowClock(Ui& ui, const FrameState& frame) {
  WriteText(ui.screen, frame.clockCol, frame.clockRow, frame.clockFg, frame.clockBg, TimeText(ui));
}

void ShowCounters(Ui& ui, const FrameState& frame, uint32_t persons, uint32_t families, int64_t freeBytes) {
  int row = frame.CountersRow();
  // The counters stand on the bottom frame's top line: draw the line anew
  // first, so a shorter number leaves nothing of a longer one behind.
  FillRect(ui.screen, 2, row, kScreenCols - 1, row, kBlack, kLightGrey, U'═');
  WriteText(ui.screen, 5, row, kBlack, kLightGrey, "[ Persons " + std::to_string(persons) + " ]");
  WriteText(ui.screen, 60, row, kBlack, kLightGrey, "[ Families " + std::to_string(families) + " ]");
  WriteCentred(ui.screen, row, kBlack, kLightGrey, "[ Disk Space " + std::to_string(freeBytes) + " ]");
}

void ReportIoError(const FrameState* frame, int error) {
  if (error != 0 && frame != nullptr && frame->services.reportIoError) frame->services.reportIoError(error);
}

}  // namespace ui
