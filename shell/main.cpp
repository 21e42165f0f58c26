// Halvorsquint: edits the players of the rosters.dat in the current directory.

#include <memory>

#include "console/console.h"
#include "console/system_terminal.h"
#include "sheet/game_code_page.h"
#include "shell/program.h"

int main() {
  console::InstallTerminalRestore();
  const std::unique_ptr<console::Terminal> terminal = console::OpenSystemTerminal();
  // The console knows no code page of its own: the game's comes from here.
  console::Console console(*terminal,
                           console::SystemTerminalSpeaksUtf8() ? &sheet::kGameCodePage : nullptr);
  return shell::RunProgram(console, "rosters.dat");
}
