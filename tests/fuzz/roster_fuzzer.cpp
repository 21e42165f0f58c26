// libFuzzer target: arbitrary roster file contents as well as keyboard
// input. From the end of the input come the file's length (up to twenty
// records of demo players) and bytes to overwrite anywhere in it, fields
// included; the rest is what the user types. The same promises hold as for
// keyboard input alone: status 0, the file's length and every byte the
// editor does not own kept, and no control byte sent but the program's own.

#include <fuzzer/FuzzedDataProvider.h>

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
#include "tools/demo_roster.h"

namespace {

support::TempRoster& Roster() {
  static support::TempRoster roster(20);
  return roster;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "roster_fuzzer: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kDemo = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  FuzzedDataProvider input(data, size);
  std::string bytes = kDemo.substr(0, input.ConsumeIntegralInRange<std::size_t>(0, kDemo.size()));
  const int patches = input.ConsumeIntegralInRange<int>(0, 64);
  for (int i = 0; i < patches && !bytes.empty(); ++i) {
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    bytes[at] = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
  }
  support::TempRoster& roster = Roster();
  roster.Rewrite(bytes);

  console::MemoryTerminal terminal(input.ConsumeRemainingBytesAsString());
  int status;
  {
    console::Console console(terminal);
    status = shell::RunProgram(console, roster.path());
  }
  if (status != 0) {
    Fail("the program ended with status " + std::to_string(status));
  }
  const std::string change = support::DescribeForeignChange(bytes, roster.Bytes());
  if (!change.empty()) {
    Fail(change);
  }
  const std::string stray = support::DescribeStrayControlByte(terminal.output());
  if (!stray.empty()) {
    Fail(stray);
  }
  return 0;
}
