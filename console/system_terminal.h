// The terminal the program was started on: standard input and standard output
// as they are (a terminal in its normal line mode with echo, or pipes), and
// the restore of the terminal when a signal ends the program.
#pragma once

#include <memory>

#include "console/terminal.h"

namespace console {

std::unique_ptr<Terminal> OpenSystemTerminal();

// True when the user's locale (from the environment) has UTF-8 as its
// character set, so the terminal shows and sends UTF-8. Leaves the program's
// own locale as C.
bool SystemTerminalSpeaksUtf8();

// When the program is ended from outside (an interrupt, a hang-up, a
// termination request): shows the cursor again, resets the text attributes,
// then ends the program as the request would have, so the exit status is the
// conventional one. On a stop request (Ctrl-Z) it does the same restore, then
// stops; once the program is continued, the terminal reports kResumed.
void InstallTerminalRestore();

// Makes standard input, output and error carry bytes unchanged. The C runtime
// of Windows turns LF into CR LF on them, and CR LF into LF when reading;
// POSIX systems never do, and there this does nothing. Every program calls it
// first in main, so that what it reads and writes is the same bytes on every
// system.
void UseBinaryStandardStreams();

}  // namespace console
