// A fresh Program on a recording scripted console, started in its own
// temporary directory, with real files whose free-space figure is fixed (so
// the counters row reads the same on every machine).
//
//   test_support::ProgramFixture f("<ret><esc> ");
//   test_support::RunResult r = f.Start();   // StartProgram until it ends or the keys run out
//   EXPECT_TRUE(r.ended); EXPECT_EQ(r.exitCode, 0);
//   f.screen()                                // the screen last shown
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/program.h"
#include "store/file_layer.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace test_support {

struct RunResult {
  bool ended = false;        // the program ended (ui::ProgramEnded)
  int exitCode = -1;         // its exit code
  bool scriptEnded = false;  // it was waiting for a key when the script ran out
};

// Runs `body` and says how it stopped.
RunResult RunCatching(const std::function<void()>& body);

class ProgramFixture {
 public:
  static constexpr int64_t kFreeBytes = 987654;

  explicit ProgramFixture(std::string_view script = "");

  // StartProgram on the console (with a file named on the command line).
  RunResult Start(const std::string& fileToLoad = "");
  // PrepareProgram only: the program is set up as at start-up, without the
  // main loop, so that a test can call one operation on it.
  void Prepare();
  // Runs `body` (after Prepare, when not prepared yet) and says how it stopped.
  RunResult Run(const std::function<void()>& body);

  const ui::Screen& screen() const { return console.shown; }
  app::Program& p() { return *program; }

  TempDir dir;                    // the start directory
  RecordingConsole console;
  store::FaultyFileLayer files;
  std::unique_ptr<app::Program> program;
  bool prepared = false;
};

}  // namespace test_support
