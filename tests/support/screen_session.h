// The built editor in a pseudo-terminal of 80 x 25, as a person sees it: what
// it writes is rendered by a TerminalScreen, what a person types is fed to
// it. Every wait reads the program's output until its condition holds or a
// deadline of kWaitDeadline has passed; nothing sleeps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/program_process.h"
#include "tests/support/terminal_screen.h"

namespace support {

class ScreenSession {
 public:
  static constexpr int kColumns = TerminalScreen::kColumns;
  static constexpr int kRows = TerminalScreen::kRows;

  // Starts the editor in directory, which normally holds a rosters.dat.
  explicit ScreenSession(const std::string& directory, const Launch& launch = {});
  ~ScreenSession();  // a program still running is killed
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;

  // Sends keys as typed: "\r" is Enter, "\x04" at the start of a line ends the input.
  void Type(std::string_view keys);

  // Waits until text stands on one row of the screen.
  bool WaitForText(std::string_view text);
  // Waits until bytes arrive in the output received after the last Type, as a
  // prompt does when it comes again while the old one is still on the screen.
  bool WaitForNewOutput(std::string_view bytes);
  // Waits until the program has ended and all its output is rendered.
  bool WaitForExit();
  // Waits until condition holds, reading and rendering output meanwhile.
  bool WaitFor(const std::function<bool()>& condition);

  // What the screen shows now (see TerminalScreen).
  const TerminalScreen& screen() const { return screen_; }
  std::string RowText(int row) const { return screen_.RowText(row); }
  std::string ScreenText() const { return screen_.ScreenText(); }
  ScreenCell Cell(int column, int row) const { return screen_.Cell(column, row); }
  ScreenPosition CursorPosition() const { return screen_.CursorPosition(); }
  bool CursorVisible() const { return screen_.CursorVisible(); }

  // The exit status once the program has ended (see ChildProcess), else -1.
  int exitStatus() const { return child_ ? child_->exitStatus() : -1; }
  // Every byte the program has written, as received.
  const std::string& received() const { return received_; }

 private:
  // Reads what the pty offers within timeoutMs and renders it.
  void ReadOutput(int timeoutMs);

  TerminalScreen screen_;
  int master_ = -1;
  bool outputEnded_ = false;
  std::unique_ptr<ChildProcess> child_;
  std::string received_;
  std::size_t typedAt_ = 0;  // how much had been received at the last Type
};

}  // namespace support
