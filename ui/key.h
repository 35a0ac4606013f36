// Keys as small values with readable names.
//
// A Key carries a code and, for mouse events, the 1-based cell it happened
// in. Codes below 0x110000 are characters: the control characters ENTER
// (13), ESC (27), Tab (9), Backspace (8), Ctrl-Y (25) and Ctrl-Z (26), and
// typed characters as Unicode code points (a form turns them into the
// document's bytes through its codec, text/codec.h). Codes from
// kFirstNamedKey up, past every code point, are the named keys below. Code 0
// means "no key" (the editor's hooks use it for "consumed").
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
  kCtrlY = 25,
  kCtrlZ = 26,
  kEsc = 27,
  kSpace = 32,

  kFirstNamedKey = 0x110100,
  kF1 = kFirstNamedKey + 1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kAltF5, kAltF6,
  kUp, kDown, kLeft, kRight,
  kHome, kEnd, kPgUp, kPgDn, kCtrlPgUp, kCtrlPgDn,
  kIns, kDel, kShiftTab,
  kMouseLeft,   // left button pressed at (col,row)
  kMouseRight,  // right button pressed at (col,row)
  kMouseMove,   // pointer moved to (col,row)
  kResize,      // the terminal changed size; the screen must be drawn anew
  kAltA = 0x110200,  // kAltA + (letter - 'a') for Alt with a letter, a..z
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
// A character the user typed into a text: a printable code point (no
// control character, surrogate, escape or non-character).
bool IsTypedChar(int code);

// "<F5>", "<a-F6>", "<c-pgup>", "<ret>", "a", "<lclick:10,5>" ...
std::string KeyName(const Key& key);

// Parses a key script: literal characters (UTF-8) stand for themselves,
// names in angle brackets for named keys ("<lt>" is '<', "<u+00B0>" the
// character of that code point). Besides keys a script holds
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
