// libFuzzer target: arbitrary bytes are the keyboard input of the whole
// program, run over an in-memory terminal and a temporary roster of twenty
// demo players. Aborts when a session does not end with status 0, or leaves
// the file with another length or with a changed byte the editor does not own
// (the opaque ranges of records 1 to 14, and all of records 15 to 20), or
// sends the terminal a control byte that is not one of its own sequences
// (typed control bytes land in the file and come back on the sheet).

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_session.h"
#include "tools/demo_roster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kDemo = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  fuzz::RunSessionAndCheck("program_fuzzer", kDemo,
                           std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
