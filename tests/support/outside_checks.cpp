/*
 * Locates two outside resources, a samples folder and a reader folder, and runs the comparison
 * script on a pair of files. Each finder takes the folder from an environment variable, or a
 * compiled-in default when that is empty, and fills an OutsideNeed whose `missing` text the
 * header's macros turn into a skip or a failure. CompareInGedcomReader looks the reader folder up
 * again but does not look at `missing`, so a test checks the need first.
 */
#include "tests/support/outside_checks.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace test_support {

namespace {

bool IsDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset variable and an empty one give the same result, so both lead to the default folder and
// leave `required` false.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// An empty entry in PATH stands for the current directory: "/bin::/usr/bin" tries /bin, then ".",
// then /usr/bin. The `<=` in the loop lets a trailing colon yield its last empty entry.
bool OnPath(const std::string& program) {
  std::string path = Env("PATH");
  size_t from = 0;
  while (from <= path.size()) {
    size_t colon = path.find(':', from);
    std::string dir = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return false;
}

// The shell takes everything between single quotes literally, so a quote inside has to close the
// string, add an escaped quote and open it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

OutsideNeed FindSamples() {
  OutsideNeed n;
  n.path = Env("PELORIN_SAMPLES_DIR");
  n.required = !n.path.empty();
  if (n.path.empty()) n.path = PELORIN_SOURCE_DIR "/../shared/gedcom-samples";
  if (!IsDirectory(n.path))
    n.missing = "no corpus of GEDCOM samples at " + n.path + " (set PELORIN_SAMPLES_DIR to name one)";
  return n;
}

OutsideNeed FindGedcomReader() {
  OutsideNeed n;
  n.path = Env("PELORIN_GEDCOM_READER_DIR");
  n.required = !n.path.empty();
  if (n.path.empty()) n.path = PELORIN_BUILD_GEDCOM_READER;
  if (!OnPath("node")) {
    n.missing = "node is not installed (Debian package nodejs): the independent GEDCOM reader cannot run";
  } else if (!IsDirectory(n.path + "/node_modules/parse-gedcom")) {
    // `make test` leaves the reason it did not install the reader beside it.
    std::string why;
    std::ifstream note(n.path + "/not-installed.txt");
    // Without the note file the read fails and `why` stays empty, which selects the make hint
    // below.
    std::getline(note, why);
    n.missing = "the independent GEDCOM reader is not installed in " + n.path + ": " +
                (why.empty() ? "run `make gedcom-reader`" : why);
  }
  return n;
}

ReaderComparison CompareInGedcomReader(const std::string& original, const std::string& saved,
                                       const std::vector<std::string>& options) {
  ReaderComparison c;
  std::string cmd = "node " + Quoted(PELORIN_SOURCE_DIR "/tests/support/gedcom_reader_compare") + " --reader " +
                    Quoted(FindGedcomReader().path);
  for (const std::string& o : options) cmd += " " + Quoted(o);
  // popen hands back standard output alone, so the error stream is merged into it to reach
  // `output`.
  cmd += " " + Quoted(original) + " " + Quoted(saved) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    c.output = "could not run: " + cmd;
    return c;
  }
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) c.output.append(buf, got);
  // pclose waits for the command and returns a wait status, not an exit code. A command ended by a
  // signal has no exit code and is reported as -1.
  int status = pclose(p);
  c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

}  // namespace test_support
