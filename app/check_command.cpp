/*
 * Runs the checker over one GEDCOM input and writes each problem to `out` as the checker reports
 * it, then turns the read error or the checker's counts into the exit code.
 */
#include "app/check_command.h"

#include "app/program.h"
#include "check/check.h"
#include "gedcom_io/import_export.h"
#include "text/visible_bytes.h"

namespace app {

int RunCheckCommand(store::FileLayer& files, const std::string& path, std::FILE* out, std::FILE* err,
                    bool utf8Output) {
  check::Checker c;
  const std::string shown = text::VisibleBytes(path == "-" ? "<stdin>" : path, utf8Output);
  std::string line;
  check::StartCheck(c, [&](const check::Problem& p) {
    line = shown;
    // A problem whose line is 0 gets no number: "a.ged: error: ..." as against "a.ged:12: error:
    // ...".
    if (p.line) line += ":" + std::to_string(p.line);
    line += p.severity == check::Severity::kError ? ": error: " : ": warning: ";
    line += text::VisibleBytes(p.message, utf8Output) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  });
  int error = check::CheckGedcomFile(c, files, path);
  // Flushed before any reason goes to `err`, so that the problems found come first when both
  // streams share a terminal.
  std::fflush(out);
  if (error == gedcom_io::kErrLineTooLong) {
    std::fprintf(err, "pelorin: %s: cannot be read: %s\n", shown.c_str(),
                 gedcom_io::LineTooLongText(int64_t(c.line + 1)).c_str());
    return 2;
  }
  if (error) {
    const std::string why(IoErrorText(error));
    std::fprintf(err, "pelorin: %s: cannot be read: %s\n", shown.c_str(), why.c_str());
    return 2;
  }
  // 1: some error; 3: warnings alone.
  return c.errors ? 1 : c.problems ? 3 : 0;
}

}  // namespace app
