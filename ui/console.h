// The console interface: what the toolkit needs from a terminal.
//
// Two backends implement it: the ncurses terminal (terminal_console.h) and
// the scripted console (scripted_console.h) that tests drive with a key
// script and a virtual clock.
#pragma once

#include <cstdint>
#include <string>

#include "ui/key.h"
#include "ui/screen.h"

namespace ui {

class Console {
 public:
  virtual ~Console() = default;

  // Shows the screen (the backend copies only what changed).
  virtual void Present(const Screen& screen) = 0;
  // Waits at most timeoutMs for a key; returns false when none came.
  virtual bool ReadKey(Key& key, int timeoutMs) = 0;
  // True when a keyboard key is waiting (mouse events do not count).
  virtual bool KeyWaiting() = 0;
  // True while the Alt key is held down, where the console can tell.
  virtual bool AltHeld() = 0;
  virtual void Beep() = 0;
  virtual void SleepMs(int ms) = 0;
  // Milliseconds since the epoch, local clock (wall time; virtual in tests).
  virtual int64_t NowMs() = 0;
  // Hands the terminal back, clears it and writes `banner` and a line end at
  // its top, runs the program with no arguments in the current directory and
  // waits for it, takes the terminal again. Returns the program's exit
  // status, or -1 when it could not be started.
  virtual int RunProgram(const std::string& path, const std::string& banner) = 0;
  // Puts the terminal back as it was at start-up (idempotent).
  virtual void Shutdown() = 0;
  // Whether Ctrl-Z suspends the program (the default) or reads as the key
  // kCtrlZ (the editor's undo).
  virtual void SetCtrlZSuspends(bool suspends) { (void)suspends; }
};

}  // namespace ui
