// Runs the built editor on pipes: standard input from a string, standard
// output collected, in a given directory, with a deadline.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/program_process.h"

namespace support {

struct PipeRun {
  bool finished = false;  // the program ended before the deadline (else it was killed)
  int exitStatus = -1;    // as ChildProcess::exitStatus
  std::string output;     // every byte written to standard output
};

// The whole input is offered, then standard input is closed, so the program
// sees the end of input after it. The program runs in the given locale.
PipeRun RunOnPipes(const std::string& directory, std::string_view input,
                   const char* locale = kCLocale);

}  // namespace support
