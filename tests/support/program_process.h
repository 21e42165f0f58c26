// The built editor as a child process: started in a given directory with
// TERM=xterm-256color, ended and reaped at the latest when its owner goes.
// ScreenSession runs it under a pseudo-terminal, RunOnPipes on pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace support {

using Clock = std::chrono::steady_clock;

// How long one wait for the program may take before a test gives up on it.
inline constexpr std::chrono::seconds kWaitDeadline{10};

// Milliseconds left until deadline, for poll: 0 once it has passed.
int MillisecondsUntil(Clock::time_point deadline);

// The path of the built editor.
const char* ProgramPath();

// For a freshly forked child only: enters directory, sets TERM and replaces
// the child with program (by default the built editor), run by the commands
// of prefix when there are any (strace and its options). Exits with 127 if
// any of that fails.
[[noreturn]] void ExecProgramIn(const std::string& directory,
                                const std::vector<std::string>& prefix = {},
                                const char* program = ProgramPath());

// A program started by StartOnPipes: the ends of its standard input (made
// non-blocking) and output that the test holds.
struct PipedProgram {
  pid_t pid;
  int inputFd;
  int outputFd;
};

// Forks a child whose standard input and output are pipes and runs exec in
// it, which must replace the child (ExecProgramIn) or end it. A write to a
// program that has ended no longer ends the test with SIGPIPE. Throws when
// the pipes or the child cannot be made.
PipedProgram StartOnPipes(const std::function<void()>& exec);

// A program started by StartInTerminal, with the terminal's master side.
struct TerminalProgram {
  pid_t pid;
  int master;
};

// The same under a pseudo-terminal of 80 x 25 columns and rows.
TerminalProgram StartInTerminal(const std::function<void()>& exec);

class ChildProcess {
 public:
  static constexpr int kReapSliceMs = 10;

  explicit ChildProcess(pid_t pid);
  ~ChildProcess();  // a child still running is killed, then reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // A descriptor that polls readable once the child has ended, or -1 where
  // the system gives none.
  int endFd() const { return endFd_; }
  // How long a poll that includes endFd may wait, at most timeoutMs, before
  // Reap must be called: without an end descriptor nothing wakes the poll
  // when the child ends, so the wait is cut to slices of kReapSliceMs.
  int PollTimeout(int timeoutMs) const;
  // Reaps the child if it has ended; true once it has.
  bool Reap();
  // Waits until the child has ended, at most until deadline; true if it has.
  bool WaitUntilEnded(Clock::time_point deadline);
  bool ended() const { return ended_; }
  // The exit status, 128 plus the number of the signal that ended it, or -1
  // while it runs.
  int exitStatus() const { return exitStatus_; }

 private:
  pid_t pid_;
  int endFd_;
  bool ended_ = false;
  int exitStatus_ = -1;
};

}  // namespace support
