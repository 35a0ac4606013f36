// The data-entry form engine: numbered single-line fields bound to strings.
//
// The engine reads every key and first hands it to the key hook, which may
// consume it (key.code = 0), change it, move the cursor to another field
// (row), or ask for a refresh. Keys left over are the engine's: typing
// (insert or overwrite, checked against the field's picture), Backspace,
// Del, Left, Right, Home, End, Ins, Alt-D (empty the field), Alt-E (after
// "Erase all entries!  Are you sure? (Y/N)" empty all fields), Up/Down/ENTER/
// Tab/Shift-Tab and a left click to move between fields, ESC and the right
// button to end the form (when the form says so), F10 (the engine's own exit
// key: stores the current field, then ends). Any other key is rejected with
// the beep.
//
// A field's buffer is stored in its bound string when the cursor leaves the
// field (or the form ends through F10); then the leave hook runs for it.
//
// Bound strings hold bytes in the form's codec (text/codec.h; UTF-8 when
// none is set); buffers hold the characters. A buffer whose characters are
// still those loaded leaves its bound string untouched, byte for byte. A
// field holds at most as many BYTES as its picture is wide (so never more
// columns). Every key works on whole characters (a letter with its accents
// is one): the cursor, Backspace, Del, overwrite. A typed character the
// codec cannot write is refused with the beep and a message on the notice
// row; so is one that would make the field's bytes too many.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/codec.h"
#include "ui/key.h"
#include "ui/ui.h"

namespace ui {

// Picture characters: '#' a number character (digits, '-', '.', 'E', 'e'),
// '*' any printable character, 'A' a letter, '9' a digit. The picture's
// length is the field's width in columns and its limit in bytes; picture
// position n judges the field's n-th character.
struct FormField {
  int col = 1;
  int row = 1;
  std::string* bound = nullptr;
  std::string picture;
  int previous = 0;  // field number the cursor moves to with Up / Shift-Tab (0: stay)
  int next = 0;      // field number the cursor moves to with Down / ENTER / Tab (0: stay)
};

// refresh values a hook may set.
enum FormRefresh : int { kRefreshNone = 0, kRefreshField = 1, kRefreshAll = 2, kRefreshAllAndEnd = 99 };

using FormKeyHook = std::function<void(Key& key, int& row, int& refresh)>;
using FormLeaveHook = std::function<void(int row, int& refresh)>;

struct Form {
  std::vector<FormField> fields;  // field n is fields[n-1]
  std::vector<std::u32string> buffers;
  std::vector<std::u32string> loaded;  // each buffer's characters as last loaded from its bound string
  std::vector<std::optional<std::string>> loadedFrom;  // ... and the bound string they were decoded from
  std::string loadedCodec;             // the name of the codec they were decoded with
  // What each field last put on the screen: a field whose characters,
  // place and colours are the same and whose cells still hold that is not
  // drawn again.
  struct DrawnField {
    std::u32string chars;
    int col = 0, row = 0, width = 0;
    uint8_t fg = 0, bg = 0;
    std::vector<Cell> cells;  // its cells as drawn (empty: nothing known)
  };
  std::vector<DrawnField> drawn;
  const text::Codec* codec = nullptr;  // the bound strings' set; null: UTF-8
  FormKeyHook keyHook;
  FormLeaveHook leaveHook;
  bool escEnds = true;           // ESC ends the form
  bool rightButtonEnds = true;   // the right mouse button ends the form
  int messageRow = 23;           // row for the engine's own question (Alt-E)
  int noticeRow = 24;            // row for a refused character's message (until the next key)
  uint8_t fieldFg = kBlue, fieldBg = kLightGrey;     // fields without the cursor
  uint8_t activeFg = kWhite, activeBg = kBlue;       // the field with the cursor
  // Run state.
  int current = 1;         // field with the cursor
  int cursorPos = 0;       // 0-based character index in the current buffer (at a character's start)
  bool insertMode = true;
  Key previousKey;         // the key the engine handled before the present one
  Key exitKey;             // the key that ended the form
  bool noticeShown = false;  // the notice row holds a message; noticeBeneath what it covers
  std::array<Cell, kScreenCols> noticeBeneath{};
};

// Adds a field; returns its number (1-based).
int AddField(Form& form, const FormField& field);
// Reloads every buffer from its bound string and redraws all fields.
void RefreshFields(Ui& ui, Form& form);
// Reloads and redraws one field.
void RefreshField(Ui& ui, Form& form, int field);
// Puts the cursor on field n at character `pos` with `text` in its buffer,
// not yet stored in its bound string (as if just typed), and redraws the
// fields it leaves and enters.
void PutTypedText(Ui& ui, Form& form, int field, std::u32string text, int pos);
// Shows a message on the form's notice row (yellow on black, from column 2)
// until the next key; the row is then put back as it was.
void ShowFormNotice(Ui& ui, Form& form, std::string_view message);
// Runs the form from `startField` until it ends; returns the key that ended
// it (kEsc, kMouseRight, kF10, or kNoKey for a hook's refresh 99).
Key RunForm(Ui& ui, Form& form, int startField);

}  // namespace ui
