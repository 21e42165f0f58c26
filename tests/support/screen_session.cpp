#include "tests/support/screen_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace support {

ScreenSession::ScreenSession(const std::string& directory, const Launch& launch) {
  const TerminalProgram program = StartInTerminal([&] { ExecProgramIn(directory, launch); });
  master_ = program.master;
  child_ = std::make_unique<ChildProcess>(program.pid);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

ScreenSession::~ScreenSession() {
  child_.reset();
  if (master_ >= 0) {
    close(master_);
  }
}

void ScreenSession::Type(std::string_view keys) {
  typedAt_ = received_.size();
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  while (!keys.empty() && MillisecondsUntil(deadline) > 0) {
    const ssize_t sent = write(master_, keys.data(), keys.size());
    if (sent > 0) {
      keys.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // the program has gone; its end is what the test will see
    } else {
      ReadOutput(MillisecondsUntil(deadline));  // the program may wait for its output to be read
    }
  }
}

bool ScreenSession::WaitForText(std::string_view text) {
  return WaitFor([&] { return screen_.Shows(text); });
}

bool ScreenSession::WaitForNewOutput(std::string_view bytes) {
  return WaitFor([&] { return received_.find(bytes, typedAt_) != std::string::npos; });
}

bool ScreenSession::WaitForExit() {
  return WaitFor([&] { return outputEnded_ && child_->ended(); });
}

bool ScreenSession::WaitFor(const std::function<bool()>& condition) {
  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  for (;;) {
    if (condition()) {
      return true;
    }
    if ((outputEnded_ && child_->ended()) || MillisecondsUntil(deadline) == 0) {
      return false;  // nothing more can come, or the time is up
    }
    ReadOutput(MillisecondsUntil(deadline));
  }
}

void ScreenSession::ReadOutput(int timeoutMs) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {child_->endFd(), POLLIN, 0}};
  pollfd* first = outputEnded_ ? &fds[1] : &fds[0];
  const nfds_t count = (outputEnded_ ? 0 : 1) + (child_->ended() ? 0 : 1);
  if (count == 0) {
    return;
  }
  const int ready = poll(first, count, child_->PollTimeout(timeoutMs));
  if (ready > 0 && !outputEnded_ && fds[0].revents != 0) {
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      outputEnded_ = true;  // EIO: every descriptor of the terminal's other side is closed
    }
  }
  child_->Reap();  // also after a poll that timed out: without endFd nothing else tells
}

}  // namespace support
