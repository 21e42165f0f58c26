// The console every screen writes to and reads from. Output is collected and
// sent to the terminal in one write just before the program waits for input,
// so each screen reaches the terminal whole. Input is the byte stream of the
// terminal read line by line (see TypedInput): a line ends at LF, and a CR
// just before the LF belongs to the line end. Texts are bytes of the game's
// code page; on a UTF-8 terminal the console sends and takes characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/character_set.h"
#include "console/terminal.h"
#include "console/typed_input.h"

namespace console {

// A text window on the 80 x 25 screen, 1-based and inclusive.
struct Window {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
};

class Console {
 public:
  // codePage, when given, is the code page of the texts on a terminal that
  // speaks UTF-8; it must outlive the console.
  explicit Console(Terminal& terminal, const CodePage* codePage = nullptr)
      : terminal_(terminal),
        codePage_(codePage),
        input_(terminal, codePage, [this] { Redraw(); }) {}
  ~Console() { Flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Plain output at the terminal's cursor, printf style.
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Write(std::string_view text) { pending_.append(text); }
  // Sends what has been collected, in one write. Reading input does this first.
  void Flush();
  // The screen starts again here: what is kept for a redraw begins with the
  // next byte written. ClearScreen calls this.
  void BeginScreen();

  // The next input byte without taking it, or -1 once input has ended.
  int PeekByte();
  // Takes the next input byte (-1 once input has ended).
  int TakeByte();
  // True while the rest of a line that a prompt began to read is still
  // unread: the last byte taken was not a line end, or a byte of the line has
  // been looked at but not taken.
  bool lineLeftUnread() const {
    return insideLine_ || (peeked_ != kNothingPeeked && peeked_ != -1);
  }

  // The emulated text window and cursor of the title and credits screens;
  // the cursor is counted on the whole screen. Whether the cursor is hidden
  // holds for every screen.
  struct Screen {
    Window window;
    int column = 1;
    int row = 1;
    bool cursorHidden = false;
  } screen;

  // Everything written since the last BeginScreen, as the terminal is sent it
  // again after the program was stopped and continued. A screen that grows
  // past kKeptScreenLimit (a prompt asked again and again below a sheet)
  // keeps only its later lines.
  const std::string& keptScreen() const { return keptScreen_; }
  static constexpr std::size_t kKeptScreenLimit = 1 << 16;

 private:
  // Sends bytes of the code page, as the terminal's character set wants them.
  void Send(std::string_view text);
  // After the program was stopped and continued: hides the cursor again if
  // it was hidden, and writes the kept screen from its start.
  void Redraw();

  Terminal& terminal_;
  const CodePage* codePage_;
  TypedInput input_;
  std::string pending_;
  std::string keptScreen_;
  std::size_t keptFrom_ = 0;  // where in pending_ the kept screen goes on
  int peeked_ = kNothingPeeked;
  bool insideLine_ = false;
  static constexpr int kNothingPeeked = -2;
};

// What ReadNumber found on the input.
struct NumberEntry {
  bool hasNumber = false;   // the first non-blank character began a number
  bool inputEnded = false;  // input ended before a number was found
  std::int32_t value = 0;   // the number, clamped to the signed 32-bit range
  std::int16_t low16 = 0;   // its low 16 bits as a signed value (list and sheet prompts)
};

// Throws away the rest of the line the last prompt left unread, up to and
// including its line end; only that line, never one not yet read.
void DiscardRestOfLine(Console& console);

// Throws away the rest of the line the last prompt left unread, then clears
// the screen and homes the cursor. The text window stays as it was set.
void ClearScreen(Console& console);

// Skips blanks, tabs and empty lines, then reads an optionally signed decimal
// number. Reading stops at the first character that cannot continue it; that
// character and the rest of its line stay unread. When the first non-blank
// character cannot begin a number (or a sign has no digits after it) no
// number is read, and the rest of the line stays unread too: the next
// ClearScreen, or a prompt that does not clear, deals with it.
NumberEntry ReadNumber(Console& console);

// Reads and throws away one whole line; returns at the end of input as if
// Enter had been pressed.
void WaitForLine(Console& console);

// Reads one line and returns it without its line end, cut to maxLength bytes
// (the rest of the line is thrown away). Returns nothing when input ends
// before anything of a line was typed; a last line without a line end counts.
std::optional<std::string> ReadTextLine(Console& console, std::size_t maxLength);

// Cursor and attributes, for every screen.
void HideCursor(Console& console);
void ShowCursor(Console& console);
void ResetAttributes(Console& console);

// The coloured screens. Colours are PC text-mode numbers: 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 their
// bright forms; a foreground plus 128 blinks.
void SetForeground(Console& console, int colour);  // the background is kept
void SetBackground(Console& console, int colour);  // 0 to 7; the foreground is kept
// Later positions count from the window's top left corner, where the cursor goes.
void OpenWindow(Console& console, const Window& window);
// Fills the window with blanks in the current background; cursor to its top left.
void ClearWindow(Console& console);
// Moves to (column, row) of the window; a position outside it is ignored.
void MoveCursor(Console& console, int column, int row);
// Writes text at the cursor: a line feed moves one row down in the same
// column, and text past the window's right edge goes on at its left edge on
// the next row.
void WriteText(Console& console, std::string_view text);

}  // namespace console
