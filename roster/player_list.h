// The player list: the names of records 1 to 14, read from the file each time
// the list is shown, numbered 1 to 14, ending with the prompt "Enter #:".
#pragma once

#include <string>

#include "roster/roster_file.h"

namespace roster {

// The whole text of the list screen, from its header to its prompt.
std::string PlayerListText(const RosterFile& file);

}  // namespace roster
