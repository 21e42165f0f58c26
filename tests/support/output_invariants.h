// What the program may send to the terminal, whatever the roster file holds
// or the user types: printable text, line feeds and tabs, and its own
// control sequences (ESC [, an optional ?, digits and semicolons, and one of
// H J m h l). A byte from a file downloaded from elsewhere must never reach
// the terminal as a control byte.
#pragma once

#include <string>

namespace support {

// Returns an empty string when output holds no other control byte (0x00 to
// 0x1F and 0x7F); otherwise a sentence naming the first one and its place.
std::string DescribeStrayControlByte(const std::string& output);

}  // namespace support
