// The one-line input prompt, the yes/no prompt and the word chooser.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "ui/widget_parts.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr uint8_t kBoxFg = kYellow, kBoxBg = kBlue;      // the prompt boxes
constexpr uint8_t kFieldFg = kWhite, kFieldBg = kBlack;  // the input field and the answer

// Where a one-line box of `inner` cells between its side frames goes: at
// `col` when it fits, else moved left until its right frame is on column 80.
int BoxColumn(int col, int inner) {
  int right = col + inner + 1;
  if (right > kScreenCols) col -= right - kScreenCols;
  return std::max(col, 1);
}

// The box's row: its bottom frame must stay on the screen.
int BoxRow(int row) { return std::clamp(row, 1, kScreenRows - 2); }

}  // namespace

// ---- One-line input prompt -------------------------------------------------
// Layout: frame, prompt, field, frame, on the middle one of three rows. A
// field that cannot be shown whole scrolls inside the room there is.
bool InputPrompt(Ui& ui, int col, int row, int width, std::string_view prompt, std::string& value,
                 bool upperCase, bool upperCasePreset, std::string* asTyped) {
  InputOptions options;
  options.upperCase = upperCase;
  options.upperCasePreset = upperCasePreset;
  options.asTyped = asTyped;
  return InputPrompt(ui, col, row, width, prompt, value, options);
}

bool InputPrompt(Ui& ui, int col, int row, int width, std::string_view prompt, std::string& value,
                 const InputOptions& options) {
  width = std::max(width, 1);
  const std::string shownPrompt = FitText(prompt, kScreenCols - 3);
  int promptLen = TextColumns(shownPrompt);
  int fieldWidth = std::min(width, kScreenCols - 2 - promptLen);
  int boxCol = BoxColumn(col, promptLen + fieldWidth);
  int boxRow = BoxRow(row);

  LineEdit edit;
  edit.maxLength = static_cast<size_t>(options.maxLength > 0 ? options.maxLength : width);
  edit.upperCase = options.upperCase;
  edit.codec = options.codec;
  edit.SetBytes(value);
  // A preset longer than the field is cut to whole characters that fit.
  while (edit.Bytes().size() > edit.maxLength) edit.text.pop_back();
  edit.asTyped = edit.text;
  if (options.upperCase && options.upperCasePreset)
    for (char32_t& c : edit.text) c = text::UpperCase(c);
  // A one-letter answer shows its preset with the cursor on it, and a
  // letter typed replaces it wherever the cursor was moved.
  const bool oneLetter = edit.maxLength == 1;
  edit.pos = oneLetter ? 0 : edit.text.size();
  bool presetUntouched = options.replacePreset;

  ScopedPopUp box(ui, boxCol, boxRow, boxCol + promptLen + fieldWidth + 1, boxRow + 2, kBoxFg, kBoxBg,
                  kFrameDoubleHorizontal);
  WriteText(ui.screen, boxCol + 1, boxRow + 1, kBoxFg, kBoxBg, shownPrompt);
  int fieldCol = boxCol + 1 + promptLen;
  for (;;) {
    edit.Draw(ui, fieldCol, boxRow + 1, fieldWidth, kFieldFg, kFieldBg, true);
    Key key = ReadKey(ui);
    if (key.code == kEnter) {
      value = edit.Bytes();
      if (options.asTyped) *options.asTyped = edit.TypedBytes();
      return true;
    }
    if (key.code == kEsc) return false;
    if (key.code == kMouseMove) continue;
    if ((presetUntouched || oneLetter) && IsTypedChar(key.code)) {
      edit.text.clear();
      edit.asTyped.clear();
      edit.pos = 0;
      edit.viewStart = 0;
    }
    presetUntouched = false;
    bool refused = false;
    if (!edit.Handle(key, refused) || refused) Beep(ui);  // mouse buttons and other keys too
    if (oneLetter) edit.pos = 0;
  }
}

// ---- Yes/no prompt -----------------------------------------------------------
// Layout: frame, prompt, the answer letter, a blank, frame. A prompt too long
// for the screen shows its end, where the question is.
bool YesNoPrompt(Ui& ui, int col, int row, std::string_view prompt, bool& answer, int frameStyle) {
  constexpr size_t kRoom = kScreenCols - 4;
  std::string shownPrompt(prompt.size() > kRoom ? prompt.substr(prompt.size() - kRoom) : prompt);
  int promptLen = static_cast<int>(shownPrompt.size());
  int boxCol = BoxColumn(col, promptLen + 2);
  int boxRow = BoxRow(row);

  ScopedPopUp box(ui, boxCol, boxRow, boxCol + promptLen + 3, boxRow + 2, kBoxFg, kBoxBg, frameStyle);
  WriteText(ui.screen, boxCol + 1, boxRow + 1, kBoxFg, kBoxBg, shownPrompt);
  int answerCol = boxCol + 1 + promptLen;
  for (;;) {
    WriteText(ui.screen, answerCol, boxRow + 1, kFieldFg, kFieldBg, answer ? "Y" : "N");
    SetCursor(ui.screen, answerCol, boxRow + 1);
    ShowCursor(ui.screen, true);
    Key key = ReadKey(ui);
    switch (key.code) {
      case 'Y': case 'y': answer = true; return true;
      case 'N': case 'n': answer = false; return true;
      case kEnter: return true;
      case kEsc: return false;
      case kMouseMove: break;
      default: Beep(ui); break;
    }
  }
}

char LetterPrompt(Ui& ui, int row, const std::vector<std::string>& lines, std::string_view letters) {
  constexpr size_t kRoom = kScreenCols - 4;
  std::vector<std::string> shown;
  int width = 0;
  for (const std::string& l : lines) {
    shown.push_back(l.size() > kRoom ? l.substr(0, kRoom) : l);
    width = std::max(width, static_cast<int>(shown.back().size()));
  }
  const int boxCol = std::clamp(40 - (width + 2) / 2, 1, kScreenCols - width - 1);
  const int boxRow = std::clamp(row, 1, kScreenRows - static_cast<int>(shown.size()) - 1);
  ScopedPopUp box(ui, boxCol, boxRow, boxCol + width + 1, boxRow + static_cast<int>(shown.size()) + 1, kBoxFg, kBoxBg,
                  kFrameDoubleHorizontal);
  for (size_t i = 0; i < shown.size(); ++i)
    WriteText(ui.screen, boxCol + 1, boxRow + 1 + static_cast<int>(i), kBoxFg, kBoxBg, shown[i]);
  ShowCursor(ui.screen, false);
  for (;;) {
    Key key = ReadKey(ui);
    if (key.code == kEsc && !letters.empty()) return letters.back();
    if (key.code > 0 && key.code < 128) {
      const char c = UpperAscii(static_cast<char>(key.code));
      if (letters.find(c) != std::string_view::npos) return c;
    }
    if (key.code != kMouseMove) Beep(ui);
  }
}

// ---- Word chooser --------------------------------------------------------------
namespace {

struct WordPlace {
  std::string text;
  int col, row, width;  // the cells the word's highlight covers
};

std::vector<WordPlace> LayOutWords(int col, int row, std::string_view prompt, std::string_view choices) {
  bool vertical = !choices.empty() && choices.front() == '^';
  if (vertical) choices.remove_prefix(1);
  std::vector<WordPlace> words;
  size_t i = 0;
  while (i < choices.size()) {
    if (choices[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = choices.find(' ', i);
    if (end == std::string_view::npos) end = choices.size();
    words.push_back({std::string(choices.substr(i, end - i)), 0, 0, 0});
    i = end;
  }
  int x = col + static_cast<int>(prompt.size());
  size_t longest = 0;
  for (const WordPlace& w : words) longest = std::max(longest, w.text.size());
  for (size_t n = 0; n < words.size(); ++n) {
    WordPlace& w = words[n];
    if (vertical) {
      // One under the other, all as wide as the longest so the highlight is a bar.
      w.col = x;
      w.row = row + static_cast<int>(n);
      w.width = static_cast<int>(longest);
    } else {
      w.col = x;
      w.row = row;
      w.width = static_cast<int>(w.text.size());
      x += w.width + 1;
    }
  }
  return words;
}

int WordAt(const std::vector<WordPlace>& words, int col, int row) {
  for (size_t n = 0; n < words.size(); ++n) {
    const WordPlace& w = words[n];
    if (row == w.row && col >= w.col && col < w.col + w.width) return static_cast<int>(n) + 1;
  }
  return 0;
}

}  // namespace

int WordChooser(Ui& ui, int col, int row, std::string_view prompt, std::string_view choices, int& choice,
                uint8_t fg, uint8_t bg) {
  std::vector<WordPlace> words = LayOutWords(col, row, prompt, choices);
  int count = static_cast<int>(words.size());
  if (count == 0) return kEsc;  // nothing to choose from
  choice = std::clamp(choice, 1, count);

  // What the chooser covers, put back on return.
  Screen before = ui.screen;
  CursorKeeper cursor(ui);
  int right = col + static_cast<int>(prompt.size()) - 1;
  for (const WordPlace& w : words) right = std::max(right, w.col + w.width - 1);
  int bottom = words.back().row;
  struct Restore {
    Ui& ui;
    const Screen& before;
    int col, row, right, bottom;
    ~Restore() { CopyRect(ui.screen, before, col, row, right, bottom); }
  } restore{ui, before, col, row, right, bottom};

  if (!prompt.empty()) WriteText(ui.screen, col, row, fg, bg, prompt);
  ShowCursor(ui.screen, false);
  for (;;) {
    for (int n = 1; n <= count; ++n) {
      const WordPlace& w = words[static_cast<size_t>(n - 1)];
      std::string shown = w.text;
      shown.resize(static_cast<size_t>(w.width), ' ');
      bool lit = n == choice;
      WriteText(ui.screen, w.col, w.row, lit ? bg : fg, lit ? fg : bg, shown);
    }
    Key key = ReadKey(ui);
    switch (key.code) {
      case kTab: case kSpace: case kRight: case kDown:
        choice = choice % count + 1;
        break;
      case kLeft: case kUp: case kShiftTab:
        choice = (choice + count - 2) % count + 1;
        break;
      case kHome: choice = 1; break;
      case kEnd: choice = count; break;
      case kEnter: case kEsc: case kMouseRight:
        return key.code;
      case kMouseLeft:
        if (int n = WordAt(words, key.col, key.row)) {
          choice = n;
          return kMouseLeft;
        }
        break;  // a click beside the words does nothing
      case kMouseMove:
        if (int n = WordAt(words, key.col, key.row)) choice = n;
        break;
      default:
        Beep(ui);
        break;
    }
  }
}

}  // namespace ui
