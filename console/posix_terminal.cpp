#include "console/posix_terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "console/sequences.h"

namespace console {
namespace {

// Waits until fd is ready, for a descriptor that someone left non-blocking.
void WaitUntilReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

void RestoreAndReraise(int signalNumber) {
  const int savedErrno = errno;
  // Nothing can be done if the terminal is gone; the signal ends the program anyway.
  [[maybe_unused]] ssize_t ignored =
      write(1, sequences::kRestoreTerminal, sizeof sequences::kRestoreTerminal - 1);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

void PosixTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(outputFd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitUntilReady(outputFd_, POLLOUT);
    } else {
      return;  // the output is lost (a closed pipe has already ended the program by SIGPIPE)
    }
  }
}

int PosixTerminal::ReadByte() {
  while (next_ == filled_ && !ended_) {
    const ssize_t got = read(inputFd_, buffer_, sizeof buffer_);
    if (got > 0) {
      next_ = 0;
      filled_ = static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitUntilReady(inputFd_, POLLIN);
    } else {
      ended_ = true;  // end of file, or an error such as a hung-up terminal
    }
  }
  if (next_ == filled_) {
    return -1;
  }
  return buffer_[next_++];
}

void InstallSignalRestore() {
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace console
