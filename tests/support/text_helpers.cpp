/*
 * Builds and measures strings for the tests; Clear takes its bytes from console::sequences, so
 * expected screens follow the program's own.
 */
#include "tests/support/text_helpers.h"

#include "console/sequences.h"

namespace support {

int Count(std::string_view text, std::string_view part) {
  int count = 0;
  // Going on one byte after each match finds "aa" twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

std::string Clear() {
  return console::sequences::HomeCursor() + console::sequences::EraseScreen();
}

}  // namespace support
