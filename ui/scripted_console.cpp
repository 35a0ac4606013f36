#include "ui/scripted_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ui {

ScriptedConsole::ScriptedConsole(std::string_view script) { AddKeys(script); }

void ScriptedConsole::AddKeys(std::string_view script) {
  std::string error;
  if (!ParseKeyScript(script, items_, error)) {
    std::fprintf(stderr, "malformed key script near \"%s\"\n", error.c_str());
    std::abort();
  }
}

void ScriptedConsole::Present(const Screen& screen) {
  shown = screen;
  ++presents;
}

// A negative timeout waits for ever, as on the terminal: a pause of the
// script then passes whole. A timeout of 0 only looks: no time passes.
bool ScriptedConsole::ReadKey(Key& key, int timeoutMs) {
  const bool forever = timeoutMs < 0;
  while (next_ < items_.size()) {
    ScriptItem& item = items_[next_];
    switch (item.kind) {
      case ScriptItem::kAltDown:
      case ScriptItem::kAltUp:
        altHeld_ = item.kind == ScriptItem::kAltDown;
        ++next_;
        if (!forever) nowMs_ += timeoutMs;
        return false;  // let the idle routine see the new state
      case ScriptItem::kWait: {
        if (pendingWaitMs_ < 0) pendingWaitMs_ = item.waitMs;
        int step = forever ? pendingWaitMs_ : std::min(pendingWaitMs_, timeoutMs);
        nowMs_ += step;
        pendingWaitMs_ -= step;
        bool over = pendingWaitMs_ <= 0;
        if (over) {
          pendingWaitMs_ = -1;
          ++next_;
        }
        if (forever || (over && step == 0)) continue;  // an empty pause is no wait
        return false;
      }
      case ScriptItem::kKey:
        key = item.key;
        ++next_;
        return true;
    }
  }
  throw ScriptEnded{};
}

bool ScriptedConsole::KeyWaiting() {
  if (next_ >= items_.size()) return false;
  const ScriptItem& item = items_[next_];
  return item.kind == ScriptItem::kKey && !IsMouse(item.key.code);
}

void ScriptedConsole::Beep() {
  ++beeps;
  beepTimes.push_back(nowMs_);
}

void ScriptedConsole::SleepMs(int ms) {
  sleeps.push_back(ms);
  nowMs_ += ms;
}

int ScriptedConsole::RunProgram(const std::string& path, const std::string& banner) {
  programsRun.push_back(path);
  banners.push_back(banner);
  return onRunProgram ? onRunProgram(path) : 0;
}

}  // namespace ui
