// The coloured title screen that opens the program and the credits screen
// that closes it.
#pragma once

#include "console/console.h"

namespace shell {

// Draws the title on a just-cleared screen; leaves the cursor hidden and the
// attributes reset.
void ShowTitleScreen(console::Console& console);

// Draws the credits on a just-cleared screen; leaves the cursor visible right
// after the web address and the attributes reset.
void ShowCreditsScreen(console::Console& console);

}  // namespace shell
