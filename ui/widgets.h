// The toolkit's interactive pieces: the pull-down menu, the prompts, the
// word chooser, the pick list and the file picker.
//
// Every widget draws into ui.screen, reads keys through ReadKey (so the idle
// routine keeps running) and leaves the screen as it found it unless its
// description says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/codec.h"
#include "ui/key.h"
#include "ui/ui.h"

namespace ui {

// ---- Pull-down menu -------------------------------------------------------
// The definition: an entry that begins with '\' opens a heading (the '\' is
// not shown), the entries after it are its items numbered from 1, and the
// entry "\\" ends the definition. Trailing blanks set the widths.
//
// The bar is drawn on row 2 from column 1 with 5 blank columns before the
// first heading and between headings. Colours: yellow on blue, highlighted
// entry yellow on red, hot-key letter (the first capital) light cyan.
// Before each key, the help hook gets the key, the main pick and the sub pick
// (0 when no pull-down is open). On a pick it returns with mainPick and
// subPick set; ESC or the right button returns with mainPick 0. The screen
// under the bar and pull-downs is restored before it returns.
using MenuHelpHookFn = std::function<void(Key& key, int mainPick, int subPick)>;
void RunPullDownMenu(Ui& ui, const std::vector<std::string>& definition, int& mainPick, int& subPick,
                     const MenuHelpHookFn& helpHook);

// ---- One-line input prompt -------------------------------------------------
// A framed pop-up box at (col,row) holding the prompt and an input field of
// `width` characters preset to `value`. With upperCase, letters become
// capitals as they are typed (and the preset text is shown in capitals too
// when upperCasePreset is set). ENTER stores the typed text in `value` and
// returns true; ESC leaves `value` unchanged and returns false. Mouse
// buttons are refused with the error tone. The box is removed afterwards.
// When `asTyped` is given, ENTER also stores there the text as it was typed,
// before the capitals (a path's directory part must keep its case).
// `value` is bytes in the options' codec (UTF-8, the set of file names,
// unless one is given); the field takes at most maxLength (or `width`)
// BYTES. A search or replacement text passes the document's codec
// (FrameState::documentCodec), so that what comes back are the document's
// bytes; a character the codec cannot write is refused with the beep.
bool InputPrompt(Ui& ui, int col, int row, int width, std::string_view prompt, std::string& value,
                 bool upperCase = false, bool upperCasePreset = false, std::string* asTyped = nullptr);
// The same with every choice named. replacePreset: the first character
// typed replaces the preset text instead of joining it (a cursor or
// editing key first keeps the preset for editing). maxLength: the longest
// answer (0: `width`); a longer one than the field shows scrolls in it.
struct InputOptions {
  bool upperCase = false;
  bool upperCasePreset = false;
  bool replacePreset = false;
  int maxLength = 0;
  std::string* asTyped = nullptr;
  const text::Codec* codec = nullptr;  // the set of `value`'s bytes; null: UTF-8
};
bool InputPrompt(Ui& ui, int col, int row, int width, std::string_view prompt, std::string& value,
                 const InputOptions& options);

// ---- Yes/no prompt -----------------------------------------------------------
// A framed pop-up box at (col,row): the prompt followed by "Y" or "N" as
// `answer` stands. Y or N (either case) answer at once; ENTER keeps the
// answer shown; other keys beep. ESC keeps the answer shown and makes the
// function return false (a caller that treats ESC as cancel looks at that);
// otherwise it returns true. The box is removed afterwards.
bool YesNoPrompt(Ui& ui, int col, int row, std::string_view prompt, bool& answer,
                 int frameStyle = kFrameDoubleHorizontal);

// ---- Letter question ----------------------------------------------------------
// A framed pop-up box at row `row`, centred: the lines of `lines` one under
// the other (each cut to 76 columns). A key among `letters` (either case)
// answers at once and comes back in capitals; ESC answers with the last of
// them (the one that changes nothing); other keys beep.
char LetterPrompt(Ui& ui, int row, const std::vector<std::string>& lines, std::string_view letters);

// ---- Word chooser --------------------------------------------------------------
// Shows the prompt at (col,row) followed by the words of `choices` (separated
// by blanks) side by side; a leading '^' puts them one under the other from
// row `row` down (the prompt then is not shown when empty). `choice` (1-based)
// is the highlighted word on entry and on return. Tab, Space, Right and Down
// move to the next word, Left, Up and Shift-Tab to the one before, wrapping.
// ENTER or a left click on a word picks it; ESC or the right button cancels.
// Returns the key that ended it (kEnter, kMouseLeft, kEsc or kMouseRight).
int WordChooser(Ui& ui, int col, int row, std::string_view prompt, std::string_view choices, int& choice,
                uint8_t fg = kYellow, uint8_t bg = kBlack);

// ---- Pick list ---------------------------------------------------------------------
// Shared state that the pick list reads and writes and callers read after
// it closes.
struct PickListState {
  int chosenRow = 1;             // in: where the highlight starts; out: highlighted row
  Key exitKey;                   // out: ENTER, left button, ESC or right button
  std::array<uint8_t, 256> tagFlags{};  // out: 1 for tagged rows 1..255 (index = row)
  bool tagging = false;          // in: SPACE toggles the highlighted row's tag
  // in: the rows are the document's bytes in this codec (FrameState::
  // documentCodec); null: they are program text (UTF-8).
  const text::Codec* codec = nullptr;
  // in: further keys that close the list (handed back in exitKey, the
  // highlight where it was): a caller's paging, for one.
  std::vector<int> exitKeys;
  bool typedCloses = false;  // in: a typed character closes it too (a caller's type-ahead)
};
// Rows are 1-based in the state; rows[0] is row 1. The list opens in its own
// framed window (top frame on row 4, centred, as wide as `width` plus frame,
// margins and the tag mark, at most 20 rows at a time) and scrolls. Up, Down,
// PgUp, PgDn, Home, End and mouse movement move the highlight. The screen
// beneath is restored when it closes.
// An empty list does not open: it hands back row 0 and ESC at once.
void RunPickList(Ui& ui, const std::vector<std::string>& rows, int width, PickListState& state);

// ---- File picker -------------------------------------------------------------------
// `path` is a directory and a wildcard ("/home/ann/gen/*.GED"); the wildcard
// matches without regard to case. Shows directories (with "..") and
// matching files in a framed window at the top of the screen, `rows` rows of
// `cols` columns of names; moving, sorting, entering a directory, and typing
// a file name or path then ENTER to choose it. Returns the full path of the
// chosen file, or "" on ESC or the right button. The screen beneath is
// restored. With two columns a name of up to 37 characters (36 and the '/'
// of a directory) shows whole; a longer one is cut by FitFileName.
std::string PickFile(Ui& ui, std::string_view path, int rows = 8, int cols = 2);

// A file name in at most `width` screen columns: whole when it fits, else
// its head, "..." and its tail, the tail holding the extension (the part
// from the last dot) whenever there is room for it. Cuts fall between
// characters (an accent stays with its letter).
std::string FitFileName(std::string_view name, size_t width);

// The picker's wildcard rule: '*' any run, '?' any one character, letters
// in either case; a pattern ending in ".*" also takes names without a dot.
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace ui
