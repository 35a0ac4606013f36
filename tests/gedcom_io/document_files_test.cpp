// The files that belong to one document: which folder its work files live
// in, that nothing is written through a link planted under a name the
// program uses, that a second program on the same document is turned away,
// and that the work files know the GEDCOM file they were made from.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "gedcom_io/actions.h"
#include "gedcom_io/import_export.h"
#include "store/document_lock.h"
#include "store/file_layer.h"
#include "store/source_identity.h"
#include "tests/support/outside_checks.h"
#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordingConsole;
using test_support::ReadFile;

const char kFamily[] = "0 HEAD\r\n1 SOUR X\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n";

// One running program: its screen, its state and its files, started in
// `start` (the start folder).
struct Instance {
  RecordingConsole console;
  ui::Ui ui;
  ui::FrameState frame;
  store::FileLayer files;
  store::WorkFiles w;
  std::vector<int> ioErrors;
  int editorRuns = 0;
  gedcom_io::LoadCallbacks callbacks;

  explicit Instance(const std::string& start) {
    ui.console = &console;
    frame.startDirectory = start;
    frame.services.reportIoError = [this](int e) { ioErrors.push_back(e); };
    frame.services.reportNoFileLoaded = [] {};
    frame.services.handleDiskFull = [] {};
    callbacks.startEditor = [this] { ++editorRuns; };
    w.files = &files;
  }
  ~Instance() {
    store::CloseWorkFiles(w);
    store::UnlockDocument(w);
  }
  // Loads `path` (relative to the start folder) as the command line does;
  // `keys` answer the questions on the way.
  bool Load(const std::string& path, std::string_view keys = "") {
    console.AddKeys(keys);
    gedcom_io::LoadNamedGedcomFile(ui, frame, w, path, callbacks);
    return !frame.currentFileName.empty();
  }
  void Save(std::string_view keys, bool ask = false) {
    console.AddKeys(keys);
    gedcom_io::SaveGedcomFile(ui, frame, w, ask);
  }
  // An edit of record 1's text, as the editor would write it.
  void Edit(std::string_view text) {
    ASSERT_EQ(store::ReadLine(w, 1), 0);
    store::SetText(w.current, text);
    ASSERT_EQ(store::WriteLine(w, 1), 0);
  }
  bool Shown(std::string_view text) {
    for (int row = 1; row <= 25; ++row)
      if (console.EverShown(row, text)) return true;
    return false;
  }
};

// Every entry of a folder with its bytes (a link as "-> its target").
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (fs::is_symlink(e.symlink_status())) all[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) all[name] = ReadFile(e.path().string());
    else all[name] = "(other)";
  }
  return all;
}

// ---- Links --------------------------------------------------------------------

TEST(Links, TheFileLayerNeverWritesThroughALinkOrIntoAPipe) {
  test_support::TempDir dir;
  dir.Write("target", "precious");
  fs::create_symlink(dir.File("target"), dir.File("link"));
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  store::FileLayer files;
  for (const char* name : {"link", "pipe"}) {
    SCOPED_TRACE(name);
    int fd = -1;
    EXPECT_EQ(files.Create(dir.File(name), fd), store::kErrAccessDenied);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(files.Open(dir.File(name), fd), store::kErrAccessDenied);
    EXPECT_EQ(fd, -1);
  }
  EXPECT_EQ(ReadFile(dir.File("target")), "precious");
  EXPECT_TRUE(fs::is_symlink(dir.File("link")));
  // Reading follows a link: a GEDCOM file may be one.
  int fd = -1;
  ASSERT_EQ(files.Open(dir.File("link"), fd, true), 0);
  files.Close(fd);
  // A temporary name is always new.
  std::string a, b;
  int fa = -1, fb = -1;
  ASSERT_EQ(files.CreateUnique(dir.File("x.tmp"), fa, a), 0);
  ASSERT_EQ(files.CreateUnique(dir.File("x.tmp"), fb, b), 0);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with(dir.File("x.tmp")));
  files.Close(fa);
  files.Close(fb);
}

// A link planted under each name of the work files: the load refuses it
// with a message and changes nothing.
TEST(Links, ALinkInPlaceOfAWorkFileIsRefused) {
  for (const char* ext : {".WRK", ".IDX", ".FDX", ".JNL", ".JNL.tmp", ".JCP", ".ORG", ".LCK", ".SRC", ".CHK", ".IDN",
                          ".FDN"}) {
    SCOPED_TRACE(ext);
    test_support::TempDir dir;
    dir.Write("family.ged", kFamily);
    dir.Write("victim", "precious");
    fs::create_symlink(dir.File("victim"), dir.File(std::string("family") + ext));
    const auto before = Contents(dir.path());
    Instance p(dir.path());
    EXPECT_FALSE(p.Load("family.ged", "<ret>"));
    EXPECT_TRUE(p.Shown(std::string("family") + ext + " is a link or not a plain file: not used as a work file"));
    EXPECT_EQ(p.editorRuns, 0);
    EXPECT_EQ(Contents(dir.path()), before);
  }
}

// Links planted under the temporary names earlier versions used, and under
// the backup name of a journal set aside: the import, the edits and the
// save go past them; no target changes.
TEST(Links, PlantedLinksAtTemporaryNamesAreNeverWrittenThrough) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  dir.Write("victim", "precious");
  for (const char* name : {"family.WRK.tmp", "family.IDX.tmp", "family.FDX.tmp", "family.ged.tmp~", "family.ged.tmp",
                           "family.JNL.bad"})
    fs::create_symlink(dir.File("victim"), dir.File(name));
  {
    Instance p(dir.path());
    ASSERT_TRUE(p.Load("family.ged"));
    p.Edit("1 SOUR Y");
    p.Save("y");
    EXPECT_TRUE(p.ioErrors.empty());
  }
  EXPECT_EQ(ReadFile(dir.File("victim")), "precious");
  EXPECT_EQ(ReadFile(dir.File("family.ged")), "0 HEAD\r\n1 SOUR Y\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n");
  for (const auto& [name, bytes] : Contents(dir.path()))
    EXPECT_TRUE(name == "victim" || name == "family.ged" || bytes == "-> " + dir.File("victim")) << name;
}

// A GEDCOM file that is a link (and a link to a link): the save writes the
// file at the end of the links, and the links stay links.
TEST(Links, ALinkedGedcomFileIsSavedIntoItsTarget) {
  test_support::TempDir dir;
  fs::create_directory(dir.File("real"));
  dir.Write("real/family.ged", kFamily);
  fs::create_symlink("real/family.ged", dir.File("middle.ged"));
  fs::create_symlink(dir.File("middle.ged"), dir.File("family.ged"));
  Instance p(dir.path());
  ASSERT_TRUE(p.Load("family.ged"));
  p.Edit("1 SOUR Linked");
  p.Save("y");
  EXPECT_TRUE(p.ioErrors.empty());
  EXPECT_TRUE(fs::is_symlink(dir.File("family.ged")));
  EXPECT_TRUE(fs::is_symlink(dir.File("middle.ged")));
  EXPECT_EQ(ReadFile(dir.File("real/family.ged")),
            "0 HEAD\r\n1 SOUR Linked\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n");
}

}  // namespace

namespace {

// A link planted under a name the old work files would be set aside as:
// they go to the next free name, and the link's target stays as it was.
TEST(Links, SettingWorkFilesAsideGoesPastAPlantedLink) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  dir.Write("victim", "precious");
  {
    Instance p(dir.path());
    ASSERT_TRUE(p.Load("family.ged"));
  }
  const std::string work = ReadFile(dir.File("family.WRK"));
  fs::create_symlink(dir.File("victim"), dir.File("family.IDX.old"));
  dir.Write("family.ged", "0 HEAD\r\n1 SOUR New\r\n0 TRLR\r\n");
  Instance p(dir.path());
  ASSERT_TRUE(p.Load("family.ged", "s"));
  EXPECT_EQ(ReadFile(dir.File("victim")), "precious");
  EXPECT_TRUE(fs::is_symlink(dir.File("family.IDX.old")));
  EXPECT_FALSE(fs::exists(dir.File("family.WRK.old")));
  EXPECT_EQ(ReadFile(dir.File("family.WRK.old2")), work);
}

// What a program killed in the middle of an import leaves (temporaries of
// mkstemp names) is cleared by the next fresh import of the file; a link
// of such a name is left alone, and so is its target.
TEST(Links, TemporariesLeftByAKilledImportAreCleared) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  dir.Write("victim", "precious");
  dir.Write("family.WRK.tmpAbC123", "half an import");
  dir.Write("family.SRC.tmpQ1w2E3", "half a record");
  dir.Write("family.WRK.tmpAbC123x", "not of that form");
  fs::create_symlink(dir.File("victim"), dir.File("family.IDX.tmpXyZ789"));
  Instance p(dir.path());
  ASSERT_TRUE(p.Load("family.ged"));
  EXPECT_FALSE(dir.Exists("family.WRK.tmpAbC123"));
  EXPECT_FALSE(dir.Exists("family.SRC.tmpQ1w2E3"));
  EXPECT_TRUE(dir.Exists("family.WRK.tmpAbC123x"));
  EXPECT_TRUE(fs::is_symlink(dir.File("family.IDX.tmpXyZ789")));
  EXPECT_EQ(ReadFile(dir.File("victim")), "precious");
}

// ---- Folders --------------------------------------------------------------------

// a/family.ged and b/family.ged loaded from one start folder: each has its
// own work files beside it, keeps its own edits, and saves into its own
// folder.
TEST(Folders, TwoFilesOfOneNameNeverShareWork) {
  test_support::TempDir dir;
  fs::create_directory(dir.File("start"));
  for (const char* folder : {"a", "b"}) {
    fs::create_directory(dir.File(folder));
    dir.Write(std::string(folder) + "/family.ged", kFamily);
  }
  {
    Instance p(dir.File("start"));
    ASSERT_TRUE(p.Load("../a/family.ged"));
    p.Edit("1 SOUR A");
  }
  {
    Instance p(dir.File("start"));
    ASSERT_TRUE(p.Load("../b/family.ged"));
    EXPECT_EQ(store::Text(p.w.current), "0 HEAD");
    ASSERT_EQ(store::ReadLine(p.w, 1), 0);
    EXPECT_EQ(store::Text(p.w.current), "1 SOUR X") << "b shows its own file, not a's work";
    p.Edit("1 SOUR B");
  }
  EXPECT_TRUE(fs::is_empty(dir.File("start")));
  for (const char* folder : {"a", "b"}) {
    SCOPED_TRACE(folder);
    Instance p(dir.File("start"));
    ASSERT_TRUE(p.Load(std::string("../") + folder + "/family.ged"));
    p.Save("y");
    EXPECT_TRUE(p.Shown(dir.File(folder) + "/family.ged will be rewritten. Continue? "));
    EXPECT_EQ(ReadFile(dir.File(folder) + "/family.ged"),
              std::string("0 HEAD\r\n1 SOUR ") + char(toupper(folder[0])) + "\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n");
    EXPECT_EQ(Contents(dir.File(folder)).size(), 1u) << "only the saved file is left";
  }
  EXPECT_TRUE(fs::is_empty(dir.File("start")));
}

// A folder that cannot be written: the user is told, and the work files go
// to the start folder under names no other file's work has.
TEST(Folders, AnUnwritableFolderPutsTheWorkFilesInTheStartFolder) {
  test_support::TempDir dir;
  fs::create_directory(dir.File("start"));
  for (const char* folder : {"a", "b"}) {
    fs::create_directory(dir.File(folder));
    dir.Write(std::string(folder) + "/family.ged", kFamily);
  }
  std::string names[2];
  for (int i = 0; i < 2; ++i) {
    const std::string folder = i ? "b" : "a";
    store::FaultyFileLayer files;
    files.unwritableDir = dir.File(folder);
    Instance p(dir.File("start"));
    p.w.files = &files;
    ASSERT_TRUE(p.Load("../" + folder + "/family.ged", "<ret>"));
    EXPECT_TRUE(p.Shown(dir.File(folder) + " cannot be written: work files in the start folder"));
    names[i] = p.w.wrk.name;
    EXPECT_TRUE(names[i].starts_with(dir.File("start") + "/family-")) << names[i];
    EXPECT_TRUE(fs::exists(names[i]));
    EXPECT_EQ(Contents(dir.File(folder)).size(), 1u);
    p.Edit("1 SOUR " + folder);
    store::CloseWorkFiles(p.w);
    store::UnlockDocument(p.w);
    // Loaded again, it resumes them without a word.
    ASSERT_TRUE(p.Load("../" + folder + "/family.ged"));
    EXPECT_EQ(p.w.wrk.name, names[i]);
    ASSERT_EQ(store::ReadLine(p.w, 1), 0);
    EXPECT_EQ(store::Text(p.w.current), "1 SOUR " + folder);
  }
  EXPECT_NE(names[0], names[1]);
}

// ---- One program per document ----------------------------------------------------

// Two programs on one set of files: the second is turned away by name and
// writes nothing; the first keeps both its edits and saves them.
TEST(Lock, ASecondProgramOnTheSameFileIsTurnedAway) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  Instance first(dir.path());
  ASSERT_TRUE(first.Load("family.ged"));
  first.Edit("1 SOUR First");
  const auto before = Contents(dir.path());
  {
    Instance second(dir.path());
    EXPECT_FALSE(second.Load("family.ged", "x"));
    EXPECT_TRUE(second.console.ScriptEmpty());
    EXPECT_TRUE(second.Shown("family.ged is being edited in another Pelorin (process " + std::to_string(getpid())));
    EXPECT_EQ(second.editorRuns, 0);
    EXPECT_FALSE(store::IsOpen(second.w));
    // Through a link to it, or by another path, it is the same document.
    fs::create_symlink(dir.File("family.ged"), dir.File("alias.ged"));
    EXPECT_FALSE(second.Load("./alias.ged", "x"));
    EXPECT_TRUE(second.Shown("alias.ged is being edited in another Pelorin"));
    fs::remove(dir.File("alias.ged"));
  }
  EXPECT_EQ(Contents(dir.path()), before) << "the second program wrote nothing";
  ASSERT_EQ(store::ReadLine(first.w, 3), 0);
  store::SetText(first.w.current, "1 NAME Ann /Lea/");
  ASSERT_EQ(store::WriteLine(first.w, 3), 0);
  first.Save("y");
  EXPECT_EQ(ReadFile(dir.File("family.ged")), "0 HEAD\r\n1 SOUR First\r\n0 @I1@ INDI\r\n1 NAME Ann /Lea/\r\n0 TRLR\r\n");
  EXPECT_EQ(Contents(dir.path()).size(), 1u) << "no lock file is left";
  // Once the first has let go, the file is free again.
  Instance third(dir.path());
  EXPECT_TRUE(third.Load("family.ged"));
}

// A program that died holding the lock (its lock file left behind, the
// lock gone with it) keeps nobody out.
TEST(Lock, ALockFileLeftByACrashHoldsNoLock) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  dir.Write("family.LCK", "4242\n/dev/pts/9\n");
  Instance p(dir.path());
  EXPECT_TRUE(p.Load("family.ged"));
  EXPECT_TRUE(ReadFile(dir.File("family.LCK")).starts_with(std::to_string(getpid()) + "\n"));
}

}  // namespace

namespace {

// ---- Work files that know their file ------------------------------------------------

const char kChangedQuestion[] = "family.ged changed since its work files were made:";
const char kAnswers[] = "(R)esume them, (S)tart again from the file, (Q)uit";

// The ways a file changes behind its work files' back.
struct Change {
  const char* name;
  std::function<void(const test_support::TempDir&)> apply;
};
const Change kChanges[] = {
    {"a person added", [](const test_support::TempDir& d) {
       d.Write("family.ged", "0 HEAD\r\n1 SOUR X\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 @I2@ INDI\r\n0 TRLR\r\n");
     }},
    {"the same size and time, other bytes", [](const test_support::TempDir& d) {
       struct stat st;
       ASSERT_EQ(stat(d.File("family.ged").c_str(), &st), 0);
       d.Write("family.ged", "0 HEAD\r\n1 SOUR X\r\n0 @I1@ INDI\r\n1 NAME Bob /Lee/\r\n0 TRLR\r\n");
       const struct timespec times[2] = {st.st_atim, st.st_mtim};
       ASSERT_EQ(utimensat(AT_FDCWD, d.File("family.ged").c_str(), times, 0), 0);
     }},
    {"replaced by another file of the name", [](const test_support::TempDir& d) {
       d.Write("other", "0 HEAD\r\n1 SOUR Z\r\n0 TRLR\r\n");
       fs::rename(d.File("other"), d.File("family.ged"));
     }},
};

// Loads family.ged, edits it and leaves it, then changes the file.
void EditedThenChanged(const test_support::TempDir& dir, const Change& change) {
  dir.Write("family.ged", kFamily);
  Instance p(dir.path());
  ASSERT_TRUE(p.Load("family.ged"));
  p.Edit("1 SOUR Edited");
  store::CloseWorkFiles(p.w);
  store::UnlockDocument(p.w);
  change.apply(dir);
}

TEST(Identity, AFileChangedSinceItsWorkFilesWereMadeGetsTheQuestion) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    {  // Q: nothing loaded, nothing touched.
      test_support::TempDir dir;
      EditedThenChanged(dir, change);
      const auto before = Contents(dir.path());
      Instance p(dir.path());
      EXPECT_FALSE(p.Load("family.ged", "x<esc>"));  // another key only beeps; ESC is Q
      EXPECT_TRUE(p.Shown(kChangedQuestion));
      EXPECT_TRUE(p.Shown(kAnswers));
      EXPECT_EQ(p.console.beeps, 1);
      EXPECT_EQ(p.editorRuns, 0);
      EXPECT_EQ(Contents(dir.path()), before);
      EXPECT_FALSE(p.Load("family.ged", "q"));
      EXPECT_EQ(Contents(dir.path()), before);
    }
    {  // R: the work files, edit and all; a save then asks before it writes over the file.
      test_support::TempDir dir;
      EditedThenChanged(dir, change);
      const std::string changed = ReadFile(dir.File("family.ged"));
      Instance p(dir.path());
      ASSERT_TRUE(p.Load("family.ged", "r"));
      ASSERT_EQ(store::ReadLine(p.w, 1), 0);
      EXPECT_EQ(store::Text(p.w.current), "1 SOUR Edited");
      p.Save("c");
      EXPECT_TRUE(p.Shown("family.ged changed since its work files were made:"));
      EXPECT_TRUE(p.Shown("(O)verwrite it, (C)ancel the save"));
      EXPECT_EQ(ReadFile(dir.File("family.ged")), changed);
      EXPECT_TRUE(store::IsOpen(p.w));
      p.Save("o");
      EXPECT_EQ(ReadFile(dir.File("family.ged")), "0 HEAD\r\n1 SOUR Edited\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n");
    }
    {  // S: the old work files set aside, never lost; a fresh import of the file.
      test_support::TempDir dir;
      EditedThenChanged(dir, change);
      const auto before = Contents(dir.path());
      Instance p(dir.path());
      ASSERT_TRUE(p.Load("family.ged", "s"));
      ASSERT_EQ(store::ReadLine(p.w, 1), 0);
      EXPECT_EQ(store::Text(p.w.current), ReadFile(dir.File("family.ged")).substr(8, 8));
      for (const char* ext : {".WRK", ".IDX", ".FDX", ".JNL", ".SRC"}) {
        const std::string name = std::string("family") + ext;
        ASSERT_TRUE(before.count(name)) << name;
        EXPECT_EQ(ReadFile(dir.File(name + ".old")), before.at(name)) << name;
      }
      // Again: the next set goes to .old2, the first stays.
      store::CloseWorkFiles(p.w);
      store::UnlockDocument(p.w);
      dir.Write("family.ged", "0 HEAD\r\n1 SOUR W\r\n0 TRLR\r\n");
      const std::string first = ReadFile(dir.File("family.WRK.old"));
      const std::string second = ReadFile(dir.File("family.WRK"));
      Instance q(dir.path());
      ASSERT_TRUE(q.Load("family.ged", "s"));
      EXPECT_EQ(ReadFile(dir.File("family.WRK.old")), first);
      EXPECT_EQ(ReadFile(dir.File("family.WRK.old2")), second);
    }
  }
}

// The file as it was: resumed without a question.
TEST(Identity, AnUnchangedFileResumesInSilence) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  {
    Instance p(dir.path());
    ASSERT_TRUE(p.Load("family.ged"));
    p.Edit("1 SOUR Edited");
  }
  // Touched, or copied with its work files elsewhere: the same bytes.
  fs::last_write_time(dir.File("family.ged"), fs::file_time_type::clock::now());
  Instance p(dir.path());
  ASSERT_TRUE(p.Load("family.ged"));
  EXPECT_TRUE(p.console.ScriptEmpty());
  ASSERT_EQ(store::ReadLine(p.w, 1), 0);
  EXPECT_EQ(store::Text(p.w.current), "1 SOUR Edited");
  EXPECT_FALSE(p.Shown(kAnswers));
  EXPECT_TRUE(ReadFile(dir.File("family.SRC")).starts_with("PELSRC 1\npath " + dir.File("family.ged") + "\n"));
}

// A file whose stat is all as recorded, change time included, is not read
// again: a resume of a large file costs one stat. A record made within a
// tick of the file's last change keeps no change time, so that file is
// always read.
TEST(Identity, OnlyAFileWhoseStatChangedIsReadAgain) {
  test_support::TempDir dir;
  dir.Write("family.ged", kFamily);
  store::FileLayer files;
  store::SourceIdentity fresh, now;
  ASSERT_EQ(store::MeasureSource(files, dir.File("family.ged"), fresh), 0);
  EXPECT_EQ(fresh.ctimeSeconds, -1) << "written just now: no change time kept";
  store::SourceIdentity wrong = fresh;
  wrong.crc ^= 1;  // a checksum the bytes do not give: kept only when the file is not read
  ASSERT_EQ(store::MeasureSource(files, dir.File("family.ged"), now, &wrong), 0);
  EXPECT_EQ(now.crc, fresh.crc);

  // A file that has long been as it is (the corpus's files).
  PELORIN_NEED_SAMPLES(samples);
  const std::string settled = samples + "/royal92.ged";
  store::SourceIdentity recorded;
  ASSERT_EQ(store::MeasureSource(files, settled, recorded), 0);
  ASSERT_GE(recorded.ctimeSeconds, 0);
  wrong = recorded;
  wrong.crc ^= 1;
  ASSERT_EQ(store::MeasureSource(files, settled, now, &wrong), 0);
  EXPECT_EQ(now.crc, wrong.crc) << "the stat as recorded: not read again";
  for (auto change : {+[](store::SourceIdentity& r) { r.ctimeNanoseconds ^= 1; },
                      +[](store::SourceIdentity& r) { r.mtimeNanoseconds ^= 1; },
                      +[](store::SourceIdentity& r) { r.inode ^= 1; },
                      +[](store::SourceIdentity& r) { r.ctimeSeconds = -1; }}) {
    store::SourceIdentity other = wrong;
    change(other);
    ASSERT_EQ(store::MeasureSource(files, settled, now, &other), 0);
    EXPECT_EQ(now.crc, recorded.crc) << "any other stat: the bytes are read";
  }
}

// Work files of an earlier version (no record of their file): beside the
// file, or in the start folder under the plain name. The question comes
// with its own first line; R keeps them where they are and records the
// file, S sets them aside and the fresh ones go beside the file.
TEST(Identity, WorkFilesOfAnEarlierVersionAreResumedOnTheWordOrSetAside) {
  struct Case {
    const char* name;
    std::string folder;  // of the GEDCOM file, under the start folder
  } cases[] = {{"beside the file", ""}, {"in the start folder", "gen/"}};
  for (const Case& c : cases) {
    for (char answer : {'r', 's'}) {
      SCOPED_TRACE(std::string(c.name) + " " + answer);
      test_support::TempDir dir;
      if (!c.folder.empty()) fs::create_directory(dir.File(c.folder));
      dir.Write(c.folder + "family.ged", kFamily);
      {
        Instance old(dir.path());
        ASSERT_TRUE(old.Load(c.folder + "family.ged"));
        old.Edit("1 SOUR Old");
        store::CloseWorkFiles(old.w);
        store::UnlockDocument(old.w);
        // What an earlier version left: the set in the start folder, no record.
        for (const char* ext : {".WRK", ".IDX", ".FDX", ".JNL", ".ORG"}) {
          const std::string n = std::string("family") + ext;
          if (!c.folder.empty()) fs::rename(dir.File(c.folder + n), dir.File(n));
        }
        fs::remove(dir.File(c.folder + "family.SRC"));
      }
      const std::string oldWork = ReadFile(dir.File("family.WRK"));
      Instance p(dir.path());
      ASSERT_TRUE(p.Load(c.folder + "family.ged", std::string(1, answer)));
      EXPECT_TRUE(p.Shown("family.ged: its work files come from an earlier Pelorin:"));
      ASSERT_EQ(store::ReadLine(p.w, 1), 0);
      if (answer == 'r') {
        EXPECT_EQ(store::Text(p.w.current), "1 SOUR Old");
        EXPECT_EQ(p.w.wrk.name, dir.File("family.WRK"));
        // Recorded now: the next load resumes them without a word.
        store::CloseWorkFiles(p.w);
        store::UnlockDocument(p.w);
        ASSERT_TRUE(p.Load(c.folder + "family.ged"));
        EXPECT_EQ(p.w.wrk.name, dir.File("family.WRK"));
        EXPECT_TRUE(p.console.ScriptEmpty());
      } else {
        EXPECT_EQ(store::Text(p.w.current), "1 SOUR X");
        EXPECT_EQ(p.w.wrk.name, dir.File(c.folder + "family.WRK"));
        EXPECT_EQ(ReadFile(dir.File("family.WRK.old")), oldWork);
      }
    }
  }
}

}  // namespace
