// The process's entry: the program on the terminal.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/program.h"
#include "ui/terminal_console.h"
#include "ui/ui.h"

int main() {
  std::string error;
  std::unique_ptr<ui::Console> console = ui::MakeTerminalConsole(error);
  if (!console) {
    std::fprintf(stderr, "pelorin: %s\n", error.c_str());
    return 1;
  }
  auto program = std::make_unique<app::Program>();
  try {
    app::StartProgram(*program, *console);
  } catch (const ui::ProgramEnded& ended) {
    return ended.exitCode;
  } catch (const std::exception& e) {
    console->Shutdown();
    std::fprintf(stderr, "pelorin: %s\n", e.what());
    return 1;
  }
  return 0;
}
