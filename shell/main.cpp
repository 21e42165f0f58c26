// Halvorsquint: edits the players of the rosters.dat in the current directory.

#include "console/console.h"
#include "console/posix_terminal.h"
#include "shell/program.h"

int main() {
  console::InstallSignalRestore();
  console::PosixTerminal terminal;
  console::Console console(terminal);
  return shell::RunProgram(console, "rosters.dat");
}
