// Keys as small values with readable names.
//
// A Key carries a code and, for mouse events, the 1-based cell it happened
// in. Codes 1..255 are characters: the control characters ENTER (13), ESC
// (27), Tab (9) and Backspace (8), and typed characters as document bytes
// (code page 437, see charset.h). Codes from 256 up are the named keys below.
// Code 0 means "no key" (the editor's hooks use it for "consumed").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum KeyCode : int {
  kNoKey = 0,
  kBackspace = 8,
  kTab = 9,
  kEnter = 13,
  kEsc = 27,
  kSpace = 32,

  kF1 = 0x101, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kAltF5, kAltF6,
  kUp, kDown, kLeft, kRight,
  kHome, kEnd, kPgUp, kPgDn, kCtrlPgUp, kCtrlPgDn,
  kIns, kDel, kShiftTab,
  kMouseLeft,   // left button pressed at (col,row)
  kMouseRight,  // right button pressed at (col,row)
  kMouseMove,   // pointer moved to (col,row)
  kResize,      // the terminal changed size; the screen must be drawn anew
  kAltA = 0x200,  // kAltA + (letter - 'a') for Alt with a letter, a..z
  kAltZ = kAltA + 25,
};

struct Key {
  int code = kNoKey;
  int col = 0;  // mouse events only: 1-based column
  int row = 0;  // mouse events only: 1-based row

  friend bool operator==(const Key&, const Key&) = default;
};

constexpr int AltLetter(char lower) { return kAltA + (lower - 'a'); }
inline bool IsAltLetter(int code) { return code >= kAltA && code <= kAltZ; }
inline bool IsMouse(int code) {
  return code == kMouseLeft || code == kMouseRight || code == kMouseMove;
}
// A character the user typed into a text (document byte 32..255 except DEL).
inline bool IsTypedChar(int code) { return code >= 32 && code <= 255 && code != 127; }

// "<F5>", "<a-F6>", "<c-pgup>", "<ret>", "a", "<lclick:10,5>" ...
std::string KeyName(const Key& key);

// Parses a key script: literal characters stand for themselves, names in
// angle brackets for named keys ("<lt>" is '<'). Besides keys a script holds
// "<wait:MS>" (virtual time passes with no key) and "<alt+>" / "<alt->" (the
// Alt key pressed / released alone). Returns false with the offending text
// in `error` when the script does not parse.
struct ScriptItem {
  enum Kind { kKey, kWait, kAltDown, kAltUp } kind = kKey;
  Key key;
  int waitMs = 0;
};
bool ParseKeyScript(std::string_view script, std::vector<ScriptItem>& items, std::string& error);

}  // namespace ui
