// The import and export cores: round trips on the sample files and on small
// fixtures, the shape of a fresh work file, and the failure paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <tuple>

#include "fuzz/round_trip_check.h"
#include "gedcom_io/import_export.h"
#include "store/work_files.h"
#include "tests/gedcom_io/io_session.h"
#include "tests/support/outside_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace gedcom_io;
using gedcom_io_test::Session;

// Work files without their side file (made by an earlier version) save the
// lines as they are stored.
TEST(RoundTrip, EverySampleFileSavesBackItsTrimmedLines) {
  PELORIN_NEED_SAMPLES(samples);
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    Session s;
    s.oldModel = true;
    std::string bytes = test_support::ReadFile(entry.path().string());
    std::string saved = s.RoundTrip(bytes);
    EXPECT_EQ(round_trip::CheckShape(round_trip::AsUtf8(saved)), "");
    EXPECT_TRUE(saved == round_trip::ExpectedExport(bytes));
  }
  EXPECT_GE(seen, 10);
}

TEST(RoundTrip, OwnFixtures) {
  const std::string longNote = "1 NOTE " + std::string(100, 'n') + " end of the note";
  struct Case { std::string name, in, out; };
  const Case cases[] = {
      {"trimmed, CR LF, TRLR ends", "  0 HEAD  \r\n1 SOUR x\r\n\r\n   \r\n0 TRLR\r\n0 AFTER\r\n",
       "0 HEAD\r\n1 SOUR x\r\n0 TRLR\r\n"},
      {"LF and CR line ends, char 26", "0 HEAD\n1 A\r1 B\r\n0 TRLR\x1a" "0 GONE\r\n",
       "0 HEAD\r\n1 A\r\n1 B\r\n0 TRLR\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF" "0 HEAD\r\n0 TRLR\r\n", "0 HEAD\r\n0 TRLR\r\n"},
      {"no trailer", "0 HEAD\r\n1 X", "0 HEAD\r\n1 X\r\n0 TRLR\r\n"},
      {"CONC keeps the blanks before it", "0 HEAD\r\n1 NOTE split after a   \r\n2 CONC blank  \r\n0 TRLR",
       "0 HEAD\r\n1 NOTE split after a   \r\n2 CONC blank\r\n0 TRLR\r\n"},
      {"marks dropped, document bytes 176 kept", "0 HEAD\r\n1 NAME \xD0\xB0\xB0\x10z\r\n0 TRLR",
       "0 HEAD\r\n1 NAME \xD0\xB0\xB0z\r\n0 TRLR\r\n"},
      {"long line split", "0 HEAD\r\n" + longNote + "\r\n0 TRLR",
       "0 HEAD\r\n1 NOTE " + std::string(73, 'n') + "\r\n2 CONC " + std::string(27, 'n') +
           " end of the note\r\n0 TRLR\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.oldModel = true;
    std::string saved = s.RoundTrip(c.in);
    EXPECT_EQ(saved, c.out);
    EXPECT_EQ(saved, round_trip::ExpectedExport(c.in));
  }
}

TEST(RoundTrip, AMarkedLineOf80CharactersAndLongLinesKeepEveryCharacter) {
  std::string doc = "0 HEAD\r\n0 @I1@ INDI\r\n";
  std::string line80 = "1 NOTE " + std::string(50, 'a') + " " + std::string(22, 'b');
  for (int i = 1; i < 300; ++i) doc += (i % 50 == 0 ? "1 NOTE " + std::string(400, 'x') : line80) + "\r\n";
  doc += "0 TRLR\r\n";
  Session s;
  EXPECT_EQ(s.RoundTrip(doc), doc);
  s.oldModel = true;
  std::string saved = s.RoundTrip(doc);
  EXPECT_EQ(saved, round_trip::ExpectedExport(doc));
  EXPECT_EQ(round_trip::CheckShape(saved), "");
  size_t xs = 0;
  for (char ch : saved) xs += ch == 'x';
  EXPECT_EQ(xs, 5u * 400u);
}

TEST(Import, CharacterTwentySixEndsTheFileWithoutAnExtraLine) {
  struct Case { const char* in; int records; } cases[] = {
      {"0 HEAD\r\n1 A\r\n\x1a" "0 GONE\r\n", 2},  // at a line start: no empty line
      {"0 HEAD\r\n1 A\x1a" "B\r\n", 2},            // inside a line: ends it
      {"0 HEAD\r\n\r\n\x1a", 2},                     // an empty line before it stays a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Session s;
    EXPECT_EQ(s.Import(c.in).records, c.records);
  }
}

TEST(Import, ThreeLinesGiveThreeRecordsAndNoIndexRecord) {
  Session s;
  ImportResult r = s.Import("0 HEAD\r\n1 CHAR ASCII\r\n0 TRLR\r\n");
  ASSERT_EQ(r.outcome, ImportOutcome::kImported);
  EXPECT_EQ(r.records, 3);
  EXPECT_EQ(std::filesystem::file_size(s.w.wrk.name), 267u);
  EXPECT_EQ(std::filesystem::file_size(s.w.idx.name), 0u);
  EXPECT_EQ(std::filesystem::file_size(s.w.fdx.name), 0u);
  EXPECT_FALSE(test_support::AnyFileBeginsWith(TempStem(s.w.wrk.name)));
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  EXPECT_EQ(s.Records(), (std::vector<std::string>{"0 HEAD", "1 CHAR ASCII", "0 TRLR"}));
  const std::pair<int32_t, int32_t> links[] = {{-1, 1}, {0, 2}, {1, 3}};
  for (int32_t n = 0; n < 3; ++n) {
    ASSERT_EQ(store::ReadLine(s.w, n), 0);
    EXPECT_EQ(s.w.current.previous, links[n].first) << n;
    EXPECT_EQ(s.w.current.next, links[n].second) << n;
  }
}

TEST(Import, SplitAndMarkedPiecesAreLinkedInFileOrder) {
  std::string doc = "0 HEAD\r\n0 @I1@ INDI\r\n";
  for (int i = 0; i < 120; ++i) doc += "1 NOTE " + std::string(i % 7 == 0 ? 150 : 73, 'z') + "\r\n";
  Session s;
  ImportResult r = s.Import(doc + "0 TRLR\r\n");
  ASSERT_EQ(r.outcome, ImportOutcome::kImported);
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  ASSERT_EQ(store::LineRecordCount(s.w), r.records);
  for (int32_t n = 0; n < r.records; ++n) {
    ASSERT_EQ(store::ReadLine(s.w, n), 0);
    EXPECT_EQ(s.w.current.previous, n - 1);
    EXPECT_EQ(s.w.current.next, n + 1);
  }
}

// A line over 80 characters at the page-break position: the marked first
// piece counts the mark in its limit and is cut once; no one-character CONC
// piece follows, and the pieces rejoin to the line.
TEST(Import, AMarkedLongLineIsSplitOnce) {
  const std::string note =
      "2 NOTE A baptism event note (the event of baptism (not LDS), performed in infancy or later. See also BAPL "
      "and CHR).";
  std::string doc = "0 HEAD\r\n0 @I1@ INDI\r\n1 BAPM\r\n";
  for (int i = 0; i < 93; ++i) doc += "2 NOTE n" + std::to_string(i) + "\r\n";
  Session s;
  ASSERT_EQ(s.Import(doc + note + "\r\n0 TRLR\r\n").outcome, ImportOutcome::kImported);
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  std::vector<std::string> records = s.Records();
  ASSERT_EQ(records.size(), 3u + 93u + 2u + 1u);  // the note is the 96th line of the INDI
  EXPECT_EQ(records[96], "\x10" + note.substr(0, 79));
  EXPECT_EQ(records[97], "3 CONC " + note.substr(79));
  std::string joined = records[96].substr(1);
  store::JoinConcLine(joined, records[97]);
  EXPECT_EQ(joined, note);
  EXPECT_EQ(records[98], "0 TRLR");
}

// The hook for a check in the import's own pass sees every record as the
// work file holds it (split pieces, page-break marks), numbered in order.
TEST(Import, TheRecordHookSeesEveryRecordAsStored) {
  std::string doc = "0 HEAD\r\n0 @I1@ INDI\r\n";
  for (int i = 0; i < 120; ++i) doc += "1 NOTE " + std::string(i % 7 == 0 ? 150 : 73, 'z') + "\r\n";
  Session s;
  s.dir.Write("test.ged", doc + "0 TRLR\r\n");
  store::AssignNames(s.w, s.dir.File("test.ged"), s.dir.path());
  std::vector<std::string> seen;
  ImportHooks hooks;
  hooks.onRecord = [&](std::string_view text, int32_t record) {
    EXPECT_EQ(record, int32_t(seen.size()));
    seen.emplace_back(text);
  };
  ASSERT_EQ(ImportToWorkFiles(s.w, s.dir.File("test.ged"), s.dir.path(), hooks).outcome, ImportOutcome::kImported);
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  EXPECT_EQ(seen, s.Records());
}

TEST(Import, IndexEntriesAndCounts) {
  Session s;
  ImportResult r = s.Import(
      "0 HEAD\r\n0 @I1@ INDI\r\n1 FAMS @F1@\r\n1 FAMC @F1@\r\n0 @I1234567@ INDI\r\n0 @F1@ FAM\r\n"
      "1 NOTE see @X@ FAM\r\n0 TRLR\r\n");
  ASSERT_EQ(r.outcome, ImportOutcome::kImported);
  EXPECT_EQ(r.persons, 2u);
  EXPECT_EQ(r.families, 1u);  // "1 NOTE see @X@ FAM" opens no family
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  const std::pair<std::string, int32_t> persons[] = {{"I1@", 1}, {"I1234567@", 4}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(store::ReadIndex(s.w, s.w.idx, i), 0);
    EXPECT_EQ(store::Label(s.w.indexBuffer), persons[i].first);
    EXPECT_EQ(s.w.indexBuffer.record, persons[i].second);
  }
  ASSERT_EQ(store::ReadIndex(s.w, s.w.fdx, 0), 0);
  EXPECT_EQ(store::Label(s.w.indexBuffer), "F1@");
  EXPECT_EQ(s.w.indexBuffer.record, 5);
  EXPECT_TRUE(store::CheckWorkFiles(s.w).size() <= 1);  // the note's entry matches no label line
}

TEST(Import, EmptyAndBlankLinesAreStoredEmpty) {
  Session s;
  s.Import("0 HEAD\r\n\r\n    \r\n0 TRLR\r\n");
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  EXPECT_EQ(s.Records(), (std::vector<std::string>{"0 HEAD", "", "", "0 TRLR"}));
}

TEST(Import, MoreThan65536RecordsWork) {
  std::string doc = "0 HEAD\n";
  for (int i = 0; i < 70000; ++i) doc += "1 N " + std::to_string(i) + "\n";
  doc += "0 @I9@ INDI\n0 TRLR\n";
  Session s;
  std::string saved = s.RoundTrip(doc);
  EXPECT_TRUE(saved == doc);
  ASSERT_EQ(store::ReadIndex(s.w, s.w.idx, 0), 0);
  EXPECT_EQ(s.w.indexBuffer.record, 70001);
}

// The plain file layer may be called from several threads, so the lines
// are read and the work file is written by threads of their own; the test
// double is called from one. Both give the same files, byte for byte, and
// the same account of the file: more than 8 MB of records (the write to
// the disk started behind the writes), lines whose pieces fill many
// writes' worth at once, letters of more than one byte, CONC lines, and
// bytes after the end mark.
TEST(Import, TheWorkFilesWrittenByThreadsOfTheirOwnAreTheSame) {
  std::string doc = "\xEF\xBB\xBF" "0 HEAD\r\n1 CHAR UTF-8\r\n";
  for (int i = 0; i < 30000; ++i) {
    doc += "0 @I" + std::to_string(i) + "@ INDI\r\n1 NAME J\xC3\xBCrgen /B" + std::to_string(i) + "/\r\n  1 SEX F \r\n";
    if (i % 10000 == 7) doc += "1 NOTE " + std::string(300000 + i, 'x') + " \r\n2 CONC more\r\n";
  }
  doc += "0 @F1@ FAM\r\n0 TRLR\r\n\x1a after the end";
  std::vector<std::string> files[2];
  ImportResult results[2];
  for (int threaded = 0; threaded < 2; ++threaded) {
    Session s;
    store::FileLayer plain;
    if (threaded) s.w.files = &plain;
    results[threaded] = s.Import(doc);
    ASSERT_EQ(results[threaded].outcome, ImportOutcome::kImported);
    for (const std::string* name : {&s.w.wrk.name, &s.w.idx.name, &s.w.fdx.name, &s.w.formsName})
      files[threaded].push_back(test_support::ReadFile(*name));
  }
  ASSERT_GT(files[0][0].size(), size_t(8) << 20);
  for (size_t i = 0; i < files[0].size(); ++i) EXPECT_TRUE(files[0][i] == files[1][i]) << i;
  const ImportResult& a = results[0];
  const ImportResult& b = results[1];
  EXPECT_EQ(std::tie(a.persons, a.families, a.records, a.source.size, a.source.crc),
            std::tie(b.persons, b.families, b.records, b.source.size, b.source.crc));
  EXPECT_EQ(a.source.size, int64_t(doc.size()));
  EXPECT_EQ(std::tie(a.evidence.validUtf8, a.evidence.multibyte, a.evidence.highBytes, a.evidence.byteOrderMark,
                     a.evidence.sample),
            std::tie(b.evidence.validUtf8, b.evidence.multibyte, b.evidence.highBytes, b.evidence.byteOrderMark,
                     b.evidence.sample));
  EXPECT_TRUE(a.evidence.multibyte && a.evidence.byteOrderMark);
}

// A write or a read on those threads failing (the disk gone): the import
// fails with its error and leaves nothing a load would take.
TEST(Import, AFailedWriteOrReadOnTheImportsThreadsFailsTheImport) {
  struct Failing : store::FileLayer {
    std::atomic<int> writes{0}, reads{0};
    int failWriteAt = 0, failReadAt = 0;
    int WriteAt(int fd, int64_t offset, const void* buf, size_t n) override {
      if (++writes == failWriteAt) return store::kErrUnknown;
      return store::FileLayer::WriteAt(fd, offset, buf, n);
    }
    int ReadSome(int fd, void* buf, size_t n, size_t& got) override {
      if (++reads == failReadAt) return got = 0, store::kErrAccessDenied;
      return store::FileLayer::ReadSome(fd, buf, n, got);
    }
  };
  std::string doc = "0 HEAD\r\n";
  for (int i = 0; i < 100000; ++i) doc += "1 NOTE line " + std::to_string(i) + "\r\n";
  struct Case { int writeAt, readAt, error; } cases[] = {
      {1, 0, store::kErrUnknown}, {3, 0, store::kErrUnknown}, {20, 0, store::kErrUnknown},
      {0, 2, store::kErrAccessDenied}, {0, 5, store::kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.writeAt) + " " + std::to_string(c.readAt));
    Session s;
    Failing layer;
    layer.failWriteAt = c.writeAt;
    layer.failReadAt = c.readAt;
    s.w.files = &layer;
    ImportResult r = s.Import(doc);
    EXPECT_EQ(r.outcome, ImportOutcome::kFailed);
    EXPECT_EQ(r.error, c.error);
    EXPECT_FALSE(std::filesystem::exists(s.w.wrk.name));
    EXPECT_FALSE(test_support::AnyFileBeginsWith(TempStem(s.w.wrk.name)));
  }
}

TEST(Import, DiskFullStopsAndLeavesNothing) {
  for (int64_t freeFigure : {int64_t(0), int64_t(4999), int64_t(60000)}) {
    Session s;
    s.files.freeBytes = freeFigure;
    std::string doc = "0 HEAD\r\n";
    for (int i = 0; i < 3000; ++i) doc += "1 NOTE some text to fill the work file\r\n";
    ImportResult r = s.Import(doc);
    EXPECT_EQ(r.outcome, ImportOutcome::kDiskFull) << freeFigure;
    for (auto* f : {&s.w.wrk, &s.w.idx, &s.w.fdx}) {
      EXPECT_FALSE(std::filesystem::exists(f->name));
      EXPECT_FALSE(test_support::AnyFileBeginsWith(TempStem(f->name)));
    }
  }
  Session s;
  s.files.freeBytesError = 255;  // a figure that cannot be had counts as too few
  EXPECT_EQ(s.Import("0 HEAD\r\n0 TRLR\r\n").outcome, ImportOutcome::kDiskFull);
}

TEST(Import, AnInterruptedImportLeavesNothingResumable) {
  std::string doc = "0 HEAD\r\n";
  for (int i = 0; i < 5000; ++i) doc += "1 NOTE line " + std::to_string(i) + "\r\n";
  {
    Session s;
    s.files.failWriteAt = 2;  // a write error midway
    s.files.writeError = store::kErrAccessDenied;
    ImportResult r = s.Import(doc);
    EXPECT_EQ(r.outcome, ImportOutcome::kFailed);
    EXPECT_EQ(r.error, store::kErrAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(s.w.wrk.name));
  }
  {
    Session s;
    s.files.failWriteAt = 2;  // a full disk midway: the disk-full stop
    ImportResult r = s.Import(doc);
    EXPECT_EQ(r.outcome, ImportOutcome::kDiskFull);
    EXPECT_FALSE(std::filesystem::exists(s.w.wrk.name));
    EXPECT_FALSE(test_support::AnyFileBeginsWith(TempStem(s.w.wrk.name)));
  }
  {
    Session s;
    s.files.failReadAt = 2;  // the GEDCOM file cannot be read to its end
    s.files.readError = 255;
    ImportResult r = s.Import(doc);
    EXPECT_EQ(r.outcome, ImportOutcome::kFailed);
    EXPECT_EQ(r.error, 255);
    EXPECT_FALSE(std::filesystem::exists(s.w.wrk.name));
  }
  {
    // A program killed midway leaves only the temporary files, which a
    // later load does not take for a work file.
    Session s;
    s.dir.Write("test.WRK.tmp", std::string(89 * 3, 'x'));
    store::AssignNames(s.w, "test.ged", s.dir.path());
    EXPECT_EQ(store::OpenRecordFile(s.w, s.w.wrk), store::kErrFileNotFound);
  }
}

TEST(Export, FollowsTheEditedChainAndDropsTheEditorsMarks) {
  Session s;
  s.Import("0 HEAD\r\n1 A\r\n1 B\r\n1 C\r\n0 TRLR\r\n");
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  EXPECT_EQ(store::InsertLineAfter(s.w, 1, "1 NEW"), 5);  // written at its place, not at the end
  ASSERT_EQ(store::UnlinkLines(s.w, 2, 3), 0);           // B deleted
  EXPECT_EQ(store::InsertLineAfter(s.w, 3, "\xB0\xB0\xB0"), 6);  // filler only: empty, left out
  EXPECT_EQ(store::InsertLineAfter(s.w, 6, "\x10 1 BLANK"), 7);  // begins with a blank once unmarked
  ASSERT_EQ(store::ReadLine(s.w, 3), 0);
  store::SetText(s.w.current, "\x10" "1 C\xB0");  // the mark goes, the document's 176 stays
  ASSERT_EQ(store::WriteLine(s.w, 3), 0);
  ASSERT_EQ(ExportWorkFile(s.w, s.dir.File("out.ged")), 0);
  EXPECT_EQ(test_support::ReadFile(s.dir.File("out.ged")), "0 HEAD\r\n1 A\r\n1 NEW\r\n1 C\xB0\r\n0 TRLR\r\n");
}

TEST(Export, ReadErrorKeepsTheTargetAndTheWorkFiles) {
  Session s;
  s.Import("0 HEAD\r\n1 A\r\n0 TRLR\r\n");
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  s.dir.Write("out.ged", "old contents");
  s.files.reads = 0;
  s.files.failReadAt = 1;
  EXPECT_EQ(ExportWorkFile(s.w, s.dir.File("out.ged")), store::kErrShortRead);
  EXPECT_EQ(test_support::ReadFile(s.dir.File("out.ged")), "old contents");
  EXPECT_FALSE(test_support::AnyFileBeginsWith(TempStem(s.dir.File("out.ged"))));
  s.files.writes = 0;
  s.files.failWriteAt = 1;
  EXPECT_EQ(ExportWorkFile(s.w, s.dir.File("out.ged")), store::kErrShortWrite);
  EXPECT_EQ(test_support::ReadFile(s.dir.File("out.ged")), "old contents");
  EXPECT_TRUE(std::filesystem::exists(s.w.wrk.name));
}

TEST(Export, IntoAMissingDirectoryOrOntoADirectoryFails) {
  Session s;
  s.Import("0 HEAD\r\n0 TRLR\r\n");
  ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
  EXPECT_EQ(ExportWorkFile(s.w, s.dir.File("missing/out.ged")), store::kErrPathNotFound);
  std::filesystem::create_directory(s.dir.File("adir"));
  EXPECT_EQ(ExportWorkFile(s.w, s.dir.File("adir")), store::kErrAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(s.dir.File("adir")));
}

TEST(Export, DamagedChainsStopAtTheirEndAndTheSaveFails) {
  // A damaged chain is saved as far as it goes, with "0 TRLR" last, under a
  // new name only: the save reports a read error (so the work files stay),
  // and an existing file is never replaced by part of a document.
  struct Case {
    const char* name;
    std::function<void(Session&)> damage;
    const char* partial;
  } cases[] = {
      {"a cycle B -> A",
       [](Session& s) {
         ASSERT_EQ(store::ReadLine(s.w, 2), 0);
         s.w.current.next = 1;
         ASSERT_EQ(store::WriteLine(s.w, 2), 0);
       },
       nullptr},
      {"a link out of range",
       [](Session& s) {
         ASSERT_EQ(store::ReadLine(s.w, 2), 0);
         s.w.current.next = 99999;
         ASSERT_EQ(store::WriteLine(s.w, 2), 0);
       },
       "0 HEAD\r\n1 A\r\n1 B\r\n0 TRLR\r\n"},
      {"a work file cut inside a record",
       [](Session& s) { ASSERT_EQ(ftruncate(s.w.wrk.fd, 3 * store::kLineRecordSize + 40), 0); },
       "0 HEAD\r\n1 A\r\n1 B\r\n0 TRLR\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.Import("0 HEAD\r\n1 A\r\n1 B\r\n1 C\r\n0 TRLR\r\n");
    ASSERT_EQ(store::OpenWorkFiles(s.w), 0);
    c.damage(s);
    EXPECT_EQ(ExportWorkFile(s.w, s.dir.File("new.ged")), store::kErrShortRead);
    std::string saved = test_support::ReadFile(s.dir.File("new.ged"));
    EXPECT_EQ(round_trip::CheckShape(saved), "");
    EXPECT_LE(saved.size(), 100u);
    if (c.partial) {
      EXPECT_EQ(saved, c.partial);
    }
    s.dir.Write("old.ged", "the original");
    EXPECT_EQ(ExportWorkFile(s.w, s.dir.File("old.ged")), store::kErrShortRead);
    EXPECT_EQ(test_support::ReadFile(s.dir.File("old.ged")), "the original");
    EXPECT_FALSE(test_support::AnyFileBeginsWith(TempStem(s.dir.File("old.ged"))));
  }
}

TEST(ReadFirstLine, TrimsAndSkipsTheByteOrderMark) {
  test_support::TempDir dir;
  store::FileLayer files;
  const std::pair<std::string, std::string> cases[] = {
      {"  0 HEAD  \r\n1 X", "0 HEAD"}, {"\xEF\xBB\xBF" "0 HEAD\n", "0 HEAD"}, {"0 head\r\n", "0 head"},
      {"0 HEAD extra", "0 HEAD extra"}, {"", ""}};
  for (const auto& [bytes, want] : cases) {
    dir.Write("f.ged", bytes);
    std::string line;
    EXPECT_EQ(ReadFirstLine(files, dir.File("f.ged"), line), 0);
    EXPECT_EQ(line, want);
  }
  std::string line;
  EXPECT_EQ(ReadFirstLine(files, dir.File("none.ged"), line), 2);
}

}  // namespace

namespace {

TEST(Export, AReplacedFileKeepsItsPermissions) {
  test_support::TempDir dir;
  store::FileLayer files;
  store::WorkFiles w;
  w.files = &files;
  dir.Write("in.ged", "0 HEAD\r\n0 TRLR\r\n");
  store::AssignNames(w, dir.File("in.ged"), dir.path());
  ASSERT_EQ(gedcom_io::ImportToWorkFiles(w, dir.File("in.ged"), dir.path()).outcome,
            gedcom_io::ImportOutcome::kImported);
  ASSERT_EQ(store::OpenWorkFiles(w), 0);
  dir.Write("out.ged", "old");
  std::filesystem::permissions(dir.File("out.ged"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
  ASSERT_EQ(gedcom_io::ExportWorkFile(w, dir.File("out.ged")), 0);
  EXPECT_EQ(std::filesystem::status(dir.File("out.ged")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
