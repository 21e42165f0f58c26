/*
 * Starts a program in a forked child, on pipes or under a pseudo-terminal, and tracks the child
 * until it is reaped. The start functions run the caller's exec in the child and hand the parent
 * its pid and descriptors; a ChildProcess then takes the pid. Reap alone sets ended_ and the exit
 * status, and WaitUntilEnded and the destructor go by what it found.
 */
#include "tests/support/program_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace support {

// Rounds up, so 0.3 ms left gives 1, not 0, which callers take as the deadline having passed.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

const char* ProgramPath() {
  return HALVORSQUINT_PROGRAM;
}

void ExecProgramIn(const std::string& directory, const Launch& launch) {
  if (chdir(directory.c_str()) != 0 || setenv("TERM", "xterm-256color", 1) != 0 ||
      setenv("LC_ALL", launch.locale, 1) != 0) {
    _exit(127);
  }
  const char* program = launch.program != nullptr ? launch.program : ProgramPath();
  if (launch.fromJobControlShell) {
    // $0 is the editor. A stopped job leaves bash with status 148 (128 + SIGTSTP).
    const std::string script = std::string("set -m; \"$0\"; status=$?; ") +
                               "if [ $status -eq 148 ]; then printf '\\n%s\\n' '" + kStoppedMark +
                               "'; read -r line; fg; status=$?; fi; exit $status";
    execl("/bin/bash", "bash", "-c", script.c_str(), program, static_cast<char*>(nullptr));
  } else {
    std::vector<char*> argv;
    for (const std::string& word : launch.prefix) {
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(const_cast<char*>(program));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
  }
  _exit(127);
}

PipedProgram StartOnPipes(const std::function<void()>& exec) {
  int toChild[2];
  int fromChild[2];
  // Without O_CLOEXEC the program would keep the write end of its own input open and never see
  // that input end. The copies dup2 makes on 0 and 1 do not carry the flag, so they survive exec.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    exec();
    _exit(127);
  }
  close(toChild[0]);
  // While the parent held this write end, reading the output would never reach its end.
  close(fromChild[1]);
  fcntl(toChild[1], F_SETFL, O_NONBLOCK);
  return {pid, toChild[1], fromChild[0]};
}

TerminalProgram StartInTerminal(const std::function<void()>& exec) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    throw std::runtime_error("cannot start the program under a pseudo-terminal");
  }
  if (pid == 0) {
    exec();
    _exit(127);
  }
  return {pid, master};
}

// Through syscall: the C library's own wrapper is not declared for C++ everywhere.
// Where the kernel has no pidfd_open (before Linux 5.3) or refuses it, endFd_
// is -1 and the waits fall back to calling Reap every kReapSliceMs.
ChildProcess::ChildProcess(pid_t pid)
    : pid_(pid), endFd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

ChildProcess::~ChildProcess() {
  // After a reap the system may give the pid to another process, so the kill is only for a child
  // not yet reaped.
  if (!ended_) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (endFd_ >= 0) {
    close(endFd_);
  }
}

bool ChildProcess::Reap() {
  if (ended_) {
    return true;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) {
    return false;
  }
  ended_ = true;
  // exit(3) gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

int ChildProcess::PollTimeout(int timeoutMs) const {
  return endFd_ >= 0 || ended_ ? timeoutMs : std::min(timeoutMs, kReapSliceMs);
}

bool ChildProcess::WaitUntilEnded(Clock::time_point deadline) {
  // Reap comes before the time check, so a child that has ended counts even when the deadline has
  // passed.
  while (!Reap()) {
    const int wait = MillisecondsUntil(deadline);
    if (wait == 0) {
      return false;
    }
    pollfd ready{endFd_, POLLIN, 0};  // without a descriptor, poll just sleeps
    poll(&ready, 1, PollTimeout(wait));
  }
  return true;
}

}  // namespace support
