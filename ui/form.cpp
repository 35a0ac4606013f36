// The data-entry form engine.
//
// Invariants while a form runs:
//  - buffers[n-1] holds field n's characters; encoded they take at most the
//    field's width in bytes, and so never more than its width in columns;
//  - 0 <= cursorPos <= MaxCursor(current field), at the start of a character
//    (never between a letter and its accents): the cursor never leaves the
//    field's cells, so on a field with no free cell it rests on the last
//    character;
//  - only the engine's keys touch the buffers; the bound strings change only
//    when a field is stored (the cursor leaves it, or F10 ends the form).
//
// Drawing is incremental: typing redraws the current field, a move between
// fields redraws the two fields involved, and only a refresh of all fields
// (or Alt-E) redraws them all.
#include "ui/form.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ui/screen.h"
#include "ui/widget_parts.h"

namespace ui {
namespace {

// Colours of the engine's own question on the message row.
constexpr uint8_t kMessageFg = kYellow;
constexpr uint8_t kMessageBg = kBlack;
constexpr char kEraseAllQuestion[] = "Erase all entries!  Are you sure? (Y/N)";

bool ValidField(const Form& form, int n) { return n >= 1 && n <= static_cast<int>(form.fields.size()); }
FormField& FieldOf(Form& form, int n) { return form.fields[n - 1]; }
std::u32string& BufferOf(Form& form, int n) { return form.buffers[n - 1]; }
int Width(const FormField& field) { return static_cast<int>(field.picture.size()); }

const text::Codec& CodecOf(const Form& form) {
  static const text::Codec utf8 = text::Utf8Codec();
  return form.codec ? *form.codec : utf8;
}

// ---- Characters: a letter and the accents after it are one -----------------

// The starts of the characters of b.
std::vector<size_t> CharStarts(const std::u32string& b) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < b.size(); i = NextChar(b, i)) starts.push_back(i);
  return starts;
}

// Which character (0-based) begins at index i.
int CharNumber(const std::u32string& b, size_t i) {
  int n = 0;
  for (size_t k = 0; k < i && k < b.size(); k = NextChar(b, k)) ++n;
  return n;
}

int ColumnsBefore(const std::u32string& b, size_t i) { return Columns(std::u32string_view(b).substr(0, i)); }

// The last position the cursor may take in field n: after the text while
// a cell is free there, else on the last character.
int MaxCursor(Form& form, int n) {
  const std::u32string& b = BufferOf(form, n);
  if (Columns(b) < Width(FieldOf(form, n))) return static_cast<int>(b.size());
  return static_cast<int>(PreviousChar(b, b.size()));
}

bool IsNumberChar(char32_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'E' || c == 'e'; }

// Whether character c may stand at character position pos of the picture.
// A byte of the document that does not decode (an escape) stands where any
// character may.
bool PictureAllows(const std::string& picture, int pos, char32_t c) {
  if (pos < 0 || pos >= static_cast<int>(picture.size())) return false;
  const char p = picture[static_cast<size_t>(pos)];
  if (text::IsEscape(c)) return p != '#' && p != 'A' && p != '9';
  if (!IsTypedChar(static_cast<int>(c))) return false;
  switch (p) {
    case '#': return IsNumberChar(c);
    case 'A': return text::IsLetter(c);
    case '9': return c >= '0' && c <= '9';
    default: return true;  // '*' and anything unknown: any printable character
  }
}

// Whether an edit that turns `before` into `after` keeps the picture: every
// character position whose character changed must allow its new one.
// (Deleting shifts the rest left, so Del at column 1 of "2 PLAC x" would put
// the blank where the level must stand.) Positions the edit left as they
// were are not judged.
bool EditKeepsPicture(const std::string& picture, const std::u32string& before, const std::u32string& after) {
  const std::vector<size_t> b = CharStarts(before), a = CharStarts(after);
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t aEnd = i + 1 < a.size() ? a[i + 1] : after.size();
    if (i < b.size()) {
      const size_t bEnd = i + 1 < b.size() ? b[i + 1] : before.size();
      if (std::u32string_view(before).substr(b[i], bEnd - b[i]) == std::u32string_view(after).substr(a[i], aEnd - a[i]))
        continue;
    }
    if (!PictureAllows(picture, static_cast<int>(i), after[a[i]])) return false;
  }
  return true;
}

// Equal bytes are equal characters and equal cells (a cell's padding that
// differs only costs a redraw).
bool SameBytes(const std::u32string& a, const std::u32string& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char32_t)) == 0;
}
bool SameBytes(const std::vector<Cell>& a, const Cell* b, int count) {
  return a.size() == static_cast<size_t>(count) && std::memcmp(a.data(), b, a.size() * sizeof(Cell)) == 0;
}

void DrawField(Ui& ui, Form& form, int n) {
  const FormField& field = FieldOf(form, n);
  const bool active = n == form.current;
  const uint8_t fg = active ? form.activeFg : form.fieldFg, bg = active ? form.activeBg : form.fieldBg;
  const int width = Width(field);
  const std::u32string& chars = BufferOf(form, n);
  // Drawing writes only the cells from the field's column to its end, and
  // the same cells again for the same characters and colours.
  const int first = std::max(field.col, 1), last = std::min(field.col + width - 1, kScreenCols);
  const bool cacheable = field.row >= 1 && field.row <= kScreenRows && field.col >= 1 && first <= last;
  form.drawn.resize(form.fields.size());
  Form::DrawnField& drawn = form.drawn[static_cast<size_t>(n - 1)];
  Cell* const cells = cacheable ? &CellAt(ui.screen, first, field.row) : nullptr;
  if (cacheable && !drawn.cells.empty() && drawn.col == field.col && drawn.row == field.row && drawn.width == width &&
      drawn.fg == fg && drawn.bg == bg && SameBytes(drawn.chars, chars) && SameBytes(drawn.cells, cells, last - first + 1))
    return;
  const int used = WriteChars(ui.screen, field.col, field.row, fg, bg, chars, width);
  if (used < width) WriteChars(ui.screen, field.col + used, field.row, fg, bg, std::u32string(width - used, U' '), width - used);
  if (!cacheable) return;
  drawn.chars = chars;
  drawn.col = field.col;
  drawn.row = field.row;
  drawn.width = width;
  drawn.fg = fg;
  drawn.bg = bg;
  drawn.cells.assign(cells, cells + (last - first + 1));
}

// The characters of field n's bound string, as many as fit the field's
// bytes. A bound string that has not changed since its last load is not
// decoded again (the fields are reloaded after almost every key).
void LoadBuffer(Form& form, int n) {
  const FormField& field = FieldOf(form, n);
  std::u32string& b = BufferOf(form, n);
  std::u32string& loaded = form.loaded[static_cast<size_t>(n - 1)];
  std::optional<std::string>& from = form.loadedFrom[static_cast<size_t>(n - 1)];
  const std::string none;
  const std::string& bytes = field.bound ? *field.bound : none;
  const text::Codec& codec = CodecOf(form);
  if (codec.name != form.loadedCodec) {  // another document's set: nothing decoded before counts
    for (std::optional<std::string>& f : form.loadedFrom) f.reset();
    form.loadedCodec = codec.name;
  }
  if (from && bytes == *from) {
    b = loaded;
    return;
  }
  std::vector<size_t> offsets;
  std::u32string chars = text::DecodeWithOffsets(codec, bytes, offsets);
  const size_t width = static_cast<size_t>(Width(field));
  size_t keep = 0;
  while (keep < chars.size()) {
    size_t next = NextChar(chars, keep);
    size_t end = next < chars.size() ? offsets[next] : bytes.size();
    if (end > width) break;
    keep = next;
  }
  chars.resize(keep);
  b = chars;
  loaded = std::move(chars);
  from = bytes;
}

// Stores field n's buffer in its bound string. Characters that are still
// those loaded leave the bound string as it is (a longer one keeps its tail,
// and no byte of an untouched line changes).
void StoreField(Form& form, int n) {
  const FormField& field = FieldOf(form, n);
  if (!field.bound) return;
  const std::u32string& buffer = BufferOf(form, n);
  std::u32string& loaded = form.loaded[static_cast<size_t>(n - 1)];
  if (buffer == loaded) return;
  std::string bytes;
  if (!text::Encode(CodecOf(form), buffer, bytes)) return;  // cannot happen: typing checks every character
  *field.bound = std::move(bytes);
  loaded = buffer;
  form.loadedFrom[static_cast<size_t>(n - 1)] = *field.bound;
}

void ClampCursor(Form& form) {
  if (!ValidField(form, form.current)) return;
  const std::u32string& b = BufferOf(form, form.current);
  form.cursorPos = std::clamp(form.cursorPos, 0, MaxCursor(form, form.current));
  // Never inside a character.
  while (form.cursorPos > 0 && form.cursorPos < static_cast<int>(b.size()) &&
         text::IsCombining(b[static_cast<size_t>(form.cursorPos)]))
    --form.cursorPos;
}

void PlaceCursor(Ui& ui, Form& form) {
  if (!ValidField(form, form.current)) return;
  const FormField& field = FieldOf(form, form.current);
  SetCursor(ui.screen, field.col + ColumnsBefore(BufferOf(form, form.current), static_cast<size_t>(form.cursorPos)),
            field.row);
  ShowCursor(ui.screen, true);
}

// ---- The notice row ----

void ShowNotice(Ui& ui, Form& form, std::string_view message) {
  const int row = std::clamp(form.noticeRow, 1, kScreenRows);
  if (!form.noticeShown) form.noticeBeneath = ui.screen.cells[row - 1];
  form.noticeShown = true;
  std::u32string shown = text::FromUtf8(message);
  WriteChars(ui.screen, 2, row, kMessageFg, kMessageBg, shown, kScreenCols - 2);
  const int used = Columns(shown);
  if (used < kScreenCols - 2)
    WriteChars(ui.screen, 2 + used, row, kMessageFg, kMessageBg, std::u32string(kScreenCols - 2 - used, U' '));
}

void ClearNotice(Ui& ui, Form& form) {
  if (!form.noticeShown) return;
  form.noticeShown = false;
  ui.screen.cells[std::clamp(form.noticeRow, 1, kScreenRows) - 1] = form.noticeBeneath;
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

// The character shown in the given column (0-based) of a field: the index
// of its start, or the text's end past it.
int CharAtColumn(const std::u32string& b, int column) {
  int col = 0;
  for (size_t i = 0; i < b.size(); i = NextChar(b, i)) {
    col += Columns(std::u32string_view(b).substr(i, NextChar(b, i) - i));
    if (col > column) return static_cast<int>(i);
  }
  return static_cast<int>(b.size());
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

// Whether `after` can be the field's text: the set holds every character
// and the bytes fit the field. A refusal beeps and says why.
bool Fits(Ui& ui, Form& form, const FormField& field, const std::u32string& after) {
  std::string bytes;
  char32_t bad = 0;
  const text::Codec& codec = CodecOf(form);
  if (!text::Encode(codec, after, bytes, &bad)) {
    Beep(ui);
    ShowNotice(ui, form, "\u201C" + text::ToUtf8(std::u32string(1, bad)) + "\u201D cannot be written in " + codec.name);
    return false;
  }
  if (bytes.size() > static_cast<size_t>(Width(field))) {
    Beep(ui);
    ShowNotice(ui, form, "No room: the line holds at most " + std::to_string(Width(field)) + " bytes");
    return false;
  }
  return true;
}

void TypeChar(Ui& ui, Form& form, char32_t c) {
  const FormField& field = FieldOf(form, form.current);
  std::u32string& buffer = BufferOf(form, form.current);
  const int width = Width(field);
  const size_t pos = static_cast<size_t>(form.cursorPos);
  std::u32string after = buffer;
  if (text::IsCombining(c)) {
    // An accent typed alone joins the character before the cursor.
    if (pos == 0) {
      Beep(ui);
      return;
    }
    after.insert(pos, 1, c);
  } else {
    const bool overwrite = !form.insertMode && pos < buffer.size();
    if (!PictureAllows(field.picture, CharNumber(buffer, pos), c)) {
      Beep(ui);
      return;
    }
    if (overwrite) after.replace(pos, NextChar(buffer, pos) - pos, 1, c);
    else after.insert(pos, 1, c);
    if (Columns(after) > width || !EditKeepsPicture(field.picture, buffer, after)) {
      Beep(ui);
      return;
    }
  }
  if (!Fits(ui, form, field, after)) return;
  buffer = std::move(after);
  form.cursorPos = static_cast<int>(NextChar(buffer, pos));
  ClampCursor(form);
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
  std::u32string& buffer = BufferOf(form, cur);
  auto neighbour = [&](int n) { return ValidField(form, n) ? n : cur; };

  if (IsTypedChar(key.code)) {
    TypeChar(ui, form, static_cast<char32_t>(key.code));
    return {};
  }
  switch (key.code) {
    case kNoKey:
    case kMouseMove:
      return {};
    case kBackspace:
    case kDel: {
      const size_t pos = static_cast<size_t>(form.cursorPos);
      if (key.code == kBackspace ? pos == 0 : pos >= buffer.size()) return {};
      const size_t at = key.code == kBackspace ? PreviousChar(buffer, pos) : pos;
      std::u32string after = buffer;
      after.erase(at, NextChar(buffer, at) - at);
      if (!EditKeepsPicture(field.picture, buffer, after)) {
        Beep(ui);
        return {};
      }
      buffer = std::move(after);
      form.cursorPos = static_cast<int>(at);
      ClampCursor(form);
      DrawField(ui, form, cur);
      return {};
    }
    case kLeft:
      form.cursorPos = static_cast<int>(PreviousChar(buffer, static_cast<size_t>(form.cursorPos)));
      return {};
    case kRight:
      form.cursorPos = std::min(MaxCursor(form, cur), static_cast<int>(NextChar(buffer, static_cast<size_t>(form.cursorPos))));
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
        form.cursorPos = CharAtColumn(buffer, key.col - field.col);
        ClampCursor(form);
      } else if (MoveTo(ui, form, target, CharAtColumn(BufferOf(form, target), key.col - FieldOf(form, target).col))) {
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

void ShowFormNotice(Ui& ui, Form& form, std::string_view message) { ShowNotice(ui, form, message); }

int AddField(Form& form, const FormField& field) {
  form.fields.push_back(field);
  form.buffers.resize(form.fields.size());
  form.loaded.resize(form.fields.size());
  form.loadedFrom.resize(form.fields.size());
  int n = static_cast<int>(form.fields.size());
  LoadBuffer(form, n);
  return n;
}

void RefreshField(Ui& ui, Form& form, int field) {
  if (!ValidField(form, field)) return;
  form.buffers.resize(form.fields.size());
  form.loaded.resize(form.fields.size());
  form.loadedFrom.resize(form.fields.size());
  LoadBuffer(form, field);
  if (field == form.current) ClampCursor(form);
  DrawField(ui, form, field);
}

void PutTypedText(Ui& ui, Form& form, int field, std::u32string text, int pos) {
  if (!ValidField(form, field)) return;
  form.buffers.resize(form.fields.size());
  const int old = form.current;
  form.current = field;
  form.buffers[static_cast<size_t>(field - 1)] = std::move(text);
  form.cursorPos = pos;
  ClampCursor(form);
  if (ValidField(form, old) && old != field) DrawField(ui, form, old);
  DrawField(ui, form, field);
}

void RefreshFields(Ui& ui, Form& form) {
  form.buffers.resize(form.fields.size());
  form.loaded.resize(form.fields.size());
  form.loadedFrom.resize(form.fields.size());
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
    ClearNotice(ui, form);  // a refused character's message lasts until the next key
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
