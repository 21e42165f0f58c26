// The built editor in a pseudo-terminal of 80 x 25, as a person sees it: what
// it writes is rendered by libvterm, what a person types is fed to it. Every
// wait reads the program's output until its condition holds or a deadline of
// kWaitDeadline has passed; nothing sleeps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/program_process.h"

struct VTerm;
struct VTermScreen;

namespace support {

// A colour as the terminal shows it: an index of its 256-colour palette, or
// one of these.
inline constexpr int kDefaultColour = -1;  // the terminal's own, as after a reset
inline constexpr int kRgbColour = -2;      // a direct colour, which the editor never sends

struct ScreenCell {
  char32_t character = U' ';  // a blank where nothing was written
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  bool blink = false;
  bool bold = false;
};

struct ScreenPosition {
  int column;  // 1 to 80
  int row;     // 1 to 25
  bool operator==(const ScreenPosition&) const = default;
};

class ScreenSession {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Starts the editor in directory, which normally holds a rosters.dat.
  explicit ScreenSession(const std::string& directory);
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

  // A row (1-based) as shown, without its trailing blanks.
  std::string RowText(int row) const;
  // All rows, each ending with a line feed, for failure messages.
  std::string ScreenText() const;
  // The cell at column and row (1-based).
  ScreenCell Cell(int column, int row) const;
  ScreenPosition CursorPosition() const;
  bool CursorVisible() const { return cursorVisible_; }

  // The exit status once the program has ended (see ChildProcess), else -1.
  int exitStatus() const { return child_ ? child_->exitStatus() : -1; }
  // Every byte the program has written, as received.
  const std::string& received() const { return received_; }

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };

  // Reads what the pty offers within timeoutMs and renders it.
  void ReadOutput(int timeoutMs);
  friend struct ScreenCallbacks;

  std::unique_ptr<VTerm, VTermDeleter> vterm_;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  bool outputEnded_ = false;
  std::unique_ptr<ChildProcess> child_;
  std::string received_;
  std::size_t typedAt_ = 0;  // how much had been received at the last Type
  bool cursorVisible_ = true;
};

}  // namespace support
