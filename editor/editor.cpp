// The editor's key dispatch, the leave-row hook and the edit session.
#include "editor/editor.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "editor/add_structure.h"
#include "editor/key_table.h"
#include "editor/line_operations.h"
#include "editor/list_report_help_commands.h"
#include "editor/navigation_commands.h"
#include "editor/undo.h"
#include "store/journal.h"
#include "store/label_index.h"
#include "ui/frame.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace editor {
namespace {

using ui::Key;

// Label number records made again in one idle call (about a millisecond).
constexpr int64_t kNumberFileSlice = 1 << 16;
// One slice of the label lookup tables' building behind the editor.
constexpr int kLabelTableSliceMs = 4;

void Consume(Key& key) { key = Key{}; }

void Refresh(EditorState& ed) { ui::RefreshFields(*ed.ui, ed.form); }

// The store's label lookup tables (label_index.h) made behind the editor, so
// the first written pointer line, go-to or list lookup finds them made. The
// idle routine sets it going once no other work is behind the editor (the
// check after a load has freed its own table by then) and again whenever the
// tables fall behind their index (an undo that dropped entries).
ui::Ui::Background BuildLabelTablesBehind(EditorState& ed) {
  using B = ui::Ui::Background;
  if (!ed.work || !store::IsOpen(*ed.work)) return B::kDone;
  if (store::GroupOpen(*ed.work)) return B::kPaused;
  ui::Console& console = *ed.ui->console;
  const int64_t until = console.NowMs() + kLabelTableSliceMs;
  const bool done =
      store::BuildLabelTables(*ed.work, [&] { return !console.KeyWaiting() && console.NowMs() < until; });
  return done ? B::kDone : B::kMore;
}

bool OnStructureLine(const EditorState& ed, int row) {
  return row >= 1 && row <= kPageLines && !IsFillerLine(ed.page.lines[row]) &&
         ed.page.recordNumbers[row] != kNoRecord;
}

// Keys that change the text of the cursor line.
bool IsEditingKey(int code) {
  return ui::IsTypedChar(code) || code == ui::kBackspace || code == ui::kDel || code == ui::AltLetter('d');
}

// ESC: "End edit session? " with the answer preset to Y. N (or ESC at the
// question) keeps the editor; Y lets the field engine end the form. Either
// way the fields are reloaded from the page, dropping a change not accepted.
void AskEndSession(EditorState& ed, Key& key) {
  bool answer = true;
  bool answered = ui::YesNoPrompt(*ed.ui, 20, 8, "End edit session? ", answer, ui::kFrameDoubleHorizontal);
  if (!answered || !answer) Consume(key);
  Refresh(ed);
}

// Ctrl-PgUp: back to the first structure of the file, with a fresh chain.
void BackToFirstStructure(EditorState& ed, Key& key) {
  Consume(key);
  if (ReadStartRecord(ed, 0) != 0) return;
  ResetEditorState(ed);
  ed.crossReferenceMark = 0;
  LoadStructure(ed, true);
  Refresh(ed);
  DrawEditorScreen(ed);
}

// F8: the command shell, with the screen saved in slot 1 (RunDosShell puts
// it back and releases the slot).
void RunShell(EditorState& ed, Key& key) {
  if (!ed.services.runDosShell) return;
  ui::SaveScreen(*ed.ui, 1);
  ed.services.runDosShell(ShellProgram(), "");
  Consume(key);
}

// The cross-reference mark: the line next to the cursor that holds "@",
// above after an Up, below after a Down. Returns true when it is set.
bool SetCrossReferenceMark(EditorState& ed, int row) {
  ed.crossReferenceMark = 0;
  const int previous = ed.form.previousKey.code;
  const StructurePage& page = ed.page;
  if (previous == ui::kUp && row > 1 && page.lines[row - 1].find('@') != std::string::npos) {
    ed.crossReferenceMark = row - 1;
  } else if (previous == ui::kDown && row < kPageLines && page.lines[row + 1].find('@') != std::string::npos) {
    ed.crossReferenceMark = row + 1;
  }
  return ed.crossReferenceMark != 0;
}

// Up at row 1: the earlier screen of this structure, or the last screen of
// the structure below the chain top.
void UpAtTop(EditorState& ed, Key& key, int& row) {
  StructurePage& page = ed.page;
  if (page.lines[1].starts_with("0")) page.screenNumber = 1;
  if (page.screenNumber > 1) {
    const int old = page.screenNumber;
    Consume(key);
    if (ReloadInPlace(ed) != 0) return;
    for (int i = 0; i < old - 2; ++i) NextScreen(ed);
    page.screenNumber = old - 1;
    row = kScreenLines;
  } else if (ed.chain.length > 1) {
    Consume(key);
    if (ReadStartRecord(ed, ed.chain.entries[ed.chain.length - 1]) != 0) return;
    row = kScreenLines;
    FillPage(ed);
    LoadStructure(ed, false);
    const int screens = std::clamp((page.lineCount + kScreenLines - 1) / kScreenLines, 1, kMaxScreens);
    for (int i = 0; i < screens - 1; ++i) NextScreen(ed);
    page.screenNumber = screens;
    while (row > 1 && IsFillerLine(page.lines[row])) --row;
    Refresh(ed);
    PopChain(ed);
  }
}

void UpOrDown(EditorState& ed, Key& key, int& row) {
  if (!SetCrossReferenceMark(ed, row)) {
    if (key.code == ui::kUp && row == 1) {
      UpAtTop(ed, key, row);
    } else if (key.code == ui::kDown && (row == kScreenLines || IsFillerLine(ed.page.lines[row + 1]))) {
      row = 1;
      key = Key{ui::kPgDn};
    }
  }
  Refresh(ed);
}

void PageDown(EditorState& ed, Key& key) {
  StructurePage& page = ed.page;
  if (page.screenNumber * kScreenLines <= page.lineCount && !IsFillerLine(page.lines[kScreenLines + 1])) {
    NextScreen(ed);
    Consume(key);
    return;
  }
  // No further structure: the trailer, or the end of the chain.
  if (store::Text(ed.work->current) == "0 TRLR" || ed.chainEnded) return;
  ClearRecordNumbers(ed);
  FillPage(ed);
  // A mark left from the structure before would name a row of the new one
  // and could bring up the family key bar for a line never marked.
  ed.crossReferenceMark = 0;
  LoadStructure(ed, true);  // refreshes the fields
  page.screenNumber = 1;
  Consume(key);
  DrawEditorScreen(ed);
}

void PageUp(EditorState& ed, Key& key) {
  if (ed.chain.length <= 1) return;
  Consume(key);
  ClearRecordNumbers(ed);
  FillPage(ed);
  ed.crossReferenceMark = 0;
  if (ReadStartRecord(ed, ed.chain.entries[ed.chain.length - 1]) == 0) LoadStructure(ed, false);  // refreshes the fields
  else Refresh(ed);
  ed.page.screenNumber = 1;
  PopChain(ed);
  DrawEditorScreen(ed);
}

// The row's text before the cursor's edit: noted at the first key on a row
// (or on a row that now holds another record).
void NoteRowBefore(EditorState& ed, int row) {
  if (row < 1 || row > kScreenLines) return;
  EditorState::RowBefore& b = ed.rowBefore;
  if (b.row == row && b.record == ed.page.recordNumbers[row]) return;
  b.row = row;
  b.record = ed.page.recordNumbers[row];
  b.text = ed.page.lines[row];
}

}  // namespace

std::string ShellProgram(const char* comspec, const char* shell) {
  if (comspec != nullptr && *comspec != '\0') return comspec;
  if (shell != nullptr && *shell != '\0') return shell;
  return "/bin/sh";
}

std::string ShellProgram() { return ShellProgram(std::getenv("COMSPEC"), std::getenv("SHELL")); }

namespace {

// The journal group of one key: every write the key's command makes is one
// undoable step. A command that ends the program with an exception still
// commits what it wrote, silently.
struct KeyGroup {
  EditorState& ed;
  int code;
  int& row;
  KeyGroup(EditorState& e, int c, int& r) : ed(e), code(c), row(r) { BeginKeyGroup(ed, code, row); }
  ~KeyGroup() {
    if (std::uncaught_exceptions() == 0) EndKeyGroup(ed, code, row);
    else if (ed.work) (void)store::EndGroup(*ed.work);  // the program is ending: nothing to report to
  }
  KeyGroup(const KeyGroup&) = delete;
  KeyGroup& operator=(const KeyGroup&) = delete;
};

// A command of a key: run, then the key is consumed.
template <void (*Command)(EditorState&, int&)>
void Run(EditorState& ed, Key& key, int& row) {
  Command(ed, row);
  Consume(key);
}

// F2 and F3 on any line: a full section is split to take the new line
// (line_operations.h).
bool CanGrowPage(const EditorState& ed, int row) { return OnStructureLine(ed, row); }

bool NotOnHeader(const EditorState& ed, int row) {
  return OnStructureLine(ed, row) && !ed.page.lines[row].starts_with("0 HEAD");
}

void ShowAltKeyBarUntilNextKey(EditorState& ed, Key& key) {
  ShowAltKeyBar(ed);
  ed.altBarByKey = true;
  Consume(key);
}

// The rows run in this order; each sees the key as the ones before left it
// (Down on the last line becomes PgDn).
const EditorKey kEditorKeys[] = {
    {ui::kEsc, "ESC", nullptr, [](EditorState& ed, Key& key, int&) { AskEndSession(ed, key); }, "", nullptr, "", "",
     "ESC       Get out of just about anywhere."},
    {ui::AltLetter('i'), "Alt-I", nullptr, Run<ShowIndividualList>, "", nullptr, "AltI=INDI", "",
     "Alt-I     Select structure from list of persons."},
    {ui::AltLetter('f'), "Alt-F", nullptr, Run<ShowFamilyList>, "", nullptr, "AltF=FAM", "",
     "Alt-F     Select structure from list of families."},
    {ui::kCtrlPgUp, "Ctrl-PgUp", nullptr, [](EditorState& ed, Key& key, int&) { BackToFirstStructure(ed, key); }, "",
     nullptr, "", "", "Ctl-PgUp  Reset editor. Clear chain."},
    {ui::kF1, "F1", nullptr, Run<ShowHelpTopics>, "", nullptr, "", "", "F1        Help Screens."},
    {ui::kF2, "F2", CanGrowPage, Run<AddContinuationLine>, "continuation line", nullptr, "F2=cont line", "F2=CONT",
     "F2        CONTinue record."},
    {ui::kF3, "F3", CanGrowPage, Run<InsertTemplateLine>, "inserted line", nullptr, "F3=ins line", "F3=Ins",
     "F3        Insert record using template."},
    {ui::kF4, "F4", NotOnHeader, Run<DeleteLineWithSubordinates>, "deleted lines", nullptr, "F4=del", "F4=del",
     "F4        Delete record."},
    {ui::kF5, "F5", nullptr,
     [](EditorState& ed, Key& key, int& row) {
       Run<GoToCrossReference>(ed, key, row);
       Refresh(ed);
       DrawEditorScreen(ed);
     },
     "", nullptr, "F5=goto", "F5=GoTo", "F5        GoTo any \"@\" referenced structure/Link."},
    {ui::kF6, "F6", nullptr, Run<SearchFromCursor>, "replacement", " in ", "F6=search", "F6=Search",
     "F6        Search/replace forward only. Search/link"},
    {ui::kAltF6, "Alt-F6", nullptr, Run<SearchWholeFile>, "replacement", " in ", "AltF6=Full Search", "",
     "Alt-F6    perform full file search until found."},
    {ui::kF7, "F7", nullptr, Run<AddStructure>, "new structure", " ", "F7=add new", "F7=Add Struct",
     "F7        Add a new structure using template."},
    {ui::kF8, "F8", nullptr, [](EditorState& ed, Key& key, int&) { RunShell(ed, key); }, "", nullptr, "F8=Shell",
     "F8=Shell", "F8        Shell (type exit to come back)."},
    {ui::kF9, "F9", [](const EditorState& ed, int) { return FamilyKeyBarLine(ed) != 0; }, Run<ShowFamilyReport>, "",
     nullptr, "", "F9=FAM Report", "F9        Print Report (when displayed)."},
    // F10 is the field engine's own exit key: it never reaches the engine.
    {ui::kF10, "F10", nullptr, Run<ViewTemplate>, "", nullptr, "", "", "F10       View the template of the structure."},
    {ui::kUp, "Up", nullptr, UpOrDown, "", nullptr, "", "", ""},
    {ui::kDown, "Down", nullptr, UpOrDown, "", nullptr, "", "", ""},
    {ui::kPgDn, "PgDn", nullptr, [](EditorState& ed, Key& key, int&) { PageDown(ed, key); }, "", nullptr, "", "",
     "PgDn      Forward 1 page. link structure to chain."},
    {ui::kPgUp, "PgUp", nullptr, [](EditorState& ed, Key& key, int&) { PageUp(ed, key); }, "", nullptr, "", "",
     "PgUp      Drop link from chain and back 1 struct."},
    {ui::kAltF5, "Alt-F5", nullptr, Run<ShowChainList>, "", nullptr, "AltF5=Chains", "",
     "Alt-F5    Select from chained structures."},
    // The check keeps its session between keys: its command is a hook the
    // check installs (InstallCheckCommands).
    {ui::AltLetter('c'), "Alt-C", [](const EditorState& ed, int) { return bool(ed.commands.checkDocument); },
     [](EditorState& ed, Key& key, int& row) {
       ed.commands.checkDocument(ed, row);
       Consume(key);
     },
     "", nullptr, "AltC=Check", "", "Alt-C     Check the file, list and go to problems."},
    {ui::kF12, "F12", nullptr, [](EditorState& ed, Key& key, int&) { ShowAltKeyBarUntilNextKey(ed, key); }, "",
     nullptr, "", "", "F12       Shows the Alt key bar too."},
    // Undo and redo run in the key hook, ahead of the dispatch and of the
    // key's journal group.
    {ui::kCtrlZ, "Ctrl-Z", nullptr, nullptr, "", nullptr, "^Z=Undo", "", "Ctrl-Z    Undo the last change, also after the"},
    {ui::kCtrlY, "Ctrl-Y", nullptr, nullptr, "", nullptr, "^Y=Redo", "", "          program was stopped. Ctrl-Y redoes it;"},
};

// Alt letters the field engine keeps for itself (Alt-D deletes to the end
// of the field, Alt-E puts the fields back).
constexpr int kFieldEngineAltLetters[] = {'d', 'e'};

// The reachable Alt key bar: an Alt letter that no row and not the field
// engine has shows it until the next key (F12 has its row).
bool IsFreeAltLetter(int code) {
  if (!ui::IsAltLetter(code) || FindEditorKey(code) != nullptr) return false;
  for (int letter : kFieldEngineAltLetters)
    if (code == ui::AltLetter(letter)) return false;
  return true;
}

void DispatchKey(EditorState& ed, Key& key, int& row, int& refresh) {
  for (const EditorKey& k : kEditorKeys) {
    if (key.code != k.code || !k.handler) continue;
    if (!k.applies || k.applies(ed, row)) k.handler(ed, key, row);
  }
  if (IsFreeAltLetter(key.code)) ShowAltKeyBarUntilNextKey(ed, key);
  // A filler row holds no line: there is nothing there to edit.
  if (IsEditingKey(key.code) && !OnStructureLine(ed, row)) {
    ui::Beep(*ed.ui);
    Consume(key);
  }
  (void)refresh;  // the hook refreshes the fields itself where needed
}

}  // namespace

// The key reader's background work (the check behind the editor) waits
// while a key's command or a line's write-back is under way: the prompts
// and lists of a command read keys too, and the document is then between
// two states.
struct BackgroundHeld {
  ui::Ui& u;
  std::function<ui::Ui::Background()> held;
  explicit BackgroundHeld(ui::Ui& ui) : u(ui), held(std::exchange(ui.background, nullptr)) {}
  ~BackgroundHeld() {
    if (!u.background) u.background = std::move(held);
  }
  BackgroundHeld(const BackgroundHeld&) = delete;
  BackgroundHeld& operator=(const BackgroundHeld&) = delete;
};

void EditorKeyHook(EditorState& ed, Key& key, int& row, int& refresh) {
  BackgroundHeld held(*ed.ui);
  if (ed.altBarByKey) DrawEditorScreen(ed);  // the Alt key bar shown by a key lasts until the next key
  NoteRowBefore(ed, row);
  if (ed.message == kTypingDroppedMessage) ed.message.clear();  // said for the key before
  const EditorState::DroppedTyping dropped = std::exchange(ed.droppedTyping, {});
  if (key.code == ui::kCtrlZ || key.code == ui::kCtrlY) {
    if (key.code == ui::kCtrlY || !PutBackDroppedTyping(ed, dropped, row)) UndoStep(ed, key.code == ui::kCtrlY, row);
    Consume(key);
    return;
  }
  const EditorState::DroppedTyping pending = IsEditingKey(key.code) ? EditorState::DroppedTyping{} : PendingTyping(ed, row);
  {
    KeyGroup group(ed, key.code, row);
    DispatchKey(ed, key, row, refresh);
  }
  // ESC or the right button left standing ends the session: nothing to say.
  if (key.code != ui::kEsc && key.code != ui::kMouseRight) NoteIfTypingDropped(ed, pending, key.code != ui::kNoKey);
}

void LeaveRowHook(EditorState& ed, int row, int& refresh) {
  BackgroundHeld held(*ed.ui);
  BeginLineEditGroup(ed, row);
  // The check of the written line compares it with the text it replaces.
  const bool check = ed.commands.checkWrittenLine && row >= 1 && row <= kScreenLines && ed.rowBefore.row == row &&
                     ed.rowBefore.record == ed.page.recordNumbers[row] && ed.rowBefore.record != kNoRecord &&
                     !IsFillerLine(ed.page.lines[row]);
  const std::string before = check ? ed.rowBefore.text : std::string();
  ed.rowBefore.row = 0;
  WriteBackLine(ed, row);
  EndLineEditGroup(ed, row);
  DrawEditorScreen(ed);
  if (check) ed.commands.checkWrittenLine(ed, row, before);
  refresh = ui::kRefreshAll;
}

void DefineEditorFields(EditorState& ed) {
  ed.form = ui::Form{};
  const std::string picture = "#" + std::string(store::kMaxLineText - 1, '*');
  for (int i = 1; i <= kFieldCount; ++i) {
    ui::FormField field;
    field.col = 1;
    field.row = i + 3;
    field.bound = &ed.page.lines[i];
    field.picture = picture;
    field.previous = i > 1 ? i - 1 : 0;
    field.next = i < kFieldCount ? i + 1 : 0;
    ui::AddField(ed.form, field);
  }
  ed.form.escEnds = true;
  ed.form.rightButtonEnds = true;
  // The page lines are the document's bytes: the fields show and take
  // characters in the document's set.
  ed.form.codec = ed.frame ? &ed.frame->documentCodec : nullptr;
}

void RunEditor(EditorState& ed) {
  ui::Ui& u = *ed.ui;
  ed.form.messageRow = ed.frame->CountersRow();
  // Keys' commands and write-backs under way (their prompts read keys, and
  // so call the idle routine, while the work behind the editor is held).
  // Shared with the hooks, which outlive this session in the form.
  auto inCommand = std::make_shared<int>(0);
  struct CommandDepth {
    int& depth;
    explicit CommandDepth(int& d) : depth(++d) {}
    ~CommandDepth() { --depth; }
  };
  ed.form.keyHook = [&ed, inCommand](Key& key, int& row, int& refresh) {
    CommandDepth depth(*inCommand);
    EditorKeyHook(ed, key, row, refresh);
  };
  ed.form.leaveHook = [&ed, inCommand](int row, int& refresh) {
    CommandDepth depth(*inCommand);
    LeaveRowHook(ed, row, refresh);
  };
  // The idle routine of the session, put back however the form ends.
  struct IdleGuard {
    ui::Ui& u;
    std::function<void()> previous;
    ~IdleGuard() { u.idle = previous; }
  } guard{u, u.idle};
  // Work behind the editor (the check after a load) ends with the session.
  struct BackgroundGuard {
    ui::Ui& u;
    ~BackgroundGuard() { u.background = nullptr; }
  } backgroundGuard{u};
  u.idle = [&ed, inCommand] {
    AltBarIdle(ed);
    EditorFreeSpaceIdle(ed);
    if (ed.work && ed.ui->console) (void)store::CheckpointWhenRested(*ed.work, ed.ui->console->NowMs());
    // Label number files that do not agree with their index (work files of
    // an earlier version) are made again a slice at a time, before an F7.
    if (ed.work && store::IsOpen(*ed.work)) store::MendLabelNumberFiles(*ed.work, kNumberFileSlice);
    if (*inCommand == 0 && ed.work && store::IsOpen(*ed.work) && !ed.ui->background && ed.ui->console &&
        !store::GroupOpen(*ed.work) && !store::LabelTablesCurrent(*ed.work))
      ed.ui->background = [&ed] { return BuildLabelTablesBehind(ed); };
  };
  // Ctrl-Z is the editor's undo, not the suspend key, for the session.
  struct SuspendGuard {
    ui::Console* console;
    ~SuspendGuard() {
      if (console) console->SetCtrlZSuspends(true);
    }
  } suspendGuard{u.console};
  if (u.console) u.console->SetCtrlZSuspends(false);

  ed.form.noticeRow = ed.frame->MessageRow();
  ui::RefreshFields(u, ed.form);
  DrawEditorScreen(ed);
  // What the load found out about the file's characters, said once.
  if (!ed.frame->loadNotice.empty()) {
    ui::ShowFormNotice(u, ed.form, ed.frame->loadNotice);
    ed.frame->loadNotice.clear();
  }
  ui::RunForm(u, ed.form, 1);

  for (int i = 1; i <= kPageLines; ++i) ed.page.lines[i].clear();
  ed.mode = EditorMode::kNormal;
  ui::FillRect(u.screen, 1, 4, ui::kScreenCols, 22, ui::kBlack, ui::kLightGrey);
}

void StartEditing(EditorState& ed) {
  ResetEditorState(ed);
  LoadStructure(ed, true);
  if (ed.commands.checkAfterLoad) {
    int row = 1;
    ed.commands.checkAfterLoad(ed, row);
  }
  RunEditor(ed);
}

std::span<const EditorKey> EditorKeys() { return kEditorKeys; }

const EditorKey* FindEditorKey(int code) {
  for (const EditorKey& k : kEditorKeys)
    if (k.code == code) return &k;
  return nullptr;
}

}  // namespace editor
