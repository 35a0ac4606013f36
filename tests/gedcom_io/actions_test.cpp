// The load, save and abort actions on the scripted console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "gedcom_io/actions.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
#include "store/journal.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordingConsole;

const char kFamily[] =
    "0 HEAD\r\n1 SOUR X\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n1 FAMS @F1@\r\n0 @I2@ INDI\r\n"
    "1 NAME Bob /Lee/\r\n0 @F1@ FAM\r\n1 WIFE @I1@\r\n0 TRLR\r\n";

struct Scenario {
  test_support::TempDir dir;
  RecordingConsole console;
  ui::Ui ui;
  ui::FrameState frame;
  store::FaultyFileLayer files;
  store::WorkFiles w;
  std::vector<int> ioErrors;
  int noFileLoaded = 0, diskFull = 0, editorRuns = 0, screenDraws = 0;
  gedcom_io::LoadCallbacks callbacks;

  Scenario() {
    ui.console = &console;
    frame.startDirectory = dir.path();
    frame.services.reportIoError = [this](int e) { ioErrors.push_back(e); };
    frame.services.reportNoFileLoaded = [this] { ++noFileLoaded; };
    frame.services.handleDiskFull = [this] { ++diskFull; };
    callbacks.drawEditorScreen = [this] { ++screenDraws; };
    callbacks.startEditor = [this] { ++editorRuns; };
    w.files = &files;
    dir.Write("family.ged", kFamily);
  }
  void Keys(std::string_view script) { console.AddKeys(script); }
  void Load(std::string_view script) {
    Keys(script);
    gedcom_io::LoadGedcomFile(ui, frame, w, callbacks);
  }
  void Save(std::string_view script, bool ask = false) {
    Keys(script);
    gedcom_io::SaveGedcomFile(ui, frame, w, ask);
  }
  void Abort(std::string_view script) {
    Keys(script);
    gedcom_io::AbortChanges(ui, frame, w);
  }
  bool WorkFilesExist(const std::string& base = "family") {
    return dir.Exists(base + ".WRK") || dir.Exists(base + ".IDX") || dir.Exists(base + ".FDX") ||
           dir.Exists(base + ".JNL") || dir.Exists(base + ".ORG");
  }
  // Some screen shown had the text somewhere.
  bool Shown(std::string_view text) {
    for (int row = 1; row <= 25; ++row)
      if (console.EverShown(row, text)) return true;
    return false;
  }
  std::string MessageLine() { return test_support::Row(ui.screen, 24); }
};

TEST(Load, TypingANameImportsItAndShowsTheCounts) {
  Scenario s;
  s.Load("family.ged<ret>");
  EXPECT_EQ(s.frame.currentFileName, s.dir.File("family.ged"));
  EXPECT_TRUE(store::IsOpen(s.w));
  EXPECT_EQ(s.w.personCount, 2);
  EXPECT_EQ(s.w.familyCount, 1);
  EXPECT_EQ(store::Text(s.w.current), "0 HEAD");
  EXPECT_EQ(s.w.lineBeingSplit, "0 HEAD");
  EXPECT_EQ(s.editorRuns, 1);
  EXPECT_EQ(s.screenDraws, 1);
  EXPECT_EQ(s.frame.fileMask, "*.GED");
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 2, 24, "Creating work file:", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 5, 23, "[ Persons 2 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 60, 23, "[ Families 1 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_NE(test_support::FindOnRow(s.ui.screen, 23, "[ Disk Space "), 0);
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 24, 24, "0 TRLR              ", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(s.WorkFilesExist());
  EXPECT_TRUE(s.w.openedSinceStart);
}

TEST(Load, LoadingAgainResumesTheWorkFile) {
  Scenario s;
  s.Load("family.ged<ret>");
  ASSERT_EQ(store::ReadLine(s.w, 1), 0);
  store::SetText(s.w.current, "1 SOUR EDITED");
  ASSERT_EQ(store::WriteLine(s.w, 1), 0);
  s.Load("family.ged<ret>");
  ASSERT_TRUE(store::IsOpen(s.w));
  ASSERT_EQ(store::ReadLine(s.w, 1), 0);
  EXPECT_EQ(store::Text(s.w.current), "1 SOUR EDITED");
  EXPECT_EQ(s.w.personCount, 2);
  EXPECT_EQ(s.editorRuns, 2);
  EXPECT_EQ(test_support::FindOnRow(s.ui.screen, 24, "Creating work file:"), 0);
}

// Work files of an earlier version have no side file of original forms:
// the resume says so once, and the save writes the lines as stored.
TEST(Load, WorkFilesOfAnEarlierVersionResumeAndSaveAsStored) {
  Scenario s;
  s.dir.Write("family.ged", "0 HEAD\n1 SOUR X  \n0 TRLR\n");
  s.Load("family.ged<ret>");
  EXPECT_FALSE(s.Shown(gedcom_io::kEarlierWorkFiles));
  store::CloseWorkFiles(s.w);
  ASSERT_TRUE(s.dir.Exists("family.ORG"));
  fs::remove(s.dir.File("family.ORG"));
  s.Load("family.ged<ret>x");
  EXPECT_TRUE(s.console.ScriptEmpty());
  EXPECT_TRUE(s.Shown(gedcom_io::kEarlierWorkFiles));
  EXPECT_EQ(s.editorRuns, 2);
  s.Save("y");
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), "0 HEAD\r\n1 SOUR X\r\n0 TRLR\r\n");
  EXPECT_FALSE(s.WorkFilesExist());
}

// A file of the same name in another folder is another document: its work
// files stand beside it, and those of the first file stay as they were.
TEST(Load, AFileOfTheSameNameInAnotherFolderGetsWorkFilesOfItsOwn) {
  Scenario s;
  s.Load("family.ged<ret>");
  const std::string first = test_support::ReadFile(s.dir.File("family.WRK"));
  store::CloseWorkFiles(s.w);
  fs::create_directory(s.dir.File("gen"));
  s.dir.Write("gen/family.ged", "0 HEAD\r\n1 OTHER\r\n0 TRLR\r\n");
  s.Load(s.dir.File("gen/family.ged") + "<ret>");
  EXPECT_EQ(s.w.personCount, 0);  // the other file, not the old work file
  EXPECT_EQ(s.w.wrk.name, s.dir.File("gen/family.WRK"));
  EXPECT_TRUE(s.dir.Exists("gen/family.WRK"));
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.WRK")), first);
}

TEST(Load, HeaderRejected) {
  const char* bad[] = {"0 head\r\n0 TRLR\r\n", "0 HEAD extra\r\n0 TRLR\r\n", "1 HEAD\r\n", ""};
  for (const char* bytes : bad) {
    Scenario s;
    s.dir.Write("bad.ged", bytes);
    s.Load("bad.ged<ret><move:5,5>x");  // moving the mouse is no key press
    EXPECT_TRUE(s.console.ScriptEmpty());  // the key after the message was read
    EXPECT_EQ(s.console.beeps, 1);
    EXPECT_TRUE(s.Shown("Not a valid GedCom Header"));
    EXPECT_TRUE(test_support::TextAt(s.ui.screen, 2, 24, "Not a valid GedCom Header", ui::kYellow, ui::kBlack));
    EXPECT_TRUE(s.frame.currentFileName.empty());
    EXPECT_FALSE(store::IsOpen(s.w));
    EXPECT_FALSE(s.WorkFilesExist("bad"));
    EXPECT_EQ(s.editorRuns, 0);
    s.Save("");
    s.Abort("");
    EXPECT_EQ(s.noFileLoaded, 2);
  }
  Scenario s;
  s.dir.Write("ok.ged", "   0 HEAD   \r\n0 TRLR\r\n");
  s.Load("ok.ged<ret>");
  EXPECT_EQ(s.editorRuns, 1);
}

TEST(Load, EscInThePickerClosesThePreviousLoad) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.Load("<esc>");
  EXPECT_TRUE(s.frame.currentFileName.empty());
  EXPECT_FALSE(store::IsOpen(s.w));
  EXPECT_EQ(s.w.personCount, 0);
  EXPECT_TRUE(s.WorkFilesExist());  // closed, kept
  EXPECT_EQ(s.editorRuns, 1);
}

TEST(Load, DiskFullStopsTheImportAndLeavesNoFiles) {
  Scenario s;
  s.files.freeBytes = 4000;
  s.Load("family.ged<ret>");
  EXPECT_EQ(s.diskFull, 1);
  EXPECT_FALSE(s.WorkFilesExist());
  EXPECT_FALSE(s.dir.Exists("family.WRK.tmp"));
  EXPECT_TRUE(s.frame.currentFileName.empty());
}

TEST(Load, ProgressTextsAndCountersStandInTheirColumns) {
  Scenario s;
  std::string doc = "0 HEAD\r\n";
  for (int i = 1; i <= 12; ++i) doc += "0 @I" + std::to_string(i) + "@ INDI\r\n";
  for (int i = 1; i <= 3; ++i) doc += "0 @F" + std::to_string(i) + "@ FAM\r\n";
  s.dir.Write("many.ged", doc + "0 TRLR\r\n");
  s.files.freeBytes = 7654321;
  s.Load("many.ged<ret>");
  const ui::Screen& screen = s.ui.screen;
  EXPECT_TRUE(test_support::TextAt(screen, 2, 24, "Creating work file:", ui::kYellow, ui::kBlack));
  // The counts follow "[ Persons " at column 15 and "[ Families " at 71.
  EXPECT_TRUE(test_support::TextAt(screen, 5, 23, "[ Persons ", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(test_support::TextAt(screen, 15, 23, "12 ]", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(test_support::TextAt(screen, 60, 23, "[ Families ", ui::kBlack, ui::kLightGrey));
  EXPECT_TRUE(test_support::TextAt(screen, 71, 23, "3 ]", ui::kBlack, ui::kLightGrey));
  const std::string space = "[ Disk Space 7654321 ]";
  EXPECT_TRUE(test_support::TextAt(screen, 40 - static_cast<int>(space.size()) / 2, 23, space, ui::kBlack,
                                   ui::kLightGrey))
      << test_support::Dump(screen);
}

TEST(Load, TheImportDrawsItsProgressAtAFixedRateNotPerRecord) {
  // 20000 persons: one look at the clock every kProgressLines lines, each
  // look 30 virtual ms later than the one before. Drawn at the start, then
  // at most once per 100 ms, and at the end with the final counts.
  Scenario s;
  std::string doc = "0 HEAD\r\n";
  for (int i = 1; i <= 20000; ++i) doc += "0 @I" + std::to_string(i) + "@ INDI\r\n";
  s.dir.Write("many.ged", doc + "0 TRLR\r\n");
  s.console.msPerClockLook = 30;
  s.Load("many.ged<ret>");
  int draws = 0;
  for (const ui::Screen& screen : s.console.history)
    if (test_support::Row(screen, 24).find("Creating work file:") != std::string::npos) ++draws;
  const int looks = 20002 / int(gedcom_io::kProgressLines) + 2;
  EXPECT_GE(draws, 3);
  EXPECT_LE(draws, looks * 30 / 100 + 2);
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 15, 23, "20000 ]", ui::kBlack, ui::kLightGrey))
      << test_support::Dump(s.ui.screen);
}

TEST(Load, TheImportDrawsOnlyItsStartAndEndWhileTheClockStands) {
  Scenario s;
  std::string doc = "0 HEAD\r\n";
  for (int i = 1; i <= 5000; ++i) doc += "0 @I" + std::to_string(i) + "@ INDI\r\n";
  s.dir.Write("many.ged", doc + "0 TRLR\r\n");
  s.Load("many.ged<ret>");
  std::vector<std::string> counters;
  for (const ui::Screen& screen : s.console.history)
    if (test_support::Row(screen, 24).find("Creating work file:") != std::string::npos)
      counters.push_back(test_support::Row(screen, 23).find("[ Persons 0 ]") != std::string::npos      ? "0"
                         : test_support::Row(screen, 23).find("[ Persons 5000 ]") != std::string::npos ? "5000"
                                                                                                       : "?");
  EXPECT_EQ(counters, (std::vector<std::string>{"0", "5000"}));
}

TEST(Load, ResumeTakesTheCountsFromTheIndexFileSizes) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.Load("<esc>");
  // One more person in the index than the GEDCOM file holds: the count is
  // the index file's, not the file's.
  std::string idx = test_support::ReadFile(s.dir.File("family.IDX")) + std::string(store::kIndexRecordSize, '\0');
  s.dir.Write("family.IDX", idx);
  s.Load("family.ged<ret>");
  EXPECT_EQ(s.w.personCount, 3u);
  EXPECT_EQ(s.w.familyCount, 1u);
  EXPECT_EQ(s.editorRuns, 2);
  EXPECT_EQ(store::Text(s.w.current), "0 HEAD");
}

TEST(Load, AWorkFileWithoutARecordZeroShowsNothingOfThePreviousLoad) {
  Scenario s;
  s.Load("family.ged<ret>");
  ASSERT_EQ(store::ReadLine(s.w, 3), 0);  // the previous load's record last read
  s.dir.Write("other.ged", "0 HEAD\r\n0 TRLR\r\n");
  s.dir.Write("other.WRK", "");
  s.Load("other.ged<ret>r");  // work files of no known file: resumed on the word
  EXPECT_EQ(s.ioErrors, std::vector<int>{store::kErrShortRead});
  EXPECT_EQ(store::Text(s.w.current), "");
  EXPECT_EQ(s.w.currentNumber, 0);
  EXPECT_EQ(s.w.current.next, -1);
  EXPECT_EQ(s.w.lineBeingSplit, "");
  EXPECT_EQ(s.editorRuns, 2);
}

// A directory where the work file should be is no work file: the load says
// so and loads nothing.
TEST(Load, ADirectoryInPlaceOfTheWorkFileIsRefused) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.dir.Write("other.ged", "0 HEAD\r\n0 TRLR\r\n");
  fs::create_directory(s.dir.File("other.WRK"));
  s.Load("other.ged<ret><ret>");
  EXPECT_TRUE(s.Shown("other.WRK is a link or not a plain file: not used as a work file"));
  EXPECT_EQ(s.frame.currentFileName, "");
  EXPECT_FALSE(store::IsOpen(s.w));
  EXPECT_EQ(s.editorRuns, 1);
}

TEST(Load, TheJournalComesWithTheWorkFilesAndOneThatDoesNotFitIsSetAside) {
  Scenario s;
  s.Load("family.ged<ret>");
  EXPECT_TRUE(store::JournalOpen(s.w));
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.JNL")).substr(0, 8), "PELJNL01");
  s.Load("<esc>");
  EXPECT_FALSE(store::JournalOpen(s.w));
  std::string journal = test_support::ReadFile(s.dir.File("family.JNL"));
  journal[9] ^= 4;
  s.dir.Write("family.JNL", journal);
  const std::string message = "family.JNL does not fit the work files: set aside, no undo history";
  s.Load("family.ged<ret>x");
  EXPECT_TRUE(s.Shown(message));
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.JNL.bad")), journal);
  EXPECT_TRUE(store::JournalOpen(s.w));
  EXPECT_EQ(s.editorRuns, 2);
  EXPECT_EQ(store::Text(s.w.current), "0 HEAD");
  // A journal left without its work files is not taken for the new ones.
  s.Abort("y");
  EXPECT_FALSE(s.dir.Exists("family.JNL"));
  s.dir.Write("family.JNL", journal);
  s.console.history.clear();
  s.Load("family.ged<ret>");
  EXPECT_FALSE(s.Shown(message));
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.JNL")).size(), size_t(store::kJournalHeaderSize));
}

TEST(Save, UnderTheLoadedNameAfterConfirmingTheOverwrite) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.Save("<ret>");
  EXPECT_TRUE(s.Shown("family.ged will be rewritten. Continue? "));
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), kFamily);
  EXPECT_TRUE(s.Shown("Writing family.ged"));
  EXPECT_FALSE(s.WorkFilesExist());
  EXPECT_TRUE(s.frame.currentFileName.empty());
  EXPECT_EQ(s.w.personCount, 0);
  EXPECT_TRUE(test_support::ColoursIn(s.ui.screen, 1, 4, 80, 22, ui::kBlack, ui::kLightGrey));
  s.Save("");
  s.Abort("");
  EXPECT_EQ(s.noFileLoaded, 2);
}

TEST(Save, OverwriteRefusedWritesNothing) {
  Scenario s;
  s.dir.Write("family.ged", std::string(kFamily) + "0 AFTER\r\n");
  s.Load("family.ged<ret>");
  s.Save("n");
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), std::string(kFamily) + "0 AFTER\r\n");
  EXPECT_TRUE(s.WorkFilesExist());
  EXPECT_FALSE(s.frame.currentFileName.empty());
}

// Only Y, or ENTER with the Y shown, overwrites; ESC cancels and leaves the
// existing file and the work files as they were.
TEST(Save, TheRewritePromptOverwritesOnlyOnYesAndEscCancels) {
  struct Case { const char* keys; bool written; };
  const Case cases[] = {{"<ret>", true}, {"<esc>", false}, {"y", true}, {"Y", true}, {"n", false}, {"N", false}};
  const std::string old = std::string(kFamily) + "0 AFTER\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Scenario s;
    s.dir.Write("family.ged", old);
    struct stat before {};
    ASSERT_EQ(stat(s.dir.File("family.ged").c_str(), &before), 0);
    s.Load("family.ged<ret>");
    s.Save(c.keys);
    EXPECT_TRUE(s.console.ScriptEmpty());
    EXPECT_TRUE(s.Shown("family.ged will be rewritten. Continue? Y"));
    // A save without an edit gives the same bytes; a written file is a new
    // one put in its place.
    EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), old);
    struct stat after {};
    ASSERT_EQ(stat(s.dir.File("family.ged").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.written);
    EXPECT_EQ(s.WorkFilesExist(), !c.written);
  }
}

TEST(Save, ShowsWritingAndTheLevel0LinesOnTheMessageLine) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.Save("<ret>");
  // The message line was cleared first: nothing of "Creating work file:" is left.
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 2, 24, "Writing family.ged    ", ui::kYellow, ui::kBlack));
  // The last level-0 line written before "0 TRLR", padded to 20.
  EXPECT_TRUE(test_support::TextAt(s.ui.screen, 24, 24, "0 @F1@ FAM          ", ui::kYellow, ui::kBlack));
}

// "GEDCOM file" writes the file that was loaded, where it is, under its own
// name whatever its extension; the prompt names it by its path.
TEST(Save, WritesTheLoadedFileWhereItIs) {
  const std::string longName(78, 'l');
  for (const std::string& loaded : {std::string("tree.GeD"), std::string("notes.txt"), std::string("noext"),
                                    std::string("my.tree.ged"), longName + ".ged"}) {
    SCOPED_TRACE(loaded);
    Scenario s;
    fs::create_directory(s.dir.File("gen"));
    s.dir.Write("gen/" + loaded, "0 HEAD\r\n0 TRLR\r\n");
    s.Load(s.dir.File("gen/" + loaded) + "<ret>");
    ASSERT_EQ(store::ReadLine(s.w, 0), 0);
    store::SetText(s.w.current, "0 HEAD ");
    ASSERT_EQ(store::WriteLine(s.w, 0), 0);
    s.Save("y");
    const std::string prompt = "gen/" + loaded + " will be rewritten. Continue? ";
    EXPECT_TRUE(s.Shown(prompt.size() <= 75 ? prompt : "..." + prompt.substr(prompt.size() - 72)));
    const std::string path = "gen/" + loaded;
    EXPECT_TRUE(s.Shown("Writing " + (path.size() <= 40 ? path : "..." + path.substr(path.size() - 37))));
    EXPECT_EQ(test_support::ReadFile(s.dir.File("gen/" + loaded)), "0 HEAD \r\n0 TRLR\r\n");
    EXPECT_FALSE(fs::exists(s.dir.File(store::NamePart(loaded) + ".GED")));
    EXPECT_TRUE(s.frame.currentFileName.empty());
  }
}

TEST(SaveAs, OntoAnOpenWorkFileIsRefusedAndLosesNothing) {
  for (const char* typed : {"family.wrk", "family.idx", "family.fdx"}) {
    SCOPED_TRACE(typed);
    Scenario s;
    s.dir.Write("FAMILY.GED", kFamily);
    s.Load("FAMILY.GED<ret>");
    std::string before = test_support::ReadFile(s.dir.File("FAMILY.WRK"));
    s.Save(std::string(typed) + "<ret>y", true);
    EXPECT_EQ(s.ioErrors, std::vector<int>{store::kErrAccessDenied});
    EXPECT_EQ(test_support::ReadFile(s.dir.File("FAMILY.WRK")), before);
    EXPECT_TRUE(s.WorkFilesExist("FAMILY"));
    EXPECT_FALSE(s.frame.currentFileName.empty());
  }
}

TEST(Save, FromAnotherDirectoryWritesThereAndErasesTheWorkFilesBesideIt) {
  Scenario s;
  fs::create_directory(s.dir.File("gen"));
  s.dir.Write("gen/tree.GeD", kFamily);
  s.Load(s.dir.File("gen/tree.GeD") + "<ret>");
  EXPECT_TRUE(s.dir.Exists("gen/tree.WRK"));
  s.Save("y");
  EXPECT_EQ(test_support::ReadFile(s.dir.File("gen/tree.GeD")), kFamily);
  EXPECT_FALSE(s.dir.Exists("tree.GeD"));
  EXPECT_FALSE(s.WorkFilesExist("gen/tree"));
  EXPECT_FALSE(s.dir.Exists("gen/tree.LCK"));
}

TEST(SaveAs, TypedNamesAreWrittenInCapitals) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.Save("<ret>", true);  // empty name: a beep, nothing else
  EXPECT_EQ(s.console.beeps, 1);
  EXPECT_TRUE(s.WorkFilesExist());
  s.Save("<esc>", true);
  EXPECT_EQ(s.console.beeps, 2);
  // The directory part keeps the case it was typed in: "Sub" and "SUB" are
  // two directories here, and only the file name is written in capitals.
  fs::create_directory(s.dir.File("Sub"));
  fs::create_directory(s.dir.File("SUB"));
  s.Save("Sub/out.ged<ret>", true);
  EXPECT_TRUE(s.Shown("Filename: "));
  EXPECT_TRUE(s.Shown("SUB/OUT.GED")) << "shown in capitals as typed";
  EXPECT_EQ(test_support::ReadFile(s.dir.File("Sub/OUT.GED")), kFamily);
  EXPECT_FALSE(s.dir.Exists("SUB/OUT.GED"));
  EXPECT_FALSE(s.WorkFilesExist());
}

TEST(Save, FailuresKeepTheWorkFilesAndTheOriginal) {
  struct Case { const char* name; int createError, failWriteAt, want; };
  const Case cases[] = {{"unwritable directory", 5, 0, 5}, {"disk full while writing", 0, 1, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.Load("family.ged<ret>");
    s.files.createError = c.createError;
    s.files.writes = 0;
    s.files.failWriteAt = c.failWriteAt;
    s.Save("<ret>");
    EXPECT_EQ(s.ioErrors, std::vector<int>{c.want});
    EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), kFamily);
    EXPECT_TRUE(s.WorkFilesExist());
    EXPECT_TRUE(store::IsOpen(s.w));
    EXPECT_FALSE(s.frame.currentFileName.empty());
    s.files.createError = 0;
    s.Save("<ret>");  // the user can try again
    EXPECT_FALSE(s.WorkFilesExist());
  }
}

TEST(Abort, AsksAndErasesOnlyOnYes) {
  Scenario s;
  s.Load("family.ged<ret>");
  s.Abort("<ret>");
  EXPECT_TRUE(s.Shown("family.WRK will be erased. Continue? "));
  EXPECT_TRUE(s.WorkFilesExist());
  s.Abort("<esc>");
  EXPECT_TRUE(s.WorkFilesExist());
  s.Abort("y");
  EXPECT_FALSE(s.WorkFilesExist());
  EXPECT_TRUE(s.frame.currentFileName.empty());
  EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), kFamily);
  s.Load("family.ged<ret>");  // imported afresh
  EXPECT_TRUE(s.Shown("Creating work file:"));
}

// "Look (Directory)" only looks: whatever is picked, or ESC, a later Save
// writes the loaded file and an Abort names and erases its work files.
TEST(Look, SaveAndAbortAfterLookStayWithTheLoadedFile) {
  {
    // Look right after start-up: nothing is loaded, so nothing to save.
    Scenario s;
    s.Keys("family.ged<ret>");
    gedcom_io::LookDirectory(s.ui, s.frame);
    EXPECT_EQ(s.frame.currentFileName, "");
    EXPECT_EQ(s.frame.fileMask, "*.*");
    s.Save("");
    s.Abort("");
    EXPECT_EQ(s.noFileLoaded, 2);
    EXPECT_FALSE(s.dir.Exists("family.WRK"));
  }
  for (const char* look : {"other.ged<ret>", "<esc>"}) {
    SCOPED_TRACE(look);
    {
      // Save with ENTER after the look: the loaded file is written, the
      // file looked at is untouched.
      Scenario s;
      s.dir.Write("family.ged", std::string(kFamily) + "0 AFTER\r\n");
      s.dir.Write("other.ged", "0 HEAD\r\n0 TRLR\r\n");
      s.Load("family.ged<ret>");
      const std::string loaded = s.frame.currentFileName;
      s.Keys(look);
      gedcom_io::LookDirectory(s.ui, s.frame);
      EXPECT_EQ(s.frame.currentFileName, loaded);
      s.Save("<ret>");
      EXPECT_TRUE(s.Shown("family.ged will be rewritten. Continue? "));
      EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), std::string(kFamily) + "0 AFTER\r\n");
      EXPECT_EQ(test_support::ReadFile(s.dir.File("other.ged")), "0 HEAD\r\n0 TRLR\r\n");
      EXPECT_FALSE(s.WorkFilesExist());
    }
    {
      // Abort after the look names and erases the loaded file's work files.
      Scenario s;
      s.dir.Write("other.ged", "0 HEAD\r\n0 TRLR\r\n");
      s.dir.Write("other.WRK", "keep me");
      s.Load("family.ged<ret>");
      s.Keys(look);
      gedcom_io::LookDirectory(s.ui, s.frame);
      s.Abort("y");
      EXPECT_TRUE(s.Shown("family.WRK will be erased. Continue? "));
      EXPECT_FALSE(s.WorkFilesExist());
      EXPECT_EQ(test_support::ReadFile(s.dir.File("other.WRK")), "keep me");
      EXPECT_EQ(test_support::ReadFile(s.dir.File("family.ged")), kFamily);
    }
  }
}

}  // namespace
