// The menu actions of the load, the save and the abort: the screens around
// the import and export cores of import_export.h.
#include "gedcom_io/actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include <filesystem>

#include "gedcom_io/import_export.h"
#include "store/document_lock.h"
#include "store/file_layer.h"
#include "store/source_identity.h"
#include "store/line_model.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace gedcom_io {

namespace {

std::string CurrentDirectory() {
  std::string dir(4096, '\0');
  if (getcwd(dir.data(), dir.size()) == nullptr) return ".";
  dir.resize(dir.find('\0'));
  return dir;
}

void ChangeDirectory(const std::string& dir) {
  if (!dir.empty() && chdir(dir.c_str()) != 0) {
    // Staying where we are is all that can be done.
  }
}

void Message(ui::Ui& ui, const ui::FrameState& frame, std::string_view text) {
  ui::WriteText(ui.screen, 2, frame.MessageRow(), ui::kYellow, ui::kBlack, text);
}

// A message that waits for a key, on a cleared message line.
void Notice(ui::Ui& ui, const ui::FrameState& frame, std::string_view text) {
  ui::Beep(ui);
  ui::ClearMessageLine(ui, frame);
  Message(ui, frame, text);
  ui::WaitForKey(ui);
  ui::ClearMessageLine(ui, frame);
}

// The load ends with nothing loaded: the document's lock is let go.
void LoadNothing(ui::FrameState& frame, store::WorkFiles& w) {
  store::UnlockDocument(w);
  frame.currentFileName.clear();
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Prefix(const std::string& dir) { return dir.empty() || dir.back() == '/' ? dir : dir + "/"; }

// The full path a save writes to, for the name shown to the user.
// `target` is the name as shown (in capitals), `typed` the same text as the
// user typed it: the directory part is taken as typed (in capitals it would
// name another directory), the file name part in capitals.
std::string TargetPath(const ui::FrameState& frame, const std::string& target, const std::string& typed) {
  size_t slash = target.rfind('/');
  if (slash == std::string::npos) return Prefix(frame.startDirectory) + target;
  std::string dirPart = typed.size() == target.size() ? typed.substr(0, slash) : target.substr(0, slash);
  std::string dir = slash == 0 ? std::string("/") : dirPart[0] == '/' ? dirPart : Prefix(frame.startDirectory) + dirPart;
  return Prefix(dir) + target.substr(slash + 1);
}

// A path as the user is shown it: relative to the start folder when it lies
// in it, else whole; cut at its front (at a character's start, "..." in
// front) to at most `room` bytes.
std::string ShownPath(const std::string& path, const std::string& startDirectory, size_t room) {
  std::string shown = path;
  const std::string start = Prefix(startDirectory);
  if (!start.empty() && shown.starts_with(start) && shown.size() > start.size()) shown.erase(0, start.size());
  if (shown.size() <= room || room < 4) return shown;
  size_t from = shown.size() - (room - 3);
  while (from < shown.size() && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80) ++from;
  return "..." + shown.substr(from);
}

bool FileLoaded(const ui::FrameState& frame, const store::WorkFiles& w) {
  return !frame.currentFileName.empty() && store::IsOpen(w) && w.openedSinceStart;
}

void NoFileLoaded(ui::FrameState& frame) {
  if (frame.services.reportNoFileLoaded) frame.services.reportNoFileLoaded();
}

// The set the editor works in from now on, and what it says about it once.
void SetDocumentCharset(ui::FrameState& frame, const text::CharsetChoice& choice) {
  frame.documentCodec = choice.codec;
  frame.documentCharsetName = choice.utf16 ? "UTF-16" : choice.codec.name;
  frame.loadNotice = choice.notice;
}

// A file with a line longer than the reader takes is not loaded; the
// message names the line.
void LineTooLong(ui::Ui& ui, const ui::FrameState& frame, int64_t line) {
  ui::Beep(ui);
  ui::ClearMessageLine(ui, frame);
  Message(ui, frame, "Not loaded: " + LineTooLongText(line) + ". Press any key.");
  ui::WaitForKey(ui);
  ui::ClearMessageLine(ui, frame);
}

// A file named on the command line, as the picker would hand it back: an
// absolute path without "." and ".." parts, a relative one taken from the
// start directory.
std::string FullPath(const std::string& startDirectory, const std::string& path) {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(startDirectory) / p;
  std::string full = p.lexically_normal().string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

// The load around its import: the previous load's files closed, the editor
// screen's rows and the message line cleared, then `import`, then the
// editor when a file was loaded.
void LoadWith(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const LoadCallbacks& callbacks,
              const std::function<void()>& import) {
  store::CloseWorkFiles(w);
  store::UnlockDocument(w);
  w.personCount = w.familyCount = 0;
  if (callbacks.drawEditorScreen) callbacks.drawEditorScreen();
  ui::ClearMessageLine(ui, frame);
  import();
  if (frame.currentFileName.empty()) return;
  if (callbacks.startEditor) callbacks.startEditor();
}

// A save to `path` would write over the loaded file, and that file is no
// longer what its work files were made from.
bool OverLoadedFile(store::WorkFiles& w, const std::string& path, const std::string& loaded) {
  const std::string real = ResolveLinks(path);
  if (real != ResolveLinks(loaded)) return false;
  store::SourceIdentity recorded, now;
  if (store::ReadSourceIdentity(w, recorded) != 0) return false;
  if (store::MeasureSource(store::FilesOf(w), real, now, &recorded) != 0) return false;  // gone: nothing to lose
  return !store::SameContent(recorded, now);
}

// The names of the set in w must be plain files, and the lock must be had;
// otherwise the user is told and nothing is loaded (false).
bool TakeDocument(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w) {
  if (const std::string odd = store::NotAPlainWorkFile(w); !odd.empty()) {
    // A link planted under a work file's name would have the edits written
    // through it into another file.
    Notice(ui, frame, BaseName(odd) + " is a link or not a plain file: not used as a work file");
    LoadNothing(frame, w);
    return false;
  }
  // One program per document: a second one is turned away before it
  // writes anything.
  store::LockHolder holder;
  int lockError = 0;
  switch (store::LockDocument(w, holder, &lockError)) {
    case store::LockOutcome::kTaken: return true;
    case store::LockOutcome::kHeld: {
      std::string who = "process " + std::to_string(holder.pid);
      if (!holder.terminal.empty()) who += ", " + holder.terminal;
      if (!holder.host.empty() && holder.host != store::HostName()) who += " on " + holder.host;
      Notice(ui, frame, BaseName(frame.currentFileName) + " is being edited in another Pelorin (" + who + ")");
      break;
    }
    case store::LockOutcome::kFailed: ui::ReportIoError(&frame, lockError); break;
  }
  LoadNothing(frame, w);
  return false;
}

// Temporary files an import or a record of the file left when the program
// died in the middle (their names are family.WRK.tmp and six characters of
// mkstemp): removed before a fresh import. Only under the document's lock,
// so that no other program can be building them now; only plain files.
void RemoveLeftTemporaries(store::WorkFiles& w) {
  const std::string dir = DirName(w.wrk.name);
  std::vector<std::string> stems;
  for (const std::string* name : {&w.wrk.name, &w.idx.name, &w.fdx.name, &w.formsName, &w.sourceName})
    if (!name->empty()) stems.push_back(BaseName(TempStem(*name)));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = entry.path().filename().string();
    for (const std::string& stem : stems) {
      if (n.size() != stem.size() + 6 || !n.starts_with(stem)) continue;
      struct stat st;
      if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) store::FilesOf(w).Delete(entry.path().string());
    }
  }
}

// Sets the work files of w aside under the first free suffix of ".old",
// ".old2", ... (family.WRK.old, family.IDX.old, ...); nothing is deleted.
int SetWorkFilesAside(store::WorkFiles& w) {
  store::FileLayer& files = store::FilesOf(w);
  const std::string names[] = {w.wrk.name, w.idx.name, w.fdx.name, w.journal->name, w.journal->checkpointName,
                               w.formsName, w.sourceName};
  for (int n = 1; n < 1000; ++n) {
    const std::string suffix = n == 1 ? ".old" : ".old" + std::to_string(n);
    bool free = true;
    for (const std::string& f : names) {
      struct stat st;
      if (lstat((f + suffix).c_str(), &st) == 0) free = false;
    }
    if (!free) continue;
    for (const std::string& f : names) {
      if (!files.Exists(f)) continue;
      if (int e = files.Rename(f, f + suffix)) return e;
    }
    return 0;
  }
  return store::kErrAccessDenied;
}

}  // namespace

void ChooseGedcomFile(ui::Ui& ui, ui::FrameState& frame) {
  frame.currentFileName.clear();
  ui::FillScreen(ui.screen, ui::kLightGrey, ui::kBlack);
  std::string remembered = CurrentDirectory();
  // A path is kept whole: cut, it would name another file.
  // Two columns of names, so that long file names show whole.
  frame.currentFileName = ui::PickFile(ui, Prefix(frame.startDirectory) + frame.fileMask, 8, 2);
  ChangeDirectory(remembered);
}

void LookDirectory(ui::Ui& ui, ui::FrameState& frame) {
  frame.fileMask = "*.*";
  ui::SaveScreen(ui, 1);
  const std::string loaded = frame.currentFileName;
  ChooseGedcomFile(ui, frame);
  // Only a look: which file a later Save writes and which work files an
  // Abort names stay those of the loaded file.
  frame.currentFileName = loaded;
  ui::RestoreScreen(ui, 1);
  ui::ReleaseSlot(ui, 1);
}

void ImportGedcom(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const ImportLineHooks& lineCheck) {
  ChangeDirectory(frame.startDirectory);
  ui::ClearWorkArea(ui, frame);
  ui::SaveScreen(ui, 1);
  frame.fileMask = "*.GED";
  ChooseGedcomFile(ui, frame);
  ui::RestoreScreen(ui, 1);
  ui::ReleaseSlot(ui, 1);
  ImportChosenGedcom(ui, frame, w, lineCheck);
}

void ImportNamedGedcom(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const std::string& path,
                       const ImportLineHooks& lineCheck) {
  ChangeDirectory(frame.startDirectory);
  ui::ClearWorkArea(ui, frame);
  frame.fileMask = "*.GED";
  frame.currentFileName = FullPath(frame.startDirectory, path);
  ImportChosenGedcom(ui, frame, w, lineCheck);
}

void ImportChosenGedcom(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const ImportLineHooks& lineCheck) {
  if (frame.currentFileName.empty()) return;

  store::FileLayer& files = store::FilesOf(w);
  std::string first;
  int e = ReadFirstLine(files, frame.currentFileName, first);
  if (e) {
    frame.currentFileName.clear();
    if (e == kErrLineTooLong) LineTooLong(ui, frame, 1);
    else ui::ReportIoError(&frame, e);
    return;
  }
  if (first != "0 HEAD") {
    ui::Beep(ui);
    Message(ui, frame, "Not a valid GedCom Header");
    ui::WaitForKey(ui);
    frame.currentFileName.clear();
    return;
  }

  // The work files go beside the file itself (its links followed), or,
  // when that folder cannot be written, to the start folder under a name
  // of their own.
  const std::string real = ResolveLinks(frame.currentFileName);
  const std::string name = BaseName(frame.currentFileName);
  const store::WorkFilesPlace place = store::PlaceWorkFiles(files, real, frame.startDirectory);
  store::AssignNamesAt(w, place.dir, place.base);
  if (!TakeDocument(ui, frame, w)) return;
  bool exists = files.Exists(w.wrk.name);
  // Work files of an earlier version stand in the start folder under the
  // plain name part. They are taken up, with the question below, when they
  // hold no record of their file, or when that record names this file.
  if (!exists && !place.fallback && place.dir != frame.startDirectory) {
    store::WorkFiles earlier;
    earlier.files = w.files;
    store::AssignNamesAt(earlier, frame.startDirectory, place.base);
    store::SourceIdentity id;
    if (files.Exists(earlier.wrk.name) && (store::ReadSourceIdentity(earlier, id) != 0 || id.path == real)) {
      store::UnlockDocument(w);
      store::AssignNamesAt(w, frame.startDirectory, place.base);
      if (!TakeDocument(ui, frame, w)) return;
      exists = true;
    }
  }
  if (exists) {
    // Resumed only when the file is still what they were made from; else
    // the user says what to do.
    store::SourceIdentity recorded, now;
    const bool known = store::ReadSourceIdentity(w, recorded) == 0;
    if (int me = store::MeasureSource(files, real, now, known ? &recorded : nullptr)) {
      ui::ReportIoError(&frame, me);
      LoadNothing(frame, w);
      return;
    }
    if (!known || !store::SameContent(recorded, now)) {
      const std::string why = known ? name + " changed since its work files were made:"
                                    : name + ": its work files come from an earlier Pelorin:";
      switch (ui::LetterPrompt(ui, 10, {why, "(R)esume them, (S)tart again from the file, (Q)uit"}, "RSQ")) {
        case 'R':
          // From now on they belong to the file as it is; a file without
          // a record gets one. A record kept as it was makes a later save
          // ask again before it writes over the changed file.
          if (!known) {
            now.path = real;
            if (int we = store::WriteSourceIdentity(w, now)) ui::ReportIoError(&frame, we);
          }
          break;
        case 'S': {
          if (int ae = SetWorkFilesAside(w)) {
            ui::ReportIoError(&frame, ae);
            LoadNothing(frame, w);
            return;
          }
          // Earlier work files in the start folder: the fresh ones go
          // beside the file.
          store::WorkFiles beside;
          store::AssignNamesAt(beside, place.dir, place.base);
          if (beside.wrk.name != w.wrk.name) {
            store::UnlockDocument(w);
            store::AssignNamesAt(w, place.dir, place.base);
            if (!TakeDocument(ui, frame, w)) return;
          }
          exists = false;
          break;
        }
        default:
          LoadNothing(frame, w);
          return;
      }
    }
  }
  std::optional<text::CharsetEvidence> imported;
  if (!exists) {
    RemoveLeftTemporaries(w);
    if (place.fallback)
      Notice(ui, frame, ShownPath(DirName(real), frame.startDirectory, 36) + " cannot be written: work files in the start folder");
    Message(ui, frame, frame.blankLine);
    Message(ui, frame, "Creating work file:");
    // The counters and the progress line at a fixed rate, never per record.
    ImportHooks hooks;
    ui::ProgressPacer pacer;
    hooks.onProgress = [&](const ImportProgress& p) {
      if (!pacer.Due(ui, p.final)) return;
      ui::ShowCounters(ui, frame, p.persons, p.families, p.freeBytes);
      if (!p.level0.empty()) ui::ShowProgressLine(ui, frame, p.level0);
      ui::Present(ui);
    };
    hooks.onRecord = lineCheck.record;
    if (lineCheck.begin) lineCheck.begin();
    ImportResult r = ImportToWorkFiles(w, frame.currentFileName, place.dir, hooks);
    if (lineCheck.end) lineCheck.end(r.outcome == ImportOutcome::kImported);
    if (r.outcome != ImportOutcome::kImported) {
      // Nothing of the import is left on disk; nothing is loaded.
      if (r.outcome == ImportOutcome::kDiskFull && frame.services.handleDiskFull) frame.services.handleDiskFull();
      else if (r.outcome == ImportOutcome::kFailed && r.error == kErrLineTooLong) LineTooLong(ui, frame, r.tooLongLine);
      else if (r.outcome == ImportOutcome::kFailed) ui::ReportIoError(&frame, r.error);
      LoadNothing(frame, w);
      return;
    }
    imported = r.evidence;
    r.source.path = real;
    if (int we = store::WriteSourceIdentity(w, r.source)) ui::ReportIoError(&frame, we);
  }
  // Work files that do not open show as the read of record 0 failing below
  // (the damaged-files screens rely on that error).
  (void)store::OpenWorkFiles(w);
  w.familyCount = static_cast<uint32_t>(store::IndexRecordCount(w.fdx));
  w.personCount = static_cast<uint32_t>(store::IndexRecordCount(w.idx));
  e = store::ReadLine(w, 0);
  if (e == 0) {
    // The journal: recovery after a crash, and the undo history. Work files
    // without a record 0 get none: the editor only shows the read error.
    int journalError = 0;
    std::string journalMessage = store::OpenJournal(w, &journalError);
    if (!journalMessage.empty()) {
      ui::Beep(ui);
      ui::ClearMessageLine(ui, frame);
      Message(ui, frame, journalMessage);
      ui::WaitForKey(ui);
      ui::ClearMessageLine(ui, frame);
    }
    if (journalError) ui::ReportIoError(&frame, journalError);
    e = store::ReadLine(w, 0);
    if (e == 0 && !w.forms) {
      // Work files made before the side file of original forms existed:
      // their lines go out as stored, as that version wrote them.
      ui::ClearMessageLine(ui, frame);
      Message(ui, frame, kEarlierWorkFiles);
      ui::WaitForKey(ui);
      ui::ClearMessageLine(ui, frame);
    }
  }
  if (e == 0) {
    w.lineBeingSplit = std::string(store::Text(w.current));
    SetDocumentCharset(frame, ChooseDocumentCharset(w, imported ? &*imported : nullptr, std::getenv("PELORIN_CHARSET")));
    return;
  }
  SetDocumentCharset(frame, text::CharsetChoice{});
  // A work file that could not be opened, or has no record 0 (empty or
  // damaged): the editor starts from the current record, which must not be
  // the one last read from the previous load's files. It gets an empty line
  // at record 0 with no links, and the read error is shown here, where the
  // read failed.
  w.current = store::LineRecord{};
  w.current.next = w.current.previous = -1;
  w.currentNumber = 0;
  w.lineBeingSplit.clear();
  ui::ReportIoError(&frame, e);
}

void LoadGedcomFile(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const LoadCallbacks& callbacks) {
  LoadWith(ui, frame, w, callbacks, [&] { ImportGedcom(ui, frame, w, callbacks.lineCheck); });
}

void LoadNamedGedcomFile(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const std::string& path,
                         const LoadCallbacks& callbacks) {
  LoadWith(ui, frame, w, callbacks, [&] { ImportNamedGedcom(ui, frame, w, path, callbacks.lineCheck); });
}

void SaveGedcomFile(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, bool askForName) {
  if (!FileLoaded(frame, w)) {
    NoFileLoaded(frame);
    return;
  }
  // "GEDCOM file" writes the loaded file where it is; "Save GEDCOM as ... "
  // takes a name relative to the start folder.
  std::string path = frame.currentFileName;
  std::string target;
  if (askForName) {
    std::string typed;
    ui::InputPrompt(ui, 20, 10, 40, "Filename: ", target, true, false, &typed);
    if (target.empty()) {
      ui::Beep(ui);
      return;
    }
    path = TargetPath(frame, target, typed);
  }
  constexpr std::string_view kRewritten = " will be rewritten. Continue? ";
  const std::string shownPath = ShownPath(path, frame.startDirectory, 75 - kRewritten.size());
  // Only Y, or ENTER with the Y shown, overwrites; ESC cancels, as it does
  // everywhere else.
  bool proceed = true;
  if (OverLoadedFile(w, path, frame.currentFileName)) {
    // The loaded file changed on disk since its work files were made (in
    // another program, say): writing over it would lose that change
    // unasked.
    if (ui::LetterPrompt(ui, 10, {BaseName(frame.currentFileName) + " changed since its work files were made:",
                                  "(O)verwrite it, (C)ancel the save"}, "OC") != 'O')
      return;
  } else if (store::FilesOf(w).Exists(path) &&
             (!ui::YesNoPrompt(ui, 20, 10, shownPath + std::string(kRewritten), proceed) || !proceed)) {
    return;
  }
  ui::ClearMessageLine(ui, frame);
  Message(ui, frame, "Writing " + ShownPath(path, frame.startDirectory, 40));
  ui::Present(ui);
  int64_t shown = 0;
  int e = ExportWorkFile(w, path, [&](std::string_view line) {
    ui::ShowProgressLine(ui, frame, line);
    if ((++shown & 4095) == 0) ui::Present(ui);
  });
  if (e == 0) {
    EraseWorkFiles(ui, frame, w);
    frame.currentFileName.clear();
  } else {
    ui::ReportIoError(&frame, e);
  }
}

void AbortChanges(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w) {
  if (!FileLoaded(frame, w)) {
    NoFileLoaded(frame);
    return;
  }
  // The prompt names the work file that is erased: the open one. ESC
  // cancels.
  bool yes = false;
  if (!ui::YesNoPrompt(ui, 20, 10, store::NamePart(w.wrk.name) + ".WRK" + " will be erased. Continue? ", yes) || !yes)
    return;
  EraseWorkFiles(ui, frame, w);
  frame.currentFileName.clear();
}

void EraseWorkFiles(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w) {
  // Files that cannot be deleted stay behind; the next load of the file
  // finds them and asks whether to resume them, so no error is shown here.
  (void)store::DeleteJournal(w);
  (void)store::DeleteOriginalForms(w);
  (void)store::DeleteRecordFile(w, w.wrk);
  (void)store::DeleteRecordFile(w, w.idx);
  (void)store::DeleteRecordFile(w, w.fdx);
  if (!w.sourceName.empty()) store::FilesOf(w).Delete(w.sourceName);
  store::UnlockDocument(w);
  w.personCount = w.familyCount = 0;
  ui::FillRect(ui.screen, 1, 4, 80, 22, ui::kBlack, ui::kLightGrey);
}

}  // namespace gedcom_io
