// The scripted console: the headless twin of the terminal.
//
// Keys come from a script (key.h, ParseKeyScript), time is virtual (reading
// with a timeout and pausing advance it; nothing sleeps), beeps and the
// programs run are recorded, and the last presented screen can be read back.
// When the script has no keys left, ReadKey throws ScriptEnded, so a test
// whose program waits for more keys than it was given ends instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"
#include "ui/key.h"

namespace ui {

struct ScriptEnded {};

class ScriptedConsole : public Console {
 public:
  // 2026-12-22 10:30:00 UTC: a Tuesday.
  static constexpr int64_t kDefaultStartMs = 1797935400000;

  explicit ScriptedConsole(std::string_view script = "");
  // Appends keys to the script (aborts the test run on a malformed script).
  void AddKeys(std::string_view script);
  bool ScriptEmpty() const { return next_ >= items_.size(); }

  void Present(const Screen& screen) override;
  bool ReadKey(Key& key, int timeoutMs) override;
  bool KeyWaiting() override;
  bool AltHeld() override { return altHeld_; }
  void Beep() override;
  void SleepMs(int ms) override;
  int64_t NowMs() override {
    const int64_t now = nowMs_;
    nowMs_ += msPerClockLook;
    return now;
  }
  int RunProgram(const std::string& path, const std::string& banner) override;
  void Shutdown() override { ++shutdowns; }

  // Virtual milliseconds that pass at every look at the clock (0: time
  // moves only with waits and pauses), for work that paces itself by it.
  int64_t msPerClockLook = 0;

  // What tests read.
  Screen shown;                       // the screen as last presented
  int presents = 0;
  int beeps = 0;
  std::vector<int64_t> beepTimes;     // virtual time of each beep
  std::vector<int> sleeps;            // each pause, in ms
  std::vector<std::string> programsRun;
  std::vector<std::string> banners;   // the banner shown with each program
  int shutdowns = 0;
  // Runs in place of the program (a test can change directory, etc.).
  std::function<int(const std::string& path)> onRunProgram;

 private:
  std::vector<ScriptItem> items_;
  size_t next_ = 0;
  int pendingWaitMs_ = -1;  // remaining ms of the wait item at next_
  bool altHeld_ = false;
  int64_t nowMs_ = kDefaultStartMs;
};

}  // namespace ui
