// The file picker: the directories and the files matching a wildcard, in a
// grid of names at the top of the screen, with a name field for typing a
// file name or a path.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ui/screen.h"
#include "ui/widget_parts.h"
#include "ui/widgets.h"

namespace ui {

namespace fs = std::filesystem;

// ---- Names and wildcards (pure) ---------------------------------------------

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchFrom(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the last '*' seen.
  size_t p = 0, n = 0, star = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return (dot == std::string_view::npos || dot == 0) ? std::string_view() : name.substr(dot + 1);
}

int CompareNoCase(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

// '*' any run, '?' any one character, letters in either case. As on the old
// disk system, a pattern ending in ".*" also takes names without a dot
// ("*.*" takes every name, "READ.*" takes "READ").
bool WildcardMatches(std::string_view pattern, std::string_view name) {
  if (MatchFrom(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::string FitFileName(std::string_view name, size_t width) {
  // Counted in screen columns; FitText and FitTextEnd cut between
  // characters, keeping an accent with its letter.
  const int room = static_cast<int>(std::min<size_t>(width, size_t{1} << 20));
  if (TextColumns(name) <= room) return std::string(name);
  constexpr std::string_view kCut = "...";
  constexpr int kCutColumns = static_cast<int>(kCut.size());
  if (room <= kCutColumns + 1) return FitText(name, room);
  const int keep = room - kCutColumns;
  // Head and tail share the room; the tail grows to hold the extension with
  // one character before its dot whenever a head of one character is left.
  const int ext = TextColumns(Extension(name));
  int tail = keep / 2;
  if (ext > 0 && ext + 2 > tail && ext + 2 < keep) tail = ext + 2;
  const int head = keep - tail;
  return FitText(name, head) + std::string(kCut) + FitTextEnd(name, tail);
}

namespace {

struct Entry {
  std::string name;
  bool directory = false;
};

// ".." first, then the directories by name, then the files by name or by
// extension; names compare without regard to case.
void SortEntries(std::vector<Entry>& entries, bool byExtension) {
  std::stable_sort(entries.begin(), entries.end(), [byExtension](const Entry& a, const Entry& b) {
    if (a.name == ".." || b.name == "..") return a.name == ".." && b.name != "..";
    if (a.directory != b.directory) return a.directory;
    if (byExtension && !a.directory) {
      int e = CompareNoCase(Extension(a.name), Extension(b.name));
      if (e != 0) return e < 0;
    }
    return CompareNoCase(a.name, b.name) < 0;
  });
}

std::string Normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::string("/") : s;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Splits "dir/mask" into an absolute directory and a mask. A path that names
// a directory lists all of it; a path without a directory is taken in the
// current one.
void SplitStartPath(std::string_view path, std::string& dir, std::string& mask) {
  std::error_code ec;
  std::string p(path);
  if (!p.empty() && !HasWildcard(p) && IsDirectory(p)) {
    dir = Normal(fs::absolute(p, ec));
    mask = "*";
    return;
  }
  size_t slash = p.rfind('/');
  std::string dirPart = slash == std::string::npos ? std::string(".") : p.substr(0, slash + 1);
  mask = slash == std::string::npos ? p : p.substr(slash + 1);
  if (mask.empty()) mask = "*";
  dir = Normal(fs::absolute(dirPart, ec));
}

// ---- The picker --------------------------------------------------------------

constexpr uint8_t kPickerFg = kYellow, kPickerBg = kBlue, kLitBg = kRed;
constexpr uint8_t kDirFg = kWhite;
constexpr uint8_t kFieldFg = kWhite, kFieldBg = kBlack;
constexpr char32_t kSepLeft = U'├', kSepLine = U'─', kSepRight = U'┤';
constexpr char32_t kFrameSide = U'│';  // the sides of kFrameDoubleHorizontal

struct PickerRun {
  Ui& ui;
  int rows, cols;
  std::string dir{}, mask{};
  std::vector<Entry> entries{};
  bool byExtension = false;
  int lit = 0;       // highlighted entry, 0-based
  int leftCol = 0;   // first grid column shown
  LineEdit typed{};  // what the user typed into the name field (empty: none)

  void ClearTyped() {
    typed.text.clear();
    typed.pos = 0;
    typed.viewStart = 0;
  }

  int CellWidth() const { return (kScreenCols - 2) / cols; }
  // The window starts on row 3: rows 1 and 2 stay free for the title and
  // the clock, which keeps running while the picker waits.
  int Top() const { return 3; }
  int GridTop() const { return Top() + 3; }
  int FieldRow() const { return GridTop() + rows + 1; }
  int Bottom() const { return FieldRow() + 1; }
  int Count() const { return static_cast<int>(entries.size()); }

  // Reads `newDir`; false (and nothing changed) when it cannot be read.
  bool Load(const std::string& newDir, const std::string& newMask) {
    std::error_code ec;
    fs::directory_iterator it(newDir, ec);
    if (ec) return false;
    std::vector<Entry> found;
    if (newDir != "/") found.push_back({"..", true});
    for (const fs::directory_entry& e : it) {
      std::string name = e.path().filename().string();
      if (name.empty() || name.front() == '.') continue;  // hidden names
      std::error_code sec;
      if (e.is_directory(sec)) {
        found.push_back({name, true});
      } else if (e.is_regular_file(sec) && WildcardMatches(newMask, name)) {
        found.push_back({name, false});
      }
    }
    dir = newDir;
    mask = newMask;
    entries = std::move(found);
    SortEntries(entries, byExtension);
    lit = 0;
    leftCol = 0;
    return true;
  }

  void Highlight(const std::string& name) {
    for (int i = 0; i < Count(); ++i)
      if (entries[static_cast<size_t>(i)].name == name) lit = i;
    KeepLitVisible();
  }

  void KeepLitVisible() {
    lit = std::clamp(lit, 0, std::max(0, Count() - 1));
    int col = lit / rows;
    if (col < leftCol) leftCol = col;
    if (col >= leftCol + cols) leftCol = col - cols + 1;
  }

  // A directory's name ends in '/', which a cut keeps too.
  std::string Label(const Entry& e) const {
    const size_t room = static_cast<size_t>(CellWidth() - 2);
    if (!e.directory || e.name == "..") return FitFileName(e.name, room);
    return FitFileName(e.name, room - 1) + "/";
  }

  void Separator(int row, std::string_view text) {
    FillRect(ui.screen, 1, row, 1, row, kPickerFg, kPickerBg, kSepLeft);
    FillRect(ui.screen, 2, row, kScreenCols - 1, row, kPickerFg, kPickerBg, kSepLine);
    FillRect(ui.screen, kScreenCols, row, kScreenCols, row, kPickerFg, kPickerBg, kSepRight);
    if (!text.empty()) WriteText(ui.screen, 3, row, kPickerFg, kPickerBg, text);
  }

  void Draw() {
    FillRect(ui.screen, 2, Top() + 1, kScreenCols - 1, Bottom() - 1, kPickerFg, kPickerBg);
    WriteCentredBetween(ui.screen, 1, kScreenCols, Top(), kPickerFg, kPickerBg, "[ Choose a file ]");
    std::string where = Join(dir, mask);
    constexpr int kRoom = kScreenCols - 4;
    if (TextColumns(where) > kRoom) where = "..." + FitTextEnd(where, kRoom - 3);
    WriteText(ui.screen, 3, Top() + 1, kPickerFg, kPickerBg, where);
    Separator(Top() + 2, "");
    std::string sortText = byExtension ? "[ Sorted by extension  F3=Sort ]" : "[ Sorted by name  F3=Sort ]";
    Separator(GridTop() + rows, sortText);
    WriteCentredBetween(ui.screen, 1, kScreenCols, Bottom(), kPickerFg, kPickerBg,
                        "[ ENTER=Open/Choose  ESC=Cancel ]");
    int cw = CellWidth();
    for (int c = 0; c < cols; ++c) {
      for (int r = 0; r < rows; ++r) {
        int i = (leftCol + c) * rows + r;
        if (i >= Count()) continue;
        const Entry& e = entries[static_cast<size_t>(i)];
        std::string cell = " " + Label(e);
        cell += std::string(static_cast<size_t>(std::max(0, cw - 1 - TextColumns(cell))), ' ');
        uint8_t fg = e.directory ? kDirFg : kPickerFg;
        WriteText(ui.screen, 2 + c * cw, GridTop() + r, fg, i == lit ? kLitBg : kPickerBg, cell);
      }
    }
    if (Count() == 0) WriteText(ui.screen, 3, GridTop(), kPickerFg, kPickerBg, "No files");
    // More names to the left or right: an arrow in the frame, else the frame.
    CellAt(ui.screen, 1, GridTop() + rows / 2).ch = leftCol > 0 ? U'←' : kFrameSide;
    CellAt(ui.screen, kScreenCols, GridTop() + rows / 2).ch = (leftCol + cols) * rows < Count() ? U'→' : kFrameSide;
    WriteText(ui.screen, 3, FieldRow(), kPickerFg, kPickerBg, "Name: ");
    int fieldCol = 9, fieldWidth = kScreenCols - 2 - fieldCol;
    if (!typed.text.empty() || Count() == 0) {
      typed.Draw(ui, fieldCol, FieldRow(), fieldWidth, kFieldFg, kFieldBg, true);
    } else {
      // Not typing: the field shows the highlighted name, which ENTER takes.
      LineEdit shown;
      shown.maxLength = 255;
      shown.SetBytes(entries[static_cast<size_t>(lit)].name);
      shown.Draw(ui, fieldCol, FieldRow(), fieldWidth, kFieldFg, kFieldBg, false);
      SetCursor(ui.screen, fieldCol, FieldRow());
      ShowCursor(ui.screen, true);
    }
  }

  // Enters a directory; beeps when it cannot be read.
  void Enter(const std::string& newDir, const std::string& newMask) {
    std::string from = dir;
    if (!Load(newDir, newMask)) {
      Beep(ui);
      return;
    }
    // Coming up out of a directory: highlight the one we came from.
    if (from.size() > dir.size() && from.compare(0, dir.size(), dir) == 0)
      Highlight(fs::path(from).filename().string());
  }

  // ENTER on the typed text. Returns true with `chosen` set when a file is chosen.
  bool TakeTyped(std::string& chosen) {
    fs::path p(typed.Bytes());
    std::string full = Normal(p.is_absolute() ? p : fs::path(dir) / p);
    ClearTyped();
    if (IsDirectory(full)) {
      Enter(full, mask);
      return false;
    }
    std::string parent = Normal(fs::path(full).parent_path());
    std::string name = fs::path(full).filename().string();
    if (!IsDirectory(parent)) {  // no such directory: nothing to choose there
      Beep(ui);
      return false;
    }
    if (HasWildcard(name)) {  // a new wildcard, maybe in another directory
      Enter(parent, name);
      return false;
    }
    chosen = full;  // the file need not exist: the caller reports what it cannot open
    return true;
  }

  // ENTER on the highlighted entry.
  bool TakeLit(std::string& chosen) {
    if (Count() == 0) {
      Beep(ui);
      return false;
    }
    const Entry& e = entries[static_cast<size_t>(lit)];
    if (!e.directory) {
      chosen = Join(dir, e.name);
      return true;
    }
    std::string target = e.name == ".." ? Normal(fs::path(dir).parent_path()) : Join(dir, e.name);
    Enter(target, mask);
    return false;
  }

  int EntryAt(int col, int row) const {
    int r = row - GridTop(), c = (col - 2) / CellWidth();
    if (r < 0 || r >= rows || col < 2 || c >= cols || (col - 2) % CellWidth() == CellWidth() - 1) return -1;
    int i = (leftCol + c) * rows + r;
    return i < Count() ? i : -1;
  }

  bool MoveKey(int code) {
    int page = rows * cols;
    switch (code) {
      case kUp: --lit; break;
      case kDown: ++lit; break;
      case kLeft: lit -= rows; break;
      case kRight: lit += rows; break;
      case kPgUp: lit -= page; break;
      case kPgDn: lit += page; break;
      case kHome: lit = 0; break;
      case kEnd: lit = Count() - 1; break;
      default: return false;
    }
    KeepLitVisible();
    return true;
  }
};

}  // namespace

std::string PickFile(Ui& ui, std::string_view path, int rows, int cols) {
  rows = std::clamp(rows, 1, kScreenRows - 8);
  cols = std::clamp(cols, 1, 6);
  PickerRun run{ui, rows, cols};
  run.typed.maxLength = 255;
  std::string dir, mask;
  SplitStartPath(path, dir, mask);
  if (!run.Load(dir, mask)) {  // an unreadable start: an empty list there, ".." and typing still work
    run.dir = dir;
    run.mask = mask;
    if (dir != "/") run.entries.push_back({"..", true});
  }

  ScopedPopUp window(ui, 1, run.Top(), kScreenCols, run.Bottom(), kPickerFg, kPickerBg, kFrameDoubleHorizontal);
  for (;;) {
    run.Draw();
    Key key = ReadKey(ui);
    std::string chosen;
    switch (key.code) {
      case kEsc:
      case kMouseRight:
        return "";
      case kEnter:
        if (run.typed.text.empty() ? run.TakeLit(chosen) : run.TakeTyped(chosen)) return chosen;
        continue;
      case kF3: {
        std::string current = run.Count() ? run.entries[static_cast<size_t>(run.lit)].name : "";
        run.byExtension = !run.byExtension;
        SortEntries(run.entries, run.byExtension);
        run.Highlight(current);
        continue;
      }
      case kMouseLeft: {
        int i = run.EntryAt(key.col, key.row);
        if (i < 0) continue;
        run.lit = i;
        run.ClearTyped();
        if (run.TakeLit(chosen)) return chosen;
        continue;
      }
      case kMouseMove:
        continue;
      case kF1:
        if (!ui.pickerHelp) break;
        ui.pickerHelp();
        continue;
      default:
        break;
    }
    // With text typed, the editing keys work on it; without, they move.
    bool typing = !run.typed.text.empty();
    bool vertical = key.code == kUp || key.code == kDown || key.code == kPgUp || key.code == kPgDn;
    if ((vertical || !typing) && run.MoveKey(key.code)) {
      run.ClearTyped();
      continue;
    }
    bool refused = false;
    if (!run.typed.Handle(key, refused) || refused) Beep(ui);
  }
}

}  // namespace ui
