// The editor from start to end: title, opening the roster file, the player
// list, the sheet cycle with its editors, and the credits.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"

namespace shell {

// Runs the whole program on the roster file at rosterPath or, without one,
// on rosters.dat of the current folder as roster::FindRosterFile finds it.
// Returns the exit status: 0 after the credits, also when input ends; 1 when
// the file cannot be opened for reading and writing, with the reason in
// *failure when it is given, one line such as "rosters.dat: is read-only",
// and 1 after the credits when a change could not be written.
int RunProgram(console::Console& console, const std::optional<std::string>& rosterPath,
               std::string* failure = nullptr);

}  // namespace shell
