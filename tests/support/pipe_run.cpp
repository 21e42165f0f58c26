#include "tests/support/pipe_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/program_process.h"

namespace support {

PipeRun RunOnPipes(const std::string& directory, std::string_view input, const char* locale) {
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot make pipes");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    ExecProgramIn(directory, {.locale = locale});
  }
  ChildProcess child(pid);
  close(toChild[0]);
  close(fromChild[1]);
  int inputFd = toChild[1];
  const int outputFd = fromChild[0];
  fcntl(inputFd, F_SETFL, O_NONBLOCK);
  // A program that stops reading must not hang the test on a full pipe.
  signal(SIGPIPE, SIG_IGN);

  PipeRun run;
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  bool outputOpen = true;
  if (input.empty()) {
    close(inputFd);
    inputFd = -1;
  }
  while (outputOpen && MillisecondsUntil(deadline) > 0) {
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {inputFd, POLLOUT, 0}};
    if (poll(fds, inputFd >= 0 ? 2 : 1, MillisecondsUntil(deadline)) < 0 && errno != EINTR) {
      break;
    }
    if (fds[0].revents != 0) {
      char buffer[4096];
      const ssize_t got = read(outputFd, buffer, sizeof buffer);
      if (got > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        outputOpen = false;
      }
    }
    if (inputFd >= 0 && fds[1].revents != 0) {
      const ssize_t sent = write(inputFd, input.data(), input.size());
      if (sent > 0) {
        input.remove_prefix(static_cast<std::size_t>(sent));
      }
      if (input.empty() || (sent < 0 && errno != EAGAIN && errno != EINTR)) {
        close(inputFd);
        inputFd = -1;
      }
    }
  }
  if (inputFd >= 0) {
    close(inputFd);
  }
  close(outputFd);
  run.finished = child.WaitUntilEnded(deadline);
  run.exitStatus = child.exitStatus();
  return run;
}

}  // namespace support
