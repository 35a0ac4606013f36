// A file saved without an edit is the file read, byte for byte; after an
// edit only the edited line differs, written in the file's style. One small
// fixture per property of a file, and the sample files.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/round_trip_check.h"
#include "gedcom_io/import_export.h"
#include "store/journal.h"
#include "store/line_model.h"
#include "store/original_forms.h"
#include "store/work_files.h"
#include "tests/gedcom_io/io_session.h"
#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using gedcom_io_test::Session;

std::string Utf16(const std::string& utf8, text::Utf16Order order, bool bom) {
  text::Utf16Converter out(order, false);
  std::string bytes;
  if (bom) bytes = order == text::Utf16Order::kBigEndian ? "\xFE\xFF" : "\xFF\xFE";
  out.Convert(utf8, bytes);
  out.Finish(bytes);
  return bytes;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Rewrites the first record that holds `from` with `to`, as an edit does.
void EditRecord(store::WorkFiles& w, const std::string& from, const std::string& to) {
  for (int32_t n = 0; n < store::LineRecordCount(w); ++n) {
    ASSERT_EQ(store::ReadLine(w, n), 0);
    std::string t(store::Text(w.current));
    size_t at = t.find(from);
    if (at == std::string::npos) continue;
    t.replace(at, from.size(), to);
    store::SetText(w.current, t);
    ASSERT_EQ(store::WriteLine(w, n), 0);
    return;
  }
  FAIL() << "no record holds " << from;
}

std::string Save(Session& s) {
  EXPECT_EQ(gedcom_io::ExportWorkFile(s.w, s.dir.File("out.ged")), 0);
  return test_support::ReadFile(s.dir.File("out.ged"));
}

// A small file in one line-end style; every fixture holds "1 NAME Ann /Lee/".
std::string Doc(const std::string& end, const std::string& version = "5.5.1", const std::string& extra = "") {
  return "0 HEAD" + end + "1 GEDC" + end + "2 VERS " + version + end + "1 CHAR UTF-8" + end + "0 @I1@ INDI" + end +
         "1 NAME Ann /Lee/" + end + extra + "0 TRLR" + end;
}

struct Fixture {
  const char* name;
  std::string utf8;  // the file, as UTF-8
  text::Utf16Order order = text::Utf16Order::kNone;
  bool bom = false;
  std::string Bytes(const std::string& text) const { return order == text::Utf16Order::kNone ? text : Utf16(text, order, bom); }
};

std::vector<Fixture> Fixtures() {
  const std::string label92 = "@THEXREF" + std::string(76, 'X') + "REFID@";  // with "0 " and " INDI": 92 bytes
  const std::string pointer200 = "@P" + std::string(196, 'p') + "@";
  const std::string note300 = "1 NOTE " + std::string(120, 'a') + " " + std::string(100, 'b') + " " +
                              std::string(71, 'c');
  using O = text::Utf16Order;
  return {
      {"CR LF", Doc("\r\n")},
      {"LF", Doc("\n")},
      {"CR", Doc("\r")},
      {"LF CR", Doc("\n\r")},
      {"mixed", "0 HEAD\r\n1 GEDC\n2 VERS 5.5.1\r1 CHAR UTF-8\n\r0 @I1@ INDI\n1 NAME Ann /Lee/\r\n0 TRLR\n"},
      {"no final line end", Replace(Doc("\n"), "0 TRLR\n", "0 TRLR")},
      {"Ctrl-Z after the last line end", Doc("\r\n") + "\x1a"},
      {"Ctrl-Z on the last line, and bytes after it", Replace(Doc("\r\n"), "0 TRLR\r\n", "0 TRLR\x1a junk\r\n")},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + Doc("\r\n")},
      {"UTF-16LE with a byte-order mark", Replace(Doc("\r\n"), "UTF-8", "UNICODE"), O::kLittleEndian, true},
      {"UTF-16LE without one", Replace(Doc("\r\n"), "UTF-8", "UNICODE"), O::kLittleEndian, false},
      {"UTF-16BE with a byte-order mark", Replace(Doc("\n"), "UTF-8", "UNICODE"), O::kBigEndian, true},
      {"UTF-16BE without one", Replace(Doc("\n"), "UTF-8", "UNICODE"), O::kBigEndian, false},
      {"UTF-16 with a second CHAR line", Doc("\r\n", "5.5.1", "1 NOTE x\r\n2 CHAR UTF-8\r\n"), O::kLittleEndian, true},
      {"CHAR UNICODE over UTF-8 bytes", Replace(Doc("\r\n"), "UTF-8", "UNICODE")},
      {"trailing and leading blanks", Doc("\r\n", "5.5.1", "  1 NOTE text   \r\n2 CONT   more \r\n")},
      {"tabs", Doc("\r\n", "5.5.1", "1 NOTE a\tb\t\r\n\t2 CONT c\r\n")},
      {"blank lines", Doc("\r\n", "5.5.1", "\r\n   \r\n1 NOTE x\r\n\r\n")},
      {"text after the trailer", Doc("\r\n") + "\r\n0 AFTER\r\nsome text\r\n"},
      {"a 300-byte note", Doc("\r\n", "5.5.1", note300 + "\r\n")},
      {"a 300-byte note in GEDCOM 7", Doc("\r\n", "7.0", note300 + "\r\n")},
      {"a CONC line keeps the blanks before it", Doc("\r\n", "5.5.1", "1 NOTE end with a  \r\n2 CONC  blank \r\n")},
      {"a CONC line in a GEDCOM 7 file", Doc("\r\n", "7.0", "1 NOTE one\r\n2 CONC two\r\n")},
      {"a 92-byte level-0 label in 5.5.1", Doc("\r\n", "5.5.1", "0 " + label92 + " INDI\r\n1 FAMC " + label92 + "\r\n")},
      {"a 92-byte level-0 label in 7.0", Doc("\r\n", "7.0", "0 " + label92 + " INDI\r\n1 FAMC " + label92 + "\r\n")},
      {"a 200-byte pointer", Doc("\r\n", "5.5.1", "1 FAMS " + pointer200 + "\r\n")},
      {"the editor's mark bytes in a line", Doc("\r\n", "5.5.1", "1 NOTE a\x10z\r\n\x10\r\n\x10" "1 NOTE y\r\n")},
      {"a CONC line in a GEDCOM 7 header before its version",
       "0 HEAD\r\n1 NOTE a\r\n2 CONC b\r\n1 GEDC\r\n2 VERS 7.0\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n"},
  };
}

TEST(OriginalForms, EveryPropertyOfTheFileSurvivesALoadAndASave) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    Session s;
    const std::string bytes = f.Bytes(f.utf8);
    EXPECT_TRUE(s.RoundTrip(bytes) == bytes);
    // And after the work files were closed and opened again (a resume).
    store::CloseWorkFiles(s.w);
    ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
    EXPECT_TRUE(Save(s) == bytes);
  }
}

TEST(OriginalForms, AnEditChangesThatLineOnlyInTheFilesStyle) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    Session s;
    s.RoundTrip(f.Bytes(f.utf8));
    EditRecord(s.w, "Ann /Lee/", "Ann /Lea/");
    EXPECT_TRUE(Save(s) == f.Bytes(Replace(f.utf8, "Ann /Lee/", "Ann /Lea/")));
  }
}

TEST(OriginalForms, AnEditedLineLosesItsBlanksAndKeepsItsLineEnd) {
  const std::string doc = "0 HEAD\n1 NOTE text   \r1 NAME x\n0 TRLR\n";
  Session s;
  s.RoundTrip(doc);
  EditRecord(s.w, "1 NOTE text", "1 NOTE test");
  EXPECT_EQ(Save(s), "0 HEAD\n1 NOTE test\r1 NAME x\n0 TRLR\n");
  // A line added by the user gets the line end most of the file has.
  int32_t added = store::InsertLineAfter(s.w, 0, "1 SOUR me");
  ASSERT_GE(added, 0);
  EXPECT_EQ(Save(s), "0 HEAD\n1 SOUR me\n1 NOTE test\r1 NAME x\n0 TRLR\n");
}

TEST(OriginalForms, AnEditInsideASplitLineJoinsItsPiecesWithinTheVersionsLimit) {
  const std::string words = std::string(60, 'a') + " " + std::string(60, 'b') + " ";
  // An edit that makes a piece longer than a record: the rest goes on in a
  // CONC line inserted after it, as the write-back puts it.
  const std::string longer = "cY " + std::string(70, 'd');
  struct Case {
    const char* name;
    std::string version, note, to;
    bool oneLine;
  } cases[] = {
      {"5.5.1, 200 bytes: one line", "5.5.1", "1 NOTE " + words + std::string(70, 'c') + "X", "cY", true},
      {"5.5.1, 200 bytes made 270: CONC pieces of up to 255", "5.5.1", "1 NOTE " + words + std::string(70, 'c') + "X",
       longer, false},
      {"5.5.1, 300 bytes read: one line, as the file had it", "5.5.1",
       "1 NOTE " + words + words + std::string(50, 'c') + "X", "cY", true},
      {"7.0, 200 bytes made 270: one line", "7.0", "1 NOTE " + words + std::string(70, 'c') + "X", longer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = "0 HEAD\n1 GEDC\n2 VERS " + c.version + "\n0 @I1@ INDI\n" + c.note + "\n0 TRLR\n";
    Session s;
    ASSERT_EQ(s.RoundTrip(doc), doc);
    EditRecord(s.w, "cX", "cY");  // in the last piece
    if (c.to != "cY") {
      int32_t piece = -1;
      for (int32_t n = 0; n < store::LineRecordCount(s.w) && piece < 0; ++n) {
        ASSERT_EQ(store::ReadLine(s.w, n), 0);
        if (store::Text(s.w.current).ends_with("cY")) piece = n;
      }
      ASSERT_GE(store::InsertLineAfter(s.w, piece, "2 CONC " + c.to.substr(2)), 0);
    }
    const std::string saved = Save(s);
    const std::string edited = Replace(doc, "cX", c.to);
    if (c.oneLine) {
      EXPECT_EQ(saved, edited);
    } else {
      EXPECT_NE(saved.find("\n2 CONC "), std::string::npos);
      // Each line within 255, and the pieces read as the edited note.
      std::vector<std::string> lines = round_trip::InputLines(saved);
      std::string joined;
      for (const std::string& l : lines) {
        EXPECT_LE(l.size(), 255u);
        if (store::IsConcLine(l)) joined += store::ConcText(l);
        else if (l.starts_with("1 NOTE")) joined = l;
      }
      EXPECT_EQ(joined, Replace(c.note, "cX", c.to));
    }
  }
}

// A file without a trailer: a line added after the import is saved once,
// in its place, and no trailer is added.
TEST(OriginalForms, AFileWithoutATrailerStaysWithoutOne) {
  const std::string doc = "0 HEAD\n1 SOUR x\n0 @I1@ INDI\n1 NAME Ann";
  Session s;
  EXPECT_EQ(s.RoundTrip(doc), doc);
  ASSERT_GE(store::InsertLineAfter(s.w, 1, "1 NOTE added"), 0);
  EXPECT_EQ(Save(s), "0 HEAD\n1 SOUR x\n1 NOTE added\n0 @I1@ INDI\n1 NAME Ann");
}

// Work files of an earlier version hold a long GEDCOM 7 label cut into a
// CONC piece; the save joins it back without a blank inside the label.
TEST(OriginalForms, WithoutTheSideFileAGedcom7LabelIsJoinedWhole) {
  const std::string label = "@THEXREF" + std::string(76, 'X') + "REFID@";
  const std::string doc = "0 HEAD\r\n1 GEDC\r\n2 VERS 7.0\r\n0 " + label + " INDI\r\n1 FAMC " + label + "\r\n0 TRLR\r\n";
  Session s;
  s.oldModel = true;
  EXPECT_EQ(s.RoundTrip(doc), doc);
}

// A side file that is damaged, or made for other work files, is not used:
// the work files then save as those of an earlier version. Its header is
// read at the load, its entries (as many as the file has lines that were
// not stored as read) only at the save.
TEST(OriginalForms, ADamagedSideFileIsNotUsed) {
  const std::string doc = "0 HEAD\n1 NOTE text   \n0 TRLR\n";
  for (int damage = 0; damage < 4; ++damage) {
    SCOPED_TRACE(damage);
    Session s;
    s.RoundTrip(doc);
    store::CloseWorkFiles(s.w);
    std::string side = test_support::ReadFile(s.w.formsName);
    if (damage == 0) side[10] ^= 1;                       // the header's checksum fails
    if (damage == 1) side.resize(side.size() - 1);        // cut short
    if (damage == 2) side[8] = static_cast<char>(200);    // more records than the work file has
    if (damage == 3) side[49] = static_cast<char>(0xC0);  // the first entry's flags
    s.dir.Write(std::filesystem::path(s.w.formsName).filename().string(), side);
    ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
    EXPECT_EQ(s.w.forms == nullptr, damage < 3);
    EXPECT_EQ(Save(s), round_trip::ExpectedExport(doc));
    EXPECT_EQ(s.w.forms, nullptr);
  }
}

TEST(OriginalForms, UndoBringsBackTheOriginalForm) {
  const std::string doc = "0 HEAD\n1 NOTE text   \n0 TRLR";
  Session s;
  s.RoundTrip(doc);
  ASSERT_EQ(store::OpenJournal(s.w), "");
  store::BeginGroup(s.w, "edit");
  EditRecord(s.w, "1 NOTE text", "1 NOTE test");
  ASSERT_EQ(store::EndGroup(s.w), 0);
  EXPECT_EQ(Save(s), "0 HEAD\n1 NOTE test\n0 TRLR");
  store::JournalStep step;
  ASSERT_EQ(store::Undo(s.w, step), 0);
  EXPECT_EQ(Save(s), doc);
  ASSERT_EQ(store::Redo(s.w, step), 0);
  EXPECT_EQ(Save(s), "0 HEAD\n1 NOTE test\n0 TRLR");
}

TEST(OriginalForms, LabelsAndPointersAreNeverCut) {
  const std::string label = "@THEXREF" + std::string(76, 'X') + "REFID@";
  const std::string shortOne = "@I" + std::string(30, '1') + "@";
  struct Case {
    std::string line, word;
    bool whole;  // no safe place: the import keeps the line whole
  } cases[] = {
      {"0 " + label + " INDI", label, true},
      {"1 FAMC " + label, label, true},
      {"1 NOTE " + std::string(60, 'n') + " " + label + " more", label, true},
      {"1 NOTE " + std::string(60, 'n') + " " + shortOne + " more and more", shortOne, false},
      {"1 NOTE " + std::string(60, 'n') + " @#DJULIAN@ 1700 " + std::string(60, 'm'), "@#DJULIAN@", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    bool unsafe = false;
    store::SectionCounter sections;
    std::vector<std::string> pieces = store::StoredPieces(c.line, sections, &unsafe);
    EXPECT_EQ(unsafe, c.whole);
    if (c.whole) continue;
    std::string whole = pieces[0];
    bool kept = pieces[0].find(c.word) != std::string::npos;
    for (size_t i = 1; i < pieces.size(); ++i) {
      whole += store::ConcText(pieces[i]);
      kept |= pieces[i].find(c.word) != std::string::npos;
    }
    EXPECT_EQ(whole, c.line);
    EXPECT_TRUE(kept);  // the label or pointer stands whole in one piece
  }
}

// Lines added after the import that the program had to cut inside a label
// or a pointer (no other place) are saved whole.
TEST(OriginalForms, AnAddedLineCutInsideALabelIsSavedWhole) {
  const std::string label = "@THEXREF" + std::string(76, 'X') + "REFID@";
  const std::string doc = "0 HEAD\r\n0 @I1@ INDI\r\n1 NAME Ann /Lee/\r\n0 TRLR\r\n";
  for (const std::string& line : {"1 FAMC " + label, "0 " + label + " INDI", "1 NOTE see " + label + " and"}) {
    SCOPED_TRACE(line);
    Session s;
    s.RoundTrip(doc);
    bool unsafe = false;
    std::vector<std::string> pieces = store::SplitLongLine(line, 80, 80, &unsafe);
    ASSERT_TRUE(unsafe);
    int32_t after = 2;
    for (const std::string& piece : pieces) after = store::InsertLineAfter(s.w, after, piece);
    // The label stands whole on one line, and the lines read as the line.
    const std::string saved = Save(s);
    EXPECT_NE(saved.find(label), std::string::npos);
    std::vector<std::string> lines = round_trip::InputLines(saved);
    ASSERT_GE(lines.size(), 5u);
    std::string joined = lines[3];
    for (size_t i = 4; i + 1 < lines.size(); ++i) joined += store::ConcText(lines[i]);
    EXPECT_EQ(joined, line);
  }
}

TEST(OriginalForms, EverySampleFileIsSavedBackByteForByte) {
  PELORIN_NEED_SAMPLES(samples);
  int64_t workBytes = 0, formBytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = test_support::ReadFile(entry.path().string());
    std::vector<std::string> lines = round_trip::InputLines(round_trip::AsUtf8(bytes));
    if (lines.empty() || store::TrimBlanks(lines[0]) != "0 HEAD") continue;  // the import refuses it
    Session s;
    EXPECT_TRUE(s.RoundTrip(bytes) == bytes);
    workBytes += static_cast<int64_t>(std::filesystem::file_size(s.w.wrk.name));
    formBytes += static_cast<int64_t>(std::filesystem::file_size(s.w.formsName));
    // After a resume from the work files, the same.
    store::CloseWorkFiles(s.w);
    ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
    ASSERT_EQ(store::OpenJournal(s.w), "");
    EXPECT_TRUE(Save(s) == bytes);
    if (entry.path().filename() == "pres2020.ged") {
      // A name changed: that one line differs, nothing else.
      EditRecord(s.w, "1 NAME ", "1 NAME Changed ");
      EXPECT_TRUE(Save(s) == Replace(bytes, "\n1 NAME ", "\n1 NAME Changed "));
    }
  }
  std::printf("side files %lld bytes, work files %lld bytes\n", static_cast<long long>(formBytes),
              static_cast<long long>(workBytes));
}

}  // namespace
