// An 80 x 25 terminal emulated by libvterm, as xterm would show it: fed the
// bytes a program writes, it tells each row's text, each cell's character and
// colours, the cursor and the attributes the next text would get. The
// end-to-end tests render the real program with it, the console's tests what
// MemoryTerminal collected.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace support {

// A colour as the terminal shows it: an index of its 256-colour palette (the
// SGR colours 30-37 are 0 to 7, 90-97 are 8 to 15), or one of these.
inline constexpr int kDefaultColour = -1;  // the terminal's own, as after a reset
inline constexpr int kRgbColour = -2;      // a direct colour, which the editor never sends

struct ScreenCell {
  char32_t character = U' ';  // a blank where nothing was written
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  bool blink = false;
  bool bold = false;
  bool operator==(const ScreenCell&) const = default;
};

struct ScreenPosition {
  int column;  // 1 to 80
  int row;     // 1 to 25
  bool operator==(const ScreenPosition&) const = default;
};

// For test failure messages.
void PrintTo(const ScreenCell& cell, std::ostream* out);
void PrintTo(const ScreenPosition& position, std::ostream* out);

class TerminalScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TerminalScreen();
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void Feed(std::string_view bytes);

  // A row (1-based) as shown, without its trailing blanks.
  std::string RowText(int row) const;
  // All rows, each ending with a line feed, for failure messages.
  std::string ScreenText() const;
  // True if text stands on one row.
  bool Shows(std::string_view text) const;
  // The cell at column and row (1-based).
  ScreenCell Cell(int column, int row) const;
  ScreenPosition CursorPosition() const;
  bool CursorVisible() const { return cursorVisible_; }
  // The colours and attributes that text written now would get (its
  // character is a blank).
  ScreenCell Pen() const;

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };
  friend struct ScreenCallbacks;

  std::unique_ptr<VTerm, VTermDeleter> vterm_;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
};

}  // namespace support
