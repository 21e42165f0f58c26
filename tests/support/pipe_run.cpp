/*
 * Feeds a string to a child program and gathers what it prints in one poll loop, so that neither
 * side stalls on a full pipe while the other waits. The loop ends once the output closes or the
 * deadline passes, and the child is then waited for against that same deadline.
 */
#include "tests/support/pipe_run.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "tests/support/program_process.h"

namespace support {

PipeRun RunOnPipes(const std::string& directory, std::string_view input, const char* locale) {
  const PipedProgram program = StartOnPipes([&] { ExecProgramIn(directory, {.locale = locale}); });
  ChildProcess child(program.pid);
  int inputFd = program.inputFd;
  const int outputFd = program.outputFd;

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
      // Closing the write end gives the program its end of input. A full pipe or an interrupted
      // call keeps it open for another try; any other error, such as EPIPE, gives up the rest of
      // the input while output is still read.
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
