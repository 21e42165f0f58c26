// libFuzzer target: arbitrary bytes are the keyboard input of the whole
// program, run over an in-memory terminal and a temporary roster of twenty
// demo players. Aborts when a session does not end with status 0, or leaves
// the file with another length or with a changed byte the editor does not own
// (the opaque ranges of records 1 to 14, and all of records 15 to 20), or
// sends the terminal a control byte that is not one of its own sequences
// (typed control bytes land in the file and come back on the sheet).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "shell/program.h"
#include "tests/support/output_invariants.h"
#include "tests/support/roster_invariants.h"
#include "tests/support/temp_roster.h"

namespace {

// Written once per process; every input starts from the same bytes.
support::TempRoster& Roster() {
  static support::TempRoster roster(20);
  return roster;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "program_fuzzer: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  support::TempRoster& roster = Roster();
  roster.Rewrite(roster.original());

  // The terminal reports the end of input once the bytes are used up, so the
  // program never waits; a session that loops anyway is caught by -timeout.
  console::MemoryTerminal terminal(std::string(reinterpret_cast<const char*>(data), size));
  int status;
  {
    console::Console console(terminal);
    status = shell::RunProgram(console, roster.path());
  }
  if (status != 0) {
    Fail("the program ended with status " + std::to_string(status));
  }
  const std::string change = support::DescribeForeignChange(roster.original(), roster.Bytes());
  if (!change.empty()) {
    Fail(change);
  }
  const std::string stray = support::DescribeStrayControlByte(terminal.output());
  if (!stray.empty()) {
    Fail(stray);
  }
  return 0;
}
