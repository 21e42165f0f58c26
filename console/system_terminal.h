// The terminal the program was started on: standard input and standard output
// as they are (a terminal in its normal line mode with echo, or pipes), and
// the restore of the terminal when a signal ends the program.
#pragma once

#include <memory>

#include "console/terminal.h"

namespace console {

std::unique_ptr<Terminal> OpenSystemTerminal();

// When the program is ended from outside (an interrupt, a hang-up, a
// termination request): shows the cursor again, resets the text attributes,
// then ends the program as the request would have, so the exit status is the
// conventional one.
void InstallTerminalRestore();

}  // namespace console
