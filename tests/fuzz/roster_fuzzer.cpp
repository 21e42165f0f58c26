// libFuzzer target: arbitrary roster file contents as well as keyboard
// input. From the end of the input come the file's length (up to twenty
// records of demo players) and bytes to overwrite anywhere in it, fields
// included; the rest is what the user types. The same promises hold as for
// keyboard input alone: status 0, the file's length and every byte the
// editor does not own kept, and no control byte sent but the program's own.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_session.h"
#include "tools/demo_roster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kDemo = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  FuzzedDataProvider input(data, size);
  std::string bytes = kDemo.substr(0, input.ConsumeIntegralInRange<std::size_t>(0, kDemo.size()));
  const int patches = input.ConsumeIntegralInRange<int>(0, 64);
  for (int i = 0; i < patches && !bytes.empty(); ++i) {
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    bytes[at] = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
  }
  fuzz::RunSessionAndCheck("roster_fuzzer", bytes, input.ConsumeRemainingBytesAsString());
  return 0;
}
