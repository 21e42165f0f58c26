// The built editor on pipes, typed to while it runs: a test can wait until
// the program has used up everything typed and waits for more, then act on
// it from outside (a signal, a truncated file) and type on. Its output is
// drained all the while, so it never blocks on a full pipe. Every wait has a
// deadline of kWaitDeadline.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/program_process.h"

namespace support {

class LiveProgram {
 public:
  // Starts the editor in directory. With asUnprivileged, a process running
  // as root runs it as uid and gid 65534 instead (from a copy of the binary
  // placed in directory, which it makes searchable), so that permission bits
  // hold for it.
  explicit LiveProgram(const std::string& directory, bool asUnprivileged = false);
  ~LiveProgram();  // a program still running is killed
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  void Type(std::string_view keys);
  void CloseInput();  // the program sees the end of input after what was typed

  // Waits until the program blocks reading standard input with nothing left
  // to read: it has handled every typed byte and waits for the next line.
  // Where /proc/PID/syscall cannot be read (no ptrace access), a program
  // asleep with both pipes empty counts as waiting.
  bool WaitUntilWaiting();
  // Waits until the program has ended and its output has been read to the end.
  bool WaitForExit();

  void Signal(int signalNumber);
  pid_t pid() const { return pid_; }
  // The exit status once ended (128 plus the signal's number for a signal), else -1.
  int exitStatus() const { return child_->exitStatus(); }
  const std::string& output() const { return output_; }

 private:
  // Reads what the program has written within timeoutMs.
  void ReadOutput(int timeoutMs);

  pid_t pid_ = -1;
  std::unique_ptr<ChildProcess> child_;
  int inputFd_ = -1;
  int outputFd_ = -1;
  std::string output_;
};

}  // namespace support
