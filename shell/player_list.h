// The player list: the names of records 1 to 14, read from the file each time
// the list is shown, numbered 1 to 14, ending with the prompt "Enter #:".
#pragma once

#include <string>

#include "store/roster_file.h"

namespace shell {

// The editor works on records 1 to 14 only, whatever the file holds.
inline constexpr int kListedPlayers = 14;

// The whole text of the list screen, from its header to its prompt.
std::string PlayerListText(const store::RosterFile& file);

}  // namespace shell
