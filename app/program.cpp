// Start-up, the screen frame, the main menu and its dispatch, the exit.
#include "app/program.h"

#include <filesystem>
#include <system_error>

#include "app/command_line.h"
#include "editor/commands.h"
#include "editor/editor.h"
#include "page/structure_page.h"
#include "gedcom_io/actions.h"
#include "help/help.h"
#include "report/family_report.h"
#include "store/document_lock.h"
#include "store/journal.h"
#include "ui/screen.h"
#include "ui/widgets.h"

namespace app {

namespace {

// Not cut at 80 characters: a cut path would name another directory, and
// the load, the look and the shell all go back to it.
std::string CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::string(".") : dir.string();
}

gedcom_io::LoadCallbacks MakeLoadCallbacks(Program& p) {
  gedcom_io::LoadCallbacks callbacks;
  callbacks.drawEditorScreen = [&p] { page::DrawEditorScreen(p.editor); };
  callbacks.startEditor = [&p] { editor::StartEditing(p.editor); };
  // The line checks in the import's own pass, for the check behind the editor.
  const page::EditorCommands& c = p.editor.commands;
  callbacks.lineCheck = {c.checkImportBegin, c.checkImportedRecord, c.checkImportEnd};
  return callbacks;
}

}  // namespace

std::string TitleRowText() {
  std::string row(80, ' ');
  const std::string title = "Pelorin Version " + std::string(kProgramVersion);
  row.replace(0, title.size(), title);
  row.replace(33, 18, "GedCom File Editor");
  return row;
}

Program::Program() {
  work.files = &fileLayer;
  page::BindEditorState(editor, ui, frame, work);
  editor::InstallEditorCommands(editor);
}

Program::~Program() {
  store::CloseWorkFiles(work);
  store::UnlockDocument(work);
}

void DefineEditorFields(Program& p) { editor::DefineEditorFields(p.editor); }

void InitialiseProgramState(Program& p) {
  page::EditorState& ed = p.editor;
  ed.form.escEnds = true;  // after the key hook has seen the key
  ed.form.rightButtonEnds = true;
  ed.mode = page::EditorMode::kNormal;
  ed.globalReplace = false;
  ed.chain.listPage = 0;
  ed.services.runDosShell = [&p](const std::string& program, const std::string& commandLine) {
    RunDosShell(p, program, commandLine);
  };

  ui::FrameState& f = p.frame;
  f.screenRows = 25;
  f.clockCol = 68;
  f.clockRow = 2;
  f.clockFg = ui::kYellow;
  f.clockBg = ui::kBlue;
  f.fileMask = "*.*";
  f.blankLine = std::string(78, ' ');
  f.currentFileName.clear();

  store::WorkFiles& w = p.work;
  if (w.files == nullptr) w.files = &p.fileLayer;
  w.lineBeingSplit.clear();
  w.current = store::LineRecord{};
  w.currentNumber = -1;
  w.indexBuffer = store::IndexRecord{};
  w.personCount = 0;
  w.familyCount = 0;

  p.ui.pickerHelp = [&p] { help::ShowHelp(p.ui, help::HelpTopic::kDirectoryFunctions); };

  f.services.reportIoError = [&p](int error) { ReportIoError(p, error); };
  f.services.reportNoFileLoaded = [&p] { ReportNoFileLoaded(p); };
  f.services.handleDiskFull = [&p] { HandleDiskFull(p); };
}

void BuildMainMenu(Program& p) {
  std::vector<std::string>& m = p.frame.menu;
  m.assign(kMenuEntries, std::string());
  const char* const entries[] = {
      "\\  Load   ",
      "GEDCOM file      ",
      "Unused           ",
      "Unused           ",
      "Unused           ",
      "Unused           ",
      "Unused           ",
      "Look (Directory) ",
      "\\  Abort  ",
      "Abort Changes ",
      "Unused        ",
      "Unused        ",
      "Unused        ",
      "\\  Save  ",
      "GEDCOM file        ",
      "Save GEDCOM as ... ",
      "Unused             ",
      "Unused             ",
      "Unused             ",
      "\\   Print Reports   ",
      "Pelorin Family Report ",
      "Unused              ",
      "Unused              ",
      "Unused              ",
      "\\\\",
  };
  for (size_t i = 0; i < std::size(entries); ++i) m[i] = entries[i];
}

void MenuHelpHook(Program& p, ui::Key& key, int mainPick, int subPick) {
  help::MenuHelpHook(p.ui, key, mainPick, subPick);
}

void DrawMainFrame(Program& p) {
  ui::Screen& s = p.ui.screen;
  const ui::FrameState& f = p.frame;
  ui::WriteText(s, 1, 1, ui::kYellow, ui::kBlack, TitleRowText());
  ui::DrawFrame(s, 1, f.CountersRow(), 80, f.DateRow(), ui::kBlack, ui::kLightGrey, ui::kFrameDoubleHorizontal);
  // Only the editor screen's counters row stays visible in the menu: its key
  // bar, its hint and its file line are covered by what follows.
  page::DrawEditorScreen(p.editor);
  ui::ClearMessageLine(p.ui, f);
  ui::WriteText(s, 1, 3, ui::kYellow, ui::kBlack, f.blankLine);
  ui::WriteCentred(s, 3, ui::kYellow, ui::kBlack, kMenuHint);
  ui::WriteCentred(s, f.DateRow(), ui::kBlack, ui::kLightGrey, "[ " + ui::DateText(p.ui) + " ]");
}

void DispatchMenuChoice(Program& p) {
  const int main = p.frame.mainPick;
  const int sub = p.frame.subPick;
  if (main == 1 && sub == 1) {
    gedcom_io::LoadGedcomFile(p.ui, p.frame, p.work, MakeLoadCallbacks(p));
  } else if (main == 1 && sub == 7) {
    gedcom_io::LookDirectory(p.ui, p.frame);
  } else if (main == 2 && sub == 1) {
    gedcom_io::AbortChanges(p.ui, p.frame, p.work);
  } else if (main == 3 && (sub == 1 || sub == 2)) {
    gedcom_io::SaveGedcomFile(p.ui, p.frame, p.work, sub == 2);
  } else if (main == 4 && sub == 1) {
    // In report mode the report's loads add nothing to the chain.
    p.editor.mode = page::EditorMode::kReport;
    report::PrintFamilyReport(p.editor, true);
    p.editor.mode = page::EditorMode::kNormal;
  }
  // Every other pick is an "Unused" item (or main pick 0): nothing to do.
}

void LoadFileFromCommandLine(Program& p, const std::string& path) {
  p.frame.mainPick = 1;
  p.frame.subPick = 1;
  DrawMainFrame(p);
  gedcom_io::LoadNamedGedcomFile(p.ui, p.frame, p.work, path, MakeLoadCallbacks(p));
}

void PrepareProgram(Program& p, ui::Console& console) {
  p.ui.console = &console;
  p.frame.startDirectory = CurrentDirectory();
  p.ui.printer.target = ui::PrinterTargetFromEnvironment(p.frame.startDirectory);
  ui::FillScreen(p.ui.screen, ui::kLightGrey, ui::kBlack);
  ui::ShowCursor(p.ui.screen, false);
  DefineEditorFields(p);
  InitialiseProgramState(p);
  p.ui.idle = [&p] {
    ui::ShowClock(p.ui, p.frame);
    if (p.ui.console) (void)store::CheckpointWhenRested(p.work, p.ui.console->NowMs());
  };
  BuildMainMenu(p);
  ui::FillScreen(p.ui.screen, ui::kWhite, ui::kLightGrey);
}

void RunMainLoop(Program& p) {
  const ui::MenuHelpHookFn helpHook = [&p](ui::Key& key, int mainPick, int subPick) {
    MenuHelpHook(p, key, mainPick, subPick);
  };
  do {
    p.frame.mainPick = 1;
    p.frame.subPick = 0;
    DrawMainFrame(p);
    ui::RunPullDownMenu(p.ui, p.frame.menu, p.frame.mainPick, p.frame.subPick, helpHook);
    DispatchMenuChoice(p);
  } while (p.frame.mainPick != 0);
}

void StartProgram(Program& p, ui::Console& console, const std::string& fileToLoad) {
  PrepareProgram(p, console);
  if (!fileToLoad.empty()) LoadFileFromCommandLine(p, fileToLoad);
  RunMainLoop(p);
  ExitProgram(p);
}

void ShowExitScreen(Program& p) {
  ui::Screen& s = p.ui.screen;
  ui::FillScreen(s, ui::kLightGrey, ui::kBlack);
  ui::ShowCursor(s, false);
  ui::DrawFrame(s, 15, 2, 65, 25, ui::kLightBlue, ui::kBlack, ui::kFrameDoubleHorizontal);
  ui::WriteCentredBetween(s, 15, 65, 3, ui::kWhite, ui::kBlack, "Pelorin");
  ui::WriteCentredBetween(s, 15, 65, 4, ui::kLightGrey, ui::kBlack, "GedCom File Editor Version " + std::string(kProgramVersion));
  ui::WriteCentredBetween(s, 15, 65, 24, ui::kYellow, ui::kBlack, "< Press any key >");
  // The exit screen shows only its frame and texts: the clock of the main
  // menu stops here, or it would go on writing beside the frame.
  p.ui.idle = nullptr;
  ui::WaitForKey(p.ui);
}

void ExitProgram(Program& p) {
  ShowExitScreen(p);
  if (!p.ui.popups.empty()) ui::ClosePopUp(p.ui);
  ui::FillScreen(p.ui.screen, ui::kLightGrey, ui::kBlack);
  ui::Present(p.ui);
  store::CloseWorkFiles(p.work);  // they stay on disk: the next load resumes them
  store::UnlockDocument(p.work);
  ui::EndProgram(p.ui, 0);
}

}  // namespace app
