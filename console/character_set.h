// The program's texts are bytes of a single-byte code page; a terminal that
// speaks UTF-8 shows and sends characters instead. The code page itself is
// handed in by whoever starts the console, as two functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

struct CodePage {
  char32_t (*character)(unsigned char byte);                 // the character of a byte
  std::optional<unsigned char> (*byte)(char32_t character);  // the byte of a character, if any
};

// Text for a UTF-8 terminal: bytes 0x80-0xFF become the UTF-8 of their
// characters; every byte below 0x80 (ASCII, control sequences) stays as it is.
std::string CodePageTextToUtf8(const CodePage& codePage, std::string_view text);

// The byte a typed character becomes: ASCII stays itself, a character the code
// page has at 0x80-0xFF becomes that byte, and anything else becomes '?'. The
// code page's graphic characters at 0x01-0x1F and 0x7F become '?' too: as
// bytes they would act as the keys of those codes (a line end, an escape).
unsigned char TypedCharacterByte(const CodePage& codePage, char32_t character);

}  // namespace console
