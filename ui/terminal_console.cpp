// The ncurses backend of the console. See terminal_console.h.
//
// Settings and their reasons (measured with ncurses 6.4 inside tmux):
// raw() so that Ctrl-S, Ctrl-Q, Ctrl-C and Ctrl-Z reach the program as
// characters; nonl() so that Enter reads as 13; keypad on; an ESC delay of
// 25 ms (ncurses waits 1000 ms by default before it hands over a lone ESC);
// mouseinterval(0) for plain press events without click synthesis. ncurses
// only asks the terminal for button reports (?1000), so motion reports
// (?1003) are requested here by hand and must be switched off again before
// every endwin().
#include "ui/terminal_console.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <cstdio>
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "text/codec.h"
#include "ui/pc_glyphs.h"

namespace ui {
namespace {

constexpr int kEscDelayMs = 25;
constexpr const char* kMotionOn = "\033[?1003h";
constexpr const char* kMotionOff = "\033[?1003l";
constexpr const char* kTooSmallNotice = "Please make the window at least 80 x 25 characters.";

// ---- Signals ---------------------------------------------------------------
// The handlers only set a flag; the key reader, the pause and KeyWaiting act
// on it. They are installed without SA_RESTART so that a blocking read in
// get_wch returns at once. Signal state is process-wide by nature, so it is
// the one piece of state kept outside the console object.

volatile sig_atomic_t g_endSignal = 0;    // INT, TERM, HUP or QUIT received
volatile sig_atomic_t g_suspendAsked = 0; // TSTP received

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndCount = static_cast<int>(std::size(kEndSignals));
constexpr int kHandledCount = kEndCount + 1;  // kEndSignals and SIGTSTP
struct sigaction g_savedActions[kHandledCount];
bool g_signalsOwned = false;

void OnEndSignal(int sig) { g_endSignal = sig; }
void OnSuspendSignal(int) { g_suspendAsked = 1; }

int HandledSignal(int i) { return i < kEndCount ? kEndSignals[i] : SIGTSTP; }

bool InstallSignalHandlers() {
  if (g_signalsOwned) return false;
  for (int i = 0; i < kHandledCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = i < kEndCount ? OnEndSignal : OnSuspendSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART
    sigaction(HandledSignal(i), &sa, &g_savedActions[i]);
  }
  g_endSignal = 0;
  g_suspendAsked = 0;
  g_signalsOwned = true;
  return true;
}

void RestoreSignalHandlers() {
  if (!g_signalsOwned) return;
  for (int i = 0; i < kHandledCount; ++i) sigaction(HandledSignal(i), &g_savedActions[i], nullptr);
  g_signalsOwned = false;
}

// ---- Keys ------------------------------------------------------------------

// One escape sequence the program wants recognised, and its key.
struct WantedSequence {
  const char* bytes;
  int key;  // KeyCode
};

const WantedSequence kWanted[] = {
    {"\033[5;5~", kCtrlPgUp}, {"\033[6;5~", kCtrlPgDn},
    {"\033[15;3~", kAltF5},   {"\033[17;3~", kAltF6},
    {"\033[1~", kHome},       {"\033[4~", kEnd},
    {"\033[H", kHome},        {"\033[F", kEnd},
    {"\033OH", kHome},        {"\033OF", kEnd},
    // Keypad Enter in application mode; unrecognised it would read as
    // ESC O M, i.e. Alt-O and a capital M.
    {"\033OM", kEnter},
};

// The curses constant a wanted sequence is defined as when the terminal
// lacks it; 0 when the key has no constant of its own.
int StandardCodeOf(int key) {
  switch (key) {
    case kHome: return KEY_HOME;
    case kEnd: return KEY_END;
    case kEnter: return KEY_ENTER;
    default: return 0;
  }
}

// The fixed curses key constants (all at or below KEY_MAX).
int StandardKey(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(12)) return kF1 + (code - KEY_F(1));
  switch (code) {
    case KEY_UP: return kUp;
    case KEY_DOWN: return kDown;
    case KEY_LEFT: return kLeft;
    case KEY_RIGHT: return kRight;
    case KEY_HOME: case KEY_A1: return kHome;
    case KEY_END: case KEY_C1: return kEnd;
    case KEY_PPAGE: case KEY_A3: return kPgUp;
    case KEY_NPAGE: case KEY_C3: return kPgDn;
    case KEY_IC: return kIns;
    case KEY_DC: return kDel;
    case KEY_BTAB: return kShiftTab;
    case KEY_BACKSPACE: return kBackspace;
    case KEY_ENTER: return kEnter;
    case KEY_RESIZE: return kResize;
    default: return kNoKey;
  }
}

bool IsAsciiLetter(wint_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- Colours ---------------------------------------------------------------

// Approximate brightness of the 16 PC colours (VGA palette), for the
// monochrome rendering.
constexpr int kLuminance[16] = {0, 19, 100, 119, 51, 70, 101, 170, 85, 104, 185, 204, 136, 155, 236, 255};

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

KeyTable BuildKeyTable() {
  KeyTable table;
  int nextOwn = KEY_MAX + 1;
  // A code of our own: one the terminal entry did not hand out (keyname
  // knows every code of the entry) and that this table does not use yet.
  auto freeCode = [&]() {
    while (keyname(nextOwn) != nullptr || table.codes.count(nextOwn)) ++nextOwn;
    return nextOwn++;
  };
  for (const WantedSequence& w : kWanted) {
    int code = key_defined(w.bytes);
    if (code < 0) continue;  // a prefix of a longer definition: leave it
    if (code == 0) {
      code = StandardCodeOf(w.key);
      if (code == 0) code = freeCode();
      if (define_key(w.bytes, code) != OK) continue;
    }
    table.codes.emplace(code, w.key);  // the first meaning of a code wins
  }
  return table;
}

Key DecodeCurses(int getWchResult, wint_t ch, const KeyTable& table, bool altPrefix) {
  if (getWchResult == KEY_CODE_YES) {
    int code = static_cast<int>(ch);
    auto it = table.codes.find(code);
    int key = it != table.codes.end() ? it->second : StandardKey(code);
    if (!altPrefix) return Key{key};
    if (key == kF5 || key == kAltF5) return Key{kAltF5};
    if (key == kF6 || key == kAltF6) return Key{kAltF6};
    return Key{};
  }
  if (getWchResult != OK) return Key{};
  if (altPrefix) {
    if (IsAsciiLetter(ch)) return Key{AltLetter(static_cast<char>(ch | 0x20))};
    return Key{};
  }
  switch (ch) {
    case 13: return Key{kEnter};
    case 27: return Key{kEsc};
    case 9: return Key{kTab};
    case 8: case 127: return Key{kBackspace};
    case 26: return Key{kCtrlZ};  // when it does not suspend (the reader handles that)
    default: break;
  }
  if (ch < 32) return Key{static_cast<int>(ch)};
  // A typed character is its code point; the form turns it into the
  // document's bytes.
  const int c = static_cast<int>(ch);
  return IsTypedChar(c) ? Key{c} : Key{};
}

Key DecodeMouse(uint32_t bstate, int x, int y) {
  if (x < 0 || x >= kScreenCols || y < 0 || y >= kScreenRows) return Key{};
  int code = kNoKey;
  if (bstate & BUTTON1_PRESSED) code = kMouseLeft;
  else if (bstate & BUTTON3_PRESSED) code = kMouseRight;
  else if (bstate & REPORT_MOUSE_POSITION) code = kMouseMove;
  if (code == kNoKey) return Key{};
  return Key{code, x + 1, y + 1};
}

int CursesColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

CellStyle StyleFor(uint8_t fg, uint8_t bg, ColourMode mode) {
  fg &= 15;
  bg &= 15;
  CellStyle s;
  switch (mode) {
    case ColourMode::kSixteen:
      s.pair = 1 + fg * 16 + bg;
      break;
    case ColourMode::kEight: {
      // 64 combinations in pairs 0..63: grey on black is pair 0 (which
      // curses draws as grey on black), the others fill 1..63.
      int idx = (fg & 7) * 8 + (bg & 7);
      constexpr int kGreyOnBlack = 7 * 8 + 0;
      s.pair = idx == kGreyOnBlack ? 0 : (idx < kGreyOnBlack ? idx + 1 : idx);
      if (fg & 8) s.attrs = A_BOLD;
      break;
    }
    case ColourMode::kMonochrome:
      if (kLuminance[bg] > kLuminance[fg]) s.attrs = A_REVERSE;
      else if (fg > 8) s.attrs = A_BOLD;
      break;
  }
  return s;
}

// ---- The console -------------------------------------------------------------

void TerminalConsole::ScreenDeleter::operator()(void* screen) const {
  delscreen(static_cast<SCREEN*>(screen));
}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(const TerminalSetup& setup, std::string& error) {
  std::unique_ptr<TerminalConsole> console(new TerminalConsole());
  if (!console->Start(setup, error)) return nullptr;
  return console;
}

bool TerminalConsole::Start(const TerminalSetup& setup, std::string& error) {
  out_ = setup.out;
  in_ = setup.in;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
    error = std::string("the terminal's character set is ") + (codeset ? codeset : "unknown") +
            ", but a UTF-8 locale is needed to show the screen; start the program with "
            "LANG=C.UTF-8 (or another UTF-8 locale)";
    return false;
  }
  if (!isatty(fileno(in_)) || !isatty(fileno(out_))) {
    error = "the program needs a terminal for its input and output";
    return false;
  }
  // Exported sizes would override the real one and survive resizes.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  // Our handlers must be in place before newterm so that ncurses keeps them.
  if (setup.handleSignals) ownsSignals_ = InstallSignalHandlers();
  SCREEN* screen = newterm(setup.term, out_, in_);
  if (screen == nullptr) {
    const char* term = setup.term ? setup.term : std::getenv("TERM");
    error = std::string("the terminal type \"") + (term ? term : "") + "\" is not known";
    if (ownsSignals_) RestoreSignalHandlers();
    ownsSignals_ = false;
    return false;
  }
  screen_.reset(screen);
  set_term(screen);
  active_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  mouseinterval(0);
  // Motion reports only where ncurses reads the terminal's mouse reports;
  // elsewhere they would arrive as stray characters.
  motionReports_ = mousemask(BUTTON1_PRESSED | BUTTON3_PRESSED | REPORT_MOUSE_POSITION, nullptr) != 0;
  InitColours();
  keys_ = BuildKeyTable();
  char probe = TIOCL_GETSHIFTSTATE;
  onLinuxVt_ = ioctl(fileno(in_), TIOCLINUX, &probe) == 0;
  wrefresh(stdscr);  // clears the terminal and sends ncurses' own set-up
  if (motionReports_) WriteRaw(kMotionOn);
  return true;
}

TerminalConsole::~TerminalConsole() { Shutdown(); }

void TerminalConsole::InitColours() {
  colourMode_ = ColourMode::kMonochrome;
  if (!has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 257) {
    bool ok = true;
    for (int fg = 0; fg < 16 && ok; ++fg)
      for (int bg = 0; bg < 16 && ok; ++bg)
        ok = init_pair(static_cast<short>(StyleFor(fg, bg, ColourMode::kSixteen).pair),
                       static_cast<short>(CursesColour(fg)), static_cast<short>(CursesColour(bg))) == OK;
    if (ok) {
      colourMode_ = ColourMode::kSixteen;
      return;
    }
  }
  if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    for (int fg = 0; fg < 8; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        int pair = StyleFor(fg, bg, ColourMode::kEight).pair;
        if (pair != 0)
          init_pair(static_cast<short>(pair), static_cast<short>(CursesColour(fg)),
                    static_cast<short>(CursesColour(bg)));
      }
    colourMode_ = ColourMode::kEight;
  }
}

void TerminalConsole::WriteRaw(const char* bytes) {
  if (out_ == nullptr) return;
  int fd = fileno(out_);
  size_t left = std::strlen(bytes);
  while (left > 0) {
    ssize_t n = write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    left -= static_cast<size_t>(n);
  }
}

void TerminalConsole::DrawNotice(int rows, int cols) {
  werase(stdscr);
  if (repaintAll_) clearok(stdscr, TRUE);
  repaintAll_ = false;
  if (rows > 0 && cols > 0) {
    int len = static_cast<int>(std::strlen(kTooSmallNotice));
    // Leave the last cell of a one-row terminal alone (writing there would
    // scroll on some terminals).
    int room = rows == 1 ? cols - 1 : cols;
    mvwaddnstr(stdscr, 0, 0, kTooSmallNotice, len < room ? len : room);
  }
  if (cursorState_ != 0) {
    curs_set(0);
    cursorState_ = 0;
  }
  wrefresh(stdscr);
  noticeShown_ = true;
  shownValid_ = false;
}

void TerminalConsole::Present(const Screen& screen) {
  if (!active_) return;
  int rows = getmaxy(stdscr);
  int cols = getmaxx(stdscr);
  if (rows < kScreenRows || cols < kScreenCols) {
    DrawNotice(rows, cols);
    return;
  }
  if (!shownValid_) {
    werase(stdscr);
    if (repaintAll_ || noticeShown_) clearok(stdscr, TRUE);
    repaintAll_ = false;
    noticeShown_ = false;
  }
  for (int r = 0; r < kScreenRows; ++r) {
    if (shownValid_ && shown_.cells[r] == screen.cells[r]) continue;  // a row as shown: nothing to draw
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell = screen.cells[r][c];
      // A wide character covers the cell on its right: both are drawn
      // when either changed.
      const bool rightChanged = c + 1 < kScreenCols && shownValid_ && !(shown_.cells[r][c + 1] == screen.cells[r][c + 1]);
      if (shownValid_ && shown_.cells[r][c] == cell && !rightChanged) continue;
      const bool wide = cell.ch != kWideRight && text::CharWidth(cell.ch) == 2;
      if (shownValid_ && shown_.cells[r][c] == cell && !wide) continue;
      const bool underWide = cell.ch == kWideRight && c > 0 && screen.cells[r][c - 1].ch != kWideRight &&
                             text::CharWidth(screen.cells[r][c - 1].ch) == 2;
      if (underWide) continue;  // drawn with its left half
      wchar_t text[3] = {static_cast<wchar_t>(CellGlyph(cell.ch)), 0, 0};
      if (cell.ch == kWideRight) text[0] = L' ';  // no wide character on its left
      // The terminal must agree on the width, or the rest of the row would shift.
      const bool printable = text[0] >= 32 && !(text[0] >= 127 && text[0] < 160);
      bool drawnWide = wide;
      if (!printable || wcwidth(text[0]) != (wide ? 2 : 1)) {
        text[0] = L'?';
        drawnWide = false;
      }
      if (cell.accent && wcwidth(static_cast<wchar_t>(cell.accent)) == 0) text[1] = static_cast<wchar_t>(cell.accent);
      CellStyle style = StyleFor(cell.fg, cell.bg, colourMode_);
      cchar_t cc;
      setcchar(&cc, text, style.attrs, static_cast<short>(style.pair), nullptr);
      mvwadd_wch(stdscr, r, c, &cc);
      if (wide && !drawnWide && c + 1 < kScreenCols) {
        wchar_t blank[2] = {L' ', 0};
        setcchar(&cc, blank, style.attrs, static_cast<short>(style.pair), nullptr);
        mvwadd_wch(stdscr, r, c + 1, &cc);
      }
    }
    shown_.cells[r] = screen.cells[r];  // only the rows that changed are copied
  }
  shown_.cursorCol = screen.cursorCol;
  shown_.cursorRow = screen.cursorRow;
  shown_.cursorVisible = screen.cursorVisible;
  shownValid_ = true;
  bool visible = screen.cursorVisible && OnScreen(screen.cursorCol, screen.cursorRow);
  int wanted = visible ? 1 : 0;
  if (cursorState_ != wanted) {
    curs_set(wanted);
    cursorState_ = wanted;
  }
  if (visible) wmove(stdscr, screen.cursorRow - 1, screen.cursorCol - 1);
  wrefresh(stdscr);
}

void TerminalConsole::HandleSignals() {
  if (int sig = g_endSignal; sig != 0) EndOnSignal(sig);
  if (g_suspendAsked) {
    g_suspendAsked = 0;
    Suspend();
    pending_.push_back(Key{kResize});
  }
}

void TerminalConsole::EndOnSignal(int sig) {
  // Every edit is already on disk, so ending here loses nothing; only the
  // terminal has to be put back first.
  Shutdown();
  std::fflush(nullptr);
  _exit(128 + sig);
}

void TerminalConsole::LeaveCurses() {
  def_prog_mode();
  if (motionReports_) WriteRaw(kMotionOff);
  endwin();
}

void TerminalConsole::ResumeCurses() {
  reset_prog_mode();
  wrefresh(stdscr);  // ncurses repaints the whole terminal and turns its mouse mode back on
  if (motionReports_) WriteRaw(kMotionOn);
  shownValid_ = false;
}

void TerminalConsole::Suspend() {
  if (!active_) return;
  LeaveCurses();
  struct sigaction dfl {}, saved {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &saved);
  kill(0, SIGTSTP);  // stops the job as the terminal's Ctrl-Z would; returns after fg
  sigaction(SIGTSTP, &saved, nullptr);
  ResumeCurses();
}

bool TerminalConsole::ReadInput(int waitMs) {
  // A window change that came while the program was busy is only noticed
  // by a read that does not wait (a waiting one sleeps its full time first),
  // so look without waiting before waiting.
  wtimeout(stdscr, 0);
  wint_t ch = 0;
  int r = wget_wch(stdscr, &ch);
  if (r == ERR && waitMs != 0) {
    wtimeout(stdscr, waitMs);
    r = wget_wch(stdscr, &ch);
  }
  if (r == ERR) return false;
  Accept(r, ch, true);
  return true;
}

void TerminalConsole::Accept(int r, wint_t ch, bool mayBeAltPrefix) {
  if (r == KEY_CODE_YES && ch == KEY_MOUSE) {
    MEVENT ev{};
    if (getmouse(&ev) == OK) {
      Key k = DecodeMouse(static_cast<uint32_t>(ev.bstate), ev.x, ev.y);
      if (k.code != kNoKey) pending_.push_back(k);
    }
    return;
  }
  if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
    // The terminal may have moved or rewrapped what it showed: paint anew.
    shownValid_ = false;
    repaintAll_ = true;
    pending_.push_back(Key{kResize});
    return;
  }
  if (r == OK && ch == 26 && ctrlZSuspends_) {  // Ctrl-Z
    Suspend();
    pending_.push_back(Key{kResize});
    return;
  }
  if (r == OK && ch == 27 && mayBeAltPrefix) {
    // An Alt key comes as ESC and the key in one write: the key is already
    // in ncurses' buffer, so a read that does not wait finds it.
    wtimeout(stdscr, 0);
    wint_t next = 0;
    int r2 = wget_wch(stdscr, &next);
    Key alt = r2 == ERR ? Key{} : DecodeCurses(r2, next, keys_, true);
    if (alt.code != kNoKey) {
      pending_.push_back(alt);
      return;
    }
    // A lone ESC, or ESC and a key with no Alt meaning: both on their own.
    pending_.push_back(Key{kEsc});
    if (r2 != ERR) Accept(r2, next, false);
    return;
  }
  Key k = DecodeCurses(r, ch, keys_, false);
  if (k.code != kNoKey) pending_.push_back(k);
}

bool TerminalConsole::ReadKey(Key& key, int timeoutMs) {
  int64_t start = SteadyMs();
  bool tried = false;
  for (;;) {
    HandleSignals();
    if (!pending_.empty()) {
      key = pending_.front();
      pending_.pop_front();
      // While the window is too small only the notice shows: a key would act
      // on a screen the user cannot see, so it is refused.
      if (active_ && key.code != kResize && (LINES < kScreenRows || COLS < kScreenCols)) {
        if (!IsMouse(key.code)) beep();
        continue;
      }
      return true;
    }
    if (!active_) return false;
    int wait = -1;
    if (timeoutMs >= 0) {
      int64_t left = timeoutMs - (SteadyMs() - start);
      if (left <= 0 && tried) return false;
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    if (!ReadInput(wait)) {
      // The terminal went away (a closed pseudo-terminal reads as ERR at
      // once, for ever): end as on a hang-up.
      struct pollfd p {fileno(in_), POLLIN, 0};
      if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) EndOnSignal(SIGHUP);
    }
    tried = true;
  }
}

bool TerminalConsole::KeyWaiting() {
  HandleSignals();
  if (active_) {
    for (int i = 0; i < 64 && ReadInput(0); ++i) {
    }
  }
  for (const Key& k : pending_)
    if (!IsMouse(k.code) && k.code != kResize) return true;
  return false;
}

bool TerminalConsole::AltHeld() {
  if (!onLinuxVt_) return false;
  char state = TIOCL_GETSHIFTSTATE;
  if (ioctl(fileno(in_), TIOCLINUX, &state) != 0) return false;
  return (state & 0x08) != 0;  // bit 3: Alt (1 Shift, 2 AltGr, 4 Ctrl)
}

void TerminalConsole::Beep() {
  if (active_) beep();
}

void TerminalConsole::SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec want {ms / 1000, (ms % 1000) * 1000000L}, left {};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) {
    HandleSignals();
    want = left;
  }
}

int64_t TerminalConsole::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int TerminalConsole::RunProgram(const std::string& path, const std::string& banner) {
  bool wasActive = active_;
  if (wasActive) LeaveCurses();
  // The program's own screen is gone now: greet the user on the plain
  // terminal, the one this console draws on (which the program gets too).
  std::fputs("\033[H\033[2J", out_);
  std::fputs(banner.c_str(), out_);
  std::fputs("\n", out_);
  std::fflush(out_);
  const int inFd = fileno(in_), outFd = fileno(out_);
  // A pipe closed on exec tells the parent whether the program started.
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) errPipe[0] = errPipe[1] = -1;
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  int status = -1;
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGPIPE}) sigaction(sig, &dfl, nullptr);
    if (errPipe[0] >= 0) close(errPipe[0]);
    if (inFd != STDIN_FILENO) dup2(inFd, STDIN_FILENO);
    if (outFd != STDOUT_FILENO) dup2(outFd, STDOUT_FILENO);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    int e = errno;
    if (errPipe[1] >= 0) {
      ssize_t n = write(errPipe[1], &e, sizeof e);
      (void)n;
    }
    _exit(127);
  }
  if (errPipe[1] >= 0) close(errPipe[1]);
  if (pid > 0) {
    bool started = true;
    if (errPipe[0] >= 0) {
      int e = 0;
      ssize_t n;
      do n = read(errPipe[0], &e, sizeof e);
      while (n < 0 && errno == EINTR);
      started = n == 0;
    }
    int wstatus = 0;
    pid_t w;
    do w = waitpid(pid, &wstatus, 0);
    while (w < 0 && errno == EINTR);
    if (started && w == pid) status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  if (errPipe[0] >= 0) close(errPipe[0]);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (wasActive) ResumeCurses();
  return status;
}

void TerminalConsole::Shutdown() {
  if (active_) {
    if (motionReports_) WriteRaw(kMotionOff);
    endwin();
    active_ = false;
  }
  if (ownsSignals_) {
    RestoreSignalHandlers();
    ownsSignals_ = false;
  }
}

std::unique_ptr<Console> MakeTerminalConsole(std::string& error) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // number texts never follow the locale
  return TerminalConsole::Open(TerminalSetup{}, error);
}

}  // namespace ui
