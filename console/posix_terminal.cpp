// The terminal on POSIX systems: the descriptors 0 and 1 with read and write.
// The mode of a tty is never changed, so typed-ahead lines are never lost.

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "console/sequences.h"
#include "console/system_terminal.h"

namespace console {
namespace {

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

// Waits until fd is ready, for a descriptor that someone left non-blocking.
void WaitUntilReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

// Whether the program is in the terminal's foreground; true when fd is no
// terminal at all (pipes, files).
bool InForeground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// Set by the handlers once the program goes on after a stop; the read loop
// takes it. The handlers leave read() with EINTR (no SA_RESTART), so a stop
// while the program waits for input is seen at once.
volatile sig_atomic_t continued = 0;

struct sigaction stopAction;  // filled in before the handlers are installed

void RestoreAndReraise(int signalNumber) {
  const int savedErrno = errno;
  // Nothing can be done if the terminal is gone; the signal ends the program anyway.
  [[maybe_unused]] ssize_t ignored =
      write(1, sequences::kRestoreTerminal, sizeof sequences::kRestoreTerminal - 1);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  errno = savedErrno;
}

// SIGTSTP (Ctrl-Z): the shell gets its cursor and colours back, then the
// program stops as it would have without a handler. Once continued, the
// handler comes back for the next stop.
void RestoreAndStop(int) {
  const int savedErrno = errno;
  [[maybe_unused]] ssize_t ignored =
      write(1, sequences::kRestoreTerminal, sizeof sequences::kRestoreTerminal - 1);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // stays pending: the handler's own signal is blocked while it runs...
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // ...until here, where the program stops
  sigaction(SIGTSTP, &stopAction, nullptr);
  // Also when the stop was discarded (nobody could continue an orphaned
  // process group): the terminal has just been restored, so the screen must
  // be shown again all the same.
  continued = 1;
  errno = savedErrno;
}

void NoteContinued(int) {
  continued = 1;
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
    // Continued in the background (bg), the screen waits: drawn now it would
    // land over the shell's. The read below then stops the program until fg.
    if (continued != 0 && InForeground(outputFd_)) {
      continued = 0;
      return kResumed;
    }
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

std::unique_ptr<Terminal> OpenSystemTerminal() {
  return std::make_unique<PosixTerminal>();
}

bool SystemTerminalSpeaksUtf8() {
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    const char* const codeset = nl_langinfo(CODESET);
    utf8 = strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
  }
  // Nothing else in the program depends on the locale: it goes back to C.
  setlocale(LC_CTYPE, "C");
  return utf8;
}

void InstallTerminalRestore() {
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signalNumber, &action, nullptr);
  }

  // Whoever started the program with stops ignored meant it not to be stopped.
  struct sigaction before {};
  sigaction(SIGTSTP, nullptr, &before);
  if (before.sa_handler != SIG_IGN) {
    stopAction = {};
    stopAction.sa_handler = RestoreAndStop;
    sigemptyset(&stopAction.sa_mask);
    sigaction(SIGTSTP, &stopAction, nullptr);
  }
  struct sigaction resume {};
  resume.sa_handler = NoteContinued;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, nullptr);
}

void UseBinaryStandardStreams() {}

bool WriteText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

void WaitBeforeWindowCloses() {}

}  // namespace console
