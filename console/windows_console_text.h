// What the Windows console and the program exchange: the console's wide
// characters and the program's bytes of code page 437, the game's own. Part
// of the Windows build only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The program's bytes as the console's characters; the control characters
// (ESC among them) stay as they are, so the console still sees its sequences.
std::wstring ConsoleTextOfBytes(std::string_view bytes);

// Typed characters as the bytes the program stores: one byte per character,
// '?' for a character that code page 437 lacks (no look-alike is chosen),
// and the end of input at Ctrl-Z, as Ctrl-D ends it on POSIX terminals. A
// character cut in two by the end of one read is completed by the next.
class TypedText {
 public:
  // Appends the bytes of typed to *bytes; false when typed holds Ctrl-Z:
  // what came before it counts, the rest of the read does not.
  bool Append(std::wstring_view typed, std::string* bytes);

 private:
  bool heldHighSurrogate_ = false;
};

// For a console that does not interpret the program's sequences itself
// (before Windows 10): the program's output as text to show and the
// sequences of console/sequences.h to carry out.
struct ConsoleStep {
  enum class Kind {
    kText,      // text: bytes to show
    kCursorTo,  // row and column, 1-based
    kEraseScreen,
    kShowCursor,
    kHideCursor,
    kRendition,  // parameters: the numbers of a rendition sequence
    kIgnored,    // a sequence the program never sends, or a lone ESC
  };
  Kind kind = Kind::kText;
  std::string text;
  int row = 1;
  int column = 1;
  std::vector<int> parameters;
};

class SequenceSplitter {
 public:
  // The steps of bytes, in order. A sequence cut by the end of bytes waits
  // for the rest in the next call.
  std::vector<ConsoleStep> Split(std::string_view bytes);

 private:
  std::string unfinished_;
};

// The console's character attributes (foreground in the low four bits,
// background in the next four) after a rendition sequence's parameters:
// 0 goes back to the console's original attributes; blinking is left out.
std::uint16_t AttributesAfterRendition(std::uint16_t current, std::uint16_t original,
                                       const std::vector<int>& parameters);

}  // namespace console
