// Runs the whole program, title to credits, over an in-memory terminal: the
// typed input is offered, then input ends, so the program never waits. Used
// by the unit tests, the benchmark and the fuzzers (which have no GoogleTest),
// so it needs nothing but the program itself.
#pragma once

#include <string>
#include <utility>

#include "console/character_set.h"
#include "console/console.h"
#include "console/memory_terminal.h"
#include "shell/program.h"

namespace support {

struct ProgramRun {
  int status;
  std::string screen;  // everything written to the terminal
};

// With a code page the terminal speaks UTF-8, as a UTF-8 locale makes it.
inline ProgramRun RunProgramWithInput(const std::string& rosterPath, std::string input,
                                      const console::CodePage* codePage = nullptr) {
  console::MemoryTerminal terminal(std::move(input));
  int status;
  {
    console::Console console(terminal, codePage);
    status = shell::RunProgram(console, rosterPath);
  }
  return {status, terminal.output()};
}

}  // namespace support
