// The ncurses backend of the console: the real terminal.
//
// The program's 80x25 screen is drawn at the top left of the terminal; only
// cells that changed since the last Present are sent (a shadow copy of what
// the terminal shows is kept). Input from get_wch is turned into ui::Key by
// DecodeCurses, a pure function over a KeyTable that is filled at start-up
// from the terminal's own key definitions (key_defined / define_key), so no
// terminal-specific code number is ever written into the program.
//
// The terminal is handed back as it was on every way out: Shutdown (also run
// by the destructor), around RunProgram and a Ctrl-Z suspend, and before the
// process ends on SIGINT, SIGTERM, SIGHUP or SIGQUIT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "ui/console.h"
#include "ui/key.h"
#include "ui/screen.h"

namespace ui {

// Curses key codes that stand for the program's keys beyond the fixed
// KEY_* constants: the codes ncurses hands out per terminal entry for
// modified keys (Ctrl-PgUp, Alt-F5, ...) and the codes of sequences this
// program defined itself. Filled by BuildKeyTable.
struct KeyTable {
  std::map<int, int> codes;  // curses key code -> KeyCode
};

// Looks every escape sequence the program wants recognised (Ctrl-PgUp/PgDn,
// Alt-F5/F6, the Home and End variants, keypad Enter) up in the current
// curses terminal and defines the missing ones. Must run after the terminal
// is set up (newterm).
KeyTable BuildKeyTable();

// Turns one get_wch result into a key. `getWchResult` is OK or KEY_CODE_YES
// (anything else gives kNoKey), `ch` what get_wch stored. `altPrefix` says
// that an ESC came directly before, in the same write: Alt with a letter
// gives kAltA.., Alt with F5/F6 gives kAltF5/kAltF6, and any other key after
// ESC gives kNoKey (the caller then delivers ESC and the key on its own).
// Returns kNoKey for input that is no key of the program: KEY_MOUSE (see
// DecodeMouse), Ctrl-Z (the caller suspends), typed characters with no
// document byte or only a control byte, unknown codes. A plain 27 gives
// kEsc; the caller reads the possible Alt prefix before calling.
Key DecodeCurses(int getWchResult, wint_t ch, const KeyTable& table, bool altPrefix);

// Turns a curses mouse event (bstate, 0-based x and y) into a key with a
// 1-based cell: left or right button pressed, or the pointer moved. Events
// outside the 80x25 screen and every other event give kNoKey.
Key DecodeMouse(uint32_t bstate, int x, int y);

// How the 16 PC colours reach the terminal.
enum class ColourMode { kMonochrome, kEight, kSixteen };

// The curses colour number that shows PC colour pc (0..15): PC and ANSI
// orders differ in bits 0 and 2 (PC 1 is blue, ANSI 1 is red).
int CursesColour(int pc);

// The colour pair and attributes that show a cell's colours. kSixteen uses
// pairs 1..256; kEight shows a bright foreground as bold and a bright
// background as its dark twin (pairs 0..63, pair 0 being grey on black);
// kMonochrome uses no colour, only reverse for a background lighter than
// its foreground and bold for a bright foreground.
struct CellStyle {
  int pair = 0;
  unsigned attrs = 0;  // curses attr_t bits
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
CellStyle StyleFor(uint8_t fg, uint8_t bg, ColourMode mode);

// Where a TerminalConsole talks to. The defaults are the process's own
// terminal; tests pass a pseudo-terminal and a TERM name.
struct TerminalSetup {
  FILE* out = stdout;
  FILE* in = stdin;
  const char* term = nullptr;   // nullptr: $TERM
  bool handleSignals = true;    // install the INT/TERM/HUP/QUIT/TSTP handlers
};

class TerminalConsole : public Console {
 public:
  // Sets the terminal up. Returns nullptr with a message for the user in
  // `error` when the terminal cannot be used (unknown TERM, not a terminal,
  // a character set other than UTF-8). The locale must have been set
  // (setlocale(LC_ALL, "")) before.
  static std::unique_ptr<TerminalConsole> Open(const TerminalSetup& setup, std::string& error);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Present(const Screen& screen) override;
  bool ReadKey(Key& key, int timeoutMs) override;
  bool KeyWaiting() override;
  bool AltHeld() override;
  void Beep() override;
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  int RunProgram(const std::string& path, const std::string& banner) override;
  void Shutdown() override;
  void SetCtrlZSuspends(bool suspends) override { ctrlZSuspends_ = suspends; }

  const KeyTable& keyTable() const { return keys_; }
  ColourMode colourMode() const { return colourMode_; }

 private:
  TerminalConsole() = default;
  bool ctrlZSuspends_ = true;
  bool Start(const TerminalSetup& setup, std::string& error);
  void InitColours();
  // Reads at most one get_wch result (waiting up to waitMs, -1 for ever)
  // and queues the keys it gives. False when nothing was read.
  bool ReadInput(int waitMs);
  // Queues the keys of one get_wch result; an ESC may start an Alt key.
  void Accept(int getWchResult, wint_t ch, bool mayBeAltPrefix);
  void HandleSignals();
  [[noreturn]] void EndOnSignal(int sig);
  void Suspend();
  void LeaveCurses();    // def_prog_mode, motion reports off, endwin
  void ResumeCurses();   // reset_prog_mode, refresh, motion reports on
  void WriteRaw(const char* bytes);
  void DrawNotice(int rows, int cols);

  struct ScreenDeleter { void operator()(void* screen) const; };

  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::unique_ptr<void, ScreenDeleter> screen_;  // the curses SCREEN
  bool active_ = false;       // curses owns the terminal
  bool ownsSignals_ = false;
  bool onLinuxVt_ = false;    // TIOCLINUX answers the shift state
  bool motionReports_ = false;  // ?1003 motion reports asked for
  bool repaintAll_ = false;   // clear and repaint the terminal at the next Present
  ColourMode colourMode_ = ColourMode::kMonochrome;
  KeyTable keys_;
  std::deque<Key> pending_;
  Screen shown_;              // what the terminal shows
  bool shownValid_ = false;   // false: the next Present draws every cell
  bool noticeShown_ = false;  // the "window too small" notice is up
  int cursorState_ = -1;      // last curs_set value
};

// The console for the program's own terminal: sets the locale from the
// environment and opens a TerminalConsole on stdin/stdout. nullptr with a
// message in `error` when the terminal cannot be used.
std::unique_ptr<Console> MakeTerminalConsole(std::string& error);

}  // namespace ui
