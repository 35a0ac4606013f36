// F7: the new structure's lines, label, place, index entry and counts, each
// scenario ending with the work-file checker clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/add_structure.h"
#include "navigation/index_lookup.h"
#include "store/label_index.h"
#include "store/level0_landmarks.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/outside_checks.h"

namespace editor_test {
namespace {


// Tags the rows given (1-based, rising) in an open list and picks.
std::string Tag(const std::vector<int>& rows) {
  std::string keys;
  int at = 1;
  for (int r : rows) {
    keys += Downs(r - at) + "<space>";
    at = r;
  }
  return keys + "<ret>";
}

const std::string kIndividual = "<F7><ret>";
const std::string kFamily = "<F7><down><ret>";
const std::string kSubmitter = "<F7><down><down><ret>";


std::vector<std::string> IndexLabels(EditorFixture& f, store::RecordFile& file) {
  std::vector<std::string> labels;
  store::WorkFiles copy = f.work;
  for (int64_t i = 0; i < store::IndexRecordCount(file); ++i) {
    EXPECT_EQ(store::ReadIndex(copy, file, i), 0);
    labels.emplace_back(store::Label(copy.indexBuffer));
  }
  return labels;
}

std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
  return Join(parts);
}

TEST(AddStructure, AnIndividualAfterTheLastOneWithItsIndexEntryAndCount) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I20", 2), Individual("I21", 3), {"0 @F1@ FAM"}})));
  f.Edit(kIndividual + Tag({1, 24}));
  EXPECT_EQ(f.Document(), Lines({{"0 HEAD"}, Individual("I20", 2), Individual("I21", 3),
                                 {"0 @I22@ INDI", "1 NAME ", "1 FAMS @F???@", "0 @F1@ FAM", "0 TRLR"}}));
  EXPECT_EQ(IndexLabels(f, f.work.idx), (std::vector<std::string>{"I20@", "I21@", "I22@"}));
  EXPECT_EQ(f.work.personCount, 3u);
  // The new structure is shown, the chain starts again from the one before.
  EXPECT_EQ(f.Field(1), "0 @I22@ INDI");
  EXPECT_EQ(f.cursorRow(), 1);
  ASSERT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(f.Record(f.ed.chain.entries[1]), "0 @I21@ INDI");
  EXPECT_GT(test_support::FindOnRow(f.screen(), 23, "[ Persons 3 ]"), 0);
  ExpectClean(f);
}

TEST(AddStructure, AFamilyWithReferencesAndASubmitterAfterTheSources) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 2), {"0 @F1@ FAM", "1 HUSB @I1@", "0 @F2@ FAM", "0 @S1@ SUBM",
                                            "1 NAME Ann", "0 @S3@ SOUR", "1 TITL Census"},
                      Individual("I2", 2)})));
  // HUSB, WIFE, CHIL, MARR (a group's head), NCHI, CHAN.
  f.Edit(kFamily + Tag({1, 2, 3, 9, 55, 65}));
  EXPECT_EQ(f.Field(1), "0 @F3@ FAM");
  const std::vector<std::string> family{"0 @F3@ FAM",   "1 HUSB @I????@", "1 WIFE @I????@", "1 CHIL @I????@",
                                        "1 MARR ",      "1 NCHI ",        "1 CHAN "};
  std::vector<std::string> doc = f.Document();
  EXPECT_EQ(std::vector<std::string>(doc.begin() + 6, doc.begin() + 13), family);
  EXPECT_EQ(doc[5], "0 @F2@ FAM");
  EXPECT_EQ(f.work.familyCount, 3u);

  // Sources share the "S" labels: the new submitter is numbered above them
  // and follows the greatest.
  f.More(kSubmitter + Tag({1, 2}));
  doc = f.Document();
  const auto at = std::find(doc.begin(), doc.end(), "0 @S4@ SUBM");
  ASSERT_NE(at, doc.end());
  EXPECT_EQ(*(at - 1), "1 TITL Census");
  EXPECT_EQ(*(at + 1), "1 NAME ");
  EXPECT_EQ(*(at + 2), "1 ADDR ");
  EXPECT_EQ(*(at + 3), "0 @I2@ INDI");
  EXPECT_EQ(f.Field(1), "0 @S4@ SUBM");
  EXPECT_EQ(f.work.familyCount, 3u);
  EXPECT_EQ(f.work.personCount, 2u);
  ExpectClean(f);
}

TEST(AddStructure, EmptyIndexAndNoSubmitterGoBeforeTheTrailer) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 2)));
  f.Edit(kFamily + Tag({1}));
  f.More(kSubmitter + Tag({1}));
  EXPECT_EQ(f.Document(), Lines({{"0 HEAD"}, Individual("I1", 2),
                                 {"0 @F1@ FAM", "1 HUSB @I????@", "0 @S1@ SUBM", "1 NAME ", "0 TRLR"}}));
  EXPECT_EQ(IndexLabels(f, f.work.fdx), std::vector<std::string>{"F1@"});
  EXPECT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(f.ed.chain.entries[1], 0);
  ExpectClean(f);
}

// Submitters, and individuals or families into an empty index, are placed
// and labelled without a walk of the document where the import's notes of
// the trailer and the greatest "S" label and the lines added since tell
// them: the same lines, labels and links as work files without the notes
// (an earlier version's), which walk it. `noted`: the notes are used for
// the first F7.
struct Added {
  std::vector<std::string> lines;  // the appended records: text, previous, next
  bool noted = false;
};

Added AddStructures(const std::string& gedcom, const std::string& keys, bool withNotes) {
  EditorFixture f;
  f.Load(gedcom);
  const int64_t imported = store::LineRecordCount(f.work);
  if (keys.find("<c-z>") != std::string::npos) {
    EXPECT_EQ(store::OpenJournal(f.work), "");
  }
  if (!withNotes) {
    EXPECT_EQ(store::DeleteOriginalForms(f.work), 0);
  }
  Added a;
  a.noted = store::FindLevel0Landmarks(f.work).has_value();
  f.Edit(keys);
  for (int64_t n = imported; n < store::LineRecordCount(f.work); ++n) {
    const store::LineRecord r = f.RawRecord(int32_t(n));
    a.lines.push_back(std::string(store::Text(r)) + " " + std::to_string(r.previous) + " " + std::to_string(r.next));
  }
  EXPECT_TRUE(store::CheckWorkFiles(f.work).empty());
  return a;
}

const std::string kEveryKind =
    kSubmitter + Tag({1}) + kIndividual + Tag({1}) + kFamily + Tag({1}) + kSubmitter + Tag({1});

TEST(AddStructure, WithoutAWalkTheSamePlacesAsAWalk) {
  const std::string deleteNew = "<F4><wait:1>";
  struct Case {
    const char* what;
    std::string gedcom, keys;
    bool noted;
  } cases[] = {
      {"submitters and sources share the letter", Gedcom({"0 @S2@ SUBM", "1 NAME A", "0 @I1@ INDI", "0 @S10@ SOUR",
                                                          "1 TITL T", "0 @N1@ NOTE n"}),
       kEveryKind, true},
      {"no label of any kind", Gedcom({"0 @N1@ NOTE n"}), kEveryKind, true},
      {"the greatest of equals", Gedcom({"0 @S5@ SUBM", "0 @S5@ SOUR", "1 TITL T"}), kEveryKind, true},
      {"the new greatest taken away", Gedcom({"0 @S2@ SUBM", "0 @N1@ NOTE"}),
       kSubmitter + Tag({1}) + deleteNew + kSubmitter + Tag({1}) + kSubmitter + Tag({1}), true},
      {"undone, and others in its place", Gedcom({"0 @S2@ SUBM", "0 @N1@ NOTE"}),
       kSubmitter + Tag({1, 2}) + "<c-z>" + kIndividual + Tag({1, 2}) + kSubmitter + Tag({1}) + "<c-z><c-y>" +
           kSubmitter + Tag({1}),
       true},
      {"lines after the trailer", Gedcom({"0 @S1@ SUBM"}) + "0 @S9@ SUBM\r\n0 TRLR\r\n", kEveryKind, false},
      {"a label without its @", Gedcom({"0 @S7 SUBM", "0 @S3@ SUBM"}), kEveryKind, false},
      {"no trailer", "0 HEAD\r\n0 @S1@ SUBM\r\n", kEveryKind, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Added noted = AddStructures(c.gedcom, c.keys, true);
    const Added walked = AddStructures(c.gedcom, c.keys, false);
    EXPECT_EQ(noted.noted, c.noted);
    EXPECT_FALSE(walked.noted);
    EXPECT_FALSE(noted.lines.empty());
    EXPECT_EQ(noted.lines, walked.lines);
  }
}

TEST(AddStructure, WithoutAWalkTheSamePlacesAsAWalkInTheSamples) {
  PELORIN_NEED_SAMPLES(samples);
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".ged") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string gedcom = test_support::ReadFile(entry.path().string());
    const Added noted = AddStructures(gedcom, kEveryKind, true);
    const Added walked = AddStructures(gedcom, kEveryKind, false);
    EXPECT_EQ(noted.lines, walked.lines);
  }
}

TEST(AddStructure, GreatestLabelNotTheLastAndAStructureAcrossMarks) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I5", 2), Individual("I30", 200), Individual("I7", 2)})));
  f.Edit(kIndividual + Tag({6}));
  std::vector<std::string> doc = f.Document();
  // After the 200 lines of I30, across its two page-break marks.
  ASSERT_GT(doc.size(), size_t(205));
  EXPECT_EQ(doc[203], "0 @I31@ INDI");
  EXPECT_EQ(doc[204], "1 SEX ");
  EXPECT_EQ(doc[205], "0 @I7@ INDI");
  EXPECT_EQ(f.Record(f.ed.chain.entries[1]), "0 @I30@ INDI");
  ExpectClean(f);
}

TEST(AddStructure, ADeletedStructureKeepsItsLabelFromReuse) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 2), Individual("I2", 3), {"0 @F1@ FAM"}})));
  f.Edit("<pgdn><pgdn><F4><wait:1>");  // I2 goes; its index entry stays
  ASSERT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "I2@"), -1);
  f.More(kIndividual + Tag({1}));
  // I3, after the greatest structure still there.
  EXPECT_EQ(f.Document(),
            Lines({{"0 HEAD"}, Individual("I1", 2), {"0 @I3@ INDI", "1 NAME ", "0 @F1@ FAM", "0 TRLR"}}));
  EXPECT_EQ(IndexLabels(f, f.work.idx), (std::vector<std::string>{"I1@", "I2@", "I3@"}));
  EXPECT_EQ(f.work.personCount, 3u);  // the deletion left the count
  ExpectClean(f);
}

// The greatest still there by its whole label, also one longer than an
// index record holds (such a structure was taken for gone, and the new one
// went after a lesser one).
TEST(AddStructure, AfterTheDeletionOfTheGreatestTheGreatestStillThere) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I5", 2), Individual("I392005955647", 2), Individual("I392005955640", 2)})));
  f.Edit("<pgdn><pgdn><F4><wait:1>");
  ASSERT_EQ(f.Field(1), "0 @I5@ INDI");
  f.More(kIndividual + Tag({1}));
  EXPECT_EQ(f.Document(), Lines({{"0 HEAD"}, Individual("I5", 2), Individual("I392005955640", 2),
                                 {"0 @I392005955648@ INDI", "1 NAME ", "0 TRLR"}}));
  EXPECT_EQ(f.Record(f.ed.chain.entries[1]), "0 @I392005955640@ INDI");
  ExpectClean(f);
}

TEST(AddStructure, TheLabelNumber) {
  struct Case {
    std::vector<std::string> labels;
    char kind;
    std::string fresh;
  } cases[] = {
      {{"I21@"}, 'I', "I22@"},
      {{"I9999@"}, 'I', "I10000@"},
      {{"I5@", "I30@", "I7@"}, 'I', "I31@"},
      {{"I123456", "I2@"}, 'I', "I123457@"},       // cut short by an older import
      {{"I123457", "I123456@"}, 'I', "I123458@"},  // "I123457" may be "I123457@"
      {{"IX@", "I@", "I1A@", "F9@"}, 'I', "I1@"},
      {{}, 'F', "F1@"},
      {{"I99999999@"}, 'I', ""},  // "I100000000@" would not fit the index
      {{"S4294967296@"}, 'S', "S4294967297@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fresh);
    const size_t limit = c.kind == 'S' ? 80 : 10;
    EXPECT_EQ(editor::FreshLabel(c.labels, c.kind, limit), c.fresh);
  }
  EXPECT_EQ(editor::LabelNumberOf("I9223372036854775808@", 'I'), std::nullopt);
  EXPECT_EQ(editor::LabelNumberOf("I9223372036854775807@", 'I'), INT64_MAX);
}

TEST(AddStructure, ALabelLongerThanAnIndexRecordHoldsIsMade) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I99999999", 2)));
  f.Edit(kIndividual + Tag({1}));
  EXPECT_EQ(f.Document(), (std::vector<std::string>{"0 HEAD", "0 @I99999999@ INDI", "1 NOTE I99999999 line 2",
                                                    "0 @I100000000@ INDI", "1 NAME ", "0 TRLR"}));
  EXPECT_EQ(f.work.personCount, 2u);
  EXPECT_EQ(navigation::FindIndexedRecord(f.work, "I100000000@"), 4);  // appended after the trailer
  ExpectClean(f);
}

// The head line F7 makes, for persons (and families) of every label shape.
TEST(AddStructure, TheNextLabelTable) {
  const std::string seventy(70, 'P');  // "0 @" + 70 + "9@ INDI" fills a line
  struct Case {
    std::vector<std::string> lines;
    std::string keys;  // after the load
    std::string head;  // the new structure's head line
  } cases[] = {
      {{"0 @392005955647@ INDI", "0 @392005955640@ INDI"}, kIndividual, "0 @392005955648@ INDI"},  // numeric
      {{"0 @I392005955647@ INDI"}, kIndividual, "0 @I392005955648@ INDI"},                        // prefixed
      {{"0 @I0099@ INDI", "0 @I7@ INDI"}, kIndividual, "0 @I0100@ INDI"},                          // its width kept
      {{"0 @33076125@ FAM", "0 @33076124@ FAM"}, kFamily, "0 @33076126@ FAM"},
      {{"0 @FATHER@ INDI", "0 @MOTHER@ INDI"}, kIndividual, "0 @I1@ INDI"},  // no number
      {{"0 @PARENTS@ FAM"}, kFamily, "0 @F1@ FAM"},
      {{"0 @I1@ INDI", "0 @FATHER@ INDI", "0 @I2@ INDI"}, kIndividual, "0 @I3@ INDI"},
      // Overflowing: 18 digits whose successor has 19; a number that would
      // not leave the head line room. The smallest free label is taken.
      {{"0 @I999999999999999999@ INDI", "0 @I1@ INDI"}, kIndividual, "0 @I2@ INDI"},
      {{"0 @" + seventy + "9@ INDI"}, kIndividual, "0 @I1@ INDI"},
      // A number the other kind uses is skipped.
      {{"0 @7@ INDI", "0 @8@ FAM"}, kIndividual, "0 @9@ INDI"},
      // After deletions: a number once given is not given again.
      {{"0 @I1@ INDI", "0 @I2@ INDI"}, "<pgdn><pgdn><F4><wait:1000>" + kIndividual, "0 @I3@ INDI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EditorFixture f;
    f.Load(Gedcom(c.lines));
    f.Edit(c.keys + Tag({1}));
    EXPECT_EQ(f.Field(1), c.head);
    EXPECT_EQ(f.console.beeps, 0);
    ExpectClean(f);
  }
}

TEST(AddStructure, TheGreatestLabelFollowsAppendsAndUndos) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I392005955647", 2)));
  ASSERT_EQ(store::OpenJournal(f.work), "");
  f.Edit(kIndividual + Tag({1}) + kIndividual + Tag({1}));
  EXPECT_EQ(f.Field(1), "0 @I392005955649@ INDI");
  // Undo the second: the next one is that label again; undo both: the first.
  f.More("<c-z>" + kIndividual + Tag({1}));
  EXPECT_EQ(f.Field(1), "0 @I392005955649@ INDI");
  f.More("<c-z><c-z>" + kIndividual + Tag({1}));
  EXPECT_EQ(f.Field(1), "0 @I392005955648@ INDI");
  // Undone and redone: its record holds again.
  f.More("<c-z><c-y>" + kIndividual + Tag({1}));
  EXPECT_EQ(f.Field(1), "0 @I392005955649@ INDI");
  ExpectClean(f);
  // Work files whose number file is gone (or from an earlier version): it is
  // made again from the index.
  store::DeleteLabelNumberFiles(f.work);
  f.More(kIndividual + Tag({1}));
  EXPECT_EQ(f.Field(1), "0 @I392005955650@ INDI");
  store::GreatestLabel g;
  ASSERT_EQ(store::FindGreatestLabel(f.work, f.work.idx, g), 0);
  EXPECT_EQ(g.number, 392005955650);
}

// Work files without their number files: the editor's idle time makes them
// again, before any F7.
TEST(AddStructure, TheIdleTimeMakesMissingNumberFiles) {
  EditorFixture f;
  f.Load(Gedcom(Join({Individual("I1", 2), Individual("I2", 2), {"0 @F1@ FAM"}})));
  store::DeleteLabelNumberFiles(f.work);
  f.Edit("<wait:500>");
  EXPECT_EQ(test_support::ReadFile(store::LabelNumberFileName(f.work.idx)).size(), 2u * store::kNumberRecordSize);
  EXPECT_EQ(test_support::ReadFile(store::LabelNumberFileName(f.work.fdx)).size(), 1u * store::kNumberRecordSize);
}

TEST(AddStructure, StarredRowsExpandInPlace) {
  struct Case {
    std::string keys;
    std::vector<std::string> lines;
  } cases[] = {
      // EVEN*, then BIRT and DEAT of the events: they replace the line.
      {kIndividual + Tag({1, 7, 12}) + Tag({6, 32}), {"1 NAME ", "1 BIRT ", "1 DEAT ", "1 OCCU "}},
      // SOUR*, then TITL: the source line stays, its title below it.
      {kIndividual + Tag({32}) + Tag({4, 6}), {"1 SOUR ", "2 TITL ", "2 PAGE "}},
      // SOUR*, then its EVEN* (level 2), then BIRT with its DATE.
      {kIndividual + Tag({32}) + Tag({2, 4}) + Tag({6, 8}), {"1 SOUR ", "2 BIRT ", "3 DATE ", "2 TITL "}},
      // Nothing tagged in the sub-selection: the plain line.
      {kIndividual + Tag({7, 32}) + "<ret><ret>", {"1 EVEN ", "1 SOUR "}},
      // The family's source.
      {kFamily + Tag({60}) + Tag({1}), {"1 SOUR ", "2 CLAS "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front() + c.lines.back());
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 2)));
    f.Edit(c.keys);
    std::vector<std::string> doc = f.Document();
    auto head = std::find_if(doc.begin(), doc.end(), [](const std::string& l) {
      return l == "0 @I2@ INDI" || l == "0 @F1@ FAM";
    });
    ASSERT_NE(head, doc.end());
    EXPECT_EQ(std::vector<std::string>(head + 1, doc.end() - 1), c.lines);
    for (const std::string& l : doc) EXPECT_EQ(l.find('*'), std::string::npos) << l;
    ExpectClean(f);
  }
}

TEST(AddStructure, EscapeAtAnyStepAddsNothing) {
  const std::string cases[] = {
      "<F7><esc>",
      "<F7><rclick:40,9>",
      kIndividual + "<space><esc>",
      kIndividual + "<ret>",                           // nothing tagged
      kIndividual + Tag({7}) + "<space><esc>",         // in the event list
      kIndividual + Tag({32}) + Tag({2}) + "<esc>",    // in the nested event list
  };
  for (const std::string& keys : cases) {
    SCOPED_TRACE(keys);
    EditorFixture f;
    f.Load(Gedcom(Individual("I1", 3)));
    f.Edit("<pgdn><down>");
    const std::vector<std::string> before = f.Document();
    const int64_t records = store::LineRecordCount(f.work);
    f.More(keys);
    EXPECT_EQ(f.Document(), before);
    EXPECT_EQ(store::LineRecordCount(f.work), records);
    EXPECT_EQ(f.work.personCount, 1u);
    EXPECT_EQ(f.ed.parent.level + f.ed.parent.tag, "0INDI");
    EXPECT_EQ(f.cursorRow(), 2);
    EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
    ExpectClean(f);
  }
}

TEST(AddStructure, AFailedInsertStopsBeforeTheIndexEntry) {
  EditorFixture f;
  f.Load(Gedcom(Individual("I1", 2)));
  f.Edit("");
  const std::vector<std::string> before = f.Document();
  store::GreatestLabel greatest;  // the index's number file made beforehand
  ASSERT_EQ(store::FindGreatestLabel(f.work, f.work.idx, greatest), 0);
  f.files.writes = 0;
  f.files.failWriteAt = 1;
  f.More(kIndividual + Tag({1}));
  EXPECT_EQ(f.ioErrors, std::vector<int>{store::kErrShortWrite});
  EXPECT_EQ(f.Document(), before);
  EXPECT_EQ(IndexLabels(f, f.work.idx), std::vector<std::string>{"I1@"});
  EXPECT_EQ(f.work.personCount, 1u);
  ExpectClean(f);
}

TEST(AddStructure, TheTypeWindow) {
  EditorFixture f;
  f.Load(Gedcom({}));
  f.Edit("<F7>");
  const ui::Screen& s = f.screen();
  EXPECT_TRUE(test_support::TextAt(s, 33, 7, "[ Select structure ]", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(test_support::TextAt(s, 35, 8, "INDIvidual", ui::kBlack, ui::kYellow));
  EXPECT_TRUE(test_support::TextAt(s, 35, 9, "FAMily    ", ui::kYellow, ui::kBlack));
  EXPECT_TRUE(test_support::TextAt(s, 35, 10, "SUBMitter ", ui::kYellow, ui::kBlack));
}

}  // namespace
}  // namespace editor_test
