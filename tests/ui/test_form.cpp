// The form engine on the scripted console: editing inside a field, moving
// between fields, the hooks and their refresh requests, the exit keys and
// what the fields look like.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_expect.h"
#include "text/codec.h"
#include "ui/pc_glyphs.h"
#include "ui/form.h"
#include "ui/scripted_console.h"

namespace ui {
namespace {

// A form of fields at column 1, rows 1..n, chained previous/next, bound to
// `values`. Fields are added by Build so that `values` no longer moves.
struct FormRig {
  ScriptedConsole console;
  Ui ui;
  // The fields hold pointers to these strings, so the vector must not grow or shrink once the
  // constructor has run. Tests that assign new contents keep the same count.
  std::vector<std::string> values;
  Form form;
  std::vector<int> leaves;  // rows the leave hook was called for

  // Leaves the rig ready to run: one field for each initial string, all with the same picture. The
  // console pointer and the leave hook refer to this very object, so a rig must stay where it was
  // built and not be copied or moved.
  FormRig(std::vector<std::string> initial, const std::string& picture) : values(std::move(initial)) {
    ui.console = &console;
    int n = static_cast<int>(values.size());
    for (int i = 1; i <= n; ++i) {
      FormField f;
      f.col = 1;
      f.row = i;
      f.bound = &values[i - 1];
      f.picture = picture;
      // Field numbers start at 1, so 0 means no neighbour. With three fields the links are 0-1-2,
      // 1-2-3 and 2-3-0, written as previous, own number, next.
      f.previous = i > 1 ? i - 1 : 0;
      f.next = i < n ? i + 1 : 0;
      AddField(form, f);
    }
    // Tests that set their own leave hook replace this one, and `leaves` then stays empty unless
    // their hook fills it.
    form.leaveHook = [this](int row, int&) { leaves.push_back(row); };
  }

  // Runs the form over the script; a script that runs out ends the run with
  // kNoKey and `scriptEnded` set.
  Key Run(const std::string& script, int start = 1) {
    console.AddKeys(script);
    try {
      // The console throws ScriptEnded when it has no more keys. The exception leaves RunForm in
      // the middle of the form, so buffers, current field and screen can be examined as they were
      // while it waited for a key.
      return RunForm(ui, form, start);
    } catch (const ScriptEnded&) {
      scriptEnded = true;
      return Key{};
    }
  }
  // Needed beside the returned key, because a form ended by kRefreshAllAndEnd also returns kNoKey.
  // Only this flag tells that end from a script that ran out.
  bool scriptEnded = false;
};

// The picture has one character for each column, so its length is the field's width, here ten. '#'
// takes number characters, among them digits, '-', '.' and 'E', but no blank; '*' takes any
// printable character.
const std::string kTenWide = "#*********";

// ---- Editing inside one field ----------------------------------------------

struct EditCase {
  const char* name;
  const char* initial;
  const char* script;  // ends with F10, which stores the field
  const char* expected;
  // One beep for each refused key, so this also counts the keys that had no effect because they
  // were not allowed.
  int beeps;
};

// Each case starts in insert mode with the cursor on the first character. The picture must hold
// for the text after the edit, not just for the typed key: Del on "2 PLAC" would move the blank
// into the '#' column and is refused, while Del on "12 X" moves the '2' there and is accepted. In
// a full field the cursor rests on the tenth cell, so insert is refused there but overwrite
// replaces that character.
TEST(FormEditing, KeysInsideOneField) {
  const EditCase cases[] = {
      {"typing into an empty field", "", "12 abc<F10>", "12 abc", 0},
      {"number characters in the first column", "", "E<F10>", "E", 0},
      {"a minus sign starts a field", "", "-x<F10>", "-x", 0},
      {"a dot starts a field", "", ".e<F10>", ".e", 0},
      {"a letter is refused at a number column", "", "a1<F10>", "1", 1},
      {"a blank is refused at a number column", "", " 1<F10>", "1", 1},
      {"typing stops at the width", "", "1234567890123<F10>", "1234567890", 3},
      {"insert is the default", "1 abc", "<right>Z<F10>", "1Z abc", 0},
      {"End appends", "1 abc", "<end>X<F10>", "1 abcX", 0},
      {"Ins switches to overwrite", "1 abc", "<ins><right>Z<F10>", "1Zabc", 0},
      {"overwrite at the end appends", "1 abc", "<ins><end>XY<F10>", "1 abcXY", 0},
      {"Ins twice is insert again", "1 abc", "<ins><ins><right>Z<F10>", "1Z abc", 0},
      {"the picture is checked at the typed column", "1 abc", "<home>x<F10>", "1 abc", 1},
      {"a number may be inserted before the first column", "1 abc", "2<F10>", "21 abc", 0},
      {"Backspace removes the character before the cursor", "1 abc", "<end><bs><bs><F10>", "1 a", 0},
      {"Backspace at the start does nothing", "1 abc", "<bs><F10>", "1 abc", 0},
      {"Del removes the character under the cursor", "1 abc", "<right><del><F10>", "1abc", 0},
      {"Del at the end does nothing", "1 abc", "<end><del><F10>", "1 abc", 0},
      {"Del may not shift a blank into a number column", "2 PLAC", "<del><F10>", "2 PLAC", 1},
      {"Backspace may not shift a blank into a number column", "2 PLAC", "<right><bs><F10>", "2 PLAC", 1},
      {"Del may shift a number character there", "12 X", "<del><F10>", "2 X", 0},
      {"the only character may be deleted", "1", "<del><F10>", "", 0},
      {"Left stops at the start", "1 abc", "<left><left>3<F10>", "31 abc", 0},
      {"Right stops at the end", "12", "<right><right><right><right>x<F10>", "12x", 0},
      {"Home goes to the start", "1 abc", "<end><home>5<F10>", "51 abc", 0},
      {"Alt-D empties the field", "1 abc", "<end><a-d>7<F10>", "7", 0},
      {"insert into a full field is refused", "1234567890", "<end>X<F10>", "1234567890", 1},
      {"overwrite in a full field replaces the last character", "1234567890", "<ins><end>X<F10>", "123456789X",
       0},
      {"the cursor stays on the last cell of a full field", "", "1234567890XY<F10>", "1234567890", 2},
      {"any printable character is typed at a free column", "1", "<end>°<F10>", "1°", 0},
      {"a control character is refused", "1", "<end><u+0007><F10>", "1", 1},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps the insert mode, the cursor and the beep count of one case out
    // of the next.
    FormRig rig({c.initial}, kTenWide);
    Key exit = rig.Run(c.script);
    EXPECT_FALSE(rig.scriptEnded);
    EXPECT_EQ(exit.code, kF10);
    EXPECT_EQ(rig.values[0], c.expected);
    EXPECT_EQ(rig.console.beeps, c.beeps);
  }
}

TEST(FormEditing, LetterAndDigitPictures) {
  // 'A' takes a letter and '9' a digit. Three picture characters make a field three wide, so it is
  // full after "a2b".
  FormRig rig({""}, "A9*");
  rig.Run("1a!2b?<F10>");  // '1' refused at A, '!' refused at 9, '?' refused (full)
  EXPECT_EQ(rig.values[0], "a2b");
  EXPECT_EQ(rig.console.beeps, 3);
}

TEST(FormEditing, ChangesLiveInTheBufferUntilStored) {
  FormRig rig({"1 a", "2 b"}, kTenWide);
  // No exit key follows, so the run stops with the 'x' typed but field 1 never left. Only the
  // buffer has it; the bound string changes when the field is stored.
  rig.Run("<end>x");
  EXPECT_TRUE(rig.scriptEnded);
  EXPECT_EQ(rig.values[0], "1 a");
  EXPECT_EQ(test_support::Buffers(rig.form)[0], "1 ax");
}

TEST(FormEditing, ABoundTextLongerThanTheFieldKeepsItsTailWhenUntouched) {
  // The text has 14 characters and the field shows the first ten, "1 abcdefgh". An untouched field
  // is not written back, or F10 would cut off "ijkl".
  FormRig rig({"1 abcdefghijkl"}, kTenWide);
  rig.Run("<F10>");
  EXPECT_EQ(rig.values[0], "1 abcdefghijkl");
  FormRig edited({"1 abcdefghijkl"}, kTenWide);
  // End in a full field puts the cursor on the tenth cell, so Del removes the 'h'. Now that the
  // field has been edited, its nine characters replace the whole bound text and the hidden tail is
  // lost.
  edited.Run("<end><del><F10>");
  EXPECT_EQ(edited.values[0], "1 abcdefg");
}

// ---- Moving between fields --------------------------------------------------

struct MoveCase {
  const char* name;
  int start;
  const char* script;
  int expectedField;
  // The F10 at the end of each script adds the final field, so even a case without a move has one
  // entry.
  std::vector<int> leaves;  // rows left, in order (F10 leaves the last one)
};

// A key towards a missing neighbour still leaves the field and enters it again: starting at 2,
// three Downs and F10 give 2, 3, 3, 3. A click on the current field only moves the cursor, so its
// case has the single entry from F10.
TEST(FormMoves, NeighbourKeys) {
  const MoveCase cases[] = {
      {"Down goes to the next field", 1, "<down><F10>", 2, {1, 2}},
      {"ENTER goes to the next field", 1, "<ret><F10>", 2, {1, 2}},
      {"Tab goes to the next field", 1, "<tab><F10>", 2, {1, 2}},
      {"Up goes to the previous field", 3, "<up><F10>", 2, {3, 2}},
      {"Shift-Tab goes to the previous field", 3, "<s-tab><F10>", 2, {3, 2}},
      {"Down stays at the last field", 2, "<down><down><down><F10>", 3, {2, 3, 3, 3}},
      {"Up stays at the first field", 1, "<up><F10>", 1, {1, 1}},
      {"a click moves to the clicked field", 1, "<lclick:3,3><F10>", 3, {1, 3}},
      {"a click on the current field does not leave it", 2, "<lclick:3,2><F10>", 2, {2}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
    rig.Run(c.script, c.start);
    EXPECT_EQ(rig.form.current, c.expectedField);
    EXPECT_EQ(rig.leaves, c.leaves);
    EXPECT_EQ(rig.console.beeps, 0);
  }
}

TEST(FormMoves, LeavingAFieldStoresItBeforeTheLeaveHookRuns) {
  FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
  std::vector<std::string> seen;
  // Reads the bound string at the moment of the call. If the hook ran before the store, it would
  // see "1 a" and not "1 ax".
  rig.form.leaveHook = [&](int row, int&) { seen.push_back(rig.values[row - 1]); };
  rig.Run("<end>x<ret><end>y<down><end>z<s-tab>");
  EXPECT_EQ(rig.values, (std::vector<std::string>{"1 ax", "2 by", "3 cz"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"1 ax", "2 by", "3 cz"}));
  EXPECT_EQ(rig.form.current, 2);
}

TEST(FormMoves, EnteringAFieldPutsTheCursorAtItsStart) {
  FormRig rig({"1 abc", "2 def"}, kTenWide);
  rig.Run("<end><down>9<F10>");
  // The cursor stood at the end of field 1. Had its position been carried over, the 9 would have
  // landed behind the text as "2 def9".
  EXPECT_EQ(rig.values[1], "92 def");
}

TEST(FormMoves, AClickPutsTheCursorAtTheClickedColumn) {
  FormRig rig({"1 abc", "2 def", "3"}, kTenWide);
  // The fields begin at column 1, so a click on column 3 puts the cursor before the third
  // character. Field 2 is visited twice, and its first change has to survive the visit to field 3.
  rig.Run("<lclick:3,2>X<lclick:9,3>Y<lclick:2,2>Z<F10>");
  EXPECT_EQ(rig.values[1], "2Z Xdef");  // "2 Xdef", then Z at column 2
  EXPECT_EQ(rig.values[2], "3Y");      // a click past the end lands at the end
}

TEST(FormMoves, AClickOutsideTheFieldsIsRefused) {
  FormRig rig({"1 a", "2 b"}, kTenWide);
  // Column 11 is the first one past a field ten wide, and row 5 has no field. Both clicks beep
  // without leaving field 1, so the only leave comes from F10.
  rig.Run("<lclick:11,1><lclick:1,5><F10>");
  EXPECT_EQ(rig.form.current, 1);
  EXPECT_EQ(rig.console.beeps, 2);
  EXPECT_EQ(rig.leaves, (std::vector<int>{1}));
}

TEST(FormMoves, NeighbourNumbersNeedNotFollowTheRows) {
  FormRig rig({"1", "2", "3"}, kTenWide);
  // The links hold field numbers counted from 1, while the vector is indexed from 0. ENTER goes
  // from 1 to 3, the next ENTER finds no field 9 and stays, and Up goes to 2.
  rig.form.fields[0].next = 3;
  rig.form.fields[2].previous = 2;
  rig.form.fields[2].next = 9;  // no such field: stay
  rig.Run("<ret><ret><up><F10>");
  EXPECT_EQ(rig.leaves, (std::vector<int>{1, 3, 3, 2}));
}

// ---- Ending the form ----------------------------------------------------------

struct EndCase {
  const char* name;
  // These two switches cover ESC and the right button only. F10 ends the form whatever they say,
  // as the last case shows with both off.
  bool escEnds, rightEnds;
  const char* script;
  int exitCode;      // kNoKey: the script ran out, the form was still running
  const char* value; // field 1 afterwards
  int beeps;
};

TEST(FormEnding, ExitKeys) {
  const EndCase cases[] = {
      {"ESC ends without storing", true, true, "<end>x<esc>", kEsc, "1 a", 0},
      {"the right button ends without storing", true, true, "<end>x<rclick:40,20>", kMouseRight, "1 a", 0},
      {"F10 stores, then ends", true, true, "<end>x<F10>", kF10, "1 ax", 0},
      {"ESC is refused when the form says so", false, true, "<esc>", kNoKey, "1 a", 1},
      {"the right button is refused when the form says so", true, false, "<rclick:40,20>", kNoKey, "1 a", 1},
      {"F10 ends a form that ESC does not end", false, false, "<F10>", kF10, "1 a", 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig({"1 a", "2 b"}, kTenWide);
    rig.form.escEnds = c.escEnds;
    rig.form.rightButtonEnds = c.rightEnds;
    Key exit = rig.Run(c.script);
    EXPECT_EQ(exit.code, c.exitCode);
    // A refused exit key leaves the form waiting for more input, so the run must end through the
    // script running out and not through RunForm returning.
    EXPECT_EQ(rig.scriptEnded, c.exitCode == kNoKey);
    if (c.exitCode != kNoKey) {
      EXPECT_EQ(rig.form.exitKey.code, c.exitCode);
    }
    // The typed 'x' reaches the bound string only with F10; after ESC or the right button it is
    // dropped with the buffer.
    EXPECT_EQ(rig.values[0], c.value);
    EXPECT_EQ(rig.console.beeps, c.beeps);
  }
}

// The leave hook goes with storing a field. ESC stores nothing, so a hook that acts on stored data
// is not called for it.
TEST(FormEnding, OnlyF10RunsTheLeaveHook) {
  FormRig esc({"1"}, kTenWide);
  esc.Run("<esc>");
  EXPECT_TRUE(esc.leaves.empty());
  FormRig f10({"1"}, kTenWide);
  f10.Run("<F10>");
  EXPECT_EQ(f10.leaves, (std::vector<int>{1}));
}

TEST(FormEnding, KeysTheEngineDoesNotHandleBeep) {
  FormRig rig({"1 a"}, kTenWide);
  // Seven keys before F10, one beep for each. They reach the engine unchanged because this rig
  // sets no key hook.
  rig.Run("<F2><pgup><pgdn><F1><a-x><c-pgup><a-F5><F10>");
  EXPECT_EQ(rig.console.beeps, 7);
  EXPECT_EQ(rig.values[0], "1 a");
}

TEST(FormEnding, TheCursorIsHiddenAfterTheForm) {
  FormRig rig({"1"}, kTenWide);
  rig.Run("<F10>");
  EXPECT_FALSE(rig.ui.screen.cursorVisible);
}

// ---- Alt-E --------------------------------------------------------------------

TEST(FormEraseAll, AsksOnTheMessageRowAndRestoresIt) {
  FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
  rig.form.messageRow = 23;
  // A filled row makes it visible both that the question covers the row and that the old cells
  // come back.
  WriteText(rig.ui.screen, 1, 23, kBlack, kLightGrey, std::string(80, '='));
  Screen before = rig.ui.screen;
  rig.Run("<a-e>");
  ASSERT_TRUE(rig.scriptEnded);
  // The script ends while the question waits for its answer. `shown` still has the question, but
  // `ui.screen` has its old row again, so the row is restored even when an exception passes
  // through.
  EXPECT_EQ(TextAt(rig.console.shown, 2, 23, 39), "Erase all entries!  Are you sure? (Y/N)");
  EXPECT_EQ(CellAt(rig.console.shown, 2, 23).fg, kYellow);
  EXPECT_EQ(RowText(rig.ui.screen, 23), RowText(before, 23));
}

// ESC counts as no. Any other key beeps and the question stays open, so after q and F2, two beeps,
// the y is still taken as the answer.
TEST(FormEraseAll, AnswersTable) {
  struct Case {
    const char* script;
    bool erased;
    int beeps;
  } cases[] = {
      {"<a-e>y", true, 0}, {"<a-e>Y", true, 0}, {"<a-e>n", false, 0},
      {"<a-e>N", false, 0}, {"<a-e><esc>", false, 0}, {"<a-e>q<F2>y", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
    rig.form.messageRow = 23;
    WriteText(rig.ui.screen, 1, 23, kBlack, kLightGrey, std::string(80, '='));
    rig.Run(c.script);
    ASSERT_TRUE(rig.scriptEnded);
    EXPECT_EQ(rig.console.beeps, c.beeps);
    EXPECT_EQ(TextAt(rig.console.shown, 1, 23, 80), std::string(80, '='));
    for (int row = 1; row <= 3; ++row) {
      std::string shown = TextAt(rig.console.shown, 1, row, 3);
      EXPECT_EQ(shown == "   ", c.erased) << "row " << row << ": " << shown;
      EXPECT_EQ(test_support::Buffers(rig.form)[row - 1].empty(), c.erased);
    }
  }
}

TEST(FormEraseAll, ErasedFieldsAreStoredTheOrdinaryWay) {
  FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
  // Erasing empties the three buffers but stores nothing. ENTER stores "5" in field 1 and F10
  // stores the empty field 2; field 3 is never left, so its bound string keeps "3 c".
  rig.Run("<a-e>y5<ret><F10>");
  EXPECT_EQ(rig.values, (std::vector<std::string>{"5", "", "3 c"}));
}

// ---- The key hook -----------------------------------------------------------------

TEST(FormKeyHook, SeesEveryKeyFirstAndMayConsumeOrChangeIt) {
  FormRig rig({"1"}, kTenWide);
  std::vector<int> seen;
  rig.form.keyHook = [&](Key& key, int&, int&) {
    seen.push_back(key.code);
    // kNoKey tells the engine that the key is used up. Without it ESC would end the form and F2
    // would beep.
    if (key.code == 'x' || key.code == kEsc || key.code == kF2) key.code = kNoKey;  // consumed
    if (key.code == 'a') key.code = '7';
  };
  Key exit = rig.Run("<end>xa<esc><F2><F10>");
  EXPECT_EQ(seen, (std::vector<int>{kEnd, 'x', 'a', kEsc, kF2, kF10}));
  EXPECT_EQ(exit.code, kF10);
  EXPECT_EQ(rig.values[0], "17");
  EXPECT_EQ(rig.console.beeps, 0);
}

TEST(FormKeyHook, GetsTheCurrentRow) {
  FormRig rig({"1", "2", "3"}, kTenWide);
  std::vector<int> rows;
  // The hook runs before the key acts, so it gets the row the key was pressed in: the first Down
  // is seen in row 1, the Up in row 3.
  rig.form.keyHook = [&](Key&, int& row, int&) { rows.push_back(row); };
  rig.Run("<down><down>x<up><F10>");
  EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 3, 2}));
}

TEST(FormKeyHook, AChangedRowLeavesTheOldFieldTheOrdinaryWay) {
  FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
  rig.form.keyHook = [&](Key& key, int& row, int&) {
    if (key.code == kF5) {
      // Setting the row is a real move, not just a new cursor position: field 1 is stored as "1
      // ax", its leave hook runs, and field 3 is entered at its start, where the 9 goes in.
      row = 3;
      key.code = kNoKey;
    }
  };
  rig.Run("<end>x<F5>9<F10>");
  EXPECT_EQ(rig.values, (std::vector<std::string>{"1 ax", "2 b", "93 c"}));
  EXPECT_EQ(rig.leaves, (std::vector<int>{1, 3}));
}

TEST(FormKeyHook, AChangedRowWithAKeyLeftOverHandsTheKeyOn) {
  // The hook moves to field 1 and leaves a key the engine does not handle.
  FormRig rig({"1", "2", "3"}, kTenWide);
  rig.form.keyHook = [&](Key& key, int& row, int&) {
    if (key.code == kDown && row == 3) {
      // Only the third Down is pressed in row 3. The engine then gets PgDn in place of Down, moves
      // to field 1 and refuses the key with the one beep.
      row = 1;
      key.code = kPgDn;
    }
  };
  rig.Run("<down><down><down><F10>");
  EXPECT_EQ(rig.form.current, 1);
  EXPECT_EQ(rig.console.beeps, 1);
}

TEST(FormKeyHook, RefreshRequests) {
  struct Case {
    const char* name;
    int refresh;
    std::vector<std::string> buffers;  // after F3 (the hook changed both bound strings)
    const char* row2;                  // what row 2 shows
  } cases[] = {
      {"0: nothing is reloaded", kRefreshNone, {"1 ax", "2 b"}, "2 b"},
      {"1: the current field is reloaded", kRefreshField, {"NEW1", "2 b"}, "2 b"},
      {"2: all fields are reloaded", kRefreshAll, {"NEW1", "NEW2"}, "NEW2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRig rig({"1 a", "2 b"}, kTenWide);
    rig.form.keyHook = [&](Key& key, int&, int& refresh) {
      if (key.code != kF3) return;
      // Same number of strings, so the fields' pointers stay good. The fields show the new text
      // only as far as the refresh request reloads them.
      rig.values = {"NEW1", "NEW2"};
      refresh = c.refresh;
      key.code = kNoKey;
    };
    rig.Run("<end>x<F3>");
    ASSERT_TRUE(rig.scriptEnded);
    EXPECT_EQ(test_support::Buffers(rig.form), c.buffers);
    // Four cells are read and cut to the expected length, because "2 b" is followed by a blank on
    // the screen and "NEW2" fills all four.
    EXPECT_EQ(TextAt(rig.console.shown, 1, 2, 4).substr(0, std::string(c.row2).size()), c.row2);
    EXPECT_EQ(rig.console.beeps, 0);
  }
}

TEST(FormKeyHook, RefreshNinetyNineReloadsThenEnds) {
  FormRig rig({"1 a", "2 b"}, kTenWide);
  rig.form.keyHook = [&](Key& key, int&, int& refresh) {
    if (key.code == kF3) {
      rig.values[1] = "NEW2";
      refresh = kRefreshAllAndEnd;
    }
  };
  Key exit = rig.Run("<end>x<F3>");
  // The key is kNoKey either way, so this check proves that the hook's request ended the form.
  EXPECT_FALSE(rig.scriptEnded);
  EXPECT_EQ(exit.code, kNoKey);
  EXPECT_EQ(test_support::Buffers(rig.form), (std::vector<std::string>{"1 a", "NEW2"}));
  EXPECT_EQ(rig.values[0], "1 a");  // the typed change was discarded, not stored
  EXPECT_EQ(rig.console.beeps, 0);  // F3 was not handed on to be rejected
  EXPECT_TRUE(rig.leaves.empty());
}

TEST(FormKeyHook, ARefreshComesBeforeARowChange) {
  // A hook that loads new data, moves the cursor and asks for a refresh must
  // not get the old field's stale typing stored into the new data.
  FormRig rig({"1 a", "2 b"}, kTenWide);
  rig.form.keyHook = [&](Key& key, int& row, int& refresh) {
    if (key.code != kPgDn) return;
    rig.values = {"1 new", "2 new"};
    row = 2;
    refresh = kRefreshAll;
    key.code = kNoKey;
  };
  rig.Run("<end>x<pgdn><F10>");
  // The reload replaces "1 ax" by "1 new" in the buffer first; leaving field 1 for row 2 then
  // stores nothing old. In the other order "1 ax" would overwrite the new string.
  EXPECT_EQ(rig.values, (std::vector<std::string>{"1 new", "2 new"}));
  EXPECT_EQ(rig.leaves, (std::vector<int>{1, 2}));
}

TEST(FormKeyHook, ReloadingBeforeAMoveDiscardsTheTyping) {
  // The editor's way with Up and Down: reload all fields, leave the key.
  FormRig rig({"1 a", "2 b"}, kTenWide);
  rig.form.keyHook = [&](Key& key, int&, int&) {
    // The key is left as it is, so the engine still makes the move after the reload, and field 1
    // is left with "1 a". ENTER is not in the condition, so the 'y' typed in field 2 is stored.
    if (key.code == kDown || key.code == kUp) RefreshFields(rig.ui, rig.form);
  };
  rig.Run("<end>x<down><end>y<ret>");
  EXPECT_EQ(rig.values, (std::vector<std::string>{"1 a", "2 by"}));
  EXPECT_EQ(TextAt(rig.ui.screen, 1, 1, 4), "1 a ");
}

TEST(FormKeyHook, PreviousKeyIsTheKeyHandledBeforeAfterTheHook) {
  FormRig rig({"1", "2", "3"}, kTenWide);
  std::vector<int> previous;
  rig.form.keyHook = [&](Key& key, int&, int&) {
    previous.push_back(rig.form.previousKey.code);
    if (key.code == kF2) key.code = kNoKey;
    if (key.code == kF4) key.code = kDown;
  };
  rig.Run("a<down><F2><up><F4><F10>");
  // The 'a' is refused at the number column and still counts as the previous key. F2, used up by
  // the hook, is remembered as kNoKey, and F4, changed by the hook, as Down.
  EXPECT_EQ(previous, (std::vector<int>{kNoKey, 'a', kDown, kNoKey, kUp, kDown}));
  EXPECT_EQ(rig.form.previousKey.code, kF10);
}

// The terminal reports every move of the mouse; the form takes none of them
// for a key: the hook does not see them and the previous key stays the key
// handled before, so a Down, a mouse move and a Down read as two Downs.
TEST(FormKeyHook, PointerMotionIsNoKey) {
  FormRig rig({"1", "2", "3"}, kTenWide);
  std::vector<int> seen, previous;
  rig.form.keyHook = [&](Key& key, int&, int&) {
    seen.push_back(key.code);
    previous.push_back(rig.form.previousKey.code);
  };
  rig.Run("<down><move:5,5><down><move:1,1>");
  ASSERT_TRUE(rig.scriptEnded);
  EXPECT_EQ(seen, (std::vector<int>{kDown, kDown}));
  EXPECT_EQ(previous, (std::vector<int>{kNoKey, kDown}));
  EXPECT_EQ(rig.form.current, 3);
  EXPECT_EQ(rig.console.beeps, 0);
}

TEST(FormKeyHook, SeesTheMouseButtons) {
  FormRig rig({"1", "2"}, kTenWide);
  std::vector<Key> seen;
  rig.form.keyHook = [&](Key& key, int&, int&) { seen.push_back(key); };
  rig.Run("<lclick:2,2><rclick:5,9>");
  ASSERT_EQ(seen.size(), 2u);
  // A mouse key carries its column first and then its row, in the order the script writes them.
  EXPECT_EQ(seen[0], (Key{kMouseLeft, 2, 2}));
  EXPECT_EQ(seen[1], (Key{kMouseRight, 5, 9}));
}

// ---- The leave hook ------------------------------------------------------------------

TEST(FormLeaveHook, ItsRefreshIsHonoured) {
  FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
  rig.form.leaveHook = [&](int row, int& refresh) {
    rig.leaves.push_back(row);
    rig.values[2] = "3 written";
    // Field 1 is stored before the hook runs, so reloading all fields does not lose the typed 'x'.
    // The move then goes on to field 2 as usual.
    refresh = kRefreshAll;
  };
  rig.Run("<end>x<down>");
  ASSERT_TRUE(rig.scriptEnded);
  EXPECT_EQ(rig.form.current, 2);
  EXPECT_EQ(test_support::Buffers(rig.form)[2], "3 written");
  EXPECT_EQ(TextAt(rig.console.shown, 1, 3, 9), "3 written");
  EXPECT_EQ(rig.values[0], "1 ax");
}

TEST(FormLeaveHook, NinetyNineEndsTheForm) {
  FormRig rig({"1", "2"}, kTenWide);
  // The request ends the form from inside a move: ENTER has already left field 1, and the result
  // is kNoKey, not ENTER.
  rig.form.leaveHook = [&](int, int& refresh) { refresh = kRefreshAllAndEnd; };
  Key exit = rig.Run("<ret>");
  EXPECT_FALSE(rig.scriptEnded);
  EXPECT_EQ(exit.code, kNoKey);
}

// ---- Drawing ---------------------------------------------------------------------------

TEST(FormDrawing, ColoursTextAndCursor) {
  // Bytes 0xB0 alone are no valid UTF-8, so each fills one cell as an escape. Ten of them fill the
  // field, which shows that every cell of it is drawn.
  FormRig rig({"1 a", std::string(10, '\xB0'), "3 c"}, kTenWide);
  rig.Run("<down><right><right>");
  ASSERT_TRUE(rig.scriptEnded);
  const Screen& s = rig.console.shown;
  for (int col = 1; col <= 10; ++col) {
    // The text takes three cells and the other seven are blanks in the field's colours, so a field
    // shows its full width even when it is short.
    EXPECT_EQ(CellAt(s, col, 1), (Cell{static_cast<char32_t>(col <= 3 ? "1 a"[col - 1] : ' '), 0, kBlue, kLightGrey}));
    EXPECT_EQ(CellAt(s, col, 2), (Cell{text::EscapeOf(176), 0, kWhite, kBlue}));
    EXPECT_EQ(CellAt(s, col, 3).bg, kLightGrey);
  }
  EXPECT_EQ(CellAt(s, 11, 2), Cell{});  // nothing drawn beyond the field
  EXPECT_TRUE(s.cursorVisible);
  EXPECT_EQ(s.cursorCol, 3);
  EXPECT_EQ(s.cursorRow, 2);
}

TEST(FormDrawing, TheFormsOwnColours) {
  FormRig rig({"1", "2"}, kTenWide);
  rig.form.fieldFg = kBlack;
  rig.form.fieldBg = kCyan;
  rig.form.activeFg = kYellow;
  rig.form.activeBg = kRed;
  // With no keys at all, the form is drawn once before the first read ends the run, and `shown`
  // holds that first drawing with field 1 active.
  rig.Run("");
  EXPECT_EQ(CellAt(rig.console.shown, 1, 1), (Cell{U'1', 0, kYellow, kRed}));
  EXPECT_EQ(CellAt(rig.console.shown, 1, 2), (Cell{U'2', 0, kBlack, kCyan}));
}

TEST(FormDrawing, AKeyRedrawsOnlyTheFieldsItChanges) {
  // Field 3's cells are overwritten behind the engine's back; typing and
  // moving between fields 1 and 2 must leave them alone.
  FormRig rig({"1 a", "2 b", "3 c"}, kTenWide);
  rig.form.keyHook = [&](Key& key, int&, int&) {
    if (key.code == kF9) {
      WriteText(rig.ui.screen, 1, 3, kRed, kRed, "##########");
      key.code = kNoKey;
    }
  };
  rig.Run("<F9>1<bs><del><a-d><down>y<up><ins>z<lclick:4,2>");
  ASSERT_TRUE(rig.scriptEnded);
  // Drawing field 3 again for whatever reason would put "3 c" in its own colours here.
  EXPECT_EQ(TextAt(rig.console.shown, 1, 3, 10), "##########");
  EXPECT_EQ(CellAt(rig.console.shown, 1, 3).fg, kRed);
}

TEST(FormDrawing, RefreshFieldsDiscardsTypingAndRedraws) {
  FormRig rig({"1 a", "2 b"}, kTenWide);
  // The run leaves "1 axyz" in the buffer and the cursor at 6. The refresh must also blank the
  // three cells of "xyz" and pull the cursor back to 3, just behind "1 a".
  rig.Run("<end>xyz");
  rig.values[1] = "2 changed";
  RefreshFields(rig.ui, rig.form);
  EXPECT_EQ(test_support::Buffers(rig.form), (std::vector<std::string>{"1 a", "2 changed"}));
  EXPECT_EQ(TextAt(rig.ui.screen, 1, 1, 10), "1 a       ");
  EXPECT_EQ(TextAt(rig.ui.screen, 1, 2, 10), "2 changed ");
  EXPECT_EQ(rig.form.cursorPos, 3);  // kept inside the reloaded text
}

TEST(FormDrawing, RefreshFieldReloadsOneField) {
  FormRig rig({"1 a", "2 b"}, kTenWide);
  rig.values = {"1 new", "2 new"};
  RefreshField(rig.ui, rig.form, 2);
  RefreshField(rig.ui, rig.form, 7);  // no such field: nothing happens
  // Field 1 still has "1 a" although its bound string changed, and the form never ran: the buffer
  // was filled when the field was added.
  EXPECT_EQ(test_support::Buffers(rig.form), (std::vector<std::string>{"1 a", "2 new"}));
  EXPECT_EQ(TextAt(rig.ui.screen, 1, 2, 5), "2 new");
}

TEST(FormDrawing, RunFormShowsTheBoundStringsAsTheyAreAtTheStart) {
  FormRig rig({"", ""}, kTenWide);
  // The buffers were filled from empty strings when the rig was built. RunForm loads them again,
  // so a caller may change the strings between adding the fields and starting the form.
  rig.values = {"1 late", "2 late"};
  rig.Run("", 2);
  EXPECT_EQ(TextAt(rig.console.shown, 1, 1, 6), "1 late");
  EXPECT_EQ(CellAt(rig.console.shown, 1, 2).bg, kBlue);
  EXPECT_EQ(rig.form.current, 2);
}

TEST(FormDrawing, AFormWithoutFieldsStillEnds) {
  ScriptedConsole console("x<esc>");
  Ui ui;
  ui.console = &console;
  Form form;
  // Start field 1 does not exist here. The form must still read keys without touching a field: 'x'
  // has nowhere to go and beeps, and ESC ends it.
  EXPECT_EQ(RunForm(ui, form, 1).code, kEsc);
  EXPECT_EQ(console.beeps, 1);
}

}  // namespace
}  // namespace ui
