// The editor's command line, read by hand (the editor needs nothing but the
// standard library): halvorsquint [FILE], --help, --version.
#pragma once

#include <optional>
#include <string>

namespace shell {

struct CommandLine {
  enum class Action { kEdit, kHelp, kVersion, kWrong };
  Action action = Action::kEdit;
  // kEdit: the file the user named; nothing for rosters.dat of the current folder.
  std::optional<std::string> rosterPath;
  std::string error;  // kWrong: one line for standard error
};

// Reads argv[1] onwards, in order: --help or --version ends the reading
// with that action; any other word that starts with "-" (unless it follows
// "--") is wrong, and so is a second file.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// What --help prints.
std::string UsageText();

}  // namespace shell
