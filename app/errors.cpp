// Error reporting: the I/O error texts, the flash message, the no-file
// notice and the disk-full stop.

#include "app/program.h"
#include "store/document_lock.h"
#include "ui/screen.h"

namespace app {

namespace {

struct IoErrorEntry {
  int number;
  std::string_view text;
};

constexpr IoErrorEntry kIoErrorTable[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid or trashed filename"},
    {15, "Invalid disk drive"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "No filename"},
    {103, "File not open"},
    {104, "File not open for reading"},
    {105, "File not open for writing"},
    {106, "Line too long"},
    {107, "Not changed: work files need repair"},
    {108, "Work files repaired: please try again"},
    {150, "Write-protected disk"},
    {152, "Drive not ready"},
    {154, "CRC error"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
};

constexpr std::string_view kUnknownIoError = "An unknown error has occured";

// The flash message: beep, the cleared message line, the first text in
// brown on light cyan for 800 ms, then the second text in yellow on black.
void FlashMessage(Program& p, std::string_view first, std::string_view second) {
  ui::Screen& s = p.ui.screen;
  const int row = p.frame.MessageRow();
  ui::Beep(p.ui);
  ui::ClearMessageLine(p.ui, p.frame);
  ui::WriteText(s, 2, row, ui::kBrown, ui::kLightCyan, first);
  ui::PauseMs(p.ui, 800);
  ui::WriteText(s, 2, row, ui::kYellow, ui::kBlack, second);
}

}  // namespace

std::string_view IoErrorText(int error) {
  for (const IoErrorEntry& e : kIoErrorTable) {
    if (e.number == error) return e.text;
  }
  return kUnknownIoError;
}

void ReportIoError(Program& p, int error) {
  const std::string text(IoErrorText(error));
  ui::SaveScreen(p.ui, 1);
  FlashMessage(p, text, text + std::string(kIoErrorSuffix));
  const ui::Key key = ui::WaitForKey(p.ui);
  ui::RestoreScreen(p.ui, 1);
  ui::ReleaseSlot(p.ui, 1);
  if (key.code == ui::kEsc) ui::EndProgram(p.ui, 0);  // at once: no exit screen, files left as they are
  ui::Present(p.ui);
}

void ReportNoFileLoaded(Program& p) {
  FlashMessage(p, kNoFileLoadedText, kNoFileLoadedText);
  ui::WaitForKey(p.ui);
}

void HandleDiskFull(Program& p) {
  ui::Beep(p.ui);
  ui::ClearMessageLine(p.ui, p.frame);
  ui::WriteText(p.ui.screen, 2, p.frame.MessageRow(), ui::kYellow, ui::kBlack, kDiskFullText);
  store::WorkFiles& w = p.work;
  store::CloseWorkFiles(w);
  for (const store::RecordFile* f : {&w.wrk, &w.idx, &w.fdx}) {
    if (!f->name.empty() && w.files != nullptr) w.files->Delete(f->name);
  }
  store::UnlockDocument(w);
  ui::WaitForKey(p.ui);
  ExitProgram(p);
}

}  // namespace app
