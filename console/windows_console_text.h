// What the Windows console and the program exchange: the console's wide
// characters and the program's bytes of code page 437, the game's own. Part
// of the Windows build only.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace console
