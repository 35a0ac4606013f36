// `pelorin --check FILE`: the integrity checks of a GEDCOM file from the
// command line, without the screen and without work files.
#pragma once

#include <cstdio>
#include <string>

#include "store/file_layer.h"

namespace app {

// Checks the GEDCOM file at `path` ("-": standard input) and writes each
// problem to `out` as "PATH:LINE: message", the way compilers do. Returns the
// exit code: 0 no problem, 1 problems, 2 the file cannot be read (the reason
// goes to `err`). Nothing a terminal would act on reaches `out` or `err`:
// the file's control bytes, and bytes that are no character of the output's
// encoding (`utf8Output`: UTF-8, else ASCII), are written as escapes
// (text::VisibleBytes: ESC as \x1b). A line longer than the reader takes
// (gedcom_io::kMaxLineBytes) stops the check with exit code 2, naming it.
int RunCheckCommand(store::FileLayer& files, const std::string& path, std::FILE* out, std::FILE* err,
                    bool utf8Output = true);

}  // namespace app
