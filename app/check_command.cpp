#include "app/check_command.h"

#include "app/program.h"
#include "check/check.h"

namespace app {

int RunCheckCommand(store::FileLayer& files, const std::string& path, std::FILE* out, std::FILE* err) {
  check::Checker c;
  const std::string shown = path == "-" ? "<stdin>" : path;
  std::string line;
  check::StartCheck(c, [&](const check::Problem& p) {
    line = shown;
    if (p.line) line += ":" + std::to_string(p.line);
    line += ": " + p.message + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  });
  int error = check::CheckGedcomFile(c, files, path);
  std::fflush(out);
  if (error) {
    const std::string why(IoErrorText(error));
    std::fprintf(err, "pelorin: %s: cannot be read: %s\n", shown.c_str(), why.c_str());
    return 2;
  }
  return c.problems ? 1 : 0;
}

}  // namespace app
