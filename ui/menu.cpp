// The pull-down menu: a bar of headings on row 2 and, under the highlighted
// heading, its pull-down of items.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "ui/widget_parts.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr int kBarRow = 2;
constexpr int kFirstHeadingCol = 7;
constexpr int kHeadingGap = 5;  // blank columns between headings
constexpr uint8_t kMenuFg = kYellow, kMenuBg = kBlue;
constexpr uint8_t kLitBg = kRed;           // the highlighted entry: yellow on red
constexpr uint8_t kHotKeyFg = kLightCyan;  // the hot-key letter

struct Heading {
  std::string title;
  int col = 0;
  std::vector<std::string> items;
};

struct Rect {
  int col1 = 0, row1 = 0, col2 = -1, row2 = -1;  // empty when col2 < col1
};

// The definition: "\Title" opens a heading, other entries are its items, the
// entry "\\" ends it. Empty entries and items before the first heading are
// not part of the menu.
std::vector<Heading> ParseMenu(const std::vector<std::string>& definition) {
  std::vector<Heading> headings;
  for (const std::string& entry : definition) {
    if (entry == "\\\\") break;
    if (entry.empty()) continue;
    if (entry.front() == '\\') {
      headings.push_back({entry.substr(1), 0, {}});
    } else if (!headings.empty()) {
      headings.back().items.push_back(entry);
    }
  }
  int col = kFirstHeadingCol;
  for (Heading& h : headings) {
    h.col = col;
    col += static_cast<int>(h.title.size()) + kHeadingGap;
  }
  return headings;
}

// The pull-down's frame: top on row 3, left under the heading, moved left
// when it would pass the right edge.
Rect PullDownRect(const Heading& h) {
  size_t width = 0;
  for (const std::string& item : h.items) width = std::max(width, item.size());
  Rect r;
  r.col1 = h.col;
  r.col2 = r.col1 + static_cast<int>(width) + 1;
  if (r.col2 > kScreenCols) {
    r.col1 = std::max(1, r.col1 - (r.col2 - kScreenCols));
    r.col2 = std::min(r.col2, kScreenCols);
  }
  r.row1 = kBarRow + 1;
  r.row2 = r.row1 + static_cast<int>(h.items.size()) + 1;
  return r;
}

// An entry with its hot-key letter picked out.
void WriteEntry(Ui& ui, int col, int row, std::string_view text, bool lit) {
  uint8_t bg = lit ? kLitBg : kMenuBg;
  WriteText(ui.screen, col, row, kMenuFg, bg, text);
  int hot = HotKeyIndex(text);
  if (hot >= 0) WriteText(ui.screen, col + hot, row, kHotKeyFg, bg, text.substr(static_cast<size_t>(hot), 1));
}

struct MenuRun {
  Ui& ui;
  std::vector<Heading> headings;
  Screen under;     // the screen as it was when the menu started
  Rect drawnPullDown;
  int main = 1;     // highlighted heading, 1-based
  bool open = false;
  int sub = 0;      // highlighted item of the open pull-down, 1-based (0: it has none)

  int Count() const { return static_cast<int>(headings.size()); }
  const Heading& Current() const { return headings[static_cast<size_t>(main - 1)]; }
  int Items() const { return static_cast<int>(Current().items.size()); }

  void Open(int heading) {
    main = heading;
    open = true;
    sub = Items() > 0 ? 1 : 0;
  }

  void ErasePullDown() {
    const Rect& r = drawnPullDown;
    CopyRect(ui.screen, under, r.col1, r.row1, r.col2, r.row2);
    drawnPullDown = Rect{};
  }

  // The bar's blank row, once: later draws rewrite only the headings, so
  // whatever an idle routine keeps on the bar row (the clock) stays there.
  void DrawBarRow() { FillRect(ui.screen, 1, kBarRow, kScreenCols, kBarRow, kMenuFg, kMenuBg); }

  void Draw() {
    ErasePullDown();
    for (int h = 1; h <= Count(); ++h) {
      const Heading& heading = headings[static_cast<size_t>(h - 1)];
      WriteEntry(ui, heading.col, kBarRow, heading.title, h == main);
    }
    if (!open) return;
    Rect r = PullDownRect(Current());
    DrawFrame(ui.screen, r.col1, r.row1, r.col2, r.row2, kMenuFg, kMenuBg, kFrameSingle);
    int width = r.col2 - r.col1 - 1;
    for (int i = 1; i <= Items(); ++i) {
      std::string text = Current().items[static_cast<size_t>(i - 1)];
      text.resize(static_cast<size_t>(width), ' ');
      WriteEntry(ui, r.col1 + 1, r.row1 + i, text, i == sub);
    }
    drawnPullDown = r;
  }

  void RestoreUnder() {
    ErasePullDown();
    CopyRect(ui.screen, under, 1, kBarRow, kScreenCols, kBarRow);
  }

  int HeadingAt(int col, int row) const {
    if (row != kBarRow) return 0;
    for (int h = 1; h <= Count(); ++h) {
      const Heading& heading = headings[static_cast<size_t>(h - 1)];
      if (col >= heading.col && col < heading.col + static_cast<int>(heading.title.size())) return h;
    }
    return 0;
  }

  int ItemAt(int col, int row) const {
    if (!open || Items() == 0) return 0;
    Rect r = PullDownRect(Current());
    if (col <= r.col1 || col >= r.col2 || row <= r.row1 || row >= r.row2) return 0;
    return row - r.row1;
  }

  int ItemWithHotKey(int code) const {
    for (int i = 1; i <= Items(); ++i)
      if (IsHotKey(code, Current().items[static_cast<size_t>(i - 1)])) return i;
    return 0;
  }

  int HeadingWithHotKey(int code) const {
    for (int h = 1; h <= Count(); ++h)
      if (IsHotKey(code, headings[static_cast<size_t>(h - 1)].title)) return h;
    return 0;
  }

  // Handles one key; returns true when the menu is done.
  bool Handle(const Key& key) {
    int n = Count();
    switch (key.code) {
      case kEsc:
      case kMouseRight:
        main = 0;
        sub = 0;
        return true;
      case kLeft:
      case kRight: {
        int next = key.code == kLeft ? (main + n - 2) % n + 1 : main % n + 1;
        if (open) Open(next); else main = next;
        return false;
      }
      case kHome:
        if (open) sub = Items() > 0 ? 1 : 0; else main = 1;
        return false;
      case kEnd:
        if (open) sub = Items(); else main = n;
        return false;
      case kUp:
        if (open && Items() > 0) sub = (sub + Items() - 2) % Items() + 1;
        return false;
      case kDown:
        if (!open) Open(main);
        else if (Items() > 0) sub = sub % Items() + 1;
        return false;
      case kEnter:
        if (open) return true;
        Open(main);
        return false;
      case kMouseLeft:
        return Click(key.col, key.row);
      case kMouseMove:
        Point(key.col, key.row);
        return false;
      default:
        break;
    }
    if (!IsTypedChar(key.code)) return false;  // F1 and other keys: the help hook's business
    if (open) {
      if (int i = ItemWithHotKey(key.code)) {
        sub = i;
        return true;
      }
    } else if (int h = HeadingWithHotKey(key.code)) {
      Open(h);
    }
    return false;
  }

  bool Click(int col, int row) {
    if (int h = HeadingAt(col, row)) {
      if (!open || h != main) Open(h);
      return false;
    }
    if (int i = ItemAt(col, row)) {
      sub = i;
      return true;
    }
    open = false;  // a click beside the menu folds the pull-down up
    sub = 0;
    return false;
  }

  // The pointer moved: over a heading it highlights that heading (and opens
  // its pull-down when one is open), over an item it highlights the item.
  void Point(int col, int row) {
    if (int h = HeadingAt(col, row)) {
      if (h != main) {
        if (open) Open(h); else main = h;
      }
      return;
    }
    if (int i = ItemAt(col, row)) sub = i;
  }
};

}  // namespace

void RunPullDownMenu(Ui& ui, const std::vector<std::string>& definition, int& mainPick, int& subPick,
                     const MenuHelpHookFn& helpHook) {
  MenuRun run{ui, ParseMenu(definition), ui.screen, Rect{}};
  if (run.headings.empty()) {
    mainPick = 0;
    subPick = 0;
    return;
  }
  run.main = std::clamp(mainPick, 1, run.Count());
  if (subPick > 0) {
    run.Open(run.main);
    if (run.Items() > 0) run.sub = std::min(subPick, run.Items());
  }
  CursorKeeper cursor(ui);
  ShowCursor(ui.screen, false);
  struct Restore {
    MenuRun& run;
    ~Restore() { run.RestoreUnder(); }
  } restore{run};

  run.DrawBarRow();
  for (;;) {
    run.Draw();
    Key key = ReadKey(ui);
    if (helpHook) {
      helpHook(key, run.main, run.open ? run.sub : 0);
      if (key.code == kNoKey) continue;  // the hook took the key
    }
    if (run.Handle(key)) break;
  }
  mainPick = run.main;
  subPick = run.main == 0 ? 0 : run.sub;
}

}  // namespace ui
