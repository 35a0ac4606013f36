// The terminal backend's decoding and drawing.
//
// The pure parts (DecodeCurses, DecodeMouse, the colour mapping) are tested
// from tables. The key table is tested against real ncurses: a
// TerminalConsole is opened on a pseudo-terminal with a given TERM, the bytes
// a terminal sends for a key are written to the master side, and the keys
// are read back through the console.
#include "ui/terminal_console.h"

// Both macros must be defined before curses.h is read. The first makes it declare the
// wide-character functions and types, the second stops it from defining function-like macros with
// common names such as clear or move, which would clash with C++ code.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ui {
namespace {

// ---- Pure decoding -----------------------------------------------------------

struct DecodeCase {
  // result and ch are the pair that get_wch delivers: KEY_CODE_YES with a curses key code, OK with
  // a wide character, or ERR, in which case ch has to be ignored.
  int result;
  wint_t ch;
  bool alt;
  int want;
};

// The key table is empty here, so the results come from the fixed mapping alone. Among the Alt
// cases only letters, F5 and F6 give a key: 'i' and 'I' both become AltLetter('i'), while F7, Up,
// Enter and '1' give kNoKey. The control code 0x85, the surrogate 0xDCB0 and the noncharacter
// 0xFFFE are refused as characters, and KEY_MOUSE gives no key because it carries no position by
// itself.
TEST(DecodeCurses, FixedCodesCharactersAndAltPrefix) {
  KeyTable none;
  const DecodeCase cases[] = {
      {KEY_CODE_YES, KEY_F(1), false, kF1},       {KEY_CODE_YES, KEY_F(10), false, kF10},
      {KEY_CODE_YES, KEY_F(12), false, kF12},     {KEY_CODE_YES, KEY_F(13), false, kNoKey},
      {KEY_CODE_YES, KEY_UP, false, kUp},         {KEY_CODE_YES, KEY_DOWN, false, kDown},
      {KEY_CODE_YES, KEY_LEFT, false, kLeft},     {KEY_CODE_YES, KEY_RIGHT, false, kRight},
      {KEY_CODE_YES, KEY_HOME, false, kHome},     {KEY_CODE_YES, KEY_END, false, kEnd},
      {KEY_CODE_YES, KEY_PPAGE, false, kPgUp},    {KEY_CODE_YES, KEY_NPAGE, false, kPgDn},
      {KEY_CODE_YES, KEY_IC, false, kIns},        {KEY_CODE_YES, KEY_DC, false, kDel},
      {KEY_CODE_YES, KEY_BTAB, false, kShiftTab}, {KEY_CODE_YES, KEY_BACKSPACE, false, kBackspace},
      {KEY_CODE_YES, KEY_ENTER, false, kEnter},   {KEY_CODE_YES, KEY_RESIZE, false, kResize},
      {KEY_CODE_YES, KEY_MOUSE, false, kNoKey},   {KEY_CODE_YES, KEY_F(5), true, kAltF5},
      {KEY_CODE_YES, KEY_F(6), true, kAltF6},     {KEY_CODE_YES, KEY_F(7), true, kNoKey},
      {KEY_CODE_YES, KEY_UP, true, kNoKey},
      {OK, 13, false, kEnter},  {OK, 27, false, kEsc},        {OK, 9, false, kTab},
      {OK, 8, false, kBackspace}, {OK, 127, false, kBackspace}, {OK, 26, false, kCtrlZ},
      {OK, 25, false, kCtrlY},  {OK, 'a', false, 'a'},        {OK, ' ', false, ' '},
      {OK, '~', false, '~'},    {OK, L'é', false, U'é'},      {OK, L'░', false, U'░'},
      {OK, L'Ç', false, U'Ç'},  {OK, L'€', false, U'€'},      {OK, L'中', false, U'中'},
      {OK, 0x85, false, kNoKey}, {OK, 0xDCB0, false, kNoKey}, {OK, 0xFFFE, false, kNoKey},
      {OK, 'i', true, AltLetter('i')}, {OK, 'I', true, AltLetter('i')}, {OK, 'z', true, AltLetter('z')},
      {OK, '1', true, kNoKey},  {OK, 13, true, kNoKey},       {OK, 27, true, kNoKey},
      {ERR, 'a', false, kNoKey},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeCurses(c.result, c.ch, none, c.alt).code, c.want)
        << "result " << c.result << " ch " << c.ch << " alt " << c.alt;
  }
}

// Codes that a terminal description adds at run time differ between terminals, so they are looked
// up in the table. A code found in neither the table nor the fixed mapping, here KEY_MAX + 53,
// gives kNoKey.
TEST(DecodeCurses, TableCodesComeFirst) {
  KeyTable table;
  table.codes[KEY_MAX + 52] = kCtrlPgUp;
  table.codes[KEY_F(53)] = kAltF5;
  table.codes[KEY_FIND] = kHome;
  EXPECT_EQ(DecodeCurses(KEY_CODE_YES, KEY_MAX + 52, table, false).code, kCtrlPgUp);
  EXPECT_EQ(DecodeCurses(KEY_CODE_YES, KEY_F(53), table, false).code, kAltF5);
  // The table entry already names the modified key, so an Alt flag on top of it changes nothing.
  EXPECT_EQ(DecodeCurses(KEY_CODE_YES, KEY_F(53), table, true).code, kAltF5);
  EXPECT_EQ(DecodeCurses(KEY_CODE_YES, KEY_FIND, table, false).code, kHome);
  EXPECT_EQ(DecodeCurses(KEY_CODE_YES, KEY_MAX + 53, table, false).code, kNoKey);
}

// Curses counts cells from 0 and Key from 1, so (9, 4) becomes column 10, row 5. The last cell
// that counts is (79, 24), which becomes 80, 25; x = 80 or y = 25 lies one past it and gives no
// key.
TEST(DecodeMouse, PressesAndMotionWithOneBasedCells) {
  EXPECT_EQ(DecodeMouse(BUTTON1_PRESSED, 9, 4), (Key{kMouseLeft, 10, 5}));
  EXPECT_EQ(DecodeMouse(BUTTON3_PRESSED, 0, 0), (Key{kMouseRight, 1, 1}));
  EXPECT_EQ(DecodeMouse(REPORT_MOUSE_POSITION, 79, 24), (Key{kMouseMove, 80, 25}));
  EXPECT_EQ(DecodeMouse(BUTTON1_RELEASED, 9, 4).code, kNoKey);
  EXPECT_EQ(DecodeMouse(BUTTON4_PRESSED, 9, 4).code, kNoKey);
  EXPECT_EQ(DecodeMouse(BUTTON1_PRESSED, 80, 4).code, kNoKey);  // right of the screen
  EXPECT_EQ(DecodeMouse(BUTTON1_PRESSED, 9, 25).code, kNoKey);  // below it
}

// The PC order has blue at 1 and red at 4, curses the other way round, so bits 0 and 2 change
// places and the brightness bit 8 stays: 1 becomes 4, 3 becomes 6 and 9 becomes 12.
TEST(Colours, PcColoursMapOntoCursesColours) {
  const int want[16] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA,
                        COLOR_YELLOW, COLOR_WHITE, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(CursesColour(pc), want[pc]) << pc;
}

// In eight-colour mode the 8 x 8 = 64 combinations have to share pairs 0..63, so every pair is
// used, even pair 0. Curses fixes that one itself, so it must go to light grey on black. Sixteen
// colours give 256 combinations for the 257 numbers 0..256, which leaves one number free.
TEST(Colours, PairsAreDistinctAndInRange) {
  for (ColourMode mode : {ColourMode::kSixteen, ColourMode::kEight}) {
    const int combos = mode == ColourMode::kSixteen ? 16 : 8;
    const int maxPair = mode == ColourMode::kSixteen ? 256 : 63;
    std::vector<bool> used(maxPair + 1, false);
    for (int fg = 0; fg < combos; ++fg)
      for (int bg = 0; bg < combos; ++bg) {
        int pair = StyleFor(fg, bg, mode).pair;
        // These two are ASSERTs because pair is used as an index into used right after them.
        ASSERT_GE(pair, 0);
        ASSERT_LE(pair, maxPair);
        EXPECT_FALSE(used[pair]) << "pair " << pair << " used twice";
        used[pair] = true;
      }
  }
  EXPECT_EQ(StyleFor(kLightGrey, kBlack, ColourMode::kEight).pair, 0);  // curses' own pair 0
  EXPECT_NE(StyleFor(kBlack, kBlack, ColourMode::kSixteen).pair, 0);
}

TEST(Colours, EightColourFallback) {
  // Bright foreground: its dark twin in bold; bright background: its dark twin.
  EXPECT_EQ(StyleFor(kYellow, kBlue, ColourMode::kEight),
            (CellStyle{StyleFor(kBrown, kBlue, ColourMode::kEight).pair, A_BOLD}));
  // Bold can brighten only the foreground, so a bright background has no substitute and falls back
  // to its dark twin: light cyan gives the very same style as cyan.
  EXPECT_EQ(StyleFor(kBrown, kLightCyan, ColourMode::kEight), StyleFor(kBrown, kCyan, ColourMode::kEight));
  EXPECT_EQ(StyleFor(kWhite, kLightGrey, ColourMode::kEight).attrs, static_cast<unsigned>(A_BOLD));
  EXPECT_EQ(StyleFor(kYellow, kBlue, ColourMode::kSixteen).attrs, 0u);
}

TEST(Colours, MonochromeUsesReverseForLightBackgrounds) {
  // Without colours each style stays on pair 0 and only attributes tell cells apart. Cyan counts
  // as a light background and is shown in reverse, blue counts as dark, and a white foreground
  // becomes bold.
  EXPECT_EQ(StyleFor(kBlack, kCyan, ColourMode::kMonochrome), (CellStyle{0, A_REVERSE}));
  EXPECT_EQ(StyleFor(kLightGrey, kBlack, ColourMode::kMonochrome), (CellStyle{0, 0}));
  EXPECT_EQ(StyleFor(kWhite, kBlue, ColourMode::kMonochrome), (CellStyle{0, A_BOLD}));
}

// ---- Real ncurses on a pseudo-terminal --------------------------------------------

// A TerminalConsole on a pty of the given size and TERM. The master side
// plays the terminal: Type() writes what a terminal would send, Output()
// collects what the console drew.
class PtyTerminal {
 public:
  // If openpty or Open fails, console() stays null and error() holds the reason. The tests check
  // for this and skip, so no test may use console() before that check.
  PtyTerminal(const char* term, int rows = 25, int cols = 80) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
      error_ = "openpty failed";
      return;
    }
    // Without O_NONBLOCK the read in Drain would wait for more output once the pty is empty.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    in_ = fdopen(slave, "r");
    // Each FILE closes its own descriptor in fclose, so the second stream needs a duplicate;
    // otherwise the destructor would close the same descriptor twice.
    out_ = fdopen(dup(slave), "w");
    TerminalSetup setup;
    setup.in = in_;
    setup.out = out_;
    setup.term = term;
    setup.handleSignals = false;
    console_ = TerminalConsole::Open(setup, error_);
    // Start-up output is moved into output_ and not thrown away, so the first Output() call of a
    // test still returns it.
    Drain();
  }
  ~PtyTerminal() {
    // The console goes first because it was given in_ and out_, which have to be open for whatever
    // it writes while closing down. The master side is closed last, after both streams on the
    // slave side.
    console_.reset();
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    if (master_ >= 0) close(master_);
  }

  TerminalConsole* console() { return console_.get(); }
  const std::string& error() const { return error_; }

  void Type(const std::string& bytes) {
    // Emptying the master side first keeps unread drawing from filling the pty and blocking the
    // console's next write. An ASSERT that fails in here leaves only Type(), not the calling test.
    Drain();
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the console wrote since the last call.
  std::string Output() {
    Drain();
    std::string all;
    // The swap leaves output_ empty, so two calls in a row never return the same bytes twice.
    all.swap(output_);
    return all;
  }
  void Resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // Setting the size on the master changes it for the slave as well, which is where the console
    // looks it up.
    ioctl(master_, TIOCSWINSZ, &ws);
    // The pty is not this process's controlling terminal, so the kernel
    // sends the window change to nobody: send it ourselves.
    kill(getpid(), SIGWINCH);
  }

 private:
  // Takes only what has already arrived and never waits. The loop ends when read returns 0 or -1,
  // and -1 is also the normal result of an empty non-blocking descriptor.
  void Drain() {
    char buf[4096];
    for (;;) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      output_.append(buf, static_cast<size_t>(n));
    }
  }

  int master_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::unique_ptr<TerminalConsole> console_;
  std::string error_;
  std::string output_;
};

// Systems spell the name of this locale differently, so both forms are tried. It has to be set
// before a console is opened, because ncurses turns input bytes into characters, and characters
// into output bytes, by the process locale.
bool UseUtf8Locale() {
  return std::setlocale(LC_ALL, "C.UTF-8") != nullptr || std::setlocale(LC_ALL, "C.utf8") != nullptr;
}

// Reads keys until `marker` comes (not included), or nothing comes for a
// while. The marker ends every case so that a sequence giving no key at all
// shows as an empty list instead of a wait.
std::vector<std::string> ReadUntil(TerminalConsole& console, int marker) {
  std::vector<std::string> names;
  Key key;
  while (console.ReadKey(key, 2000)) {
    if (key.code == marker) return names;
    names.push_back(KeyName(key));
  }
  // This entry matches no key name, so a timeout fails the comparison even when the keys read so
  // far were right.
  names.push_back("(marker never came)");
  return names;
}

// Joins the names into one string, each with a space after it, so a failed comparison prints both
// key lists in readable form. An empty list gives an empty string.
std::string Names(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += n + " ";
  return s;
}

struct SequenceCase {
  const char* what;
  std::string bytes;
  std::vector<Key> want;
};

// What tmux sends to a pane for each key (the same whatever TERM the pane
// has), plus the Home/End forms other terminals send.
std::vector<SequenceCase> TerminalSequences() {
  return {
      {"F1..F4", "\033OP\033OQ\033OR\033OS", {{kF1}, {kF2}, {kF3}, {kF4}}},
      {"F5..F10", "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
       {{kF5}, {kF6}, {kF7}, {kF8}, {kF9}, {kF10}}},
      {"F11, F12", "\033[23~\033[24~", {{kF11}, {kF12}}},
      {"Alt-F5", "\033[15;3~", {{kAltF5}}},
      {"Alt-F6", "\033[17;3~", {{kAltF6}}},
      {"Ctrl-PgUp", "\033[5;5~", {{kCtrlPgUp}}},
      {"Ctrl-PgDn", "\033[6;5~", {{kCtrlPgDn}}},
      {"Shift-Tab", "\033[Z", {{kShiftTab}}},
      {"Home, End as tmux sends them", "\033[1~\033[4~", {{kHome}, {kEnd}}},
      {"Home, End in CSI form", "\033[H\033[F", {{kHome}, {kEnd}}},
      {"Home, End in SS3 form", "\033OH\033OF", {{kHome}, {kEnd}}},
      {"PgUp, PgDn, Ins, Del", "\033[5~\033[6~\033[2~\033[3~", {{kPgUp}, {kPgDn}, {kIns}, {kDel}}},
      {"arrows", "\033OA\033OB\033OD\033OC", {{kUp}, {kDown}, {kLeft}, {kRight}}},
      {"Alt with letters", "\033i\033f\033d\033e", {{AltLetter('i')}, {AltLetter('f')}, {AltLetter('d')}, {AltLetter('e')}}},
      {"Alt-Shift-letter", "\033I", {{AltLetter('i')}}},
      {"Alt with a digit is ESC and the digit", "\0331", {{kEsc}, {'1'}}},
      {"Enter, keypad Enter, Tab", "\r\033OM\t", {{kEnter}, {kEnter}, {kTab}}},
      {"Backspace as DEL and as Ctrl-H", "\x7f\x08", {{kBackspace}, {kBackspace}}},
      {"control characters", "\x19\x13\x11", {{25}, {19}, {17}}},
      {"UTF-8 characters are their code points", "a\xc3\xa9\xe2\x96\x91\xe2\x82\xac" "b",
       {{'a'}, {U'é'}, {U'░'}, {U'€'}, {'b'}}},
  };
}

// Runs the whole table, and then a lone ESC, through a single console. Bytes left undecoded by one
// case would therefore show up in the next one.
void CheckSequences(const char* term) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty(term);
  // Opening can fail where the system has no description for this TERM, which says nothing about
  // the decoding. GTEST_SKIP returns from this helper only, so the tests that call it do nothing
  // afterwards.
  if (pty.console() == nullptr) GTEST_SKIP() << term << ": " << pty.error();
  constexpr int kMarker = '#';
  for (const SequenceCase& c : TerminalSequences()) {
    // '#' occurs in none of the sequences, so it can mark the end of each case.
    pty.Type(c.bytes + "#");
    std::vector<std::string> want;
    for (const Key& k : c.want) want.push_back(KeyName(k));
    EXPECT_EQ(Names(ReadUntil(*pty.console(), kMarker)), Names(want)) << term << ": " << c.what;
  }
  // A lone ESC comes after the ESC delay, with nothing after it.
  pty.Type("\033");
  Key key;
  ASSERT_TRUE(pty.console()->ReadKey(key, 2000)) << term;
  EXPECT_EQ(key.code, kEsc) << term;
}

TEST(TerminalKeys, TmuxSequences) { CheckSequences("tmux-256color"); }
TEST(TerminalKeys, XtermSequences) { CheckSequences("xterm-256color"); }
// screen-256color lacks every modified key: they are all defined at start-up.
TEST(TerminalKeys, ScreenSequencesAfterDefineKey) { CheckSequences("screen-256color"); }

// screen-256color does not describe these four keys, so the console has to define codes for them
// itself. Codes above KEY_MAX cannot collide with the predefined curses ones.
TEST(TerminalKeys, OwnCodesAreAboveKeyMaxAndDistinct) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("screen-256color");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  std::vector<int> seen;
  for (const auto& [code, key] : pty.console()->keyTable().codes) {
    if (key == kCtrlPgUp || key == kCtrlPgDn || key == kAltF5 || key == kAltF6) {
      EXPECT_GT(code, KEY_MAX);
      seen.push_back(key);
    }
  }
  // The count is over table entries, so a key left undefined or one registered under two codes
  // changes it.
  EXPECT_EQ(seen.size(), 4u);
}

struct MouseCase {
  const char* what;
  std::string bytes;
  std::vector<Key> want;
};

// In the X10 form each value has 32 added. "\x20\x2a\x25" is button 0, column 42 - 32 = 10, row 37
// - 32 = 5. "\x43" is 67 - 32 = 35, that is 32 for motion plus 3 for no button. A release is
// button 3 whichever button it was. "\x7a" gives column 90, outside the 80 columns, so no key may
// come. SGR sends the same button numbers in decimal.
TEST(TerminalKeys, MouseInTheEncodingOfEachTerminal) {
  ASSERT_TRUE(UseUtf8Locale());
  // tmux-256color: X10 reports ESC [ M, 32+button, 33+x, 33+y.
  // xterm-256color: SGR reports ESC [ < button ; col ; row M (m = release).
  const std::pair<const char*, std::vector<MouseCase>> terms[] = {
      {"tmux-256color",
       {{"left press", "\033[M\x20\x2a\x25", {{kMouseLeft, 10, 5}}},
        {"left release", "\033[M\x23\x2a\x25", {}},
        {"right click", "\033[M\x22\x21\x21\033[M\x23\x21\x21", {{kMouseRight, 1, 1}}},
        {"motion", "\033[M\x43\x2c\x26", {{kMouseMove, 12, 6}}},
        {"left press outside the screen", "\033[M\x20\x7a\x25", {}}}},
      {"xterm-256color",
       {{"left press", "\033[<0;10;5M", {{kMouseLeft, 10, 5}}},
        {"left release", "\033[<0;10;5m", {}},
        {"right click", "\033[<2;80;25M\033[<2;80;25m", {{kMouseRight, 80, 25}}},
        {"motion", "\033[<35;12;6M", {{kMouseMove, 12, 6}}}}},
  };
  for (const auto& [term, cases] : terms) {
    // TERM decides which mouse encoding the console expects, so each terminal gets a console of
    // its own.
    PtyTerminal pty(term);
    if (pty.console() == nullptr) GTEST_SKIP() << term << ": " << pty.error();
    for (const MouseCase& c : cases) {
      pty.Type(c.bytes + "#");
      std::vector<std::string> want;
      for (const Key& k : c.want) want.push_back(KeyName(k));
      EXPECT_EQ(Names(ReadUntil(*pty.console(), '#')), Names(want)) << term << ": " << c.what;
    }
  }
}

TEST(TerminalKeys, KeyWaitingCountsKeysNotMouseEvents) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("tmux-256color");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  // The literal is split because the hex escape would otherwise take the 'a' as another digit.
  pty.Type("\033[M\x20\x2a\x25" "a");
  bool waiting = false;
  // KeyWaiting does not wait for input, so it is polled until the bytes have come through the pty,
  // for at most 200 x 5 ms = 1 second.
  for (int i = 0; i < 200 && !waiting; ++i) {
    waiting = pty.console()->KeyWaiting();
    if (!waiting) usleep(5000);
  }
  EXPECT_TRUE(waiting);
  Key key;
  ASSERT_TRUE(pty.console()->ReadKey(key, 2000));
  // KeyWaiting looked past the mouse report to find the 'a', yet the report is still delivered,
  // and in its old place ahead of the key.
  EXPECT_EQ(key, (Key{kMouseLeft, 10, 5}));
  EXPECT_TRUE(pty.console()->KeyWaiting());
  ASSERT_TRUE(pty.console()->ReadKey(key, 2000));
  EXPECT_EQ(key.code, 'a');
  EXPECT_FALSE(pty.console()->KeyWaiting());
}

TEST(TerminalProgram, RunsAProgramAndTakesTheTerminalBack) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("xterm-256color");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  EXPECT_EQ(pty.console()->RunProgram("/bin/true", "Back with EXIT"), 0);
  std::string out = pty.Output();
  size_t off = out.find("\033[?1003l");
  // The banner must follow directly on the sequences for cursor home and clear screen.
  size_t banner = out.find("\033[H\033[2JBack with EXIT");
  // rfind takes the last switch-on, so one sent when the console was opened, which is still in
  // this output, cannot be mistaken for the one after the program.
  size_t on = out.rfind("\033[?1003h");
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(on, std::string::npos);
  EXPECT_LT(off, on);  // motion reports off for the program, on again after
  // The banner goes to the console's own terminal, on a cleared screen, between the two.
  ASSERT_NE(banner, std::string::npos);
  EXPECT_LT(off, banner);
  EXPECT_LT(banner, on);
  // The program's exit status is passed through, while -1 stands for a program that could not be
  // started.
  EXPECT_EQ(pty.console()->RunProgram("/bin/false", ""), 1);
  EXPECT_EQ(pty.console()->RunProgram("/nonexistent/program", ""), -1);
  // Keys still decode afterwards.
  pty.Type("\033[5;5~#");
  EXPECT_EQ(Names(ReadUntil(*pty.console(), '#')), "<c-pgup> ");
}

TEST(TerminalProgram, TheProgramRunsOnTheConsolesTerminal) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("xterm-256color");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  test_support::TempDir dir(false);
  dir.Write("greet", "#!/bin/sh\necho shell-was-here\n");
  // The script is started by its path, so it needs execute permission.
  ASSERT_EQ(chmod(dir.File("greet").c_str(), 0700), 0);
  EXPECT_EQ(pty.console()->RunProgram(dir.File("greet"), ""), 0);
  // The text can reach the master side only if the program's standard output is the pty and not
  // that of the test process.
  EXPECT_NE(pty.Output().find("shell-was-here"), std::string::npos);
}

TEST(TerminalProgram, ShutdownTurnsMotionReportsOffAndIsIdempotent) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("tmux-256color");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  // Start-up output is dropped here, so the switch-off found below must come from Shutdown().
  pty.Output();
  pty.console()->Shutdown();
  EXPECT_NE(pty.Output().find("\033[?1003l"), std::string::npos);
  pty.console()->Shutdown();
  EXPECT_EQ(pty.Output(), "");
  Key key;
  // After Shutdown() a read has to report that there is no key instead of touching the closed
  // terminal.
  EXPECT_FALSE(pty.console()->ReadKey(key, 0));
}

TEST(TerminalProgram, PlainTerminalGetsNoColourAndNoMotionReports) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("vt100");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  EXPECT_EQ(pty.console()->colourMode(), ColourMode::kMonochrome);
  EXPECT_EQ(pty.Output().find("\033[?1003h"), std::string::npos);
  // The first console is still open at this point, so two of them exist in one process. They are
  // destroyed in reverse order at the end of the test.
  PtyTerminal eight("screen");
  if (eight.console() == nullptr) GTEST_SKIP() << eight.error();
  EXPECT_EQ(eight.console()->colourMode(), ColourMode::kEight);
}

// ---- Drawing ---------------------------------------------------------------------

TEST(TerminalDrawing, GlyphsColoursAndOnlyChangedCells) {
  ASSERT_TRUE(UseUtf8Locale());
  PtyTerminal pty("tmux-256color");
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  EXPECT_EQ(pty.console()->colourMode(), ColourMode::kSixteen);
  Screen s;
  // These are PC character bytes: 0xB0 is the shade and 0x10 the triangle, both of which have to
  // leave the console as UTF-8.
  WriteText(s, 1, 1, kYellow, kBlue, std::string("\xb0\x10 Pelorin"));
  DrawFrame(s, 1, 3, 10, 5, kWhite, kBlack, kFrameDouble);
  pty.console()->Present(s);
  std::string first = pty.Output();
  EXPECT_NE(first.find("\xe2\x96\x91\xe2\x96\xba"), std::string::npos);  // ░►
  EXPECT_NE(first.find("Pelorin"), std::string::npos);
  EXPECT_NE(first.find("\xe2\x95\x94"), std::string::npos);  // ╔
  EXPECT_NE(first.find("93"), std::string::npos);            // yellow foreground (SGR 93)

  // Only the changed cell goes out the second time.
  WriteText(s, 3, 1, kYellow, kBlue, "Q");
  // The Q replaces the blank in column 3, between the triangle in column 2 and the word that
  // starts in column 4.
  pty.console()->Present(s);
  std::string second = pty.Output();
  EXPECT_NE(second.find('Q'), std::string::npos);
  // The search leaves out the letter right beside the changed cell, so sending that neighbour
  // again would not fail the test, but redrawing the row would.
  EXPECT_EQ(second.find("elorin"), std::string::npos);
  // Nothing changed: nothing but at most cursor bookkeeping.
  pty.console()->Present(s);
  EXPECT_EQ(pty.Output().find("Pelorin"), std::string::npos);
}

TEST(TerminalDrawing, SmallTerminalShowsANoticeAndGrowsBackWhole) {
  ASSERT_TRUE(UseUtf8Locale());
  // 20 rows and 60 columns are both too few. Each of the two texts below lies outside in one
  // direction only: row 25 is past the height, column 70 past the width.
  PtyTerminal pty("tmux-256color", 20, 60);
  if (pty.console() == nullptr) GTEST_SKIP() << pty.error();
  Screen s;
  WriteText(s, 1, 25, kWhite, kBlue, "bottom row text");
  WriteText(s, 70, 1, kWhite, kBlue, "far right");
  pty.console()->Present(s);
  std::string small = pty.Output();
  EXPECT_NE(small.find("at least 80 x 25"), std::string::npos);
  EXPECT_EQ(small.find("bottom row"), std::string::npos);
  EXPECT_EQ(small.find("far right"), std::string::npos);

  // The size change reaches the console through SIGWINCH and comes out of ReadKey as kResize. The
  // loop below passes over other keys that may come first.
  pty.Resize(25, 80);
  Key key;
  bool resized = false;
  while (!resized && pty.console()->ReadKey(key, 2000)) resized = key.code == kResize;
  ASSERT_TRUE(resized);
  // The same Screen is presented without any change, so drawing only the cells that differ from
  // the last call would leave it blank. After a resize everything has to be sent again.
  pty.console()->Present(s);
  std::string grown = pty.Output();
  EXPECT_NE(grown.find("bottom row text"), std::string::npos);
  EXPECT_NE(grown.find("far right"), std::string::npos);
}

}  // namespace
}  // namespace ui
