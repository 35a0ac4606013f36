// The structure editor's state: the structure page, the chain of visited
// structures, the editor mode and the small flags the screen and the key
// dispatch share. One EditorState lives for the whole program run (tests
// make a fresh one per scenario); every editor procedure takes it by
// reference. Nothing of the editor is global.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/line_model.h"
#include "store/store.h"
#include "store/work_files.h"
#include "ui/form.h"
#include "ui/frame.h"
#include "ui/ui.h"

namespace page {

constexpr int kPageLines = store::kPageLines;  // lines the structure page holds (95): a page section
constexpr int kScreenLines = 19;    // lines one screen (the 19 fields) shows
constexpr int kMaxScreens = 5;      // 95 / 19
constexpr int kChainCapacity = 4000;
constexpr int kFieldCount = 19;

// A page line that holds no line of the structure: 80 filler characters.
inline std::string FillerLine() { return std::string(store::kMaxLineText, char(store::kFiller)); }
inline bool IsFillerLine(const std::string& line) {
  return !line.empty() && uint8_t(line[0]) == store::kFiller;
}

// The lines of the structure being edited with the record number of each.
// Lines and record numbers are numbered 1..95 (index 0 is unused), so that
// page line i is lines[i] as the screen fields count them. Record numbers
// are 32-bit, like the work file's own links.
// The record number of a page line that holds no line of the structure (a
// filler row). Write-back never touches a row with it, whatever the row's
// text has become: typing over a filler row must not land in the record
// left over from an earlier page.
constexpr int32_t kNoRecord = -1;

struct StructurePage {
  std::array<std::string, kPageLines + 1> lines;
  std::array<int32_t, kPageLines + 1> recordNumbers{};
  int lineCount = 0;     // lines stored by the last load (0..95)
  int screenNumber = 1;  // which screen of 19 lines page lines 1..19 show (1..5)
  // The record of the first line of the structure on the page (set by every
  // load that stores a line; kNoRecord before). A reload in place starts
  // here, not at the chain's top, which differs after a choice in the chain
  // list or a halted search.
  int32_t startRecord = kNoRecord;
  // The label of that first line as stored ("@I21@", or its tag when it has
  // none), noted by a load when no open journal group held a write of the
  // line, with the work file's lineWrites then: while nothing was written
  // since, the key groups are named from it without a read
  // (StructureLabelNow).
  std::string startLabel;
  int32_t startLabelRecord = kNoRecord;
  uint64_t startLabelWrites = 0;
};

// The start records of the structures shown, oldest first, entries 1..4000.
// Entry `length` (the top) is the structure on screen.
struct Chain {
  std::array<int32_t, kChainCapacity + 1> entries{};
  int length = 0;
  int listPage = 0;  // page of the chain list, 0-based
};

enum class EditorMode { kNormal, kReport, kSearch };

// The level and tag under which the tag selection window offers lines; the
// loader sets it from a structure's first line.
struct ParentContext {
  std::string level;
  std::string tag;
};

// The settings of search and replace, kept between searches (the prompts
// offer the last values).
struct SearchSettings {
  std::string searchText;       // the document's bytes, at most 66 typed
  std::string replacementText;  // at most 64 typed
  bool ignoreCase = true;
  bool askFirst = true;
  // The record of the last line a Replace that was not global changed: a
  // repeated Replace starts below it, so "Smith" -> "Smithson" does not
  // grow the same line again.
  int32_t lastReplaceHit = kNoRecord;
};

struct EditorState;

// A hook of the editor filled in by a command area that keeps state of its
// own (the check's session). It gets the editor state and the cursor row
// (which it may change). An unset hook does nothing; an unset
// checkDocument leaves Alt-C to the field engine, which rejects it.
using EditorCommand = std::function<void(EditorState& ed, int& row)>;

struct EditorCommands {
  EditorCommand checkDocument;              // Alt-C: the integrity checks and their problems list
  // Not keys: the checks after a load (StartEditing, before the session
  // starts; may set message) and after a line is written back (row:
  // the page line, before: its text before the edit).
  EditorCommand checkAfterLoad;
  std::function<void(EditorState& ed, int row, const std::string& before)> checkWrittenLine;
  // The line checks in a fresh import's own pass (the load hands them the
  // import's records): before the first record, each record as stored
  // with its number, and the end (whether the import completed). The check
  // behind the editor then adds only the checks between lines.
  std::function<void()> checkImportBegin;
  std::function<void(std::string_view text, int32_t record)> checkImportedRecord;
  std::function<void(bool imported)> checkImportEnd;
};

// Services of the program's top floor that the editor calls. The top floor
// fills them in; the editor never includes it.
struct EditorServices {
  // RunDosShell(program path, command line): clears the screen, runs the
  // program and restores the screen from slot 1 (which the caller saved),
  // releasing the slot.
  std::function<void(const std::string& program, const std::string& commandLine)> runDosShell;
  // Free bytes of the file system holding the current directory; -1 when it
  // cannot be had. When unset, the store's file layer is asked.
  std::function<int64_t()> freeBytes;
};

struct EditorState {
  // What the editor works on; set once by BindEditorState.
  ui::Ui* ui = nullptr;
  ui::FrameState* frame = nullptr;
  store::WorkFiles* work = nullptr;
  EditorServices services;
  EditorCommands commands;

  // The 19 line fields, bound to page lines 1..19 (DefineEditorFields).
  ui::Form form;

  StructurePage page;
  Chain chain;
  std::string structureLevel;  // level and tag of the first line of the structure being loaded
  std::string structureTag;
  ParentContext parent;
  EditorMode mode = EditorMode::kNormal;
  bool globalReplace = false;  // the answer to " Global? " of search and replace
  SearchSettings search;

  // The last load stopped because the chain ended (a link outside the work
  // file, a line already on the page, a read error) rather than at a line of
  // the next structure: there is no next structure to go to.
  bool chainEnded = false;

  int crossReferenceMark = 0;  // page line next to the cursor that holds "@"; 0: none
  std::string searchPattern;   // the last search's pattern as its messages show it
  std::string lastGoToLabel;   // the label go-to or a list choice last loaded
  // The family the report takes: the one the family key bar last offered,
  // or the last label typed at the report's prompt (its preset when no
  // family has been reported yet).
  std::string reportFamilyLabel;
  std::string familyId;        // the last family reported, without its closing "@" ("F23")
  bool altBarFlag = false;     // the Alt key bar is on row 24 and not yet replaced
  bool altBarByHold = false;   // ... shown because Alt is held (cleared on release)
  bool altBarByKey = false;    // ... shown by F12 or a free Alt combination, until the next key
  // A message that the next redraw of the editor screen shows on the
  // message line in place of the key bar (then it is cleared): the message
  // of a command outlives the leave-row redraw that may follow it.
  std::string message;
  // The free space the counters row shows, and when it was read (the
  // console's clock) and after how many writes of the work file: a redraw
  // reads it again at most once a second, the idle routine when it is
  // older or the file was written since (EditorFreeSpaceIdle).
  struct FreeSpace {
    bool known = false;
    int64_t bytes = 0;
    int64_t readAtMs = 0;
    uint64_t writes = 0;
  } freeSpace;
  // The cursor row's text before its edit, noted by the key hook at the
  // row's first key (the bound line changes only when the cursor leaves),
  // for the check of the written line.
  struct RowBefore {
    int row = 0;  // 0: none noted
    int32_t record = kNoRecord;
    std::string text;
  } rowBefore;
  // Typing that a key threw away before it was accepted (Up, Down, a
  // command), kept for one key: a Ctrl-Z right after puts it back.
  struct DroppedTyping {
    int32_t record = kNoRecord;  // the line it was typed into
    int32_t structureStart = kNoRecord;
    std::string line;             // the page line as it stood (the text kept)
    std::u32string typed;         // the field's characters as typed
    int cursorPos = 0;
  } droppedTyping;
};

// Sets what the editor works on. Call once before DefineEditorFields.
void BindEditorState(EditorState& ed, ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& work);

}  // namespace page
