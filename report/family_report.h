// The family group report: a family's husband and wife with their events,
// their other marriages and their parents, each child with its events and
// own marriage, and the family's note, as 80-column printer lines.
//
// Every record is loaded through the index lookup (navigation/) into the
// structure page, in report mode, so the chain does not grow; the report
// keeps its own copy of each record it reads. The report is assembled in
// memory and handed to the printer (ui/printer.h) whole when it ends, so a
// printer that refuses gives one message and nothing is half-sent twice.
//
// Bytes of a report: lines of exactly 80 bytes (cut without splitting a
// UTF-8 character, padded with spaces) each ending CR LF; a form feed, CR LF
// before the 59th line of a printer page; ESC "-" NUL / ESC "-" SOH around
// each main person (underline off / on); the final form feed followed by
// CR LF; ESC "-" NUL at the very end of every report, cancelled ones too.
#pragma once

#include <string>
#include <string_view>

#include "page/editor_state.h"

namespace report {

constexpr int kReportWidth = 80;
constexpr int kLinesPerPrinterPage = 58;
inline constexpr std::string_view kUnderlineOff{"\x1b-\x00", 3};
inline constexpr std::string_view kUnderlineOn{"\x1b-\x01", 3};
inline constexpr std::string_view kReportHeading = "P e l o r i n  F A M I L Y  R E P O R T";
inline constexpr std::string_view kPlaceholderName = "Person not /entered/";
inline constexpr std::string_view kPrintingText = "Printing... Press any key to stop waiting.";
inline constexpr std::string_view kIncorrectFamilyId =
    " is an incorrect family ID. Proper example: \"F23@\". PRESS ANY KEY";

// The report as it is assembled: its bytes and the printed-line counter.
struct ReportOutput {
  std::string bytes;
  int counter = 1;  // lines printed on the current printer page, plus one
};

// The report is UTF-8 and its columns are screen columns: `text` (UTF-8)
// cut to at most `max` columns, never inside a character (a byte that
// forms none is a character of one column; a wide character takes two).
std::string CutText(std::string_view text, size_t max);
// Cut, then padded with spaces to exactly `width` columns.
std::string PadText(std::string_view text, size_t width);
// The screen columns of a UTF-8 text.
size_t TextColumns(std::string_view text);

// Adds one printed line (80 bytes and CR LF, after a form feed when the
// page is full) and shows it on the message line.
void PrintReportLine(page::EditorState& ed, ReportOutput& out, std::string_view line);

// The first page line from line 2 on that begins with `text`, looking up to
// the first filler line or line 95; 0 when there is none. Line 1, the
// structure's level-0 line, is never searched.
int FindLine(const page::StructurePage& page, std::string_view text);

// The family report. asked: from the main menu, which asks for the label
// ("FAMily ID @"); otherwise the family is the go-to label's. Needs an
// open work file (else the "no file loaded" message). The caller sets the
// editor mode to report around it. The screen is put back afterwards.
void PrintFamilyReport(page::EditorState& ed, bool asked);

// F9: the report of the family the key bar names, then the editor as it
// was: the structure on the page reloaded from its own start record and
// shown from its first screen, the chain and the go-to label unchanged.
void PrintFamilyOnScreen(page::EditorState& ed);

}  // namespace report
