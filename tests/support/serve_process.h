// The built halvorsquint-roster running `serve --no-browser` in a directory,
// for tests that talk to it over HTTP: started, its one printed line read
// (the port and the token), signalled, and killed at the latest when its
// owner goes. Every wait has the deadline kWaitDeadline.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_process.h"

namespace support {

class ServeProcess {
 public:
  // Throws when the program prints no address within the deadline.
  // environment: NAME=VALUE entries added to the program's.
  explicit ServeProcess(const std::string& directory,
                        const std::vector<std::string>& arguments = {},
                        const std::vector<std::string>& environment = {});
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  const std::string& line() const { return line_; }  // as printed, without its newline
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The header in which the page sends the token.
  static constexpr const char* kTokenHeader = "X-Halvorsquint-Token";

  void Signal(int signalNumber);
  // Waits until the program has ended; true if it has.
  bool WaitForExit();
  // 128 plus the signal's number for a signal; -1 while it runs.
  int exitStatus() const { return child_->exitStatus(); }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<ChildProcess> child_;
  int inputFd_ = -1;
  int outputFd_ = -1;
  std::string line_;
  int port_ = 0;
  std::string token_;
};

}  // namespace support
