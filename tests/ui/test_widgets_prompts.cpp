// The one-line input prompt, the yes/no prompt and the word chooser on the
// scripted console.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_expect.h"
#include "ui/pc_glyphs.h"
#include "ui/scripted_console.h"
#include "ui/widgets.h"

namespace ui {
namespace {

using test_support::Dump;
using test_support::FindOnRow;
using test_support::TextAt;

struct Rig {
  ScriptedConsole console;
  Ui ui;
  Screen before;
  explicit Rig(const std::string& script) : console(script) {
    ui.console = &console;
    for (int r = 1; r <= kScreenRows; ++r)
      WriteText(ui.screen, 1, r, kBrown, kLightGrey, std::string(80, static_cast<char>('A' + r)));
    before = ui.screen;
  }
};

// ---- One-line input prompt -------------------------------------------------

TEST(InputPrompt, CapitalsAreShownWhileTheTextAsTypedIsKept) {
  // The keys give "gen/Ac"; <home><del> then drops the "g" and "G" takes its place. The value
  // comes back in capitals, while typed receives the same edits with the letters as they were
  // keyed.
  Rig rig("gen/Ab<bs>c<home><del>G<ret>");
  std::string value, typed;
  EXPECT_TRUE(InputPrompt(rig.ui, 20, 10, 40, "Filename: ", value, true, false, &typed));
  EXPECT_EQ(value, "GEN/AC");
  EXPECT_EQ(typed, "Gen/Ac");
}

TEST(InputPrompt, FramedBoxWithPromptAndFieldAtItsPlace) {
  Rig rig("ab<left>");
  std::string value = "x";
  // The script has no ENTER, so the prompt is cut short while open, and the picture it last showed
  // can be examined.
  EXPECT_THROW(InputPrompt(rig.ui, 20, 10, 40, "Filename: ", value), ScriptEnded);
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, 20, 10, "╒", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 71, 10, "╕", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 20, 12, "╘", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 71, 12, "╛", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 21, 11, "Filename: ", kYellow, kBlue));
  // The prompt's 10 characters take columns 21 to 30 and the field's 40 take 31 to 70, which puts
  // the right frame on 71. Unused field cells are drawn as blanks in the field's colours.
  EXPECT_TRUE(TextAt(s, 31, 11, "xab" + std::string(37, ' '), kWhite, kBlack));
  EXPECT_TRUE(s.cursorVisible);
  // The preset and the two letters end at column 33, so the cursor stood on 34 before <left> moved
  // it back by one.
  EXPECT_EQ(s.cursorCol, 33);
  EXPECT_EQ(s.cursorRow, 11);
  EXPECT_EQ(value, "x") << "nothing stored before ENTER";
  EXPECT_TRUE(rig.ui.screen == rig.before) << "the box is removed even when the run is cut short";
  EXPECT_TRUE(rig.ui.popups.empty());
}

// col, row and width are what the caller asks for; left and right are where the frame must end up
// after the box has been fitted to the screen.
struct BoxCase {
  int col, row, width;
  const char* prompt;
  int left, right;  // the box's frame columns
};

class InputPromptBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(InputPromptBoxes, BoxStaysOnTheScreen) {
  const BoxCase& c = GetParam();
  Rig rig("");
  std::string value;
  EXPECT_THROW(InputPrompt(rig.ui, c.col, c.row, c.width, c.prompt, value), ScriptEnded);
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, c.left, c.row, "╒", kYellow, kBlue)) << c.prompt;
  EXPECT_TRUE(TextAt(s, c.right, c.row + 2, "╛", kYellow, kBlue)) << c.prompt;
  // The prompt begins directly after the left frame, whether or not the box was moved.
  EXPECT_EQ(FindOnRow(s, c.row + 1, c.prompt), c.left + 1);
}

// The box is as wide as prompt, field and two frame columns: 12 + 66 + 2 = 80 for the first case,
// 14 + 64 + 2 = 80 for the second. Asked for at column 30, a box of 80 has to start at 1. A field
// of 120 cannot fit at all, so only 80 - 2 - 12 = 66 columns of it are shown.
INSTANTIATE_TEST_SUITE_P(Table, InputPromptBoxes,
                         ::testing::Values(BoxCase{1, 19, 66, "Search For: ", 1, 80},
                                           BoxCase{1, 19, 64, "Replace with: ", 1, 80},
                                           BoxCase{20, 10, 40, "Filename: ", 20, 71},
                                           BoxCase{30, 10, 66, "Search For: ", 1, 80},   // moved left
                                           BoxCase{1, 10, 120, "Search For: ", 1, 80}));  // field scrolls

// returns is the prompt's result: true for ENTER, false for ESC. After ESC expected is the
// untouched preset, whatever was typed or capitalised before.
struct EditCase {
  const char* preset;
  const char* script;
  int width;
  bool upper, upperPreset;
  const char* expected;
  bool returns;
  int beeps;
};

class InputPromptEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(InputPromptEditing, KeysGiveThisValue) {
  const EditCase& c = GetParam();
  Rig rig(c.script);
  std::string value = c.preset;
  bool result = InputPrompt(rig.ui, 20, 10, c.width, "Name: ", value, c.upper, c.upperPreset);
  EXPECT_EQ(result, c.returns) << c.script;
  EXPECT_EQ(value, c.expected) << c.script;
  EXPECT_EQ(rig.console.beeps, c.beeps) << c.script;
  // An empty script proves that the last key closed the prompt and not an earlier one. A prompt
  // that wanted more keys would throw ScriptEnded and fail the test.
  EXPECT_TRUE(rig.console.ScriptEmpty()) << c.script;
  EXPECT_TRUE(rig.ui.screen == rig.before) << c.script;
}

// The cursor starts after the preset, so plain typing appends: "old" and x give "oldx". The width
// limits the length too: in a field of 3, "ab" takes the c and refuses the d with one beep. In "a
// c", two <left> put the cursor before the blank, and <space> adds a second one there.
INSTANTIATE_TEST_SUITE_P(
    Table, InputPromptEditing,
    ::testing::Values(
        EditCase{"", "abc<ret>", 40, false, false, "abc", true, 0},
        EditCase{"", "<ret>", 40, false, false, "", true, 0},
        EditCase{"old", "<esc>", 40, false, false, "old", false, 0},
        EditCase{"old", "xyz<esc>", 40, false, false, "old", false, 0},
        EditCase{"old", "x<ret>", 40, false, false, "oldx", true, 0},
        EditCase{"abc", "<home>x<ret>", 40, false, false, "xabc", true, 0},
        EditCase{"abc", "<left><bs><ret>", 40, false, false, "ac", true, 0},
        EditCase{"abc", "<home><del><ret>", 40, false, false, "bc", true, 0},
        EditCase{"abc", "<home><right>X<end>Y<ret>", 40, false, false, "aXbcY", true, 0},
        EditCase{"abc", "<bs><bs><bs>new<ret>", 40, false, false, "new", true, 0},
        EditCase{"a c", "<left><left><space><ret>", 40, false, false, "a  c", true, 0},
        // Keys that cannot act beep and change nothing.
        EditCase{"abc", "<home><bs><left><ret>", 40, false, false, "abc", true, 2},
        EditCase{"abc", "<del><right><ret>", 40, false, false, "abc", true, 2},
        EditCase{"ab", "cd<ret>", 3, false, false, "abc", true, 1},
        EditCase{"abc", "<F5><up><down><tab><ins><ret>", 40, false, false, "abc", true, 5},
        // Mouse buttons are refused with the beep and do not close the box; movement is ignored.
        EditCase{"abc", "<lclick:25,11><rclick:25,11><move:3,3>d<ret>", 40, false, false, "abcd", true, 2},
        // Capitals as typed; the preset too only when asked.
        EditCase{"", "family.ged<ret>", 40, true, false, "FAMILY.GED", true, 0},
        EditCase{"mixed", "x<ret>", 40, true, false, "mixedX", true, 0},
        EditCase{"mixed", "<ret>", 40, true, true, "MIXED", true, 0},
        EditCase{"mixed", "<esc>", 40, true, true, "mixed", false, 0},
        // A preset longer than the field is cut to it.
        EditCase{"abcdef", "<ret>", 3, false, false, "abc", true, 0}));

// With replacePreset the first typed character takes the preset's place;
// a cursor or editing key first keeps it for editing. A full field of one
// character takes the typed one without a beep.
TEST(InputPrompt, FirstTypedCharacterReplacesThePreset) {
  // "Smith" with <bs>y loses only its "h" and becomes "Smity", because <bs> counts as editing. In
  // the field of width 1 the preset has to go before the length is checked, or the typed "s" would
  // be refused.
  struct Case { const char* preset; const char* script; int width; const char* expected; int beeps; } cases[] = {
      {"q", "s<ret>", 1, "s", 0},
      {"q", "<ret>", 1, "q", 0},
      {"Smith", "Jones<ret>", 66, "Jones", 0},
      {"Smith", "<end>son<ret>", 66, "Smithson", 0},
      {"Smith", "<bs>y<ret>", 66, "Smity", 0},
      {"I12@", "i5<ret>", 20, "I5", 0},
  };
  for (const Case& c : cases) {
    Rig rig(c.script);
    std::string value = c.preset;
    InputOptions options;
    options.replacePreset = true;
    // Only the "I12@" case asks for capitals; the others expect their small letters back, as in
    // "Smithson".
    options.upperCase = std::string(c.preset) == "I12@";
    EXPECT_TRUE(InputPrompt(rig.ui, 20, 10, c.width, "X: ", value, options)) << c.script;
    EXPECT_EQ(value, c.expected) << c.script;
    EXPECT_EQ(rig.console.beeps, c.beeps) << c.script;
  }
}

TEST(InputPrompt, AnswerLongerThanTheFieldWithMaxLength) {
  Rig rig("source123456789<ret>");
  std::string value;
  InputOptions options;
  // Without this the width of 7 would also limit the answer, and the 15 characters typed would not
  // fit. With it the field scrolls and the whole answer is returned.
  options.maxLength = 78;
  ASSERT_TRUE(InputPrompt(rig.ui, 44, 19, 7, "GoTo structure @", value, options));
  EXPECT_EQ(value, "source123456789");
  EXPECT_EQ(rig.console.beeps, 0);
}

TEST(InputPrompt, TextLongerThanTheShownFieldScrollsAndIsKeptWhole) {
  std::string typed(100, 'q');
  // The different last letter makes it visible which end of the text the scrolled field shows.
  typed.back() = 'z';
  Rig rig(typed);
  std::string value;
  EXPECT_THROW(InputPrompt(rig.ui, 1, 10, 120, "Search For: ", value), ScriptEnded);
  const Screen& s = rig.console.shown;
  // The field shows columns 14 to 79. Its last cell is kept for the cursor, so the end of the
  // text, the "z", stands on 78.
  EXPECT_EQ(s.cursorCol, 79);  // the cell after the text, at the field's right end
  EXPECT_EQ(CellAt(s, 78, 11).ch, 'z');
  Rig again(typed + "<ret>");
  // value is still empty here, as the run cut short stored nothing. Otherwise the typed text would
  // be added to the old one and the comparison below would fail.
  ASSERT_TRUE(InputPrompt(again.ui, 1, 10, 120, "Search For: ", value));
  EXPECT_EQ(value, typed);
}

TEST(InputPrompt, IdleRoutineKeepsRunningWhileItWaits) {
  Rig rig("<wait:1000><ret>");
  int calls = 0;
  rig.ui.idle = [&calls] { ++calls; };
  std::string value;
  EXPECT_TRUE(InputPrompt(rig.ui, 20, 10, 10, "X: ", value));
  // Only a lower bound is checked: the routine has to run again and again during the wait, not
  // once per key, but the exact number may vary.
  EXPECT_GE(calls, 9);
}

// ---- Yes/no prompt -----------------------------------------------------------

TEST(YesNoPrompt, ShowsThePresetAnswerAfterThePrompt) {
  // The 13 characters of the prompt take columns 21 to 33, the answer stands on 34 with the cursor
  // on it, and one more column separates it from the frame on 36.
  Rig rig("");
  bool answer = true;
  EXPECT_THROW(YesNoPrompt(rig.ui, 20, 10, "Ignore case? ", answer), ScriptEnded);
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, 20, 10, "╒", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 21, 11, "Ignore case? ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 34, 11, "Y", kWhite, kBlack));
  EXPECT_TRUE(TextAt(s, 36, 12, "╛", kYellow, kBlue));
  EXPECT_EQ(s.cursorCol, 34);
  EXPECT_TRUE(rig.ui.screen == rig.before);

  Rig no("");
  answer = false;
  EXPECT_THROW(YesNoPrompt(no.ui, 1, 21, " Global? ", answer, kFrameDouble), ScriptEnded);
  EXPECT_TRUE(TextAt(no.console.shown, 1, 21, "╔", kYellow, kBlue));
  EXPECT_TRUE(TextAt(no.console.shown, 2, 22, " Global? ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(no.console.shown, 11, 22, "N", kWhite, kBlack));
}

// answer is what the variable holds afterwards, returns whether the prompt was confirmed. They are
// separate because ESC returns false and leaves the preset answer, even when that is yes.
struct YesNoCase {
  bool preset;
  const char* script;
  bool answer, returns;
  int beeps;
};

class YesNoKeys : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(YesNoKeys, KeysGiveThisAnswer) {
  const YesNoCase& c = GetParam();
  Rig rig(c.script);
  bool answer = c.preset;
  EXPECT_EQ(YesNoPrompt(rig.ui, 20, 10, "Continue? ", answer), c.returns) << c.script;
  EXPECT_EQ(answer, c.answer) << c.script;
  EXPECT_EQ(rig.console.beeps, c.beeps) << c.script;
  EXPECT_TRUE(rig.console.ScriptEmpty()) << c.script;
  EXPECT_TRUE(rig.ui.screen == rig.before) << c.script;
}

// A "y" or "n" in either case answers at once, with no ENTER. Both mouse buttons are among the
// five refused keys, so the right button does not cancel here as it does in the word chooser.
// Mouse movement is ignored without a beep.
INSTANTIATE_TEST_SUITE_P(Table, YesNoKeys,
                         ::testing::Values(YesNoCase{true, "<ret>", true, true, 0},
                                           YesNoCase{false, "<ret>", false, true, 0},
                                           YesNoCase{true, "<esc>", true, false, 0},
                                           YesNoCase{false, "<esc>", false, false, 0},
                                           YesNoCase{false, "y", true, true, 0},
                                           YesNoCase{false, "Y", true, true, 0},
                                           YesNoCase{true, "n", false, true, 0},
                                           YesNoCase{true, "N", false, true, 0},
                                           YesNoCase{false, "x<F1><space><lclick:21,11><rclick:1,1>y", true, true, 5},
                                           YesNoCase{true, "<move:1,1><ret>", true, true, 0}));

TEST(YesNoPrompt, LongPromptShowsItsEndWithinTheScreen) {
  Rig rig("");
  bool answer = true;
  // At 124 characters the prompt is wider than the screen. Its end has to stay visible, since the
  // question and the answer are there.
  std::string prompt = "/home/ann/genealogy/" + std::string(70, 'x') + ".GED will be rewritten. Continue? ";
  EXPECT_THROW(YesNoPrompt(rig.ui, 20, 10, prompt, answer), ScriptEnded);
  const Screen& s = rig.console.shown;
  // FindOnRow gives the 1-based column, so a result above 0 means the text was found.
  int at = FindOnRow(s, 11, "will be rewritten. Continue? Y");
  EXPECT_GT(at, 0) << Dump(s);
  EXPECT_TRUE(TextAt(s, 80, 12, "╛", kYellow, kBlue));
}

// ---- Word chooser --------------------------------------------------------------

TEST(WordChooser, WordsSideBySideAfterThePromptWithTheChoiceHighlighted) {
  // The prompt's 8 characters take columns 2 to 9, "Find" 10 to 13, and "Replace" starts on 15
  // after one blank. No frame is drawn around them.
  Rig rig("");
  int choice = 1;
  EXPECT_THROW(WordChooser(rig.ui, 2, 21, "Choose: ", "Find Replace", choice), ScriptEnded);
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, 2, 21, "Choose: ", kYellow, kBlack));
  EXPECT_TRUE(TextAt(s, 10, 21, "Find", kBlack, kYellow));
  EXPECT_TRUE(TextAt(s, 15, 21, "Replace", kYellow, kBlack));
  EXPECT_TRUE(rig.ui.screen == rig.before) << "what the chooser drew is taken away";
}

// The leading '^' asks for the vertical layout and is not part of the first word; blanks separate
// the words.
const char* const kTopics = "^LEVEL TAG Moving Ins(F2/F3) Del(F4) GoTo(F5) Search(F6) Add(F7) Report(F9) Keys";

TEST(WordChooser, CaretPutsTheWordsOneUnderTheOther) {
  Rig rig("<down><down>");
  int choice = 1;
  EXPECT_THROW(WordChooser(rig.ui, 31, 8, "", kTopics, choice), ScriptEnded);
  const Screen& s = rig.console.shown;
  const char* words[] = {"LEVEL", "TAG", "Moving", "Ins(F2/F3)", "Del(F4)",
                         "GoTo(F5)", "Search(F6)", "Add(F7)", "Report(F9)", "Keys"};
  for (int i = 0; i < 10; ++i) {
    // Every bar is as wide as the longest word, here 10 columns as in "Ins(F2/F3)", so the
    // highlight covers the blanks after a shorter word too.
    std::string padded = words[i];
    padded.resize(10, ' ');
    bool lit = i == 2;
    EXPECT_TRUE(TextAt(s, 31, 8 + i, padded, lit ? kBlack : kYellow, lit ? kYellow : kBlack));
  }
  // choice follows the highlight even when the script ends before a closing key, unlike the input
  // prompt's value, which is stored only on ENTER.
  EXPECT_EQ(choice, 3);
}

// start and choice are 1-based word numbers. exitKey is the chooser's return value, by which a
// caller tells a pick from a cancel, as choice is handed back in both cases.
struct ChooseCase {
  const char* choices;
  int start;
  const char* script;
  int choice, exitKey, beeps;
};

class WordChooserKeys : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(WordChooserKeys, KeysEndWithThisChoice) {
  const ChooseCase& c = GetParam();
  Rig rig(c.script);
  int choice = c.start;
  // The same test runs both layouts, so the '^' also selects the position and the prompt. The
  // mouse cells in the table depend on these numbers.
  bool vertical = c.choices[0] == '^';
  int row = vertical ? 8 : 21, col = vertical ? 31 : 2;
  EXPECT_EQ(WordChooser(rig.ui, col, row, vertical ? "" : "Choose: ", c.choices, choice), c.exitKey) << c.script;
  EXPECT_EQ(choice, c.choice) << c.script;
  EXPECT_EQ(rig.console.beeps, c.beeps) << c.script;
  EXPECT_TRUE(rig.console.ScriptEmpty()) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordChooserKeys,
    ::testing::Values(
        ChooseCase{"Find Replace", 1, "<ret>", 1, kEnter, 0},
        ChooseCase{"Find Replace", 2, "<ret>", 2, kEnter, 0},
        // Tab, Space, Right and Down go on; Left, Up and Shift-Tab go back; both wrap.
        ChooseCase{"Find Replace", 1, "<tab><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<space><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<right><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<down><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<tab><tab><ret>", 1, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<left><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<up><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 2, "<s-tab><ret>", 1, kEnter, 0},
        // ESC and the right button cancel; the highlighted word is handed back.
        ChooseCase{"Find Replace", 1, "<esc>", 1, kEsc, 0},
        ChooseCase{"Find Replace", 1, "<tab><esc>", 2, kEsc, 0},
        ChooseCase{"Find Replace", 1, "<rclick:60,3>", 1, kMouseRight, 0},
        // The left button on a word picks it; beside the words it does nothing.
        ChooseCase{"Find Replace", 1, "<lclick:16,21>", 2, kMouseLeft, 0},
        ChooseCase{"Find Replace", 1, "<lclick:14,21><lclick:3,21><ret>", 1, kEnter, 0},
        ChooseCase{"Find Replace", 1, "<move:16,21><ret>", 2, kEnter, 0},
        ChooseCase{"Find Replace", 1, "x<F2><ret>", 1, kEnter, 2},
        ChooseCase{"Find Replace", 7, "<ret>", 2, kEnter, 0},  // out of range: clamped
        // One under the other: the topic menu.
        ChooseCase{kTopics, 1, "<ret>", 1, kEnter, 0},
        ChooseCase{kTopics, 1, "<down><down><down><ret>", 4, kEnter, 0},
        ChooseCase{kTopics, 1, "<up><ret>", 10, kEnter, 0},
        ChooseCase{kTopics, 1, "<end><tab><ret>", 1, kEnter, 0},
        ChooseCase{kTopics, 1, "<space><space><s-tab><ret>", 2, kEnter, 0},
        ChooseCase{kTopics, 1, "<lclick:33,13>", 6, kMouseLeft, 0},
        ChooseCase{kTopics, 1, "<lclick:40,10>", 3, kMouseLeft, 0},  // the padded bar counts
        ChooseCase{kTopics, 4, "<rclick:33,13>", 4, kMouseRight, 0}));

}  // namespace
}  // namespace ui
