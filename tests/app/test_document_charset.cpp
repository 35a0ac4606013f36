// The load decides the document's character set: the bytes over the CHAR
// line (said once, at the editor's start), PELORIN_CHARSET for a code page
// the header cannot name, the same choice when the work file is resumed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "store/work_files.h"
#include "text/codec.h"
#include "tests/support/program_fixture.h"

namespace {

using test_support::ProgramFixture;
using test_support::RunResult;

// Loads small GEDCOM files with known bytes under a scripted console, then checks the codec
// chosen, the rows drawn and the bytes kept. The variable and family.ged have to be in place
// before Start, because the load picks the codec. The key script ends in kLeaveEditor, and
// scriptEnded tells that the keys ran out while the program was still running, so its frame, work
// files and screen history can be inspected afterwards. The table-driven test at the end gets its
// larger files from FamilyIn, which turns the lists of people into bytes of one code page.
constexpr const char* kLeaveEditor = "<esc>Y<wait:1>";

// PELORIN_CHARSET for the length of a test.
struct CharsetVariable {
  // The last argument lets this value replace one already in the environment. Undoing it in the
  // destructor also covers a failed ASSERT, which returns from the test early.
  explicit CharsetVariable(const char* value) { setenv("PELORIN_CHARSET", value, 1); }
  ~CharsetVariable() { unsetenv("PELORIN_CHARSET"); }
};

TEST(DocumentCharset, BytesThatContradictTheCharLineDecideAndTheEditorSaysSoOnce) {
  // C3 BC and C3 9F are the UTF-8 pairs for ü and ß, so the bytes disagree with the ANSEL header.
  const std::string ged = "0 HEAD\r\n1 CHAR ANSEL\r\n0 @I1@ INDI\r\n1 NAME J\xC3\xBCrgen /Gro\xC3\x9F/\r\n0 TRLR\r\n";
  const std::string notice = "The file says ANSEL but its bytes are UTF-8: shown as UTF-8";
  for (bool resumed : {false, true}) {
    SCOPED_TRACE(resumed ? "resumed" : "imported");
    ProgramFixture f(std::string("<wait:1><pgdn><wait:1>") + kLeaveEditor);
    f.dir.Write("family.ged", ged);
    // The resumed round needs work files from an earlier session: a first program loads the same
    // text and leaves the editor, then its five files are copied beside this fixture's family.ged
    // before the start.
    if (resumed) {
      ProgramFixture first(std::string("<wait:1>") + kLeaveEditor);
      first.dir.Write("family.ged", ged);
      ASSERT_TRUE(first.Start(first.dir.File("family.ged")).scriptEnded);
      for (const char* ext : {"WRK", "IDX", "FDX", "ORG", "SRC"})
        f.dir.Write(std::string("family.") + ext, test_support::ReadFile(first.dir.File(std::string("family.") + ext)));
    }
    RunResult r = f.Start("family.ged");
    ASSERT_TRUE(r.scriptEnded);
    EXPECT_EQ(f.p().frame.documentCodec.name, "UTF-8");
    EXPECT_TRUE(f.console.EverShown(24, notice));
    EXPECT_TRUE(f.console.EverShown(5, "1 NAME Jürgen /Groß/"));
    // Gone with the first key, and not said again in the session.
    int shown = 0;
    // The notice can stay up over several screens of the history, so only a change from absent to
    // present counts: absent, shown, shown, absent gives 1, and a second appearance would give 2.
    bool before = false;
    for (const ui::Screen& s : f.console.history) {
      const bool now = test_support::FindOnRow(s, 24, notice) != 0;
      if (now && !before) ++shown;
      before = now;
    }
    EXPECT_EQ(shown, 1);
  }
}

TEST(DocumentCharset, PelorinCharsetReadsAnAnsiFileInAnotherCodePage) {
  CharsetVariable cp1250("CP1250");
  // The keys append a blank and ł to the NAME line, so the test covers typed characters as well as
  // loaded ones.
  ProgramFixture f(std::string("<wait:1><pgdn><down><end> ł<ret><wait:1>") + kLeaveEditor);
  // In CP1250 A3 is Ł, F3 is ó and 9F is ź. The plain d is written as \x64 because a hex escape
  // takes in all hex digits that follow, and a bare d would join \xF3.
  f.dir.Write("family.ged", "0 HEAD\r\n1 CHAR ANSI\r\n0 @I1@ INDI\r\n1 NAME \xA3\xF3\x64\x9F\r\n0 TRLR\r\n");
  RunResult r = f.Start("family.ged");
  ASSERT_TRUE(r.scriptEnded);
  EXPECT_EQ(f.p().frame.documentCodec.name, "CP1250");
  EXPECT_TRUE(f.console.EverShown(5, "1 NAME Łódź ł"));
  EXPECT_TRUE(f.console.EverShown(25, "[ CP1250 ]"));
  store::WorkFiles& w = f.p().work;
  // Lines count from 0 here: HEAD is 0, CHAR 1, INDI 2 and NAME 3.
  ASSERT_EQ(store::ReadLine(w, 3), 0);
  // The typed ł is kept as the single CP1250 byte B3, not as its two UTF-8 bytes, and the loaded
  // bytes are unchanged.
  EXPECT_EQ(store::Text(w.current), "1 NAME \xA3\xF3\x64\x9F \xB3");
}

}  // namespace

namespace {

// A family file in one code page: the names, places and notes below,
// written in `iconvName`, under a header with the given second line.
std::string FamilyIn(const char* iconvName, const std::string& headerLine, const std::vector<std::string>& people) {
  text::Codec codec;
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void.
  EXPECT_TRUE(text::SingleByteCodec(iconvName, codec));
  std::string utf8 = "0 HEAD\n" + headerLine + "\n";
  int id = 1;
  // Nothing is added after a person, so the text must end in its own newline or the next record
  // would run into it. The first person becomes "0 @I1@ INDI" followed by the NAME line.
  for (const std::string& person : people) utf8 += "0 @I" + std::to_string(id++) + "@ INDI\n" + person;
  utf8 += "0 TRLR\n";
  std::string out;
  std::u32string chars = text::Decode(text::Utf8Codec(), utf8);
  EXPECT_TRUE(text::Encode(codec, chars, out));
  std::string ged;
  // Line ends are widened after encoding, which works on bytes because the code pages used here
  // keep ASCII as it is.
  for (char c : out) ged += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return ged;
}

// Adjacent literals join into one string, so an entry ends only at its comma: five people, not
// ten.
const std::vector<std::string> kCentralEuropeans = {
    "1 NAME Ivan /Verbičič/\n1 BIRT\n2 PLAC Kranj, Gorenjska, Slovenija\n"
    "1 NOTE Rojen v Kranju, poročen z Marijo Kovačič v Mariboru. Živeli so v Celju.\n",
    "1 NAME Jiří /Dvořák/\n1 BIRT\n2 PLAC Plzeň, Čechy\n"
    "1 NOTE Narodil se v Českých Budějovicích, oženil se s Růženou Horákovou v Brně.\n",
    "1 NAME Přemysl /Šťastný/\n1 DEAT\n2 PLAC Ústí nad Labem, Čechy\n"
    "1 NOTE Jejich syn Přemysl žil v Ústí nad Labem a pracoval jako řezník.\n",
    "1 NAME Łukasz /Wójcik/\n1 BIRT\n2 PLAC Łódź, Polska\n"
    "1 NOTE Urodził się w Łodzi, mieszkał we Wrocławiu. Żona Zofia pochodziła z Gdańska.\n",
    "1 NAME Marija /Kovačič/\n1 BIRT\n2 PLAC Maribor, Štajerska, Slovenija\n"
    "1 NOTE Hči Franca Kovačiča in Terezije Žagar, krščena v župniji sv. Janeza.\n",
};
const std::vector<std::string> kWesterners = {
    "1 NAME Jürgen /Müller/\n1 BIRT\n2 PLAC München, Bayern, Deutschland\n"
    "1 NOTE Er wohnte in der Hauptstraße in Köln und später in Düsseldorf.\n",
    "1 NAME François /Lefèvre/\n1 BIRT\n2 PLAC Besançon, Franche-Comté, France\n"
    "1 NOTE Né à Besançon, il épousa Hélène Gérard à Orléans en été.\n",
    "1 NAME José /Peña/\n1 BIRT\n2 PLAC Logroño, La Rioja, España\n"
    "1 NOTE Hijo de Iñigo Peña y María Ibáñez, bautizado en la iglesia de Santa María.\n",
    "1 NAME Käthe /Schäfer/\n1 MARR\n2 PLAC Nürnberg, Bayern, Deutschland\n"
    "1 NOTE Käthe heiratete in Nürnberg; ihr Bruder Björn zog nach Göteborg.\n",
    "1 NAME Anaïs /Dubœuf/\n1 BIRT\n2 PLAC Nîmes, Gard, France\n"
    "1 NOTE Élevée à Genève, elle revint à Nîmes après la guerre, où naquit René.\n",
};
// The first four people match kWesterners. The fifth differs because CP437 has no œ, which Dubœuf
// needs.
const std::vector<std::string> kDosExport = {
    "1 NAME Jürgen /Müller/\n1 BIRT\n2 PLAC München, Bayern, Deutschland\n"
    "1 NOTE Er wohnte in der Hauptstraße in Köln und später in Düsseldorf.\n",
    "1 NAME François /Lefèvre/\n1 BIRT\n2 PLAC Besançon, Franche-Comté, France\n"
    "1 NOTE Né à Besançon, il épousa Hélène Gérard à Orléans en été.\n",
    "1 NAME José /Peña/\n1 BIRT\n2 PLAC Logroño, La Rioja, España\n"
    "1 NOTE Hijo de Iñigo Peña y María Ibáñez, bautizado en la iglesia de Santa María.\n",
    "1 NAME Käthe /Schäfer/\n1 MARR\n2 PLAC Nürnberg, Bayern, Deutschland\n"
    "1 NOTE Käthe heiratete in Nürnberg; ihr Bruder Björn zog nach Göteborg.\n",
    "1 NAME Günther /Schröder/\n1 BIRT\n2 PLAC Zürich, Schweiz\n"
    "1 NOTE Sohn von Jürg Schröder und Verena Brändli, getauft im Großmünster.\n",
};

TEST(DocumentCharset, ACodePageNotNamedByTheHeaderIsGuessedFromTheBytesAndSaid) {
  struct Case {
    const char* what;
    const char* written;  // the file's bytes
    const char* header;
    const std::vector<std::string>* people;
    const char* variable;  // PELORIN_CHARSET ("" unset)
    const char* codec;     // the set taken
    const char* notice;
    const char* firstName;  // the first NAME line as shown
  };
  // A guessed set carries the name Windows-1250 even though the file was written with CP1250,
  // while a set from the variable keeps the spelling given there. The last case reuses the first
  // one's people and header, so only the variable can change the result.
  const Case cases[] = {
      {"Windows-1250 said to be ANSI", "CP1250", "1 CHAR ANSI", &kCentralEuropeans, "", "Windows-1250",
       "Read as Windows-1250, guessed from the bytes (PELORIN_CHARSET chooses another)", "1 NAME Ivan /Verbičič/"},
      {"Windows-1252 naming no set", "CP1252", "1 SOUR FAMTREE", &kWesterners, "", "Windows-1252",
       "Read as Windows-1252, guessed from the bytes (PELORIN_CHARSET chooses another)", "1 NAME Jürgen /Müller/"},
      {"CP437 said to be ANSI", "CP437", "1 CHAR ANSI", &kDosExport, "", "CP437",
       "Read as CP437, guessed from the bytes (PELORIN_CHARSET chooses another)", "1 NAME Jürgen /Müller/"},
      {"the user's set wins over the guess", "CP1250", "1 CHAR ANSI", &kCentralEuropeans, "ISO-8859-2",
       "ISO-8859-2", "Characters read as ISO-8859-2 (PELORIN_CHARSET)", "1 NAME Ivan /Verbi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The optional leaves the variable unset for cases with an empty string, and ends with the
    // loop pass so that one case cannot reach the next. Declared before the fixture, it also
    // outlives it.
    std::optional<CharsetVariable> variable;
    if (*c.variable) variable.emplace(c.variable);
    const std::string ged = FamilyIn(c.written, c.header, *c.people);
    ProgramFixture f(std::string("<wait:1><pgdn><wait:1>") + kLeaveEditor);
    f.dir.Write("family.ged", ged);
    RunResult r = f.Start("family.ged");
    ASSERT_TRUE(r.scriptEnded);
    EXPECT_EQ(f.p().frame.documentCodec.name, c.codec);
    EXPECT_TRUE(f.console.EverShown(24, c.notice));
    // The header argument is a single line, so the first NAME is the fourth line of the file in
    // all four cases and is expected on row 5.
    EXPECT_TRUE(f.console.EverShown(5, c.firstName));
    // Shown differently, stored as read.
    EXPECT_EQ(test_support::ReadFile(f.dir.File("family.ged")), ged);
  }
}

}  // namespace
