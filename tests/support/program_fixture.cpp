/*
 * Builds a program on a scripted console and turns the two exceptions that stop it into a
 * RunResult. Start runs the whole program, while Run prepares it once and then calls a single
 * operation; `prepared` is shared by both.
 */
#include "tests/support/program_fixture.h"

#include "ui/scripted_console.h"
#include "ui/ui.h"

namespace test_support {

// Other exceptions pass through to the test.
RunResult RunCatching(const std::function<void()>& body) {
  RunResult result;
  try {
    body();
  } catch (const ui::ProgramEnded& ended) {
    result.ended = true;
    result.exitCode = ended.exitCode;
  } catch (const ui::ScriptEnded&) {
    result.scriptEnded = true;
  }
  return result;
}

ProgramFixture::ProgramFixture(std::string_view script) : console(script), program(std::make_unique<app::Program>()) {
  files.freeBytes = kFreeBytes;
  program->work.files = &files;
}

RunResult ProgramFixture::Start(const std::string& fileToLoad) {
  // Set before starting, so that a later Run does not prepare the program a second time.
  prepared = true;
  return RunCatching([this, &fileToLoad] { app::StartProgram(*program, console, fileToLoad); });
}

void ProgramFixture::Prepare() {
  if (prepared) return;
  prepared = true;
  app::PrepareProgram(*program, console);
}

RunResult ProgramFixture::Run(const std::function<void()>& body) {
  Prepare();
  return RunCatching(body);
}

}  // namespace test_support
