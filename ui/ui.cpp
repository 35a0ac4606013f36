/*
 * Works on one Ui passed by reference: drawing changes ui.screen in memory, and Present hands it
 * to the console. ReadKey presents, waits, and fits background slices and the idle routine between
 * its looks for a key; PollKey and FlushTypeAhead go straight to the console and do none of that.
 * Slots and pop-ups both hold whole-screen copies, but slots are found by number while pop-ups
 * come off last in, first out.
 */
#include "ui/ui.h"

#include "ui/scripted_console.h"  // ScriptEnded: the end of a script is no waiting key

#include <ctime>

namespace ui {

namespace {
constexpr int kIdleIntervalMs = 100;
constexpr int kBackgroundLookMs = 1;  // the look for a key between two slices of background work

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

std::tm LocalTime(Ui& ui) {
  std::time_t t = static_cast<std::time_t>(ui.console->NowMs() / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Holds for 0 to 99 only: 7 gives "07".
std::string TwoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }
}  // namespace

void Present(Ui& ui) { ui.console->Present(ui.screen); }

Key ReadKey(Ui& ui) {
  Present(ui);
  bool busy = bool(ui.background);
  int64_t idleAt = ui.console->NowMs();
  for (;;) {
    Key key;
    if (ui.console->ReadKey(key, busy ? kBackgroundLookMs : kIdleIntervalMs)) {
      if (key.code == kResize) {
        Present(ui);
        continue;
      }
      return key;
    }
    // A slice runs only after a look that found no key. kPaused clears busy too, so the next wait
    // lasts 100 ms; when that runs out, the else branch sets busy again and the work is asked once
    // more.
    if (busy) {
      const Ui::Background left = ui.background ? ui.background() : Ui::Background::kDone;
      if (left == Ui::Background::kDone) ui.background = nullptr;
      busy = left == Ui::Background::kMore;
      const int64_t now = ui.console->NowMs();
      if (!busy) Present(ui);  // what its last slice drew (the slices before draw nothing)
      // The idle routine keeps its pace of about every 100 ms of waiting.
      if (now - idleAt < kIdleIntervalMs) continue;
      idleAt = now;
    } else {
      busy = bool(ui.background);
      idleAt = ui.console->NowMs();
    }
    if (ui.idle) {
      ui.idle();
      Present(ui);
    }
  }
}

Key WaitForKey(Ui& ui) {
  for (;;) {
    Key key = ReadKey(ui);
    if (key.code != kMouseMove) return key;
  }
}

bool KeyWaiting(Ui& ui) { return ui.console->KeyWaiting(); }

bool PollKey(Ui& ui, Key& key) {
  try {
    return ui.console->ReadKey(key, 0);
  } catch (const ScriptEnded&) {
    return false;  // a script with no keys left has none waiting (its next read ends the test)
  }
}

void FlushTypeAhead(Ui& ui) {
  Key key;
  while (ui.console->KeyWaiting() && ui.console->ReadKey(key, 0)) {
  }
}

void Beep(Ui& ui) { ui.console->Beep(); }

void PauseMs(Ui& ui, int ms) {
  Present(ui);
  ui.console->SleepMs(ms);
}

std::string DateTextFor(int weekday, int month, int day, int year) {
  // The remainders wrap only values that are too large; weekday must not be negative and month
  // must be at least 1.
  return std::string(kWeekdays[weekday % 7]) + " " + kMonths[(month - 1) % 12] + " " + std::to_string(day) + ", " +
         std::to_string(year);
}

std::string TimeTextFor(int hour24, int minute, int second) {
  int h = hour24 % 12;
  // Midnight and noon both leave 0: hour 0 shows as 12 a.m., hour 12 as 12 p.m. Hour 15 gives 3
  // with a blank before it, which keeps the text's width steady.
  if (h == 0) h = 12;
  std::string hour = (h < 10 ? " " : "") + std::to_string(h);
  return hour + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + (hour24 < 12 ? " a.m." : " p.m.");
}

std::string DateText(Ui& ui) {
  std::tm tm = LocalTime(ui);
  return DateTextFor(tm.tm_wday, tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
}

std::string TimeText(Ui& ui) {
  std::tm tm = LocalTime(ui);
  return TimeTextFor(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void SaveScreen(Ui& ui, int slot) { ui.slots[slot] = ui.screen; }

void RestoreScreen(Ui& ui, int slot) {
  auto it = ui.slots.find(slot);
  if (it != ui.slots.end()) ui.screen = it->second;
}

void ReleaseSlot(Ui& ui, int slot) { ui.slots.erase(slot); }

void OpenPopUp(Ui& ui, int col1, int row1, int col2, int row2, uint8_t fg, uint8_t bg, int style) {
  ui.popups.push_back(PopUp{ui.screen});
  FillRect(ui.screen, col1, row1, col2, row2, fg, bg);
  DrawFrame(ui.screen, col1, row1, col2, row2, fg, bg, style);
}

void ClosePopUp(Ui& ui) {
  if (ui.popups.empty()) return;
  // Puts back the whole screen, so anything drawn outside the window since it opened goes too.
  ui.screen = ui.popups.back().beneath;
  ui.popups.pop_back();
}

void EndProgram(Ui& ui, int exitCode) {
  if (ui.console) ui.console->Shutdown();
  throw ProgramEnded{exitCode};
}

}  // namespace ui
