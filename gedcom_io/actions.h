// The menu actions that turn a GEDCOM file into the line store and back:
// load (import or resume), the file choice, save, save as, abort.
//
// This floor stands on store/ and ui/ only. What it needs from the floors
// above (drawing the editor screen, running the editor after a load, the
// error reporter) comes in as parameters: the FrameState's services and the
// LoadCallbacks below.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/ui.h"

namespace gedcom_io {

// A check of the lines in a fresh import's own pass, supplied by a floor
// above: begin before the import's first record, record for each record as
// it is stored (ImportHooks::onRecord), end with whether the import
// completed. Empty members are left out.
struct ImportLineHooks {
  std::function<void()> begin;
  std::function<void(std::string_view text, int32_t record)> record;
  std::function<void(bool imported)> end;
};

// Supplied by the top floor for LoadGedcomFile.
struct LoadCallbacks {
  // DrawEditorScreen: draws rows 2, 3, 23 and 24 with the current counts.
  std::function<void()> drawEditorScreen;
  // Runs once a file is loaded (imported or resumed), with w.current holding
  // record 0: ResetEditorState, LoadStructure(true) and RunEditor. May be
  // empty (the load then returns to the menu with the file loaded).
  std::function<void()> startEditor;
  // The line checks a fresh import makes in its pass (none when empty).
  ImportLineHooks lineCheck;
};

// The menu's "GEDCOM file" under Load: closes the previous load's files,
// lets the user choose a file, imports it or resumes its work file, then
// calls callbacks.startEditor.
void LoadGedcomFile(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const LoadCallbacks& callbacks);

// The load of a file named on the command line: LoadGedcomFile with `path`
// (relative to frame.startDirectory, or absolute) in place of the picker's
// choice; the header check, the import or resume, the messages and the
// editor are the same.
void LoadNamedGedcomFile(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const std::string& path,
                         const LoadCallbacks& callbacks);

// Runs the file picker on frame.startDirectory + "/" + frame.fileMask and
// sets frame.currentFileName to the chosen path or "".
void ChooseGedcomFile(ui::Ui& ui, ui::FrameState& frame);

// The menu's "Look (Directory)": the file picker on the file mask "*.*" over
// the saved screen, which comes back afterwards. It only looks: the current
// file name (what Save writes, what Abort names) stays as it was.
void LookDirectory(ui::Ui& ui, ui::FrameState& frame);

// The load's file choice, header check and import or resume. On return
// either frame.currentFileName is empty (nothing chosen or the file was
// rejected) or the three files are open, w.current holds record 0 and
// w.lineBeingSplit its text.
void ImportGedcom(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const ImportLineHooks& lineCheck = {});
// Said once at the resume of work files made before the side file of
// original forms existed (their lines are saved as they are stored).
inline constexpr const char* kEarlierWorkFiles = "Work files of an earlier version: lines are saved as stored";
// The same without the picker: `path` is the file chosen.
void ImportNamedGedcom(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const std::string& path,
                       const ImportLineHooks& lineCheck = {});
// The part after the choice: the header check and the import or resume of
// frame.currentFileName (nothing when it is empty).
void ImportChosenGedcom(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, const ImportLineHooks& lineCheck = {});

// "GEDCOM file" (askForName false) and "Save GEDCOM as ... " (true) under
// Save. Refuses (ReportNoFileLoaded) when no file name is set or no work
// file is open.
void SaveGedcomFile(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w, bool askForName);

// "Abort Changes ": after confirmation deletes the open work file and its
// two index files. The prompt names the work file that is erased.
void AbortChanges(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w);


// Closes and deletes the three files of the current load, sets both counts
// to 0 and blanks the work area (rows 4..22, black on light grey).
void EraseWorkFiles(ui::Ui& ui, ui::FrameState& frame, store::WorkFiles& w);

}  // namespace gedcom_io
