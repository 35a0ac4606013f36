// The command line: `pelorin [OPTION]... [FILE]`.
//
// The options are one table, kCommandOptions. Each row names a long option,
// its short form, the argument it takes (if any), its line in the usage
// text, and what the program does with it. To add an option: add a
// CommandAction, a row to the table, and the action's case in
// RunCommandLine (an action that needs no terminal) or in main (one that
// starts the full-screen program). The usage text is made from the table.
//
// Parsing and the non-terminal actions are free procedures over plain
// values, so tests run them without a process of their own.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "pelorin_version.h"

namespace app {

constexpr std::string_view kProgramName = "pelorin";
constexpr std::string_view kProgramVersion = pelorin::kVersion;

// Exit codes of the command line (the full-screen program always ends with 0).
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // no terminal, or the terminal could not be set up
constexpr int kExitUsage = 2;    // a bad option or too many operands
// --check: 0 no problem, 1 problems found, 2 the file cannot be read.

enum class CommandAction {
  kEdit,     // the full-screen program, loading CommandLine::file when it is set
  kHelp,     // print the usage text to standard output
  kVersion,  // print the program's name and version
  kCheck,    // check the GEDCOM file CommandLine::optionArgument and print its problems
  kBadUsage, // print CommandLine::error and the usage text to standard error
};

struct CommandOption {
  std::string_view longName;   // "--help"
  std::string_view shortName;  // "-h", or "" when there is none
  std::string_view argument;   // the name of the option's argument ("FILE"), or "" when it takes none
  std::string_view description;
  CommandAction action;
};

inline constexpr CommandOption kCommandOptions[] = {
    {"--help", "-h", "", "show this help and exit", CommandAction::kHelp},
    {"--version", "", "", "show the program's name and version and exit", CommandAction::kVersion},
    {"--check", "", "FILE", "check FILE (- for standard input), print FILE:LINE: message per problem, exit",
     CommandAction::kCheck},
};

struct CommandLine {
  CommandAction action = CommandAction::kEdit;
  std::string file;            // the FILE operand, as given ("" when none)
  std::string optionArgument;  // the argument of the option that chose the action, if it takes one
  std::string error;           // for kBadUsage: what was wrong, without the program's name
};

// Reads the arguments after the program's name. The first option that
// chooses an action other than kEdit decides; "--" ends the options (a
// file name may then begin with '-'); a lone "-" is a file name. An option
// that takes an argument takes the next word, or the text after '=' in
// "--name=value". An unknown option, a missing argument, an argument given
// to an option that takes none, an empty FILE or a second FILE give
// kBadUsage.
CommandLine ParseCommandLine(std::span<const std::string_view> args);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text printed by --help: synopsis, one line per option, the
// pointer to the manual page.
std::string UsageText();
// "pelorin 1.01": the name and the version
std::string VersionText();

// Runs an action that needs no terminal (everything but kEdit), writing to
// `out` and `err`, and gives the process's exit code.
int RunCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err);

}  // namespace app
