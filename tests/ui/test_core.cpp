// The toolkit's ground floor: glyphs, key scripts, the screen, the key
// reader's idle routine, date and time texts, the screen store and pop-ups.
#include <gtest/gtest.h>

#include <algorithm>

#include "text/codec.h"
#include "ui/pc_glyphs.h"
#include "ui/key.h"
#include "ui/scripted_console.h"
#include "ui/screen.h"
#include "ui/ui.h"

namespace ui {
namespace {

TEST(Charset, EveryByteHasItsOwnPcGlyphAndEscapesShowIt) {
  std::u32string glyphs;
  for (int b = 1; b < 256; ++b) glyphs += ByteToGlyph(static_cast<uint8_t>(b));
  std::u32string sorted = glyphs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "two bytes share a glyph";
  EXPECT_EQ(ByteToGlyph(176), U'\u2591');  // filler ░
  EXPECT_EQ(ByteToGlyph(16), U'\u25BA');   // page-break mark ►
  EXPECT_EQ(BytesToUtf8("\xD5\xCD\xB8"), "╒═╕");
  EXPECT_EQ(CellGlyph(text::EscapeOf(0xB0)), U'░');
  EXPECT_EQ(CellGlyph(U'é'), U'é');
}

TEST(Screen, CellsHoldCharactersWideOnesTwoAndAccentsInTheirLettersCell) {
  Screen s;
  // Program text is UTF-8; bytes that are no UTF-8 show as their PC glyphs.
  WriteText(s, 1, 1, kYellow, kBlack, "J\xC3\xBCrgen \xB0");
  EXPECT_TRUE(RowText(s, 1).starts_with("Jürgen ░"));
  // A wide character fills two cells; an accent goes into its letter's cell.
  EXPECT_EQ(WriteChars(s, 1, 2, kYellow, kBlack, U"a\u4E2Db e\u0301x"), 7);
  EXPECT_EQ(CellAt(s, 3, 2).ch, kWideRight);
  EXPECT_EQ(CellAt(s, 6, 2).accent, U'\u0301');
  EXPECT_EQ(TextAt(s, 1, 2, 7), "a\u4E2Db e\u0301x");
  // Overwriting half of a wide character blanks the other half.
  WriteText(s, 3, 2, kYellow, kBlack, "z");
  EXPECT_EQ(TextAt(s, 1, 2, 4), "a zb");
  // A wide character that does not fit leaves a blank; nothing passes the row's end.
  EXPECT_EQ(WriteChars(s, 80, 3, kYellow, kBlack, U"\u4E2D"), 1);
  EXPECT_EQ(TextAt(s, 80, 3, 1), " ");
  // Document bytes through the document's codec.
  WriteDocumentText(s, 1, 4, kYellow, kBlack, text::Windows1252Codec(), "M\xFCller \xB0");
  EXPECT_EQ(TextAt(s, 1, 4, 8), "Müller °");
  EXPECT_EQ(FitText("Jürgen", 3), "Jür");
  EXPECT_EQ(FitTextEnd("Jürgen", 3), "gen");
}

TEST(KeyScript, NamesParseAndPrintBack) {
  const char* script =
      "a<F1><F10><a-F5><a-F6><c-pgup><s-tab><home><end><up><down><left><right><pgup><pgdn>"
      "<ins><del><bs><tab><ret><esc><a-i><a-f><F12><lclick:10,5><rclick:1,25><move:80,2><lt>°é";
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(ParseKeyScript(script, items, error)) << error;
  std::string printed;
  for (const ScriptItem& item : items) printed += KeyName(item.key);
  EXPECT_EQ(printed, script);
  EXPECT_EQ(items[1].key.code, kF1);
  EXPECT_EQ(items[21].key.code, AltLetter('i'));
  EXPECT_EQ(items[24].key, (Key{kMouseLeft, 10, 5}));
}

TEST(KeyScript, MalformedScriptsAreRefused) {
  for (const char* bad : {"<nokey>", "<F5", "<wait:x>", "<lclick:3>", "<u+0>", "<u+110000>", "\xB0"}) {
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_FALSE(ParseKeyScript(bad, items, error)) << bad;
  }
}

TEST(Screen, TextIsCutAtTheRowEndAndCentred) {
  Screen s;
  WriteText(s, 75, 1, kYellow, kBlack, "0123456789");
  EXPECT_EQ(RowText(s, 1).substr(74), "012345");
  WriteText(s, 1, 26, kYellow, kBlack, "off screen");  // ignored
  WriteCentred(s, 3, kYellow, kBlack, "ESC to exit          F1 for Help");
  EXPECT_EQ(TextAt(s, 24, 3, 3), "ESC");  // 40 - 32/2
  WriteCentredBetween(s, 15, 65, 4, kWhite, kBlack, "Pelorin");
  EXPECT_EQ(TextAt(s, 37, 4, 7), "Pelorin");
}

TEST(Screen, FrameStyleFourHasDoubleHorizontalAndSingleVerticalLines) {
  Screen s;
  DrawFrame(s, 1, 23, 80, 25, kBlack, kLightGrey, kFrameDoubleHorizontal);
  EXPECT_EQ(RowText(s, 23), "╒" + [] { std::string r; for (int i = 0; i < 78; ++i) r += "═"; return r; }() + "╕");
  EXPECT_EQ(TextAt(s, 1, 24, 1), "│");
  EXPECT_EQ(TextAt(s, 80, 25, 1), "╛");
  EXPECT_EQ(CellAt(s, 40, 25), (Cell{U'═', 0, kBlack, kLightGrey}));
}

TEST(DateAndTime, TextsFollowTheLongEnglishForm) {
  EXPECT_EQ(DateTextFor(1, 1, 5, 1994), "Monday January 5, 1994");
  EXPECT_EQ(DateTextFor(2, 12, 22, 2026), "Tuesday December 22, 2026");
  struct Case { int h, m, s; const char* text; };
  for (const Case& c : {Case{0, 0, 0, "12:00:00 a.m."}, Case{9, 5, 7, " 9:05:07 a.m."}, Case{12, 30, 0, "12:30:00 p.m."},
                        Case{15, 7, 9, " 3:07:09 p.m."}, Case{23, 59, 59, "11:59:59 p.m."}})
    EXPECT_EQ(TimeTextFor(c.h, c.m, c.s), c.text);
}

TEST(KeyReader, CallsTheIdleRoutineWhileVirtualTimePasses) {
  ScriptedConsole console("<wait:1000>x");
  Ui ui;
  ui.console = &console;
  int idleCalls = 0;
  ui.idle = [&] { ++idleCalls; };
  int64_t start = console.NowMs();
  EXPECT_EQ(ReadKey(ui).code, 'x');
  EXPECT_EQ(idleCalls, 10);
  EXPECT_EQ(console.NowMs() - start, 1000);
  EXPECT_THROW(ReadKey(ui), ScriptEnded);
}

// A read that may not wait finds no key and lets no time pass; a read that
// waits for ever lets the whole pause pass and hands over the key after it.
TEST(ScriptedConsole, ReadsThatMayNotWaitOrWaitForEver) {
  ScriptedConsole console("<wait:50>x<alt+>y");
  const int64_t start = console.NowMs();
  Key key;
  EXPECT_FALSE(console.ReadKey(key, 0));
  EXPECT_EQ(console.NowMs(), start);
  ASSERT_TRUE(console.ReadKey(key, -1));
  EXPECT_EQ(key.code, 'x');
  EXPECT_EQ(console.NowMs() - start, 50);
  EXPECT_FALSE(console.ReadKey(key, -1));  // the Alt key alone is no key, and no time goes back
  EXPECT_TRUE(console.AltHeld());
  EXPECT_EQ(console.NowMs() - start, 50);
  ASSERT_TRUE(console.ReadKey(key, 0));
  EXPECT_EQ(key.code, 'y');
}

TEST(KeyReader, KeyWaitingSeesKeysButNotMouseOrWaits) {
  ScriptedConsole console("<lclick:1,1><wait:10>a");
  Ui ui;
  ui.console = &console;
  EXPECT_FALSE(KeyWaiting(ui));
  ReadKey(ui);
  EXPECT_FALSE(KeyWaiting(ui));
}

TEST(ScreenStore, SlotsAndPopUpsRestoreWhatWasBeneath) {
  ScriptedConsole console;
  Ui ui;
  ui.console = &console;
  WriteText(ui.screen, 1, 1, kYellow, kBlack, "before");
  SetCursor(ui.screen, 7, 1);
  Screen before = ui.screen;
  SaveScreen(ui, 1);
  OpenPopUp(ui, 20, 10, 60, 12, kYellow, kBlue, kFrameDouble);
  EXPECT_EQ(TextAt(ui.screen, 20, 10, 1), "╔");
  OpenPopUp(ui, 1, 1, 10, 3, kYellow, kBlue, kFrameSingle);
  ClosePopUp(ui);
  ClosePopUp(ui);
  ClosePopUp(ui);  // none open: nothing happens
  EXPECT_EQ(ui.screen, before);
  FillScreen(ui.screen, kWhite, kLightGrey);
  RestoreScreen(ui, 1);
  EXPECT_EQ(ui.screen, before);
  ReleaseSlot(ui, 1);
  FillScreen(ui.screen, kWhite, kLightGrey);
  RestoreScreen(ui, 1);  // released: nothing to restore
  EXPECT_NE(ui.screen, before);
}

}  // namespace
}  // namespace ui
