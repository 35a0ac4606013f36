// The command shell (F8 in the editor) and the screen around it; which
// program it runs is editor::ShellProgram.
#include <filesystem>
#include <system_error>

#include "app/program.h"
#include "ui/screen.h"

namespace app {

namespace {

void ChangeToStartDirectory(const Program& p) {
  std::error_code ec;
  std::filesystem::current_path(p.frame.startDirectory, ec);  // a vanished directory leaves us where we are
}

}  // namespace

void RunDosShell(Program& p, const std::string& programPath, const std::string& /*commandLine*/) {
  // The F8 handler saved the screen in slot 1 already; saving it again here
  // keeps the same screen and lets other callers use the shell as well.
  ui::SaveScreen(p.ui, 1);
  ui::Screen& s = p.ui.screen;
  ui::FillScreen(s, ui::kLightGrey, ui::kBlack);
  ChangeToStartDirectory(p);
  ui::WriteText(s, 1, 1, ui::kLightGrey, ui::kBlack, kShellBanner);
  ui::SetCursor(s, 1, 2);
  ui::Present(p.ui);
  p.ui.console->RunProgram(programPath, std::string(kShellBanner));  // a shell that fails to start is not reported
  ui::RestoreScreen(p.ui, 1);
  ui::ReleaseSlot(p.ui, 1);
  ChangeToStartDirectory(p);
  ui::Present(p.ui);
}

}  // namespace app
