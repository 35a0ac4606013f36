// The screen frame that every part of the program draws into, and the
// program-wide settings that go with it.
//
// Rows: 1 title, 2 menu bar / file line, 3 hint, 4..22 work area, 23
// counters, 24 message line (columns 2..79), 25 date.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/codec.h"
#include "ui/ui.h"

namespace ui {

// Services of the program's top floor that lower floors call. The top floor
// fills them in at start-up; a lower floor never includes the top floor.
struct FrameServices {
  std::function<void(int error)> reportIoError;   // shows the error text; ESC ends the program
  std::function<void()> reportNoFileLoaded;
  std::function<void()> handleDiskFull;           // does not return
};

struct FrameState {
  int screenRows = 25;
  std::string startDirectory;   // current directory at start-up
  std::string currentFileName;  // path of the loaded GEDCOM file; empty: none loaded
  // The character set of the loaded document (text/codec.h), decided by the
  // load; the editor's fields, the search and every text of the document
  // shown on screen go through it. UTF-8 while nothing is loaded.
  text::Codec documentCodec = text::Utf8Codec();
  std::string documentCharsetName = "UTF-8";  // shown on the editor's file line ("UTF-16" for such a file)
  std::string loadNotice;  // what the editor tells once when it starts on the load ("" when nothing)
  std::string fileMask = "*.*";
  std::string blankLine = std::string(78, ' ');
  int clockCol = 68, clockRow = 2;
  uint8_t clockFg = kYellow, clockBg = kBlue;
  int mainPick = 1, subPick = 0;
  std::vector<std::string> menu = std::vector<std::string>(60);
  FrameServices services;

  int CountersRow() const { return screenRows - 2; }
  int MessageRow() const { return screenRows - 1; }
  int DateRow() const { return screenRows; }
};

// Clears the message line: 78 blanks at column 2, yellow on black.
void ClearMessageLine(Ui& ui, const FrameState& frame);
// Rows 4..22 blank brown on light grey; the blank line on row 2, yellow on blue.
void ClearWorkArea(Ui& ui, const FrameState& frame);
// The first 20 characters of `text`, padded to 20, at column 24 of the message line.
void ShowProgressLine(Ui& ui, const FrameState& frame, std::string_view text);
// The counters row, black on light grey: "[ Persons n ]" at column 5, the
// free space "[ Disk Space n ]" centred, "[ Families n ]" at column 60. The
// import shows it as it counts; the editor screen draws it too.
void ShowCounters(Ui& ui, const FrameState& frame, uint32_t persons, uint32_t families, int64_t freeBytes);
// Progress drawn at a fixed rate, whatever the speed of the work: Due is
// true at the first call and then at most once every kProgressIntervalMs
// of the console's clock; a final call (the work's end) is always due.
constexpr int64_t kProgressIntervalMs = 100;
struct ProgressPacer {
  bool started = false;
  int64_t shownAt = 0;
  bool Due(Ui& ui, bool final = false);
};
// Writes the clock (TimeText) at the clock settings' place.
void ShowClock(Ui& ui, const FrameState& frame);
// Hands an I/O error number to the top floor's reporter (services.
// reportIoError); nothing happens for 0, for no frame or when no reporter is
// installed (tests without a program). Every floor below app/ reports a file
// error through here.
void ReportIoError(const FrameState* frame, int error);

}  // namespace ui
