// The real terminal: standard input and standard output, as they are (a tty in
// its normal line mode with echo, or pipes). The mode of the tty is never
// changed, so typed-ahead lines are never lost.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/terminal.h"

namespace console {

class PosixTerminal : public Terminal {
 public:
  PosixTerminal(int inputFd = 0, int outputFd = 1) : inputFd_(inputFd), outputFd_(outputFd) {}

  void Write(std::string_view bytes) override;
  int ReadByte() override;

 private:
  int inputFd_;
  int outputFd_;
  unsigned char buffer_[4096];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

// On SIGINT, SIGTERM and SIGHUP: shows the cursor again, resets the text
// attributes on standard output, then ends the program through the signal's
// own default action, so the exit status is the conventional one.
void InstallSignalRestore();

}  // namespace console
