// The family report, byte for byte, for small families; F9 in the editor
// and the report from the main menu.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "report/family_report.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/program_fixture.h"

namespace {

using editor_test::EditorFixture;
using editor_test::Gedcom;

const std::string kOff("\x1b-\x00", 3);
const std::string kOn("\x1b-\x01", 3);

// One printed line: 80 bytes and CR LF.
std::string L(const std::string& text) { return report::PadText(text, 80) + "\r\n"; }
std::string Pad(const std::string& text, size_t n) { return report::PadText(text, n); }
std::string Event(const std::string& word, const std::string& details, const std::string& place) {
  return L(Pad(word + details, 40) + "PLACE " + place);
}
std::string NoEvent(const std::string& word) { return Event(word, "", ""); }
// The four opening lines for a husband's name and a family ID.
std::string Opening(const std::string& name, const std::string& id) {
  const std::string tag = "@" + id;
  return L(Pad(name, 80 - tag.size()) + tag) + L("") + L(std::string(20, ' ') + "P e l o r i n  F A M I L Y  R E P O R T") +
         L(std::string(27, ' ') + "Tuesday December 22, 2026");
}
// A main person's heading (underline off, empty line, underline on).
std::string Main(const std::string& heading, const std::string& occupation = "") {
  return kOff + L("") + kOn + L(Pad(heading, 50) + "OCC: " + occupation);
}
std::string Spouse(const std::string& heading, const std::string& occupation = "") {
  return L(Pad(heading, 50) + "OCC: " + occupation);
}
const std::string kEnd = "\f\r\n" + kOff;

// The Smith family: John and Mary with three children, John's second
// marriage and his parents, Tom's own family.
const std::vector<std::string> kSmiths{
    "0 @F1@ FAM",        "1 HUSB @I1@",       "1 WIFE @I2@",       "1 MARR",           "2 DATE 1 JUN 1924",
    "2 PLAC Leeds",      "1 CHIL @I6@",       "1 CHIL @I7@",       "1 CHIL @I8@",      "1 NOTE First",
    "2 CONT second",     "2 CONC  joined",    "2 CONT",            "2 CONT third",     "1 _X after",
    "2 CONT not in the note",
    "0 @I1@ INDI",       "1 NAME John /Smith/", "1 SEX M",         "1 OCCU Farmer",    "1 BIRT",
    "2 DATE 12 MAR 1900", "2 PLAC London",    "1 DEAT",            "2 PLAC York",      "2 DATE 1970",
    "1 NOTE see 1 FAMS @F9@", "1 FAMS @F1@",  "1 FAMS @F2@",       "1 FAMC @F3@",
    "0 @I2@ INDI",       "1 NAME Mary /Jones/", "1 SEX F",         "1 FAMS @F1@",
    "0 @I3@ INDI",       "1 NAME Ann /Other/", "1 FAMS @F2@",
    "0 @I4@ INDI",       "1 NAME Old /Smith/", "1 FAMS @F3@",
    "0 @I5@ INDI",       "1 NAME Eve /Smith/", "1 FAMS @F3@",
    "0 @I6@ INDI",       "1 NAME Tom /Smith/", "1 SEX m",          "1 BIRT",           "2 DATE 1925",
    "1 FAMC @F1@",       "1 FAMS @F4@",
    "0 @I7@ INDI",       "1 NAME Sue /Smith/", "1 SEX F",          "1 FAMC @F1@",
    "0 @I8@ INDI",       "1 NAME Kim /Smith/", "1 FAMC @F1@",
    "0 @I9@ INDI",       "1 NAME Liz /Brown/", "1 FAMS @F4@",
    "0 @F2@ FAM",        "1 HUSB @I1@",       "1 WIFE @I3@",
    "0 @F3@ FAM",        "1 HUSB @I4@",       "1 WIFE @I5@",       "1 CHIL @I1@",
    "0 @F4@ FAM",        "1 WIFE @I9@",       "1 HUSB @I6@",       "1 MARR",           "2 DATE 1950",
    "2 PLAC Bath",
};

std::string SmithReport() {
  std::string r = Opening("John /Smith/", "F1");
  r += Main("HUSBAND John /Smith/", "Farmer");
  r += Event("BORN     ", "12 MAR 1900", "London") + NoEvent("BAPTISED ") + Event("MARRIED  ", "1 JUN 1924", "Leeds");
  r += Event("DIED     ", "1970", "") + NoEvent("BURIED   ");
  r += Spouse("WIFE Mary /Jones/") + Spouse("WIFE Ann /Other/");
  r += Spouse("FATHER Old /Smith/") + Spouse("MOTHER Eve /Smith/");
  r += Main("WIFE Mary /Jones/");
  r += NoEvent("BORN     ") + NoEvent("BAPTISED ") + Event("MARRIED  ", "1 JUN 1924", "Leeds");
  r += NoEvent("DIED     ") + NoEvent("BURIED   ");
  r += Spouse("HUSBAND John /Smith/", "Farmer");
  r += Main("CHILD (M) Tom /Smith/");
  r += Event("BORN     ", "1925", "") + NoEvent("BAPTISED ") + Event("MARRIED  ", "@F4@ Liz /Brown/ ", "Bath");
  r += NoEvent("DIED     ") + NoEvent("BURIED   ");
  r += Main("CHILD (F) Sue /Smith/");
  r += NoEvent("BORN     ") + NoEvent("BAPTISED ") + NoEvent("MARRIED  ") + NoEvent("DIED     ") + NoEvent("BURIED   ");
  r += Main("CHILD Kim /Smith/");
  r += NoEvent("BORN     ") + NoEvent("BAPTISED ") + NoEvent("MARRIED  ") + NoEvent("DIED     ") + NoEvent("BURIED   ");
  r += "\r\n" + L("NOTE First") + L("     second joined") + L("     ") + L("     third");
  return r + kEnd;
}

struct ReportFixture : EditorFixture {
  ui::PrinterTestSink sink;
  ReportFixture() { ui.printer.testSink = &sink; }
};

// The Smiths as a web service exports them: 14-character person labels,
// 8-digit family labels, a father "@FATHER@" and a family "@PARENTS@".
std::string WebLabel(const std::string& label) {
  static const std::vector<std::pair<std::string, std::string>> kLabels{
      {"@F1@", "@33076125@"}, {"@F2@", "@PARENTS@"}, {"@F3@", "@33076127@"}, {"@F4@", "@33076128@"},
      {"@F9@", "@33076199@"}, {"@I4@", "@FATHER@"}};
  for (const auto& [from, to] : kLabels)
    if (label == from) return to;
  if (label.starts_with("@I")) return "@I39200595564" + label.substr(2);
  return label;
}

std::vector<std::string> WebSmiths() {
  std::vector<std::string> lines;
  for (std::string line : kSmiths) {
    const size_t at = line.find('@');
    const size_t close = at == std::string::npos ? at : line.find('@', at + 1);
    if (close != std::string::npos) line = line.substr(0, at) + WebLabel(line.substr(at, close - at + 1)) + line.substr(close + 1);
    lines.push_back(line);
  }
  return lines;
}

TEST(FamilyReport, AWebExportWithLongAndNumericLabelsPrintsEveryName) {
  ReportFixture f;
  f.Load(Gedcom(WebSmiths()));
  f.Edit("<pgdn><F9><wait:1>");
  std::string expected = SmithReport();
  auto replace = [&expected](const std::string& from, const std::string& to) {
    for (size_t at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
      expected.replace(at, from.size(), to);
  };
  // The family ID at the right of the first line, and Tom's own family.
  const std::string id = "@33076125";
  replace(std::string(80 - 3, ' ').substr(0, 80 - 3 - std::string("John /Smith/").size()) + "@F1",
          std::string(80 - id.size() - std::string("John /Smith/").size(), ' ') + id);
  replace(Event("MARRIED  ", "@F4@ Liz /Brown/ ", "Bath"), Event("MARRIED  ", "@33076128@ Liz /Brown/ ", "Bath"));
  EXPECT_EQ(f.sink.bytes, expected);
  EXPECT_EQ(f.console.beeps, 0);
  EXPECT_EQ(f.ed.familyId, "33076125");
}

TEST(FamilyReport, ColumnsAreScreenColumnsAndTheTextIsUtf8WhateverTheSet) {
  // "Jože /Verbičič/" in UTF-8 and in Windows-1252 ("Müller", 0xFC): the OCC
  // column stays at column 51, and the report holds UTF-8.
  struct Case {
    std::string header, name, shown;
  } cases[] = {
      {"1 CHAR UTF-8", "Jo\xC5\xBE" "e /Verbi\xC4\x8D" "i\xC4\x8D/", "Jo\xC5\xBE" "e /Verbi\xC4\x8D" "i\xC4\x8D/"},
      {"1 CHAR ANSI", "Hans /M\xFCller/", "Hans /M\xC3\xBCller/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ReportFixture f;
    f.Load(Gedcom({c.header, "0 @F1@ FAM", "1 HUSB @I1@", "0 @I1@ INDI", "1 NAME " + c.name, "1 OCCU Tailor"}));
    // As a load decides the document's set: from the header and the bytes.
    const text::CharsetChoice choice = gedcom_io::ChooseDocumentCharset(f.work, nullptr, nullptr);
    f.frame.documentCodec = choice.codec;
    f.Edit("<pgdn><F9><wait:1>");
    const std::string heading = "HUSBAND " + c.shown;
    const size_t columns = report::TextColumns(heading);
    EXPECT_NE(f.sink.bytes.find(heading + std::string(50 - columns, ' ') + "OCC: Tailor"), std::string::npos)
        << f.sink.bytes;
  }
}

TEST(FamilyReport, F9OnAFamilyPrintsItByteForByteAndLeavesTheEditorAsItWas) {
  ReportFixture f;
  f.Load(Gedcom(kSmiths));
  f.Edit("<pgdn><F9><wait:1>");
  EXPECT_EQ(f.sink.bytes, SmithReport());
  EXPECT_EQ(f.sink.reports, 1);
  EXPECT_EQ(f.console.beeps, 0);
  // The editor shows F1 again from its first line; the chain is HEAD, F1.
  EXPECT_EQ(f.Field(1), "0 @F1@ FAM");
  EXPECT_EQ(f.Field(2), "1 HUSB @I1@");
  EXPECT_EQ(f.ed.chain.length, 2);
  EXPECT_EQ(f.ed.chain.entries[2], f.ed.page.startRecord);
  EXPECT_EQ(f.ed.mode, page::EditorMode::kNormal);
  EXPECT_EQ(f.ed.reportFamilyLabel, "F1@");
  EXPECT_EQ(f.ed.familyId, "F1");
  EXPECT_TRUE(f.ioErrors.empty());
}

TEST(FamilyReport, F9OnAFamsOrFamcLineReportsThatFamily) {
  // John (I1) is the structure after F1: its FAMS @F2@ and FAMC @F3@ lines.
  for (const auto& [line, id] : std::vector<std::pair<int, std::string>>{{13, "F2"}, {14, "F3"}}) {
    SCOPED_TRACE(id);
    ReportFixture f;
    f.Load(Gedcom(kSmiths));
    // Down onto the line (after a Down, the line moved onto is marked).
    std::string keys = "<pgdn><pgdn>";
    for (int i = 1; i < line; ++i) keys += "<down>";
    f.Edit(keys + "<wait:1>");
    ASSERT_EQ(f.Field(line), "1 " + std::string(id == "F2" ? "FAMS" : "FAMC") + " @" + id + "@");
    ASSERT_EQ(f.ed.reportFamilyLabel, id + "@") << test_support::Dump(f.screen());
    f.More("<F9><wait:1>");
    EXPECT_NE(f.sink.bytes.find("@" + id + "\r\n"), std::string::npos);
    EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
    EXPECT_EQ(f.ed.chain.length, 3);
    EXPECT_EQ(f.ed.reportFamilyLabel, id + "@");
  }
}


// Runs the menu's report (asked) on a loaded fixture with these keys.
void MenuReport(ReportFixture& f, const std::string& keys) {
  f.console.AddKeys(keys);
  f.ed.mode = page::EditorMode::kReport;
  try {
    report::PrintFamilyReport(f.ed, true);
  } catch (const ui::ScriptEnded&) {
    ADD_FAILURE() << "the report waited for more keys";
  }
  f.ed.mode = page::EditorMode::kNormal;
}

TEST(FamilyReport, TheMenuAsksForTheLabelAndRemembersTheFamily) {
  ReportFixture f;
  f.Load(Gedcom(kSmiths));
  ASSERT_EQ(store::ReadLine(f.work, 0), 0);
  // Nothing reported yet and no "F" in the go-to label: "F1@" is offered.
  MenuReport(f, "<wait:1><ret>");
  EXPECT_TRUE(f.console.EverShown(11, "FAMily ID @F1@ "));
  EXPECT_EQ(f.sink.bytes, SmithReport());
  EXPECT_EQ(f.ed.familyId, "F1");
  // Then "F1" is offered; "4" typed after it makes "F14", taken as "F14@":
  // not in the index, so only the final underline-off goes out.
  f.sink.bytes.clear();
  MenuReport(f, "<wait:1>4<ret><ret>");
  EXPECT_TRUE(f.console.EverShown(11, "FAMily ID @F1 "));
  EXPECT_TRUE(f.console.EverShown(24, "@F14@ not found. Press any key to continue"));
  EXPECT_EQ(f.sink.bytes, kOff);
  // A label that is no family's: the incorrect-ID message.
  f.sink.bytes.clear();
  MenuReport(f, "<bs><bs><bs>23<ret><wait:1><ret>");
  EXPECT_TRUE(f.console.EverShown(24, "23@ is an incorrect family ID. Proper example: \"F23@\". PRESS ANY KEY"));
  EXPECT_EQ(f.sink.bytes, kOff);
  // ESC at the prompt: nothing but the underline-off.
  f.sink.bytes.clear();
  MenuReport(f, "<esc>");
  EXPECT_EQ(f.sink.bytes, kOff);
  // The chain never grew: the report ran in report mode.
  EXPECT_EQ(f.ed.chain.length, 0);
}

TEST(FamilyReport, NoOpenWorkFileSendsNothing) {
  ReportFixture f;
  int messages = 0;
  f.frame.services.reportNoFileLoaded = [&messages] { ++messages; };
  f.frame.currentFileName = "FAMILY.GED";  // a name alone is no loaded file
  report::PrintFamilyReport(f.ed, true);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(f.sink.reports, 0);
}

TEST(FamilyReport, LongNamesPlaceholdersAndMissingRecords) {
  const std::string name43 = "Abcdefghij Abcdefghij Abcdefghij /Abcdefgh/";
  ASSERT_EQ(name43.size(), 43u);
  const std::string name46 = name43 + "xyz";
  ReportFixture f;
  f.Load(Gedcom({"0 @F1@ FAM", "1 HUSB @I????@", "1 WIFE @I2@", "1 CHIL @I77@", "1 CHIL", "1 WIFE @",
                 "0 @I2@ INDI", "1 NAME " + name46, "1 OCCU Weaver", "1 SEX", "1 FAMS @F1@", "1 FAMS @F8@",
                 "1 FAMC @F9",
}));
  f.Edit("<pgdn><F9><ret><ret><ret><ret><ret><wait:1>");
  std::string r = Opening("Person not /entered/", "F1");
  r += Main("HUSBAND Person not /entered/");
  for (const char* w : {"BORN     ", "BAPTISED ", "MARRIED  ", "DIED     ", "BURIED   "}) r += NoEvent(w);
  // 51 characters: the name on a line of its own, then "Occupation: ".
  r += kOff + L("") + L("WIFE " + name46) + kOn + L("Occupation: Weaver");
  for (const char* w : {"BORN     ", "BAPTISED ", "MARRIED  ", "DIED     ", "BURIED   "}) r += NoEvent(w);
  r += Spouse("HUSBAND Person not /entered/") + Spouse("HUSBAND ");
  r += Spouse("FATHER ") + Spouse("MOTHER ");  // F9 without its closing "@": not found
  // Two children: one not found, one with no reference at all.
  for (int child = 0; child < 2; ++child) {
    r += Main("CHILD ");
    for (const char* w : {"BORN     ", "BAPTISED ", "MARRIED  ", "DIED     ", "BURIED   "}) r += NoEvent(w);
  }
  EXPECT_EQ(f.sink.bytes, r + kEnd);
  for (const char* missing : {"@I????@ not found", "@F8@ not found", "@F9 not found", "@I77@ not found"})
    EXPECT_TRUE(f.console.EverShown(24, missing)) << missing;
  // "HUSBAND " and 43 characters is 51: a line of its own; with 42 the
  // occupation stays on the line.
  for (const std::string& name : {name43, name43.substr(1)}) {
    ReportFixture g;
    g.Load(Gedcom({"0 @F1@ FAM", "1 HUSB @I3@", "0 @I3@ INDI", "1 NAME " + name, "1 OCCU Tailor"}));
    g.Edit("<pgdn><F9><wait:1>");
    const std::string heading = name.size() == 43 ? L("HUSBAND " + name) + kOn + L("Occupation: Tailor")
                                                  : kOn + L(Pad("HUSBAND " + name, 50) + "OCC: Tailor");
    EXPECT_NE(g.sink.bytes.find(kOff + L("") + heading), std::string::npos) << name.size();
  }
}

TEST(FamilyReport, TheFiftyNinthLineStartsANewPrinterPage) {
  std::vector<std::string> lines{"0 @F1@ FAM", "1 HUSB @I1@"};
  for (int i = 2; i <= 7; ++i) lines.push_back("1 CHIL @I" + std::to_string(i) + "@");
  for (int i = 1; i <= 7; ++i) {
    lines.push_back("0 @I" + std::to_string(i) + "@ INDI");
    lines.push_back("1 NAME Person" + std::to_string(i) + " /Page/");
  }
  ReportFixture f;
  f.Load(Gedcom(lines));
  f.Edit("<pgdn><F9><wait:1>");
  const std::string& b = f.sink.bytes;
  const size_t feed = b.find('\f');
  ASSERT_NE(feed, std::string::npos);
  // 58 lines of 82 bytes, with the underline controls between them.
  std::string before = b.substr(0, feed);
  size_t lineEnds = 0;
  for (size_t p = before.find("\r\n"); p != std::string::npos; p = before.find("\r\n", p + 2)) ++lineEnds;
  EXPECT_EQ(lineEnds, 58u);
  // Then an empty line and the 59th line.
  EXPECT_EQ(b.substr(feed, 3), "\f\r\n");
  // 4 + 7 (husband) + 7 (an empty wife) + 6 children of 7 lines = 60
  // lines: the last child's DIED line is the 59th.
  EXPECT_EQ(b.substr(feed - 82, 82), NoEvent("MARRIED  "));
  EXPECT_EQ(b.substr(feed + 3), NoEvent("DIED     ") + NoEvent("BURIED   ") + "\f\r\n" + kOff);
}

TEST(FamilyReport, Utf8NamesKeepEveryByteAndTheCutNeverSplitsACharacter) {
  // "а" (Cyrillic a) is D0 B0: its second byte is the filler's code.
  const std::string anna = "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 /\xD0\x9B\xD0\xB0/";
  ReportFixture f;
  f.Load(Gedcom({"0 @F1@ FAM", "1 HUSB @I1@", "0 @I1@ INDI", "1 NAME " + anna}));
  f.Edit("<pgdn><F9><wait:1>");
  EXPECT_NE(f.sink.bytes.find(kOn + L(Pad("HUSBAND " + anna, 50) + "OCC: ")), std::string::npos);
  EXPECT_TRUE(f.sink.bytes.starts_with(anna + " "));

  struct Cut {
    std::string text;
    size_t max;
    std::string expected;
  } cuts[] = {
      {"ab\xD0\xB0", 2, "ab"},              // columns, not bytes: a two-byte letter is one
      {"ab\xD0\xB0", 3, "ab\xD0\xB0"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},  // a three-byte one
      {"a\xE6\xBC\xA2\xE5\xAD\x97", 4, "a\xE6\xBC\xA2"},  // a wide one takes two columns
      {"ab\xB0\xB0" "cd", 3, "ab\xB0"},       // bytes that form no character stand alone
      {"a\xD0z", 2, "a\xD0"},               // a broken sequence is cut where asked
      {"abc", 80, "abc"},
  };
  for (const Cut& c : cuts) EXPECT_EQ(report::CutText(c.text, c.max), c.expected) << c.max;
  EXPECT_EQ(report::PadText("\xD0\xB0\xD0\xB0", 3), "\xD0\xB0\xD0\xB0 ");
}

TEST(FamilyReport, F9OnScreenTwoThenEnterAndPgDnOverwriteAndSkipNothing) {
  // I1's FAMS line is on its second screen (page line 22, row 3 there).
  std::vector<std::string> lines{"0 @I1@ INDI", "1 NAME Al /One/"};
  for (int i = 3; i <= 21; ++i) lines.push_back("1 REFN r" + std::to_string(i));
  for (const char* l : {"1 FAMS @F1@", "1 REFN r23", "1 REFN r24", "0 @F1@ FAM", "1 HUSB @I1@", "1 NOTE n1"})
    lines.push_back(l);
  ReportFixture f;
  f.Load(Gedcom(lines));
  const std::vector<std::string> document = f.Document();
  f.Edit("<pgdn><pgdn><down><down><wait:1>");
  ASSERT_EQ(f.Field(3), "1 FAMS @F1@");
  ASSERT_EQ(f.ed.reportFamilyLabel, "F1@");
  f.More("<F9><wait:1>");
  EXPECT_TRUE(f.sink.bytes.starts_with(Pad("Al /One/", 77) + "@F1\r\n"));
  EXPECT_EQ(f.Field(1), "0 @I1@ INDI");
  EXPECT_EQ(f.ed.page.screenNumber, 1);
  EXPECT_EQ(f.ed.crossReferenceMark, 0);
  EXPECT_EQ(f.ed.chain.length, 2);
  // ENTER down the lines writes each back: nothing of screen 2 lands anywhere.
  f.More("<ret><ret><ret><wait:1>");
  EXPECT_EQ(f.Document(), document);
  f.More("<pgdn><wait:1>");
  EXPECT_EQ(f.Field(1), "1 REFN r20");
  f.More("<pgdn><wait:1>");
  EXPECT_EQ(f.Field(1), "0 @F1@ FAM");
  EXPECT_EQ(f.ed.chain.length, 3);
}

TEST(FamilyReport, APrinterThatRefusesGivesOneMessageAndTheScreenComesBack) {
  ReportFixture f;
  f.Load(Gedcom(kSmiths));
  f.sink.refuseOpen = true;
  f.Edit("<pgdn><wait:1>");
  const ui::Screen before = f.screen();
  f.More("<F9>x<wait:1>");
  EXPECT_TRUE(f.console.EverShown(24, "Report not printed: cannot open the test printer: not ready. PRESS ANY KEY"));
  EXPECT_EQ(f.console.beeps, 1);
  EXPECT_EQ(f.screen(), before);
  EXPECT_EQ(f.Field(1), "0 @F1@ FAM");
}

// A printer command: its exit status is one message; one still running
// once it has the report shows "Printing..." and a key stops the waiting.
TEST(FamilyReport, APrinterCommandIsNamedWithItsStatusAndNeverFreezesTheScreen) {
  EditorFixture f;
  f.ui.printer.target = "|exit 4";
  f.Load(Gedcom(kSmiths));
  f.Edit("<pgdn><wait:1>");
  const ui::Screen before = f.screen();
  f.More("<F9>x<wait:1>");
  EXPECT_TRUE(f.console.EverShown(24, "Report not printed: |exit 4 exited with status 4. PRESS ANY KEY"));
  EXPECT_EQ(f.console.beeps, 1);
  EXPECT_EQ(f.screen(), before);

  f.ui.printer.target = "|cat >/dev/null; sleep 30";
  f.More("<F9>x<wait:1>");
  EXPECT_TRUE(f.console.EverShown(24, std::string(report::kPrintingText)));
  EXPECT_EQ(f.console.beeps, 1);  // no problem to report
  EXPECT_EQ(f.screen(), before);
  EXPECT_EQ(f.Field(1), "0 @F1@ FAM");
  ASSERT_EQ(f.ui.printer.background.size(), 1u);
  const pid_t pid = f.ui.printer.background[0];
  EXPECT_EQ(kill(pid, 0), 0);  // printing goes on by itself
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(FamilyReport, AReadThatFailsAnywhereInTheReportCostsNoScreenSlot) {
  // Whichever read fails, the report ends its run, the screen comes back
  // and the messages' slot 1 never took the report's own.
  size_t reported = 0;
  for (int k = 1; k <= 40; k += 3) {
    SCOPED_TRACE(k);
    ReportFixture f;
    f.frame.services.reportIoError = [&f](int e) {
      f.ioErrors.push_back(e);
      ui::SaveScreen(f.ui, ui::kSlotMessages);
      ui::WriteText(f.ui.screen, 2, 24, ui::kYellow, ui::kBlack, "error");
      ui::RestoreScreen(f.ui, ui::kSlotMessages);
      ui::ReleaseSlot(f.ui, ui::kSlotMessages);
    };
    f.Load(Gedcom(kSmiths));
    f.Edit("<pgdn><wait:1>");
    const ui::Screen before = f.screen();
    f.files.failReadAt = f.files.reads + k;
    f.More("<F9>" + std::string(20, ' ') + "<wait:1>");
    f.files.failReadAt = 0;
    EXPECT_TRUE(f.ui.slots.empty());
    EXPECT_EQ(f.sink.reports, 1);
    EXPECT_TRUE(f.sink.bytes.ends_with(kOff));
    EXPECT_EQ(f.ed.mode, page::EditorMode::kNormal);
    EXPECT_EQ(f.ed.chain.length, 2);
    if (f.Field(1) == "0 @F1@ FAM") {
      EXPECT_EQ(f.screen().cells, before.cells);
    }
    reported += f.ioErrors.size();
  }
  EXPECT_GT(reported, 0u);  // the faults did land in the report's reads
}

}  // namespace
