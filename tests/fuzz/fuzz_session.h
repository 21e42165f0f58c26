// What both fuzzers do with one input: run the whole program on a roster
// file holding given bytes, with given keys typed, and abort with a message
// when the session breaks one of the program's promises: status 0, the file's
// length and every byte the editor does not own kept, and no control byte
// sent to the terminal but the program's own sequences, each one that the old
// Windows console carries out too. Keys whose byte sum is odd (half the
// inputs, and one flipped bit changes it) are typed on a UTF-8 terminal,
// which must get well-formed UTF-8 only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "console/character_set.h"
#include "roster/code_page.h"
#include "tests/support/output_invariants.h"
#include "tests/support/program_run.h"
#include "tests/support/roster_invariants.h"
#include "tests/support/temp_roster.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* fuzzer, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", fuzzer, what.c_str());
  std::abort();
}

inline void RunSessionAndCheck(const char* fuzzer, const std::string& rosterBytes,
                               std::string keys) {
  // Written once per process; each input rewrites its bytes.
  static support::TempRoster roster(20);
  roster.Rewrite(rosterBytes);

  // The terminal reports the end of input once the keys are used up, so the
  // program never waits; a session that loops anyway is caught by -timeout.
  unsigned sum = 0;
  for (const char c : keys) {
    sum += static_cast<unsigned char>(c);
  }
  static constexpr console::CodePage kCodePage{roster::CodePageCharacter, roster::CodePageByte};
  const bool utf8 = sum % 2 == 1;
  const support::ProgramRun run =
      support::RunProgramWithInput(roster.path(), std::move(keys), utf8 ? &kCodePage : nullptr);
  if (run.status != 0) {
    Fail(fuzzer, "the program ended with status " + std::to_string(run.status));
  }
  const std::string change = support::DescribeForeignChange(rosterBytes, roster.Bytes());
  if (!change.empty()) {
    Fail(fuzzer, change);
  }
  const std::string stray = support::DescribeStrayControlByte(run.screen);
  if (!stray.empty()) {
    Fail(fuzzer, stray);
  }
  const std::string badUtf8 = utf8 ? support::DescribeBadUtf8(run.screen) : "";
  if (!badUtf8.empty()) {
    Fail(fuzzer, "on a UTF-8 terminal: " + badUtf8);
  }
  // The same output reaches the old Windows console in writes cut anywhere.
  const std::string legacy =
      support::DescribeLegacyConsoleTrouble(run.screen, sum % (run.screen.size() + 1));
  if (!legacy.empty()) {
    Fail(fuzzer, legacy);
  }
}

}  // namespace fuzz
