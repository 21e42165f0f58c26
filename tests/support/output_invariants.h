// What the program may send to the terminal, whatever the roster file holds
// or the user types: printable text, line feeds and tabs, and its own
// control sequences (ESC [, an optional ?, digits and semicolons, and one of
// H J m h l). A byte from a file downloaded from elsewhere must never reach
// the terminal as a control byte.
#pragma once

#include <cstddef>
#include <string>

namespace support {

// Returns an empty string when output holds no other control byte (0x00 to
// 0x1F and 0x7F); otherwise a sentence naming the first one and its place.
std::string DescribeStrayControlByte(const std::string& output);

// What a terminal that speaks UTF-8 must get: well-formed UTF-8 with no C1
// control character (U+0080-U+009F), which such a terminal would obey.
// Returns an empty string when output is so; otherwise a sentence naming the
// first bad byte and its place.
std::string DescribeBadUtf8(const std::string& output);

// What the Windows console of before Windows 10 must be able to carry out,
// through console::SequenceSplitter: every sequence of output is one it
// knows, and output sent in two writes, cut at cut (any place, a sequence's
// middle too), gives the same steps as in one. Returns an empty string when
// so; otherwise a sentence naming the first trouble.
std::string DescribeLegacyConsoleTrouble(const std::string& output, std::size_t cut);

}  // namespace support
