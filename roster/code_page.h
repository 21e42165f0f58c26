// The game's texts are bytes of the DOS code page 437. This is the one table
// of that code page, both ways, and the UTF-8 that today's terminals and
// spreadsheets speak. Every byte has one printable character: 0x01-0x1F and
// 0x7F are the code page's graphic characters, 0xFF is the no-break space.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roster {

// The character of a byte (0 gives U+0000).
char32_t CodePageCharacter(unsigned char byte);

// The byte of a character, or nothing when the code page has none. The
// graphic characters give their bytes 0x01-0x1F and 0x7F; the control
// characters U+0001-U+001F and U+007F give nothing.
std::optional<unsigned char> CodePageByte(char32_t character);

// Code page bytes as UTF-8, every byte its character (NUL too).
std::string CodePageToUtf8(std::string_view bytes);

// UTF-8 as code page bytes. Nothing when a character has no byte, a control
// character is present, or the text is not well-formed UTF-8; *problem then
// names the first such character ("U+00E3", "byte 0xC3").
std::optional<std::string> Utf8ToCodePage(std::string_view text, std::string* problem);

}  // namespace roster
