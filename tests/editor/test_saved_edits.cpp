// What a save gives after edits made through the editor: every line no
// edit touched byte for byte as read, an edited line in the file's style.
// A global replace on a sample file saves as the same replace made by sed
// on the original, even where a replaced line grew past a record.
#include <gtest/gtest.h>

#include <filesystem>

#include "gedcom_io/import_export.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/outside_checks.h"

namespace editor_test {
namespace {

// sed 's/from/to/': the first occurrence on each line (line ends of any
// kind kept).
std::string Sed(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (size_t at = line.find(from); at != std::string::npos) line.replace(at, from.size(), to);
    out += line;
    size_t after = end;
    while (after < text.size() && (text[after] == '\r' || text[after] == '\n')) ++after;
    out += text.substr(end, after - end);
    start = after;
  }
  return out;
}

std::string SaveOf(EditorFixture& f) {
  const std::string out = f.dir.File("SAVED.GED");
  EXPECT_EQ(gedcom_io::ExportWorkFile(f.work, out), 0);
  return test_support::ReadFile(out);
}

TEST(SavedEdits, AGlobalReplaceSavesAsSedOnTheOriginal) {
  PELORIN_NEED_SAMPLES(samples);
  const std::string original = test_support::ReadFile(samples + "/pres2020.ged");
  // A replacement that makes some lines longer than a record.
  const std::string from = "Washington", to = "Washington-upon-the-Potomac-in-the-Federal-District-of-the-Republic";
  EditorFixture f;
  f.Load(original);
  f.Edit("<F6><tab><ret>" + from + "<ret>n" + to + "<ret>ny<wait:1>x");
  const std::string saved = SaveOf(f), want = Sed(original, from, to);
  EXPECT_TRUE(saved == want);
}

TEST(SavedEdits, ANameTypedInTheEditorChangesThatLineOnly) {
  // LF line ends, a byte-order mark, blanks at a line's end, a long note.
  const std::string note = "1 NOTE " + std::string(90, 'n') + " " + std::string(60, 'm');
  const std::string doc = "\xEF\xBB\xBF" "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Ann /Lee/\n1 SEX F  \n" + note +
                          "\n0 TRLR\n";
  EditorFixture f;
  f.Load(doc);
  f.Edit("<pgdn><down><end>a<ret><wait:1>");
  ASSERT_EQ(f.Record(3), "1 NAME Ann /Lee/a");
  EXPECT_EQ(SaveOf(f), "\xEF\xBB\xBF" "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Ann /Lee/a\n1 SEX F  \n" + note +
                           "\n0 TRLR\n");
}

TEST(SavedEdits, AnEditInAPieceOfASplitLineSavesTheLineJoined) {
  const std::string note = "1 NOTE " + std::string(70, 'a') + " " + std::string(72, 'b');  // 150 characters
  const std::string doc = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n0 @I1@ INDI\n" + note + "\n1 SEX F\n0 TRLR\n";
  EditorFixture f;
  f.Load(doc);
  ASSERT_TRUE(f.Record(5).starts_with("2 CONC "));
  f.Edit("<pgdn><down><down><end>Z<ret><wait:1>");
  ASSERT_TRUE(f.Record(5).ends_with("bZ"));
  EXPECT_EQ(SaveOf(f), "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n0 @I1@ INDI\n" + note + "Z\n1 SEX F\n0 TRLR\n");
}

}  // namespace
}  // namespace editor_test
