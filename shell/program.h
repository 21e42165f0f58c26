// The editor from start to end: title, opening the roster file, the player
// list, the sheet cycle with its editors, and the credits.
#pragma once

#include <string>

#include "console/console.h"

namespace shell {

// Runs the whole program on the roster file at rosterPath. Returns the exit
// status: 0 after the credits, also when input ends; 1 when the file cannot be
// opened for reading and writing.
int RunProgram(console::Console& console, const std::string& rosterPath);

}  // namespace shell
