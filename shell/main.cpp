// Halvorsquint: edits the players of the rosters.dat in the current directory,
// or of the roster file named on the command line.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/system_terminal.h"
#include "sheet/game_code_page.h"
#include "shell/build_settings.h"
#include "shell/command_line.h"
#include "shell/program.h"
#include "store/named_files.h"

namespace {

int RunEditor(int argc, char** argv) {
  const shell::CommandLine line = shell::ReadCommandLine(argc, argv);
  switch (line.action) {
    case shell::CommandLine::Action::kHelp:
      console::WriteText(stdout, shell::UsageText());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case shell::CommandLine::Action::kVersion:
      console::WriteText(stdout,
                         std::string("halvorsquint ") + shell::build_settings::kVersion + "\n");
      return std::fflush(stdout) == 0 ? 0 : 1;
    case shell::CommandLine::Action::kWrong:
      console::WriteText(stderr, line.error + "\n");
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
    console::WriteText(stderr, failure + "\n");
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  console::UseBinaryStandardStreams();
  store::Utf8Arguments arguments(argc, argv);
  const int status = RunEditor(arguments.argc(), arguments.argv());
  console::WaitBeforeWindowCloses();
  return status;
}
