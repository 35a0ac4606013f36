#include "report/family_report.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "navigation/index_lookup.h"
#include "page/editor_screen.h"
#include "page/structure_page.h"
#include "store/work_files.h"
#include "ui/frame.h"
#include "ui/printer.h"
#include "ui/screen.h"
#include "text/codec.h"
#include "ui/widgets.h"

namespace report {
namespace {

using page::EditorState;
using page::IsFillerLine;
using page::kPageLines;
using page::StructurePage;

constexpr size_t kEventWordEnd = 40;  // the date part of an event line ends at column 40
constexpr int kLongestLabel = 78;      // the family label asked for, as long as F5 takes
constexpr int kLabelFieldWidth = 20;   // what its field shows; longer labels scroll
constexpr size_t kHeadingEnd = 50;    // "OCC: " starts at column 51
constexpr std::string_view kNoteIndent = "     ";

bool StartsWith(const std::string& line, std::string_view text) { return line.starts_with(text); }

// A line's value: the text after a level, a space, a four-letter tag and a
// space. Filler rows and short lines have none.
std::string Value(const std::string& line) {
  if (IsFillerLine(line) || line.size() <= 7) return "";
  return line.substr(7);
}

// The label a line refers to: after its first "@", up to and including the
// next "@" (or to the line's end when none closes it).
std::string LabelIn(const std::string& line) {
  const size_t at = line.find('@');
  if (at == std::string::npos || IsFillerLine(line)) return "";
  const size_t close = line.find('@', at + 1);
  return close == std::string::npos ? line.substr(at + 1) : line.substr(at + 1, close - at);
}

// A record the report read: its own copy of the page. A record that is not
// there (no reference, an empty or "?" label, not found) is an empty page.
struct Record {
  StructurePage page;
  bool found = false;
  bool placeholder = false;  // a "?" label: a person not entered yet
};

struct ReportRun {
  explicit ReportRun(EditorState& e) : ed(e) {}
  EditorState& ed;
  ReportOutput out;
  bool spouseMode = false;
  char childSex = ' ';

  void Print(std::string_view line) { PrintReportLine(ed, out, line); }
  void Send(std::string_view bytes) { out.bytes.append(bytes); }

  // Loads the person ('I') or family ('F') with this label, from the index
  // of that kind whatever the label's shape; the lookup shows its message
  // for a label it cannot find.
  Record Load(const std::string& label, char kind) {
    Record r;
    r.placeholder = label.find('?') != std::string::npos;
    if (label.empty()) return r;
    if (navigation::LookUpIndexedStructure(ed, label, false, nullptr,
                                           kind == 'F' ? store::IndexKind::kFamily : store::IndexKind::kPerson)) {
      r.page = ed.page;
      // The report is written in UTF-8, whatever the document's set.
      if (ed.frame && ed.frame->documentCodec.name != text::Utf8Codec().name)
        for (std::string& line : r.page.lines)
          if (!IsFillerLine(line)) line = text::ToUtf8(text::Decode(ed.frame->documentCodec, line));
      r.found = true;
    }
    return r;
  }
  // The record that the first line of `from` beginning with `tag` names.
  Record LoadReferenced(const Record& from, std::string_view tag, char kind) {
    const int line = FindLine(from.page, tag);
    return line ? Load(LabelIn(from.page.lines[line]), kind) : Record{};
  }

  static std::string Name(const Record& person) {
    if (person.placeholder) return std::string(kPlaceholderName);
    const int line = FindLine(person.page, "1 NAME");
    return line ? Value(person.page.lines[line]) : "";
  }

  // The date and place of an event: the first "2 DATE" among the lines below
  // the event line (up to a line of level 0 or 1, a filler row or line 95),
  // then the first "2 PLAC" below the date line, scanned the same way.
  struct EventParts {
    std::string date, place;
  };
  static int ScanBelow(const StructurePage& page, int from, std::string_view tag) {
    for (int i = from + 1; i <= kPageLines; ++i) {
      const std::string& l = page.lines[i];
      if (IsFillerLine(l) || l.empty() || static_cast<unsigned char>(l[0]) <= '1') return 0;
      if (StartsWith(l, tag)) return i;
    }
    return 0;
  }
  static EventParts Event(const StructurePage& page, std::string_view tag) {
    EventParts parts;
    const int line = FindLine(page, tag);
    if (!line) return parts;
    const int date = ScanBelow(page, line, "2 DATE");
    if (!date) return parts;
    parts.date = Value(page.lines[date]);
    if (const int place = ScanBelow(page, date, "2 PLAC")) parts.place = Value(page.lines[place]);
    return parts;
  }
  void PrintEvent(std::string_view word, const std::string& details, const std::string& place) {
    Print(PadText(std::string(word) + details, kEventWordEnd) + "PLACE " + place);
  }

  void PrintPersonHeading(std::string_view word, const Record& person) {
    std::string heading(word);
    if (word == "CHILD ") {
      childSex = ' ';
      const int sex = FindLine(person.page, "1 SEX");
      if (sex && person.page.lines[sex].size() >= 7)
        childSex = static_cast<char>(std::toupper(static_cast<unsigned char>(person.page.lines[sex][6])));
      if (childSex == 'M') heading = "CHILD (M) ";
      if (childSex == 'F') heading = "CHILD (F) ";
    }
    if (!spouseMode) {
      Send(kUnderlineOff);
      Print("");
    }
    std::string line = CutText(heading + Name(person), kReportWidth);
    if (TextColumns(line) > kHeadingEnd) {
      Print(line);
      line = "Occupation: ";
    } else {
      line = PadText(line, kHeadingEnd) + "OCC: ";
    }
    if (!spouseMode) Send(kUnderlineOn);
    if (const int occupation = FindLine(person.page, "1 OCCU")) line += Value(person.page.lines[occupation]);
    Print(line);
  }

  // A child's MARRIED line: its own family's label, the partner in that
  // family who is not the child, and the family's marriage place.
  void PrintChildMarriage(const Record& child) {
    const int fams = FindLine(child.page, "1 FAMS @");  // a family by its tag, whatever its label
    if (!fams) {
      PrintEvent("MARRIED  ", "", "");
      return;
    }
    const std::string familyLabel = LabelIn(child.page.lines[fams]);
    std::string details = "@" + familyLabel + " ";
    const Record family = Load(familyLabel, 'F');
    const std::string own = LabelIn(child.page.lines[1]);
    std::vector<std::string_view> partners{"1 HUSB", "1 WIFE"};
    if (childSex == 'M') std::swap(partners[0], partners[1]);
    for (std::string_view tag : partners) {
      const int line = FindLine(family.page, tag);
      if (!line) continue;
      const std::string label = LabelIn(family.page.lines[line]);
      if (label.empty() || label == own) continue;
      details += Name(Load(label, 'I'));
      break;
    }
    details += " ";
    PrintEvent("MARRIED  ", details, Event(family.page, "1 MARR").place);
  }

  void PrintLifeEvents(const Record& person, const Record& family) {
    const EventParts born = Event(person.page, "1 BIRT");
    PrintEvent("BORN     ", born.date, born.place);
    const EventParts baptised = Event(person.page, "1 BAPM");
    PrintEvent("BAPTISED ", baptised.date, baptised.place);
    if (spouseMode) {
      PrintChildMarriage(person);
    } else {
      const EventParts married = Event(family.page, "1 MARR");
      PrintEvent("MARRIED  ", married.date, married.place);
    }
    const EventParts died = Event(person.page, "1 DEAT");
    PrintEvent("DIED     ", died.date, died.place);
    const EventParts buried = Event(person.page, "1 BURI");
    PrintEvent("BURIED   ", buried.date, buried.place);
  }

  // One heading per "1 FAMS @" line of the person (a family by its tag,
  // "@F12@" or "@33076125@"), in order, each once:
  // the partner of that family ("WIFE " for a husband, "HUSBAND " for a wife).
  void PrintOtherSpouses(const Record& person, std::string_view word) {
    const std::string_view partnerTag = word == "WIFE " ? "1 WIFE" : "1 HUSB";
    for (int i = 2; i <= kPageLines && !IsFillerLine(person.page.lines[i]); ++i) {
      if (!StartsWith(person.page.lines[i], "1 FAMS @")) continue;
      const Record family = Load(LabelIn(person.page.lines[i]), 'F');
      const Record partner = LoadReferenced(family, partnerTag, 'I');
      spouseMode = true;
      PrintPersonHeading(word, partner);
    }
    spouseMode = false;
  }

  void PrintParents(const Record& person) {
    const int famc = FindLine(person.page, "1 FAMC @");  // a family by its tag, whatever its label
    if (!famc) return;
    const Record family = Load(LabelIn(person.page.lines[famc]), 'F');
    const Record father = LoadReferenced(family, "1 HUSB", 'I');
    spouseMode = true;
    PrintPersonHeading("FATHER ", father);
    const Record mother = LoadReferenced(family, "1 WIFE", 'I');
    PrintPersonHeading("MOTHER ", mother);
    spouseMode = false;
  }

  void PrintSpouseBlock(std::string_view word, std::string_view partnerWord, const Record& person,
                        const Record& family) {
    PrintPersonHeading(word, person);
    PrintLifeEvents(person, family);
    PrintOtherSpouses(person, partnerWord);
    PrintParents(person);
  }

  // Prints a note line, going on in indented lines where CONC text made it
  // longer than a printed line.
  void PrintNoteLine(std::string line) {
    while (TextColumns(line) > size_t(kReportWidth)) {
      const std::string first = CutText(line, kReportWidth);
      Print(first);
      line = std::string(kNoteIndent) + line.substr(first.size());
    }
    Print(line);
  }

  void PrintNote(const Record& family) {
    const int note = FindLine(family.page, "1 NOTE");
    if (!note) return;
    Send("\r\n");  // not counted
    std::string pending = family.page.lines[note].substr(2);
    for (int i = note + 1; i <= kPageLines; ++i) {
      const std::string& l = family.page.lines[i];
      if (StartsWith(l, "2 CONT") && !IsFillerLine(l)) {
        PrintNoteLine(pending);
        pending = std::string(kNoteIndent) + Value(l);
      } else if (StartsWith(l, "2 CONC")) {
        pending += Value(l);
      } else {
        break;
      }
    }
    PrintNoteLine(pending);
  }

  // Steps from the label to the final form feed; returns early where the
  // report is refused or cancelled.
  void Body(bool asked) {
    ui::Ui& u = *ed.ui;
    std::string label = ed.reportFamilyLabel;
    if (asked) {
      if (!ed.familyId.empty()) label = ed.familyId;
      if (label.find('F') == std::string::npos) label = "F1@";
      std::string answer = CutText(label, kLongestLabel);
      ui::InputOptions options;
      options.upperCase = true;
      options.upperCasePreset = true;
      options.maxLength = kLongestLabel;  // as long as F5 takes; the field scrolls
      if (!ui::InputPrompt(u, 20, 10, kLabelFieldWidth, "FAMily ID @", answer, options)) return;
      label = answer;
      if (!label.ends_with("@")) label += "@";
      ed.reportFamilyLabel = label;
    }
    // A family by its tag: "@F..." as ever, or any label the families'
    // index holds ("@33076125@", "@PARENTS@").
    if (label.empty() || (label[0] != 'F' && navigation::FindIndexedRecord(*ed.work, label, store::IndexKind::kFamily) < 0)) {
      ui::Beep(u);
      ui::ClearMessageLine(u, *ed.frame);
      ui::WriteText(u.screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack,
                    CutText(label + std::string(kIncorrectFamilyId), ui::kScreenCols - 2));
      ui::WaitForKey(u);
      return;
    }
    out.counter = 1;
    ed.familyId = label.substr(0, label.size() - 1);
    const Record family = Load(label, 'F');
    if (!family.found) return;

    const Record husband = LoadReferenced(family, "1 HUSB", 'I');
    const std::string tag = CutText("@" + ed.familyId, kReportWidth);
    Print(PadText(Name(husband), kReportWidth - TextColumns(tag)) + tag);
    Print("");
    Print(std::string(20, ' ') + std::string(kReportHeading));
    const std::string date = ui::DateText(u);
    Print(std::string((kReportWidth - std::min<size_t>(date.size(), kReportWidth)) / 2, ' ') + date);

    PrintSpouseBlock("HUSBAND ", "WIFE ", husband, family);
    const Record wife = LoadReferenced(family, "1 WIFE", 'I');
    PrintSpouseBlock("WIFE ", "HUSBAND ", wife, family);

    for (int i = 2; i <= kPageLines && !IsFillerLine(family.page.lines[i]); ++i) {
      if (!StartsWith(family.page.lines[i], "1 CHIL")) continue;
      const Record child = Load(LabelIn(family.page.lines[i]), 'I');
      PrintPersonHeading("CHILD ", child);
      spouseMode = true;
      PrintLifeEvents(child, family);
      spouseMode = false;
    }
    PrintNote(family);
    Send("\f\r\n");
  }
};

// The editor's fields are set aside while the report loads records, so that
// no load draws a record of the report over the screen (the editor's or the
// main menu's); they come back as they were.
struct FieldsAside {
  ui::Form& form;
  std::vector<ui::FormField> kept;
  explicit FieldsAside(ui::Form& f) : form(f) { kept.swap(form.fields); }
  ~FieldsAside() { kept.swap(form.fields); }
};

void ShowPrinterProblem(EditorState& ed, const std::string& problem) {
  ui::Ui& u = *ed.ui;
  ui::Beep(u);
  ui::ClearMessageLine(u, *ed.frame);
  ui::WriteText(u.screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack,
                CutText("Report not printed: " + problem + ". PRESS ANY KEY", ui::kScreenCols - 2));
  ui::WaitForKey(u);
}

// While a printer command is still at work: "Printing..." on the message
// line, and any key stops the waiting (the command finishes by itself).
ui::PrintWait PrinterWait(EditorState& ed) {
  return [&ed, shown = false]() mutable {
    ui::Ui& u = *ed.ui;
    if (!shown) {
      ui::ClearMessageLine(u, *ed.frame);
      ui::WriteText(u.screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack, kPrintingText);
      ui::Present(u);
      shown = true;
    }
    if (!ui::KeyWaiting(u)) return true;
    ui::Key key;
    ui::PollKey(u, key);  // the key only stops the waiting
    return false;
  };
}

// The length of the UTF-8 sequence a byte starts, 0 for a byte that does not
// start one.
size_t SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

// The UTF-8 characters of `text` one by one: each with its byte length and
// screen columns (a byte that starts no character is one column).
template <typename Fn>
void ForEachCharacter(std::string_view text, const Fn& fn) {
  for (size_t at = 0; at < text.size();) {
    size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    bool whole = length > 0 && at + length <= text.size();
    for (size_t i = at + 1; whole && i < at + length; ++i) whole = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (!whole) length = 1;
    const std::u32string c = whole ? text::FromUtf8(text.substr(at, length)) : std::u32string();
    const int columns = c.size() == 1 ? std::max(text::CharWidth(c[0]), 0) : 1;
    if (!fn(at, length, static_cast<size_t>(columns))) return;
    at += length;
  }
}

size_t TextColumns(std::string_view text) {
  size_t columns = 0;
  ForEachCharacter(text, [&](size_t, size_t, size_t w) {
    columns += w;
    return true;
  });
  return columns;
}

std::string CutText(std::string_view text, size_t max) {
  size_t end = 0, columns = 0;
  ForEachCharacter(text, [&](size_t at, size_t length, size_t w) {
    if (columns + w > max) return false;
    columns += w;
    end = at + length;
    return true;
  });
  return std::string(text.substr(0, end));
}

std::string PadText(std::string_view text, size_t width) {
  std::string out = CutText(text, width);
  out.append(width - std::min(width, TextColumns(out)), ' ');
  return out;
}

void PrintReportLine(EditorState& ed, ReportOutput& out, std::string_view line) {
  if (out.counter > kLinesPerPrinterPage) {
    out.bytes += "\f\r\n";
    out.counter = 1;
  }
  const std::string printed = PadText(line, kReportWidth);
  out.bytes += printed;
  out.bytes += "\r\n";
  ui::WriteText(ed.ui->screen, 2, ed.frame->MessageRow(), ui::kYellow, ui::kBlack,
                "[" + CutText(printed, 76) + "]");
  ++out.counter;
}

int FindLine(const StructurePage& page, std::string_view text) {
  for (int i = 2; i <= kPageLines; ++i) {
    const std::string& line = page.lines[i];
    if (IsFillerLine(line)) return 0;
    if (line.starts_with(text)) return i;
  }
  return 0;
}

void PrintFamilyReport(EditorState& ed, bool asked) {
  if (!store::IsOpen(*ed.work)) {
    if (ed.frame->services.reportNoFileLoaded) ed.frame->services.reportNoFileLoaded();
    return;
  }
  ui::Ui& u = *ed.ui;
  ui::SaveScreen(u, ui::kSlotReport);
  {
    FieldsAside aside(ed.form);
    ReportRun run(ed);
    run.Body(asked);
    run.Send(kUnderlineOff);
    std::string problem;
    if (!ui::PrintReportBytes(u.printer, run.out.bytes, problem, PrinterWait(ed))) ShowPrinterProblem(ed, problem);
  }
  ui::RestoreScreen(u, ui::kSlotReport);
  ui::ReleaseSlot(u, ui::kSlotReport);
}

void PrintFamilyOnScreen(EditorState& ed) {
  if (page::FamilyKeyBarLine(ed) == 0) return;
  const page::EditorMode mode = ed.mode;
  const int32_t top = page::ChainTop(ed);
  const std::string label = ed.reportFamilyLabel;
  const int32_t start = ed.page.startRecord;  // the report's loads move it
  ed.mode = page::EditorMode::kReport;
  PrintFamilyReport(ed, false);
  ed.page.startRecord = start;
  page::ReloadInPlace(ed);
  ed.mode = mode;
  if (ed.chain.length > 0) ed.chain.entries[ed.chain.length] = top;
  page::DrawEditorScreen(ed);
  ed.reportFamilyLabel = label;
}

}  // namespace report
