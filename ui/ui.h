// The toolkit's state and its basic services: the key reader with its idle
// routine, the beep, pauses, date and time texts, the screen store and the
// pop-up windows.
//
// One Ui is made per program run (tests make a fresh one per scenario) and
// handed down by reference; nothing here is global.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/key.h"
#include "ui/printer.h"
#include "ui/screen.h"

namespace ui {

// Thrown to end the program: the process's main() catches it and returns
// exitCode; tests catch it to see how a scenario ended. The console has been
// shut down (terminal restored) before it is thrown.
struct ProgramEnded {
  int exitCode = 0;
};

// Screen-store slots. Slot 1 is the short-lived one: messages and the shell
// save it and release it around themselves. The lists and the report hold a
// screen while lookups and messages run, so they keep slots of their own.
constexpr int kSlotMessages = 1;
constexpr int kSlotLists = 2;
constexpr int kSlotReport = 3;

struct PopUp {
  Screen beneath;  // what the window covers, restored when it closes
};

struct Ui {
  Console* console = nullptr;
  Screen screen;
  // Screen store: numbered slots, each a whole screen with its cursor.
  std::map<int, Screen> slots;
  // Pop-up windows, topmost last.
  std::vector<PopUp> popups;
  // Called about every 100 ms while the key reader waits.
  std::function<void()> idle;
  // Work done behind the key reader (the check of the whole document behind
  // the editor): while it has more, the reader looks for a key every
  // millisecond and calls it between the looks, so a key that waits always
  // comes first. Each call does a slice of a few milliseconds and says what
  // is left; kPaused: nothing it can do now (the reader waits as usual and
  // asks again after its next wait); kDone: the reader forgets it.
  enum class Background { kDone, kMore, kPaused };
  std::function<Background()> background;
  // F1 in the file picker: the help on its keys (unset: F1 is refused).
  std::function<void()> pickerHelp;
  // Where the reports go.
  Printer printer;
};

// Waits for a key, calling the idle routine about every 100 ms meanwhile
// (and the background work between short looks for a key).
// The screen is presented before each wait. Resize events are handled here
// (the screen is presented whole again) and never returned.
Key ReadKey(Ui& ui);
// The key reader for a "press any key" wait: pointer motion is not a key
// (the terminal reports every move of the mouse), so it is passed over.
Key WaitForKey(Ui& ui);
// True when a keyboard key is waiting.
bool KeyWaiting(Ui& ui);
// Takes a waiting key or mouse event without waiting and without the idle
// routine; false when none is waiting (a long command polls for ESC and the
// right button this way).
bool PollKey(Ui& ui, Key& key);
// Throws away the keyboard keys typed ahead (waiting to be read).
void FlushTypeAhead(Ui& ui);
void Beep(Ui& ui);
void PauseMs(Ui& ui, int ms);
void Present(Ui& ui);

// "Monday January 5, 1994" and "3:07:09 p.m." for the console's local time.
std::string DateText(Ui& ui);
std::string TimeText(Ui& ui);
// The same for a given local time (pure; table-tested).
std::string DateTextFor(int weekday, int month, int day, int year);  // weekday 0 = Sunday, month 1..12
std::string TimeTextFor(int hour24, int minute, int second);

// Screen store.
void SaveScreen(Ui& ui, int slot);
void RestoreScreen(Ui& ui, int slot);  // no-op for an empty slot
void ReleaseSlot(Ui& ui, int slot);

// Pop-up windows: OpenPopUp saves what lies beneath, draws a frame in the
// style and clears the inside to the colours; ClosePopUp restores the
// topmost window's beneath (no-op when none is open).
void OpenPopUp(Ui& ui, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style);
void ClosePopUp(Ui& ui);

// Shuts the console down and throws ProgramEnded{exitCode}.
[[noreturn]] void EndProgram(Ui& ui, int exitCode);

}  // namespace ui
