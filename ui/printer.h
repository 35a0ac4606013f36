// The printer output: where a finished report's bytes go.
//
// The target is a file or device that each report is appended to, or, when
// it begins with "|", a command run through /bin/sh that gets the report on
// its standard input (one pipe per report, closed when the report has been
// written, so each report prints as it ends). The report is handed over
// whole: a file is opened, written and closed per report (so it is flushed),
// a device is opened without blocking (a device that is not there or not
// ready fails at once instead of hanging the program). A refusal at any
// point is one problem text; nothing here ever ends the program (SIGPIPE is
// ignored while a pipe is written; EPIPE and EINTR are handled).
//
// A command's exit status counts: one that exits with anything but 0 (or
// is ended by a signal) is a problem text that names it. A command still
// running once it has the report is waited for, but not blindly: about
// every 100 ms the caller's `wait` is asked whether to go on (it shows
// "Printing..." and stops at a key); a command left running then finishes
// in the background and is reaped at the next report.
//
// Tests put a PrinterTestSink in place of the target.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A stand-in printer: keeps what it gets and refuses on demand.
struct PrinterTestSink {
  std::string bytes;            // every byte printed, report after report
  int reports = 0;              // reports handed over
  bool refuseOpen = false;      // the printer cannot be reached
  int64_t failAfterBytes = -1;  // a write error once this many bytes are in (-1: never)
};

struct Printer {
  std::string target;                  // "|command", or a file or device path
  PrinterTestSink* testSink = nullptr;  // when set, takes the place of the target
  std::vector<pid_t> background = {};  // commands no longer waited for, not reaped yet
};

// Asked about every 100 ms while a command has not finished with a report:
// true to go on waiting, false to stop (the command goes on by itself).
using PrintWait = std::function<bool()>;

// The target named by the environment: PELORIN_PRINTER when set and not
// empty, else LPT1.PRN in `startDirectory`.
std::string PrinterTargetFromEnvironment(const std::string& startDirectory);

// Hands one whole report to the printer. Returns true when every byte was
// taken (and a command ended with status 0, or was left to finish in the
// background); otherwise false with `problem` saying what went wrong, in
// words for the message line ("cannot open /dev/lp0: No such device",
// "|lp -d office exited with status 1"). Without `wait`, a command is waited
// for until it ends.
bool PrintReportBytes(Printer& printer, std::string_view bytes, std::string& problem, const PrintWait& wait = {});

}  // namespace ui
