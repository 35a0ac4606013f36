// The file picker on the scripted console, over temporary directories: what
// it lists, moving and sorting, entering directories, typed names and paths,
// leaving it, and the wildcard rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/screen_expect.h"
#include "tests/support/temp_dir.h"
#include "ui/pc_glyphs.h"
#include "ui/scripted_console.h"
#include "ui/widgets.h"

namespace ui {
namespace {

using test_support::Dump;
using test_support::TempDir;
using test_support::TextAt;

// A directory of GEDCOM files in mixed case, one other file, a hidden file
// and a subdirectory with a file of its own.
struct Tree {
  TempDir dir{false};
  Tree() {
    dir.Write("family.ged", "0 HEAD\r\n");
    dir.Write("OTHER.GED", "0 HEAD\r\n");
    dir.Write("b.ged", "0 HEAD\r\n");
    dir.Write("notes.txt", "text");
    dir.Write(".hidden.ged", "0 HEAD\r\n");
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("sub/inner.ged", "0 HEAD\r\n");
  }
  std::string Mask(const std::string& mask = "*.GED") const { return dir.File(mask); }
};

struct Rig {
  ScriptedConsole console;
  Ui ui;
  Screen before;
  bool scriptEnded = false;
  explicit Rig(const std::string& script) : console(script) {
    ui.console = &console;
    FillScreen(ui.screen, kBrown, kLightGrey);
    before = ui.screen;
  }
  std::string Run(const std::string& path) {
    try {
      return PickFile(ui, path);
    } catch (const ScriptEnded&) {
      scriptEnded = true;
      return "<script ended>";
    }
  }
};

// Grid cell (column c, row r), 0-based: the two 39-column-wide cells start
// at columns 2 and 41, rows at 6; a name has 37 columns after a blank.
std::string CellText(const Screen& s, int c, int r) {
  std::string text = TextAt(s, 3 + c * 39, 6 + r, 37);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(FilePicker, ListsDirectoriesAndMatchingFilesInAWindowAtTheTop) {
  Tree tree;
  Rig rig("");
  rig.Run(tree.Mask());
  ASSERT_TRUE(rig.scriptEnded);
  const Screen& s = rig.console.shown;
  EXPECT_TRUE(TextAt(s, 1, 3, "╒", kYellow, kBlue)) << Dump(s);
  EXPECT_TRUE(TextAt(s, 80, 16, "╛", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 3, 4, tree.Mask(), kYellow, kBlue));
  // ".." and the directories first, then the files by name without regard to case.
  std::vector<std::string> shown;
  for (int r = 0; r < 8; ++r) shown.push_back(CellText(s, 0, r));
  EXPECT_EQ(shown, (std::vector<std::string>{"..", "sub/", "b.ged", "family.ged", "OTHER.GED", "", "", ""}));
  EXPECT_TRUE(TextAt(s, 2, 6, " ..", kWhite, kRed)) << "the highlight starts on the first entry";
  EXPECT_TRUE(TextAt(s, 2, 8, " b.ged", kYellow, kBlue));
  EXPECT_GT(test_support::FindOnRow(s, 14, "Sorted by name"), 0);
  EXPECT_TRUE(TextAt(s, 3, 15, "Name: ", kYellow, kBlue));
  EXPECT_TRUE(TextAt(s, 9, 15, "..", kWhite, kBlack)) << "the field shows what ENTER takes";
  EXPECT_TRUE(rig.ui.screen == rig.before);
}

struct PickCase {
  const char* start;  // relative to the tree
  const char* script;
  const char* chosen;  // relative to the tree; "" for none
  int beeps;
};

class FilePickerPicks : public ::testing::TestWithParam<PickCase> {};

TEST_P(FilePickerPicks, KeysEndWithThisPath) {
  const PickCase& c = GetParam();
  Tree tree;
  Rig rig(c.script);
  std::string got = rig.Run(tree.dir.File(c.start));
  ASSERT_FALSE(rig.scriptEnded) << c.script;
  std::string expected = *c.chosen ? tree.dir.File(c.chosen) : "";
  EXPECT_EQ(got, expected) << c.script;
  EXPECT_EQ(rig.console.beeps, c.beeps) << c.script;
  EXPECT_TRUE(rig.ui.screen == rig.before) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilePickerPicks,
    ::testing::Values(
        // ENTER on a file returns its full path.
        PickCase{"*.GED", "<down><down><ret>", "b.ged", 0},
        PickCase{"*.ged", "<end><ret>", "OTHER.GED", 0},
        PickCase{"*.GED", "<down><down><down><up><ret>", "b.ged", 0},
        // ENTER on a directory enters it; ".." goes back up to the directory left.
        PickCase{"*.GED", "<down><ret><down><ret>", "sub/inner.ged", 0},
        PickCase{"sub/*.GED", "<ret><down><down><ret>", "family.ged", 0},
        PickCase{"sub/*.GED", "<ret><ret><down><ret>", "sub/inner.ged", 0},
        // A typed name or path, relative or absolute, and ENTER choose it.
        PickCase{"*.GED", "family.ged<ret>", "family.ged", 0},
        PickCase{"*.GED", "sub/inner.ged<ret>", "sub/inner.ged", 0},
        PickCase{"sub/*.GED", "../b.ged<ret>", "b.ged", 0},
        PickCase{"*.GED", "famx<bs>ily.ged<ret>", "family.ged", 0},
        PickCase{"*.GED", "fmily.ged<home><right>a<ret>", "family.ged", 0},
        PickCase{"*.GED", "new.ged<ret>", "new.ged", 0},  // a missing file: the caller reports it
        // A typed directory opens it; a typed wildcard changes the mask.
        PickCase{"*.GED", "sub<ret><down><ret>", "sub/inner.ged", 0},
        PickCase{"*.GED", "*.txt<ret><down><down><ret>", "notes.txt", 0},
        PickCase{"*.GED", "sub/*.*<ret><down><ret>", "sub/inner.ged", 0},
        // A path into a missing directory is refused; the picker stays.
        PickCase{"*.GED", "nodir/x.ged<ret><esc>", "", 1},
        // Moving clears what was typed.
        PickCase{"*.GED", "zzz<down><down><ret>", "b.ged", 0},
        // ESC and the right button leave with nothing.
        PickCase{"*.GED", "<esc>", "", 0}, PickCase{"*.GED", "<down>abc<esc>", "", 0},
        PickCase{"*.GED", "<rclick:40,20>", "", 0},
        // The left button on a name takes it.
        PickCase{"*.GED", "<lclick:5,8>", "b.ged", 0},
        PickCase{"*.GED", "<lclick:5,7><down><ret>", "sub/inner.ged", 0},
        PickCase{"*.GED", "<lclick:50,7><lclick:5,22><down><down><ret>", "b.ged", 0},  // beside the names
        // Keys that do nothing beep.
        PickCase{"*.GED", "<F5><bs><esc>", "", 2}));

TEST(FilePicker, DirectoryPathAloneListsAllItsFiles) {
  Tree tree;
  Rig rig("");
  rig.Run(tree.dir.path());
  EXPECT_EQ(CellText(rig.console.shown, 0, 4), "notes.txt") << Dump(rig.console.shown);
}

TEST(FilePicker, StarDotStarAlsoTakesNamesWithoutADot) {
  Tree tree;
  tree.dir.Write("README", "x");
  Rig rig("<end><ret>");
  EXPECT_EQ(rig.Run(tree.Mask("*.*")), tree.dir.File("README"));
}

TEST(FilePicker, F3SortsByExtensionAndBack) {
  TempDir dir(false);
  dir.Write("a.zzz", "");
  dir.Write("b.aaa", "");
  dir.Write("c.mmm", "");
  Rig rig("<down><F3>");
  rig.Run(dir.File("*.*"));
  const Screen& s = rig.console.shown;
  EXPECT_EQ(CellText(s, 0, 1), "b.aaa") << Dump(s);
  EXPECT_EQ(CellText(s, 0, 2), "c.mmm");
  EXPECT_EQ(CellText(s, 0, 3), "a.zzz");
  EXPECT_TRUE(TextAt(s, 2, 9, " a.zzz", kYellow, kRed)) << "the highlight stays on its file";
  EXPECT_GT(test_support::FindOnRow(s, 14, "Sorted by extension"), 0);

  Rig back("<F3><F3><down><ret>");
  EXPECT_EQ(back.Run(dir.File("*.*")), dir.File("a.zzz"));
}

TEST(FilePicker, ArrowsMoveAcrossColumnsAndTheGridScrolls) {
  TempDir dir(false);
  for (int i = 0; i < 60; ++i) dir.Write("f" + std::to_string(100 + i) + ".ged", "");
  struct Case {
    const char* script;
    const char* chosen;
  };
  // Entries: ".." then f100..f159; 8 rows, so Right moves 8 on; a page is
  // two columns of 8.
  for (const Case& c : {Case{"<right><ret>", "f107.ged"}, Case{"<right><right><left><down><ret>", "f108.ged"},
                        Case{"<pgdn><ret>", "f115.ged"}, Case{"<pgdn><pgdn><pgdn><pgdn><ret>", "f159.ged"},
                        Case{"<end><pgup><ret>", "f143.ged"}, Case{"<end><home><down><ret>", "f100.ged"}}) {
    Rig rig(c.script);
    EXPECT_EQ(rig.Run(dir.File("*.ged")), dir.File(c.chosen)) << c.script;
  }
  Rig rig("<end>");
  rig.Run(dir.File("*.ged"));
  const Screen& s = rig.console.shown;
  // Entry 60 (f159) is in grid column 7; columns 6 and 7 are shown.
  EXPECT_EQ(CellText(s, 0, 0), "f147.ged") << Dump(s);
  EXPECT_EQ(CellText(s, 1, 4), "f159.ged");
  EXPECT_EQ(CellAt(s, 1, 10).ch, ui::ByteToGlyph(0x1B)) << "more to the left: ←";
  EXPECT_EQ(CellAt(s, 80, 10).ch, ui::ByteToGlyph(0xB3)) << "nothing more to the right: the frame";
  Rig back("<end><home>");
  back.Run(dir.File("*.ged"));
  EXPECT_EQ(CellAt(back.console.shown, 1, 10).ch, ui::ByteToGlyph(0xB3)) << "back at the start: the frame again";
  EXPECT_EQ(CellAt(back.console.shown, 80, 10).ch, ui::ByteToGlyph(0x1A));
}

// Long names that differ only near their ends, each shown whole up to 37
// characters; a longer one is cut in the middle and keeps its extension, so
// the two long names still differ on screen; directories keep their '/'.
TEST(FilePicker, LongSimilarNamesShowWholeOrCutInTheMiddle) {
  TempDir dir(false);
  const std::string names[] = {
      "5.5.1_sample_file_from_the_archive.ged",        // 38: cut
      "5.5.1_sample_file.ged",                         // the short one
      "willis-ansel-family-export-2020-01.ged",        // 38: cut
      "willis-ansel-family-export-2020-02.ged",        // 38: cut
      "willis-ansel-family-tree-1999.ged",             // 33
      "exactly-thirty-seven-characters-1.ged",         // 37: whole
  };
  for (const std::string& n : names) dir.Write(n, "0 HEAD\r\n");
  std::filesystem::create_directory(dir.File("research-notes-for-the-willis-family"));  // 36 + '/'
  std::filesystem::create_directory(dir.File("a-directory-name-longer-than-its-column"));
  Rig rig("<down><down><down><down>");
  rig.Run(dir.File("*.ged"));
  const Screen& s = rig.console.shown;
  std::vector<std::string> shown;
  for (int r = 0; r < 8; ++r) shown.push_back(CellText(s, 0, r));
  const std::vector<std::string> expected = {
      "..",
      "a-directory-name-...-than-its-column/",
      "research-notes-for-the-willis-family/",
      "5.5.1_sample_file.ged",
      "5.5.1_sample_file...m_the_archive.ged",
      "exactly-thirty-seven-characters-1.ged",
      "willis-ansel-fami...xport-2020-01.ged",
      "willis-ansel-fami...xport-2020-02.ged",
  };
  EXPECT_EQ(shown, expected) << Dump(s);
  for (const std::string& cell : shown) EXPECT_LE(cell.size(), 37u) << cell;
  EXPECT_EQ(CellText(s, 1, 0), "willis-ansel-family-tree-1999.ged");
  // The field shows the highlighted name whole.
  EXPECT_TRUE(TextAt(s, 9, 15, "5.5.1_sample_file_from_the_archive.ged", kWhite, kBlack));
  // ENTER takes the whole name, not the cut label.
  Rig take("<down><down><down><down><ret>");
  EXPECT_EQ(take.Run(dir.File("*.ged")), dir.File("5.5.1_sample_file_from_the_archive.ged"));
}

TEST(FitFileName, Table) {
  struct Case {
    const char* name;
    size_t width;
    const char* shown;
  } cases[] = {
      {"family.ged", 37, "family.ged"},
      {"", 5, ""},
      {"abcdefghij.ged", 14, "abcdefghij.ged"},               // fits exactly
      {"abcdefghijk.ged", 14, "abcdef...k.ged"},               // half the rest to each side
      {"abcdefghijklmnopqrstuvwxyz.ged", 10, "ab...z.ged"},    // the extension before an even split
      {"abcdefghijklmnop.extension", 12, "abcde...sion"},      // an extension that leaves no head: even
      {"no_extension_at_all_here", 12, "no_ex...here"},
      {"abcdef", 4, "abcd"},                                   // no room for the cut mark
      // Columns, not bytes: letters of two and three bytes take one column each.
      {"J\u00fcrgen_Gro\u00df_\u2013_family.ged", 37, "J\u00fcrgen_Gro\u00df_\u2013_family.ged"},
      {"\u00e4\u00e4\u00e4\u00e4x.ged", 9, "\u00e4\u00e4\u00e4\u00e4x.ged"},
      {"\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4x.ged", 12, "\u00e4\u00e4\u00e4\u00e4...x.ged"},
      {"\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc", 4, "\u00fc\u00fc\u00fc\u00fc"},
      // An accent stays with its letter; a wide character is never halved.
      {"abcdu\u0308fghijk.ged", 14, "abcdu\u0308f...k.ged"},
      {"\u65e5\u672c\u65e5\u672c\u65e5\u672c\u65e5\u672c.ged", 12, "\u65e5\u672c....ged"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitFileName(c.name, c.width), c.shown) << c.name;
    EXPECT_LE(TextColumns(FitFileName(c.name, c.width)), static_cast<int>(c.width)) << c.name;
  }
}

TEST(FilePicker, RootHasNoParentEntry) {
  Rig rig("");
  rig.Run("/*.nothing-matches-this");
  EXPECT_NE(CellText(rig.console.shown, 0, 0), "..") << Dump(rig.console.shown);
}

TEST(FilePicker, MissingStartDirectoryStillOffersItsParentAndTyping) {
  Tree tree;
  Rig rig("<ret><down><down><ret>");
  EXPECT_EQ(rig.Run(tree.dir.File("gone/*.GED")), tree.dir.File("b.ged"));
}

TEST(FilePicker, RelativeStartPathIsTakenFromTheCurrentDirectory) {
  Tree tree;
  std::string previous = test_support::CurrentDirectory();
  std::filesystem::current_path(tree.dir.path());
  Rig rig("family.ged<ret>");
  std::string got = rig.Run("*.GED");
  std::filesystem::current_path(previous);
  EXPECT_EQ(got, tree.dir.File("family.ged"));
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(WildcardMatches, Table) {
  const MatchCase cases[] = {
      {"*.GED", "family.ged", true},   {"*.GED", "FAMILY.GED", true},  {"*.ged", "Family.Ged", true},
      {"*.GED", "family.ged.bak", false}, {"*.GED", "familyged", false}, {"*.*", "README", true},
      {"*.*", "a.b.c", true},          {"READ.*", "READ", true},       {"READ.*", "READER", false},
      {"f?m*.ged", "family.ged", true}, {"f?m*.ged", "fam.ged", true}, {"f?m*.ged", "fm.ged", false},
      {"*", "", true},                 {"a*b*c", "axxbyyc", true},     {"a*b*c", "axxbyy", false},
      {"*ly.ged", "family.ged", true}, {"?", "", false},
  };
  for (const MatchCase& c : cases) EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace ui
