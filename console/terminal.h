// The two things the console layer needs from a terminal: send bytes and read a
// typed byte. The system terminal (system_terminal.h) is the real one; tests use MemoryTerminal.
#pragma once

#include <string_view>

namespace console {

class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The next typed byte, or -1 once input has ended. Where the system can stop
  // and continue a program, kResumed once after each continuation, before
  // waiting again: the console then shows its screen again.
  virtual int ReadByte() = 0;
  static constexpr int kResumed = -2;
};

}  // namespace console
