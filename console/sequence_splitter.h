// For a console that does not interpret the program's sequences itself (the
// Windows console before Windows 10): the program's output as text to show
// and the sequences of console/sequences.h to carry out. Only the Windows
// terminal uses it, but it is plain logic, built and tested on every system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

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
  bool operator==(const ConsoleStep&) const = default;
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
