// The files that belong to one document: which folder its work files live
// in, that nothing is written through a link planted under a name the
// program uses, that a second program on the same document is turned away,
// and that the work files know the GEDCOM file they were made from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "gedcom_io/actions.h"
#include "gedcom_io/import_export.h"
#include "store/file_layer.h"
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
  ~Instance() { store::CloseWorkFiles(w); }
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
  for (const char* ext : {".WRK", ".IDX", ".FDX", ".JNL"}) {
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
