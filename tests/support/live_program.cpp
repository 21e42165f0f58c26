#include "tests/support/live_program.h"

#include <errno.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace support {
namespace {

constexpr uid_t kUnprivileged = 65534;  // "nobody" on Debian

enum class SystemCall { kReadingInput, kOther, kUnknown };

// What pid is doing, from /proc/PID/syscall: blocked in read() on its
// standard input, anything else, or kUnknown when the file cannot be read.
// Reading it needs ptrace access, which Yama's ptrace_scope 2 and 3 refuse
// even to the parent.
SystemCall CurrentSystemCall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  if (!(in >> number)) {
    return SystemCall::kUnknown;
  }
  std::string fd;
  in >> fd;
  return number == std::to_string(SYS_read) && fd == "0x0" ? SystemCall::kReadingInput
                                                           : SystemCall::kOther;
}

// The state letter of pid in /proc/PID/stat ('R' running, 'S' asleep in a
// wait that a signal can break, ...), which needs no ptrace access; '?' when
// it cannot be read.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t nameEnd = stat.rfind(')');  // the name may hold blanks and parentheses
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : '?';
}

// How many bytes wait in a pipe, not yet read from it.
int BytesInPipe(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

}  // namespace

LiveProgram::LiveProgram(const std::string& directory, bool asUnprivileged) {
  const bool dropPrivileges = asUnprivileged && geteuid() == 0;
  std::string copy;
  if (dropPrivileges) {
    // The build tree may lie where the unprivileged user cannot reach it.
    copy = directory + "/halvorsquint";
    std::filesystem::copy_file(ProgramPath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    chmod(directory.c_str(), 0755);
  }
  const PipedProgram program = StartOnPipes([&] {
    if (!dropPrivileges) {
      ExecProgramIn(directory);
    }
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0) {
      _exit(126);
    }
    ExecProgramIn(directory, {.program = copy.c_str()});
  });
  pid_ = program.pid;
  child_ = std::make_unique<ChildProcess>(pid_);
  inputFd_ = program.inputFd;
  outputFd_ = program.outputFd;
}

LiveProgram::~LiveProgram() {
  if (inputFd_ >= 0) {
    close(inputFd_);
  }
  if (outputFd_ >= 0) {
    close(outputFd_);
  }
}

void LiveProgram::ReadOutput(int timeoutMs) {
  if (outputFd_ < 0) {
    return;
  }
  pollfd ready{outputFd_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) {
    return;
  }
  char buffer[4096];
  const ssize_t got = read(outputFd_, buffer, sizeof buffer);
  if (got > 0) {
    output_.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(outputFd_);
    outputFd_ = -1;
  }
}

void LiveProgram::Type(std::string_view keys) {
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  while (!keys.empty() && inputFd_ >= 0 && MillisecondsUntil(deadline) > 0) {
    const ssize_t sent = write(inputFd_, keys.data(), keys.size());
    if (sent > 0) {
      keys.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // the program has gone
    } else {
      ReadOutput(10);  // the program may be waiting for its output to be read
    }
  }
}

void LiveProgram::CloseInput() {
  if (inputFd_ >= 0) {
    close(inputFd_);
    inputFd_ = -1;
  }
}

bool LiveProgram::WaitUntilWaiting() {
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  bool idleBefore = false;
  while (MillisecondsUntil(deadline) > 0 && !child_->Reap()) {
    const bool everythingTaken = inputFd_ < 0 || BytesInPipe(inputFd_) == 0;
    switch (CurrentSystemCall(pid_)) {
      case SystemCall::kReadingInput:
        if (everythingTaken) {
          return true;
        }
        break;
      case SystemCall::kOther:
        break;
      case SystemCall::kUnknown: {
        // Without the system call: asleep with every typed byte taken and
        // every written byte read, so not blocked on a full output pipe; the
        // program waits on nothing else. Twice in a row, a read of the
        // output apart, so that a passing sleep does not count.
        const bool idle = everythingTaken && ProcessState(pid_) == 'S' &&
                          (outputFd_ < 0 || BytesInPipe(outputFd_) == 0);
        if (idle && idleBefore) {
          return true;
        }
        idleBefore = idle;
        break;
      }
    }
    ReadOutput(5);
  }
  return false;
}

bool LiveProgram::WaitForExit() {
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  while (outputFd_ >= 0 && MillisecondsUntil(deadline) > 0) {
    ReadOutput(MillisecondsUntil(deadline));
  }
  return outputFd_ < 0 && child_->WaitUntilEnded(deadline);
}

void LiveProgram::Signal(int signalNumber) {
  kill(pid_, signalNumber);
}

}  // namespace support
