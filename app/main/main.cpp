// The process's entry: the command line, then the program on the terminal.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "ui/terminal_console.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
  const app::CommandLine command = app::ParseCommandLine(argc, argv);
  // Decided before the console is made, so --help, --version, --check and usage errors work
  // without a terminal.
  if (command.action != app::CommandAction::kEdit) return app::RunCommandLine(command, stdout, stderr);

  std::string error;
  std::unique_ptr<ui::Console> console = ui::MakeTerminalConsole(error);
  if (!console) {
    std::fprintf(stderr, "pelorin: %s (see pelorin --help)\n", error.c_str());
    return app::kExitFailure;
  }
  // Declared after `console`, so it is destroyed first: the program keeps a pointer to the
  // console.
  auto program = std::make_unique<app::Program>();
  try {
    app::StartProgram(*program, *console, command.file);
  } catch (const ui::ProgramEnded& ended) {
    // The usual way out, since StartProgram ends by throwing. Returning from here destroys
    // `program`, whose destructor closes the work files and releases the lock.
    return ended.exitCode;
  } catch (const std::exception& e) {
    // Comes before the message, so that the text is not written while the console still holds the
    // terminal.
    console->Shutdown();
    std::fprintf(stderr, "pelorin: %s\n", e.what());
    return app::kExitFailure;
  }
  return app::kExitOk;
}
