// Halvorsquint: edits the players of the rosters.dat in the current directory.

#include <memory>

#include "console/console.h"
#include "console/system_terminal.h"
#include "shell/program.h"

int main() {
  console::InstallTerminalRestore();
  const std::unique_ptr<console::Terminal> terminal = console::OpenSystemTerminal();
  console::Console console(*terminal);
  return shell::RunProgram(console, "rosters.dat");
}
