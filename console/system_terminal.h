// The terminal the program was started on: standard input and standard output
// as they are (a terminal in its normal line mode with echo, or pipes), and
// the restore of the terminal when a signal ends the program.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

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

// Writes UTF-8 text to stream: to a console as the characters it stands
// for, whatever code page the console shows (Windows), and anywhere else as
// the bytes, unchanged. False when the write failed.
bool WriteText(std::FILE* stream, std::string_view text);

// Called last in main: when the program is the only one on its console (a
// double click gave it a window of its own, which closes as it ends), says
// so in one line on standard error and waits for Enter on standard input.
// Started from a shell, and on POSIX systems, it does nothing; so it does
// when the environment sets HALVORSQUINT_NO_WAIT.
void WaitBeforeWindowCloses();

}  // namespace console
