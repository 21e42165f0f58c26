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

// The locales the editor is run in: the C locale unless a test asks for
// UTF-8, whatever the environment of the tests says.
inline constexpr char kCLocale[] = "C";
inline constexpr char kUtf8Locale[] = "C.UTF-8";

// What a job-control shell that started the editor prints once the editor has
// stopped; the shell then waits for a line before it continues the editor.
inline constexpr char kStoppedMark[] = "-- the editor is stopped; Enter continues it --";

// How a child is turned into the program.
struct Launch {
  const char* locale = kCLocale;  // LC_ALL
  // Started from bash with job control (set -m), in a process group of its
  // own in the terminal's foreground, so that Ctrl-Z stops it as in a login
  // shell. After a stop bash prints kStoppedMark, reads a line, then runs fg;
  // its exit status is the editor's.
  bool fromJobControlShell = false;
  std::vector<std::string> prefix = {};  // commands that run the program (strace and options)
  const char* program = nullptr;         // the built editor when not set
};

// For a freshly forked child only: enters directory, sets TERM and LC_ALL and
// replaces the child with the program (or the shell that starts it), run by
// the commands of the prefix when there are any. Exits with 127 if any of
// that fails.
[[noreturn]] void ExecProgramIn(const std::string& directory, const Launch& launch = {});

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
