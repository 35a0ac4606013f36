// The command line's parser, its usage text and its non-terminal actions.
#include "app/command_line.h"

#include "app/check_command.h"
#include "store/file_layer.h"
#include "text/visible_bytes.h"

#include <clocale>

#include <algorithm>
#include <vector>

namespace app {

namespace {

// Matches the whole word, so an abbreviation such as "--ver" finds nothing. An empty shortName is
// skipped, or an empty word would match the first row without a short form. The pointer leads into
// the constant table and stays valid.
const CommandOption* FindOption(std::string_view word) {
  for (const CommandOption& o : kCommandOptions) {
    if (word == o.longName || (!o.shortName.empty() && word == o.shortName)) return &o;
  }
  return nullptr;
}

// Starts from a fresh CommandLine, so nothing parsed before the mistake (a file, an action) is
// carried along with the error.
CommandLine BadUsage(std::string error) {
  CommandLine c;
  c.action = CommandAction::kBadUsage;
  c.error = std::move(error);
  return c;
}

// The left column of an option's usage line: "-h, --help" or "    --out=FILE".
std::string OptionColumn(const CommandOption& o) {
  // Four blanks are as wide as "-h, ", which keeps the long names in one column.
  std::string text = o.shortName.empty() ? std::string("    ") : std::string(o.shortName) + ", ";
  text += o.longName;
  if (!o.argument.empty()) text += "=" + std::string(o.argument);
  return text;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  CommandLine c;
  bool optionsEnded = false;
  bool haveFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    // A lone "-" and an empty word fall through to the operand branch: the first is taken as a
    // name, the second refused there.
    const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
    if (isOption && word == "--") {
      optionsEnded = true;
      continue;
    }
    if (!isOption) {
      if (haveFile) return BadUsage("only one FILE may be given: '" + std::string(word) + "'");
      if (word.empty()) return BadUsage("the FILE name is empty");
      c.file = std::string(word);
      haveFile = true;
      continue;
    }
    std::string_view name = word;
    std::string_view inlineValue;
    bool hasInlineValue = false;
    // Only the first '=' splits, and only in a word with two dashes: "--check=a=b.ged" gives
    // "--check" and "a=b.ged", while "-h=x" stays whole and is unknown.
    if (size_t eq = word.find('='); word.starts_with("--") && eq != std::string_view::npos) {
      name = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
      hasInlineValue = true;
    }
    const CommandOption* o = FindOption(name);
    if (o == nullptr) return BadUsage("unknown option '" + std::string(word) + "'");
    std::string value;
    if (o->argument.empty()) {
      // The flag, not the text, tells that a value was given: "--help=" has an empty one and is
      // still refused.
      if (hasInlineValue) return BadUsage("option '" + std::string(name) + "' takes no argument");
    } else if (hasInlineValue) {
      value = std::string(inlineValue);
    } else if (i + 1 < args.size()) {
      // Takes the next word whatever it looks like and moves past it, so "--check --help" checks a
      // file named "--help" and "--check -" reads standard input.
      value = std::string(args[++i]);
    } else {
      return BadUsage("option '" + std::string(name) + "' needs " + std::string(o->argument));
    }
    // The first option with an action of its own decides; later ones are
    // still checked, so a mistyped word is never passed over in silence.
    if (c.action == CommandAction::kEdit) {
      // With "--help --check a.ged" the action stays kHelp and "a.ged" is dropped, but "--help
      // --check" alone is bad usage.
      c.action = o->action;
      c.optionArgument = std::move(value);
    }
  }
  return c;
}

// The views point into argv; the parser copies what it keeps into strings, so the result does not
// depend on them. Starting at 1 skips the program's name, and an argc of 0 gives no arguments.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCommandLine(std::span<const std::string_view>(args));
}

std::string UsageText() {
  std::string text;
  text += "Usage: " + std::string(kProgramName) + " [OPTION]... [FILE]\n";
  text += "A full-screen editor for GEDCOM genealogy files, in a terminal of at least 80x25.\n";
  text += "\n";
  text += "With FILE, the program loads it at once, as the menu's Load, \"GEDCOM file\"\n";
  text += "would; without, it starts at the main menu. Work files (NAME.WRK, NAME.IDX,\n";
  text += "NAME.FDX and the journal of the changes, NAME.JNL) are kept in the current\n";
  text += "directory until the file is saved or the changes are aborted.\n";
  text += "\n";
  size_t width = 0;
  // A first pass finds the widest column, the second pads to it. "    --check=FILE" sets the width
  // at 16, so "-h, --help" gets six blanks more and the descriptions line up.
  for (const CommandOption& o : kCommandOptions) width = std::max(width, OptionColumn(o).size());
  for (const CommandOption& o : kCommandOptions) {
    std::string column = OptionColumn(o);
    column.resize(width, ' ');
    text += "  " + column + "  " + std::string(o.description) + "\n";
  }
  text += "\n";
  text += "Exit status: 0 when the program ends normally, 1 when it cannot run (no\n";
  text += "terminal), 2 for a bad option. --check exits with 0 when FILE has no problem,\n";
  text += "1 when it has an error, 3 when it has warnings alone, 2 when it cannot be\n";
  text += "read. See pelorin(1) for the keys and the environment.\n";
  return text;
}

std::string VersionText() { return std::string(kProgramName) + " " + std::string(kProgramVersion) + "\n"; }

int RunCommandLine(const CommandLine& command, std::FILE* out, std::FILE* err) {
  switch (command.action) {
    case CommandAction::kHelp:
      std::fputs(UsageText().c_str(), out);
      // The text may still sit in the stream's buffer; flushing here makes a failed write, such as
      // to a full disk, show in the exit code. ferror also catches a failure from an earlier
      // write.
      return std::fflush(out) == 0 && !std::ferror(out) ? kExitOk : kExitFailure;
    case CommandAction::kVersion:
      std::fputs(VersionText().c_str(), out);
      return std::fflush(out) == 0 && !std::ferror(out) ? kExitOk : kExitFailure;
    case CommandAction::kBadUsage:
      std::fprintf(err, "%s: %s\n\n%s", std::string(kProgramName).c_str(), command.error.c_str(), UsageText().c_str());
      return kExitUsage;
    case CommandAction::kCheck: {
      store::FileLayer files;
      // The output's encoding is the locale's: what it cannot show is escaped.
      std::setlocale(LC_CTYPE, "");
      // LocaleIsUtf8 must come after setlocale: a C program starts in the "C" locale, whatever the
      // environment says.
      return RunCheckCommand(files, command.optionArgument, out, err, text::LocaleIsUtf8());
    }
    case CommandAction::kEdit:
      break;
  }
  return kExitFailure;  // the full-screen program is main's to start
}

}  // namespace app
