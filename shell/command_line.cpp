/*
 * Turns the arguments into one action, with the roster path or error text that goes with it, and
 * supplies the help text. Nothing is printed or opened here; the caller acts on the result.
 */
#include "shell/command_line.h"

#include <string_view>

namespace shell {

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool optionsEnded = false;
  // Starts at 1 to pass over the program's name; with no further words, the default kEdit without
  // a path is returned.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // "-" alone is a file's name, as the editor reads no standard input for a roster.
    if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      if (word == "--") {
        // From here even "--help" names a file, and so does a second "--".
        optionsEnded = true;
        continue;
      }
      if (word == "--help" || word == "--version") {
        // The first deciding word wins: "a --help" gives help, but "a b --help" fails at b.
        return {word == "--help" ? CommandLine::Action::kHelp : CommandLine::Action::kVersion,
                std::nullopt, ""};
      }
      return {CommandLine::Action::kWrong, std::nullopt,
              "halvorsquint: unknown option \"" + std::string(word) + "\" (see --help)"};
    }
    // Tests presence, not length: an empty argument counts as the one file.
    if (line.rosterPath) {
      return {CommandLine::Action::kWrong, std::nullopt,
              "halvorsquint: one roster file only, not \"" + *line.rosterPath + "\" and \"" +
                  std::string(word) + "\" (see --help)"};
    }
    line.rosterPath = std::string(word);
  }
  return line;
}

std::string UsageText() {
  return "Usage: halvorsquint [FILE]\n"
         "Edits the players of a Kelvarronix roster file in place: FILE, or else\n"
         "rosters.dat in the current folder (or ROSTERS.DAT, in whatever letter case,\n"
         "when there is no rosters.dat). Every change is written into the file at once:\n"
         "keep a copy first.\n"
         "\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "halvorsquint-roster works on the whole file from the command line.\n";
}

}  // namespace shell
