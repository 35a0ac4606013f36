// A form laid out like the structure editor's: 19 fields at column 1 of
// rows 4..22, picture "#" + 79 "*", a key hook that reloads every field on
// Up and Down, and a leave hook that writes the line back and asks for a
// refresh of all fields.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen_expect.h"
#include "text/codec.h"
#include "ui/pc_glyphs.h"
#include "ui/form.h"
#include "ui/scripted_console.h"

namespace ui {
namespace {

// 0xB0 is the light shade block in the PC character set. The rig's constructor replaces only the
// lines it is given, so the rest of the page stays filler.
const std::string kFiller(80, '\xB0');
// 1 + 79 = 80 picture positions, so a field that starts at column 1 covers a whole screen row.
const std::string kLinePicture = "#" + std::string(79, '*');

// The fields point into page and both hooks capture this, so a rig must stay where it was built,
// and page must keep its 19 elements without reallocating.
struct EditorRig {
  ScriptedConsole console;
  Ui ui;
  std::vector<std::string> page = std::vector<std::string>(19, kFiller);
  std::vector<std::pair<int, std::string>> writtenBack;  // (row, text) per leave
  Form form;

  explicit EditorRig(const std::vector<std::string>& lines) {
    ui.console = &console;
    // At most 19 lines may be passed, since each index goes straight into page.
    for (size_t i = 0; i < lines.size(); ++i) page[i] = lines[i];
    for (int i = 1; i <= 19; ++i) {
      FormField f;
      f.col = 1;
      f.row = i + 3;
      f.bound = &page[i - 1];
      f.picture = kLinePicture;
      // Field numbers are 1-based and 0 ends the chain: field 1 has no previous field and field 19
      // no next one.
      f.previous = i > 1 ? i - 1 : 0;
      f.next = i < 19 ? i + 1 : 0;
      AddField(form, f);
    }
    form.messageRow = 23;
    form.keyHook = [this](Key& key, int&, int&) {
      // RefreshFields reloads the edit buffers from page before the engine acts on the key, so
      // text typed but not yet stored is lost. The key code is left alone, so the engine still
      // makes its move.
      if (key.code == kDown || key.code == kUp) RefreshFields(ui, form);
      if (key.code == kF10) key.code = kNoKey;  // the editor keeps F10 for itself
    };
    // row is the 1-based field being left. The page line is copied at this moment, so writtenBack
    // tells whether the engine had stored the typed text before calling the hook: ENTER after X
    // records "0 HEADX", Down records "0 HEAD".
    form.leaveHook = [this](int row, int& refresh) {
      writtenBack.emplace_back(row, page[row - 1]);
      refresh = kRefreshAll;
    };
  }

  // A script that runs out ends in ScriptEnded, which is caught so that a test can inspect the
  // form and the screen as the last key left them.
  void Run(const std::string& script) {
    console.AddKeys(script);
    try {
      RunForm(ui, form, 1);
      ended = true;
    } catch (const ScriptEnded&) {
    }
  }
  bool ended = false;
};

const std::vector<std::string> kHead = {"0 HEAD", "1 SOUR X", "2 VERS 1", "1 CHAR ASCII", "0 @I1@ INDI"};

struct Case {
  const char* name;
  const char* script;
  std::vector<std::string> lines;              // page lines 1..5 afterwards
  std::vector<std::pair<int, std::string>> written;
  int field;                                   // field with the cursor
};

TEST(EditorLikeForm, TypingIsStoredOnlyThroughTheEnginesOwnMoves) {
  const Case cases[] = {
      {"typing then Down is discarded",
       "<end>X<down>",
       kHead,
       {{1, "0 HEAD"}},
       2},
      {"typing then Up is discarded",
       "<down><end>X<up>",
       kHead,
       {{1, "0 HEAD"}, {2, "1 SOUR X"}},
       1},
      {"typing then ENTER is stored",
       "<end>X<ret>",
       {"0 HEADX", "1 SOUR X", "2 VERS 1", "1 CHAR ASCII", "0 @I1@ INDI"},
       {{1, "0 HEADX"}},
       2},
      {"typing then Tab is stored",
       "<down><end>Y<tab>",
       {"0 HEAD", "1 SOUR XY", "2 VERS 1", "1 CHAR ASCII", "0 @I1@ INDI"},
       {{1, "0 HEAD"}, {2, "1 SOUR XY"}},
       3},
      {"typing then Shift-Tab is stored",
       "<down><end>Y<s-tab>",
       {"0 HEAD", "1 SOUR XY", "2 VERS 1", "1 CHAR ASCII", "0 @I1@ INDI"},
       {{1, "0 HEAD"}, {2, "1 SOUR XY"}},
       1},
      {"typing then a click on another line is stored",
       "<end>Z<lclick:3,7>",
       {"0 HEADZ", "1 SOUR X", "2 VERS 1", "1 CHAR ASCII", "0 @I1@ INDI"},
       {{1, "0 HEADZ"}},
       4},
      {"typing then ESC is not stored",
       "<end>Z<esc>",
       kHead,
       {},
       1},
      {"Alt-D then ENTER empties the line",
       "<down><a-d><ret>",
       {"0 HEAD", "", "2 VERS 1", "1 CHAR ASCII", "0 @I1@ INDI"},
       {{1, "0 HEAD"}, {2, ""}},
       3},
      {"F10 kept by the hook neither stores nor ends",
       "<end>Q<F10>",
       kHead,
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorRig rig(kHead);
    rig.Run(c.script);
    std::vector<std::string> lines(rig.page.begin(), rig.page.begin() + 5);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(rig.writtenBack, c.written);
    EXPECT_EQ(rig.form.current, c.field);
    // The screen shows what the fields hold.
    for (int i = 1; i <= 5; ++i) {
      // The screen is compared with the edit buffers and not with page, because the two may
      // differ: after ESC or F10 the typed text has not reached page.
      std::string shown = TextAt(rig.console.shown, 1, i + 3, 80);
      std::u32string glyphs;
      for (char32_t ch : rig.form.buffers[i - 1]) glyphs += CellGlyph(ch);
      // TextAt reads all 80 columns, so a short line is padded: the 6 glyphs of "0 HEAD" get 74
      // spaces.
      glyphs.resize(80, U' ');
      std::string want = text::ToUtf8(glyphs);
      EXPECT_EQ(shown, want) << "row " << i + 3;
    }
  }
}

TEST(EditorLikeForm, FillerRowsAndColours) {
  EditorRig rig(kHead);
  rig.Run("<down>");
  const Screen& s = rig.console.shown;
  EXPECT_EQ(RowText(s, 10), BytesToUtf8(kFiller));  // page line 7
  EXPECT_EQ(RowText(s, 22), BytesToUtf8(kFiller));  // page line 19
  // One Down leads from field 1 to field 2, on row 5. Foreground is read at column 1 and
  // background at column 80, so a highlight that stopped short of the right edge would be caught.
  for (int row = 4; row <= 22; ++row) {
    bool active = row == 5;
    EXPECT_EQ(CellAt(s, 1, row).fg, active ? kWhite : kBlue) << row;
    EXPECT_EQ(CellAt(s, 80, row).bg, active ? kBlue : kLightGrey) << row;
  }
  EXPECT_EQ(s.cursorRow, 5);
  EXPECT_EQ(s.cursorCol, 1);
}

TEST(EditorLikeForm, TheEndsOfTheFormAndOfALine) {
  EditorRig rig(kHead);
  std::string script;
  // 18 Downs lead from field 1 to field 19; the other 7 have nowhere to go.
  for (int i = 0; i < 25; ++i) script += "<down>";
  // Alt-D empties the filler line first. The script then types 2 + 85 = 87 characters, 7 more than
  // the field holds.
  script += "<a-d>9 " + std::string(85, 'x') + "<ret>";
  rig.Run(script);
  EXPECT_EQ(rig.form.current, 19);
  EXPECT_EQ(rig.page[18], "9 " + std::string(78, 'x'));  // cut at 80, stored by ENTER on the last line
  EXPECT_EQ(rig.console.shown.cursorCol, 1);           // ENTER put the cursor at the start again
  // There are 7 surplus Downs and also 7 surplus characters, so a total of 7 means that not both
  // kinds beep.
  EXPECT_EQ(rig.console.beeps, 7);
}

TEST(EditorLikeForm, TheCursorNeverLeavesAFullLine) {
  // 2 + 78 = 80 characters fill the field, so the place after the text would be column 81. End has
  // to stop at 80, and Right must not carry the cursor on to row 5.
  EditorRig rig({"0 " + std::string(78, 'a')});
  rig.Run("<end><right><right>");
  EXPECT_EQ(rig.console.shown.cursorCol, 80);
  EXPECT_EQ(rig.console.shown.cursorRow, 4);
}

TEST(EditorLikeForm, TheHookMovesTheCursorToAnotherRow) {
  // Like Up on row 1 showing an earlier screen: the hook reloads the page,
  // puts the cursor on row 19 and consumes the key.
  EditorRig rig(kHead);
  // This replaces the rig's key hook, while its leave hook stays in place. row is a reference, so
  // assigning 19 redirects the engine, and clearing the key code keeps Up from acting as well.
  rig.form.keyHook = [&](Key& key, int& row, int&) {
    if (key.code == kUp && row == 1) {
      for (int i = 0; i < 19; ++i) rig.page[i] = "1 NOTE line " + std::to_string(i + 1);
      RefreshFields(rig.ui, rig.form);
      row = 19;
      key.code = kNoKey;
    }
  };
  rig.Run("<end>X<up>");
  EXPECT_EQ(rig.form.current, 19);
  EXPECT_EQ(rig.page[0], "1 NOTE line 1");
  ASSERT_EQ(rig.writtenBack.size(), 1u);
  // The single leave is for row 1 and already sees the reloaded page, so the typed X is gone.
  EXPECT_EQ(rig.writtenBack[0], (std::pair<int, std::string>{1, "1 NOTE line 1"}));
  EXPECT_EQ(TextAt(rig.console.shown, 1, 22, 14), "1 NOTE line 19");
  EXPECT_EQ(CellAt(rig.console.shown, 1, 22).bg, kBlue);
  EXPECT_EQ(CellAt(rig.console.shown, 1, 4).bg, kLightGrey);
}

TEST(EditorLikeForm, EraseAllAsksOnTheCountersRow) {
  EditorRig rig(kHead);
  // The counter is written straight into ui.screen on row 23, the form's messageRow, where the
  // question will cover it. Finding it again after the answer shows that the row is restored.
  WriteText(rig.ui.screen, 5, 23, kBlack, kLightGrey, "[ Persons 3 ]");
  rig.Run("<a-e>");
  EXPECT_EQ(TextAt(rig.console.shown, 2, 23, 39), "Erase all entries!  Are you sure? (Y/N)");
  EditorRig answered(kHead);
  WriteText(answered.ui.screen, 5, 23, kBlack, kLightGrey, "[ Persons 3 ]");
  answered.Run("<a-e>y");
  EXPECT_EQ(TextAt(answered.console.shown, 5, 23, 13), "[ Persons 3 ]");
  for (int row = 4; row <= 22; ++row) EXPECT_EQ(TextAt(answered.console.shown, 1, row, 80), std::string(80, ' '));
}

TEST(EditorLikeForm, TypingRedrawsOnlyItsOwnRow) {
  EditorRig rig(kHead);
  // F9 paints a mark on every field row behind the form's back, so a row redrawn afterwards loses
  // its mark. None of the later keys leaves the field, so the leave hook's refresh of all fields
  // does not interfere.
  rig.form.keyHook = [&](Key& key, int&, int&) {
    if (key.code == kF9) {
      for (int row = 4; row <= 22; ++row) WriteText(rig.ui.screen, 1, row, kRed, kRed, "!");
      key.code = kNoKey;
    }
  };
  rig.Run("<F9><end>abc<bs><left><del><home><ins>7");
  for (int row = 5; row <= 22; ++row) EXPECT_EQ(CellAt(rig.console.shown, 1, row).ch, '!') << row;
  // "0 HEADabc" becomes "0 HEADab" with Backspace and "0 HEADa" with Left and Del. After Home and
  // Ins the 7 replaces the 0; inserted, it would give "70 HEA" here.
  EXPECT_EQ(TextAt(rig.console.shown, 1, 4, 6), "7 HEAD");
}

}  // namespace
}  // namespace ui
