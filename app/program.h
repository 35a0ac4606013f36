// The application frame: the whole program's state in one struct, the
// start-up, the screen frame, the main pull-down menu and its dispatch, the
// exit, the error reporter, the disk-full stop and the command shell.
//
// This is the top floor. Lower floors never include it; what they need from
// here reaches them through ui::FrameServices (reportIoError,
// reportNoFileLoaded, handleDiskFull), which InitialiseProgramState fills in,
// and through the callbacks handed to the load.
//
// Every test builds a fresh Program; main() builds one on the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/editor_state.h"
#include "store/file_layer.h"
#include "store/work_files.h"
#include "ui/console.h"
#include "ui/form.h"
#include "ui/frame.h"
#include "ui/key.h"
#include "ui/ui.h"

namespace app {

constexpr int kMenuEntries = 60;
// The title row: "Pelorin Version 1.01" from column 1, "GedCom File
// Editor" from column 34, blanks to column 80.
std::string TitleRowText();
constexpr std::string_view kMenuHint = "ESC to exit          F1 for Help";
constexpr std::string_view kIoErrorSuffix = ". PRESS ANY KEY (ESC terminates Pelorin)";
constexpr std::string_view kNoFileLoadedText = "You must first load a GedCom File. PRESS ANY KEY.";
constexpr std::string_view kDiskFullText = "Disk full. Free up some additional space and try again. Press any key";
constexpr std::string_view kShellBanner = "Type EXIT to return to Pelorin";

struct Program {
  Program();
  ~Program();  // a program that is gone holds no files and no lock
  Program(const Program&) = delete;  // the form and the services point into it
  Program& operator=(const Program&) = delete;

  ui::Ui ui;
  ui::FrameState frame;
  store::FileLayer fileLayer;  // real POSIX files; tests may point work.files at a faulty one
  store::WorkFiles work;
  page::EditorState editor; // the structure page, the chain, the editor's form and flags
};

// The program's entry: start-up, the load of `fileToLoad` when one is given
// (the file named on the command line), then the main loop until the menu
// is left with ESC, then ExitProgram. Never returns: it ends by throwing
// ui::ProgramEnded (exit code 0 on every way out).
[[noreturn]] void StartProgram(Program& p, ui::Console& console, const std::string& fileToLoad = "");
// The start-up part of StartProgram: the console, the start directory, the
// editor's fields, the state, the clock, the menu, the filled screen.
void PrepareProgram(Program& p, ui::Console& console);
// The main loop: frame, menu, dispatch, until the menu is left (main pick 0).
void RunMainLoop(Program& p);

// The editor's form of 19 fields bound to page lines 1..19 (field i on row
// i + 3, picture "#" + 79 "*").
void DefineEditorFields(Program& p);
// The settings and state of a fresh run (start directory excepted), and the
// frame services for the lower floors.
void InitialiseProgramState(Program& p);
// Empties the 60 menu entries and sets the first 25 (the main menu).
void BuildMainMenu(Program& p);
// Draws the frame of the main menu: title row, bottom frame with its
// counters, cleared message line, hint row and date row.
void DrawMainFrame(Program& p);
// Runs the action for frame.mainPick / frame.subPick; returns when it ended.
void DispatchMenuChoice(Program& p);
// Load, "GEDCOM file" with `path` in place of the picker's choice, over the
// main menu's frame: the import or resume, its messages, then the editor.
// Returns when the editor ended or the file was refused.
void LoadFileFromCommandLine(Program& p, const std::string& path);
// F1 on the main menu: the help of the highlighted heading or item (the
// key is left as it is).
void MenuHelpHook(Program& p, ui::Key& key, int mainPick, int subPick);

// The exit screen, then the end of the program with exit code 0; the work
// and index files are closed but stay on disk.
[[noreturn]] void ExitProgram(Program& p);
// The framed farewell screen; returns after a key.
void ShowExitScreen(Program& p);

// The text of the error-text table for an I/O error number.
std::string_view IoErrorText(int error);
// Flashes the error's text on the message line and waits for a key; the
// screen is then as before. ESC ends the program at once (exit code 0, no
// exit screen, no file closed or deleted).
void ReportIoError(Program& p, int error);
// Flashes "You must first load a GedCom File. PRESS ANY KEY." and waits for
// a key; the message stays on the message line.
void ReportNoFileLoaded(Program& p);
// Stops an import that ran out of disk space: tells the user, closes and
// deletes the work file and both index files, waits for a key, then
// ExitProgram. The import closes the GEDCOM file it reads itself (its
// reader is released as ui::ProgramEnded unwinds through it).
[[noreturn]] void HandleDiskFull(Program& p);

// Runs the shell from the start directory, then restores the screen that
// was there before (with the cursor) and the start directory, whatever the
// shell did. A shell that cannot be started is not reported. The command
// line is always empty here: the console runs programs without arguments.
void RunDosShell(Program& p, const std::string& programPath, const std::string& commandLine = "");

}  // namespace app
