// The pick list: rows in a framed window of their own, one highlighted,
// optionally tagged with SPACE.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "ui/widget_parts.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr int kTopFrameRow = 4;
constexpr int kMostVisible = 20;  // rows 5..24 with the bottom frame on row 25
constexpr int kChrome = 5;        // frame, tag mark, blank | text | blank, frame
constexpr uint8_t kListFg = kYellow, kListBg = kBlue, kLitBg = kRed;
constexpr char32_t kTagMark = U'√';
constexpr char32_t kMoreAbove = U'↑', kMoreBelow = U'↓';  // on the frame
constexpr int kLastTaggableRow = 255;

// A row's characters: the document's through its codec, else program text.
std::u32string RowChars(const std::string& row, const text::Codec* codec) {
  return codec ? text::Decode(*codec, row) : text::FromUtf8(row);
}

// The columns of a row shown at most `width` wide, without trailing blanks.
size_t ShownLength(const std::u32string& row, int width) {
  std::u32string_view v(row);
  while (!v.empty() && Columns(v) > width) v.remove_suffix(1);
  while (!v.empty() && v.back() == U' ') v.remove_suffix(1);
  return static_cast<size_t>(Columns(v));
}

struct ListRun {
  Ui& ui;
  const std::vector<std::string>& rows;
  PickListState& state;
  int count = 0;
  int col1 = 1, col2 = 1, textWidth = 1, visible = 1;
  int top = 1;  // first row shown
  int lit = 1;  // highlighted row

  int Bottom() const { return kTopFrameRow + visible + 1; }

  void LayOut(int width) {
    size_t longest = 1;
    for (const std::string& row : rows) longest = std::max(longest, ShownLength(RowChars(row, state.codec), width));
    textWidth = static_cast<int>(std::min<size_t>(longest, kScreenCols - kChrome));
    int total = textWidth + kChrome;
    col1 = (kScreenCols - total) / 2 + 1;
    col2 = col1 + total - 1;
    visible = std::min(count, kMostVisible);
  }

  void KeepLitVisible() {
    lit = std::clamp(lit, 1, count);
    if (lit < top) top = lit;
    if (lit >= top + visible) top = lit - visible + 1;
    top = std::clamp(top, 1, std::max(1, count - visible + 1));
  }

  void Draw() {
    DrawFrame(ui.screen, col1, kTopFrameRow, col2, Bottom(), kListFg, kListBg, kFrameSingle);
    for (int i = 0; i < visible; ++i) {
      int r = top + i;
      uint8_t bg = r == lit ? kLitBg : kListBg;
      std::u32string line(2, U' ');
      if (r <= kLastTaggableRow && state.tagFlags[static_cast<size_t>(r)]) line[0] = kTagMark;
      const int row = kTopFrameRow + 1 + i;
      WriteChars(ui.screen, col1 + 1, row, kListFg, bg, line);
      int used = 2 + WriteChars(ui.screen, col1 + 3, row, kListFg, bg,
                                RowChars(rows[static_cast<size_t>(r - 1)], state.codec), textWidth);
      const int total = textWidth + 3;
      if (used < total) WriteChars(ui.screen, col1 + 1 + used, row, kListFg, bg, std::u32string(total - used, U' '));
    }
    if (top > 1) CellAt(ui.screen, col2 - 1, kTopFrameRow).ch = kMoreAbove;
    if (top + visible <= count) CellAt(ui.screen, col2 - 1, Bottom()).ch = kMoreBelow;
  }

  // The row under the pointer, 0 when it is not over one.
  int RowAt(int col, int row) const {
    if (col <= col1 || col >= col2 || row <= kTopFrameRow || row >= Bottom()) return 0;
    return top + row - kTopFrameRow - 1;
  }

  // Handles one key; returns true when the list closes.
  bool Handle(const Key& key) {
    if (std::find(state.exitKeys.begin(), state.exitKeys.end(), key.code) != state.exitKeys.end()) return true;
    if (state.typedCloses && IsTypedChar(key.code) && key.code != kSpace) return true;
    switch (key.code) {
      case kUp: --lit; break;
      case kDown: ++lit; break;
      case kPgUp: lit -= visible; top -= visible; break;
      case kPgDn: lit += visible; top += visible; break;
      case kHome: lit = 1; break;
      case kEnd: lit = count; break;
      case kEnter: case kEsc: case kMouseRight:
        return true;
      case kMouseLeft:
        // The button closes the list as a choice; over a row it chooses that row.
        if (int r = RowAt(key.col, key.row)) lit = r;
        return true;
      case kMouseMove:
        if (int r = RowAt(key.col, key.row)) lit = r;
        break;
      case kSpace:
        if (state.tagging && lit <= kLastTaggableRow) {
          uint8_t& flag = state.tagFlags[static_cast<size_t>(lit)];
          flag = flag ? 0 : 1;
        } else {
          Beep(ui);
        }
        break;
      default:
        Beep(ui);
        break;
    }
    KeepLitVisible();
    return false;
  }
};

}  // namespace

void RunPickList(Ui& ui, const std::vector<std::string>& rows, int width, PickListState& state) {
  state.tagFlags.fill(0);
  ListRun run{ui, rows, state};
  run.count = static_cast<int>(rows.size());
  if (run.count == 0) {  // nothing to pick: closes at once as a cancel
    state.chosenRow = 0;
    state.exitKey = Key{kEsc};
    return;
  }
  run.LayOut(width);
  run.lit = state.chosenRow;
  run.top = 1;
  run.KeepLitVisible();

  ScopedPopUp window(ui, run.col1, kTopFrameRow, run.col2, run.Bottom(), kListFg, kListBg, kFrameSingle);
  ShowCursor(ui.screen, false);
  for (;;) {
    run.Draw();
    state.chosenRow = run.lit;
    Key key = ReadKey(ui);
    bool closes = run.Handle(key);
    state.chosenRow = run.lit;
    if (closes) {
      state.exitKey = key;
      return;
    }
  }
}

}  // namespace ui
