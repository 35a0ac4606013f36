// The data-entry form engine.
//
// Invariants while a form runs:
//  - buffers[n-1] holds field n's text, at most its width long;
//  - 0 <= cursorPos <= MaxCursor(current field): the cursor never leaves the
//    field's cells, so on a full field it rests on the last character;
//  - only the engine's keys touch the buffers; the bound strings change only
//    when a field is stored (the cursor leaves it, or F10 ends the form).
//
// Drawing is incremental: typing redraws the current field, a move between
// fields redraws the two fields involved, and only a refresh of all fields
// (or Alt-E) redraws them all.
#include "ui/form.h"

#include <algorithm>
#include <array>

#include "ui/widget_parts.h"

namespace ui {
namespace {

// Colours of the engine's own question on the message row.
constexpr uint8_t kMessageFg = kYellow;
constexpr uint8_t kMessageBg = kBlack;
constexpr char kEraseAllQuestion[] = "Erase all entries!  Are you sure? (Y/N)";

bool ValidField(const Form& form, int n) { return n >= 1 && n <= static_cast<int>(form.fields.size()); }
FormField& FieldOf(Form& form, int n) { return form.fields[n - 1]; }
std::string& BufferOf(Form& form, int n) { return form.buffers[n - 1]; }
int Width(const FormField& field) { return static_cast<int>(field.picture.size()); }

// The last position the cursor may take in field n.
int MaxCursor(Form& form, int n) {
  int width = Width(FieldOf(form, n));
  int len = static_cast<int>(BufferOf(form, n).size());
  return std::max(0, std::min(len, width - 1));
}

bool IsNumberChar(int c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e'; }
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether character c may stand at 0-based column pos of the picture.
bool PictureAllows(const std::string& picture, int pos, int c) {
  if (!IsTypedChar(c) || pos < 0 || pos >= static_cast<int>(picture.size())) return false;
  switch (picture[pos]) {
    case '#': return IsNumberChar(c);
    case 'A': return IsLetter(c);
    case '9': return c >= '0' && c <= '9';
    default: return true;  // '*' and anything unknown: any printable character
  }
}

// Whether an edit that turns `before` into `after` keeps the picture: every
// column whose character changed must allow its new one. (Deleting shifts
// the rest left, so Del at column 1 of "2 PLAC x" would put the blank where
// the level must stand.) Columns the edit left as they were are not judged.
bool EditKeepsPicture(const std::string& picture, const std::string& before, const std::string& after) {
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < before.size() && before[i] == after[i]) continue;
    if (!PictureAllows(picture, static_cast<int>(i), static_cast<unsigned char>(after[i]))) return false;
  }
  return true;
}

void DrawField(Ui& ui, Form& form, int n) {
  const FormField& field = FieldOf(form, n);
  std::string text = BufferOf(form, n);
  text.resize(Width(field), ' ');
  bool active = n == form.current;
  WriteText(ui.screen, field.col, field.row, active ? form.activeFg : form.fieldFg,
            active ? form.activeBg : form.fieldBg, text);
}

void LoadBuffer(Form& form, int n) {
  const FormField& field = FieldOf(form, n);
  BufferOf(form, n) = field.bound ? field.bound->substr(0, Width(field)) : std::string();
}

// Stores field n's buffer in its bound string. A bound string longer than
// the field keeps its tail as long as the visible part was not changed.
void StoreField(Form& form, int n) {
  const FormField& field = FieldOf(form, n);
  if (!field.bound) return;
  const std::string& buffer = BufferOf(form, n);
  size_t width = Width(field);
  if (field.bound->size() > width && field.bound->compare(0, width, buffer) == 0) return;
  *field.bound = buffer;
}

void ClampCursor(Form& form) {
  if (ValidField(form, form.current)) form.cursorPos = std::clamp(form.cursorPos, 0, MaxCursor(form, form.current));
}

void PlaceCursor(Ui& ui, Form& form) {
  if (!ValidField(form, form.current)) return;
  const FormField& field = FieldOf(form, form.current);
  SetCursor(ui.screen, field.col + form.cursorPos, field.row);
  ShowCursor(ui.screen, true);
}

// Carries out a hook's refresh request; returns true when the form must end.
bool ApplyRefresh(Ui& ui, Form& form, int refresh) {
  switch (refresh) {
    case kRefreshField:
      if (ValidField(form, form.current)) RefreshField(ui, form, form.current);
      return false;
    case kRefreshAll:
      RefreshFields(ui, form);
      return false;
    case kRefreshAllAndEnd:
      RefreshFields(ui, form);
      return true;
    default:
      return false;
  }
}

// Stores field n and runs the leave hook for it. Returns true when the
// hook's refresh ended the form.
bool LeaveField(Ui& ui, Form& form, int n) {
  StoreField(form, n);
  if (!form.leaveHook) return false;
  int refresh = kRefreshNone;
  form.leaveHook(n, refresh);
  return ApplyRefresh(ui, form, refresh);
}

// Leaves the current field the ordinary way and enters field `target` at
// position `pos`. Returns true when the leave hook ended the form.
bool MoveTo(Ui& ui, Form& form, int target, int pos) {
  int old = form.current;
  if (LeaveField(ui, form, old)) return true;
  form.current = target;
  form.cursorPos = pos;
  ClampCursor(form);
  if (old != target) DrawField(ui, form, old);
  DrawField(ui, form, target);
  return false;
}

// The field under a mouse cell, or 0.
int FieldAt(const Form& form, int col, int row) {
  for (size_t i = 0; i < form.fields.size(); ++i) {
    const FormField& f = form.fields[i];
    if (f.row == row && col >= f.col && col < f.col + Width(f)) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Asks the Alt-E question on the message row; the row is restored after.
bool ConfirmEraseAll(Ui& ui, Form& form) {
  int row = form.messageRow;
  if (row < 1 || row > kScreenRows) row = kScreenRows;
  CursorKeeper cursor(ui);
  struct RestoreRow {
    Ui& ui; int row; std::array<Cell, kScreenCols> cells;
    ~RestoreRow() { ui.screen.cells[row - 1] = cells; }
  } restore{ui, row, ui.screen.cells[row - 1]};

  std::string text = kEraseAllQuestion;
  text.resize(kScreenCols - 2, ' ');
  WriteText(ui.screen, 2, row, kMessageFg, kMessageBg, text);
  SetCursor(ui.screen, 2 + static_cast<int>(sizeof(kEraseAllQuestion) - 1), row);
  ShowCursor(ui.screen, true);
  for (;;) {
    Key key = ReadKey(ui);
    if (key.code == 'Y' || key.code == 'y') return true;
    if (key.code == 'N' || key.code == 'n' || key.code == kEsc || key.code == kMouseRight) return false;
    if (key.code != kMouseMove) Beep(ui);
  }
}

void TypeChar(Ui& ui, Form& form, int c) {
  const FormField& field = FieldOf(form, form.current);
  std::string& buffer = BufferOf(form, form.current);
  int width = Width(field);
  int pos = form.cursorPos;
  bool overwrite = !form.insertMode && pos < static_cast<int>(buffer.size());
  if (!PictureAllows(field.picture, pos, c) || (!overwrite && static_cast<int>(buffer.size()) >= width)) {
    Beep(ui);
    return;
  }
  std::string after = buffer;
  if (overwrite) {
    after[pos] = static_cast<char>(c);
  } else {
    after.insert(after.begin() + pos, static_cast<char>(c));
  }
  if (!EditKeepsPicture(field.picture, buffer, after)) {
    Beep(ui);
    return;
  }
  buffer = std::move(after);
  form.cursorPos = std::min(pos + 1, width - 1);
  DrawField(ui, form, form.current);
}

struct Outcome {
  bool ended = false;
  Key exit;
};

Outcome Ended(Key exit) { return {true, exit}; }

// The engine's own handling of a key the hook left.
Outcome HandleKey(Ui& ui, Form& form, const Key& key) {
  const int cur = form.current;
  const FormField& field = FieldOf(form, cur);
  std::string& buffer = BufferOf(form, cur);
  auto neighbour = [&](int n) { return ValidField(form, n) ? n : cur; };

  if (IsTypedChar(key.code)) {
    TypeChar(ui, form, key.code);
    return {};
  }
  switch (key.code) {
    case kNoKey:
    case kMouseMove:
      return {};
    case kBackspace:
    case kDel: {
      const int at = key.code == kBackspace ? form.cursorPos - 1 : form.cursorPos;
      if (at < 0 || at >= static_cast<int>(buffer.size())) return {};
      std::string after = buffer;
      after.erase(static_cast<size_t>(at), 1);
      if (!EditKeepsPicture(field.picture, buffer, after)) {
        Beep(ui);
        return {};
      }
      buffer = std::move(after);
      form.cursorPos = at;
      ClampCursor(form);
      DrawField(ui, form, cur);
      return {};
    }
    case kLeft:
      form.cursorPos = std::max(0, form.cursorPos - 1);
      return {};
    case kRight:
      form.cursorPos = std::min(MaxCursor(form, cur), form.cursorPos + 1);
      return {};
    case kHome:
      form.cursorPos = 0;
      return {};
    case kEnd:
      form.cursorPos = MaxCursor(form, cur);
      return {};
    case kIns:
      form.insertMode = !form.insertMode;
      return {};
    case kUp:
    case kShiftTab:
      if (MoveTo(ui, form, neighbour(field.previous), 0)) return Ended(Key{});
      return {};
    case kDown:
    case kEnter:
    case kTab:
      if (MoveTo(ui, form, neighbour(field.next), 0)) return Ended(Key{});
      return {};
    case kMouseLeft: {
      int target = FieldAt(form, key.col, key.row);
      if (target == 0) {
        Beep(ui);
      } else if (target == cur) {
        form.cursorPos = key.col - field.col;
        ClampCursor(form);
      } else if (MoveTo(ui, form, target, key.col - FieldOf(form, target).col)) {
        return Ended(Key{});
      }
      return {};
    }
    case kEsc:
      if (form.escEnds) return Ended(key);
      break;
    case kMouseRight:
      if (form.rightButtonEnds) return Ended(key);
      break;
    case kF10:
      return Ended(LeaveField(ui, form, cur) ? Key{} : key);
    default:
      if (key.code == AltLetter('d')) {
        buffer.clear();
        form.cursorPos = 0;
        DrawField(ui, form, cur);
        return {};
      }
      if (key.code == AltLetter('e')) {
        if (ConfirmEraseAll(ui, form)) {
          for (size_t i = 0; i < form.buffers.size(); ++i) {
            form.buffers[i].clear();
            DrawField(ui, form, static_cast<int>(i) + 1);
          }
          form.cursorPos = 0;
        }
        return {};
      }
      break;
  }
  Beep(ui);
  return {};
}

// A form without fields still reads keys, so that ESC or F10 can end it.
Key RunEmptyForm(Ui& ui, Form& form) {
  for (;;) {
    Key key = WaitForKey(ui);
    int row = 0, refresh = kRefreshNone;
    if (form.keyHook) form.keyHook(key, row, refresh);
    form.previousKey = key;
    if (refresh == kRefreshAllAndEnd) return Key{};
    if (key.code == kNoKey || key.code == kMouseMove) continue;
    if ((key.code == kEsc && form.escEnds) || (key.code == kMouseRight && form.rightButtonEnds) ||
        key.code == kF10) {
      return key;
    }
    Beep(ui);
  }
}

}  // namespace

int AddField(Form& form, const FormField& field) {
  form.fields.push_back(field);
  form.buffers.resize(form.fields.size());
  int n = static_cast<int>(form.fields.size());
  LoadBuffer(form, n);
  return n;
}

void RefreshField(Ui& ui, Form& form, int field) {
  if (!ValidField(form, field)) return;
  form.buffers.resize(form.fields.size());
  LoadBuffer(form, field);
  if (field == form.current) ClampCursor(form);
  DrawField(ui, form, field);
}

void RefreshFields(Ui& ui, Form& form) {
  form.buffers.resize(form.fields.size());
  for (int n = 1; n <= static_cast<int>(form.fields.size()); ++n) LoadBuffer(form, n);
  ClampCursor(form);
  for (int n = 1; n <= static_cast<int>(form.fields.size()); ++n) DrawField(ui, form, n);
}

Key RunForm(Ui& ui, Form& form, int startField) {
  form.exitKey = Key{};
  if (form.fields.empty()) {
    form.exitKey = RunEmptyForm(ui, form);
    return form.exitKey;
  }
  form.current = ValidField(form, startField) ? startField : 1;
  form.cursorPos = 0;
  RefreshFields(ui, form);
  PlaceCursor(ui, form);

  for (;;) {
    // Pointer motion is no key for the form: neither the hook nor the
    // previous key sees it, so moving the mouse between two Downs changes
    // nothing.
    Key key = WaitForKey(ui);
    int row = form.current;
    int refresh = kRefreshNone;
    if (form.keyHook) form.keyHook(key, row, refresh);

    Outcome outcome;
    if (ApplyRefresh(ui, form, refresh)) {
      outcome = Ended(Key{});
    } else if (row != form.current && ValidField(form, row) && MoveTo(ui, form, row, 0)) {
      outcome = Ended(Key{});
    } else {
      outcome = HandleKey(ui, form, key);
    }
    form.previousKey = key;
    if (outcome.ended) {
      form.exitKey = outcome.exit;
      ShowCursor(ui.screen, false);
      return form.exitKey;
    }
    PlaceCursor(ui, form);
  }
}

}  // namespace ui
