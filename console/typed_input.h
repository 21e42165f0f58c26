// The typed bytes as line input takes them from a terminal. The escape
// sequences that keys send are dropped: CSI (ESC [, parameter and
// intermediate bytes, a final byte), SS3 (ESC O and one byte) and ESC with one
// character, as Alt sends it. On a UTF-8 terminal each typed character first
// becomes one byte of the code page. Every other byte goes through as typed.
#pragma once

#include <functional>

#include "console/character_set.h"
#include "console/terminal.h"

namespace console {

class TypedInput {
 public:
  // codePage is nullptr when the terminal's bytes are the program's bytes.
  // onResume runs, in normal code, whenever the terminal reports that the
  // program was stopped and continued; reading then goes on.
  TypedInput(Terminal& terminal, const CodePage* codePage, std::function<void()> onResume)
      : terminal_(terminal), codePage_(codePage), onResume_(std::move(onResume)) {}

  // The next byte, or -1 once input has ended (and at every call after that).
  int Next();

 private:
  int TakeRaw();        // a byte from the terminal or from those read ahead
  int TakeCharacter();  // a byte of the code page
  void PutBackRaw(int byte);

  Terminal& terminal_;
  const CodePage* codePage_;
  std::function<void()> onResume_;
  // Bytes read ahead while deciding what came before them; the last one
  // put back is taken first. A character has at most four bytes.
  int readAhead_[4] = {};
  int readAheadCount_ = 0;
  int heldCharacter_ = kNothingHeld;  // a character read ahead past a sequence
  static constexpr int kNothingHeld = -3;
};

}  // namespace console
