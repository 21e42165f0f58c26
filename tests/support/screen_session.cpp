#include "tests/support/screen_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <stdexcept>

namespace support {

struct ScreenCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<ScreenSession*>(user)->cursorVisible_ = value->boolean != 0;
    }
    return 1;
  }
};

namespace {

int ColourOf(const VTermColor& colour, bool isDefault) {
  if (isDefault) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    return colour.indexed.idx;
  }
  return kRgbColour;
}

void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (c >> 12)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (c >> 18)));
    text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void ScreenSession::VTermDeleter::operator()(VTerm* vt) const {
  vterm_free(vt);
}

ScreenSession::ScreenSession(const std::string& directory) : vterm_(vterm_new(kRows, kColumns)) {
  vterm_set_utf8(vterm_.get(), 1);
  screen_ = vterm_obtain_screen(vterm_.get());
  static const VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = ScreenCallbacks::SetTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);

  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) {
    throw std::runtime_error("cannot start the program under a pseudo-terminal");
  }
  if (pid == 0) {
    ExecProgramIn(directory);
  }
  child_ = std::make_unique<ChildProcess>(pid);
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
  return WaitFor([&] {
    for (int row = 1; row <= kRows; ++row) {
      if (RowText(row).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  });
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
  if (count == 0 || poll(first, count, timeoutMs) <= 0) {
    return;
  }
  if (!outputEnded_ && fds[0].revents != 0) {
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
      vterm_input_write(vterm_.get(), buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      outputEnded_ = true;  // EIO: every descriptor of the terminal's other side is closed
    }
  }
  child_->Reap();
}

std::string ScreenSession::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] == 0) {
      text.push_back(' ');
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(text, cell.chars[i]);
    }
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ScreenSession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    text += RowText(row) + "\n";
  }
  return text;
}

ScreenCell ScreenSession::Cell(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  if (cell.chars[0] != 0) {
    result.character = cell.chars[0];
  }
  result.foreground = ColourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  result.background = ColourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  result.blink = cell.attrs.blink != 0;
  result.bold = cell.attrs.bold != 0;
  return result;
}

ScreenPosition ScreenSession::CursorPosition() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &position);
  return {position.col + 1, position.row + 1};
}

}  // namespace support
