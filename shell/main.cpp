// Halvorsquint: edits the players of the rosters.dat in the current directory,
// or of the roster file named on the command line.

#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/system_terminal.h"
#include "sheet/game_code_page.h"
#include "shell/build_settings.h"
#include "shell/command_line.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  console::UseBinaryStandardStreams();
  const shell::CommandLine line = shell::ReadCommandLine(argc, argv);
  switch (line.action) {
    case shell::CommandLine::Action::kHelp:
      std::fputs(shell::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case shell::CommandLine::Action::kVersion:
      std::printf("halvorsquint %s\n", shell::build_settings::kVersion);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case shell::CommandLine::Action::kWrong:
      std::fprintf(stderr, "%s\n", line.error.c_str());
      return 2;
    case shell::CommandLine::Action::kEdit:
      break;
  }
  console::InstallTerminalRestore();
  const std::unique_ptr<console::Terminal> terminal = console::OpenSystemTerminal();
  // The console knows no code page of its own: the game's comes from here.
  console::Console console(*terminal,
                           console::SystemTerminalSpeaksUtf8() ? &sheet::kGameCodePage : nullptr);
  std::string failure;
  const int status = shell::RunProgram(console, line.rosterPath, &failure);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
  }
  return status;
}
