// UTF-8, the form of text that terminals, spreadsheets and JSON speak: one
// writer and one reader of a character, for every room of the program and
// the tests. The reader takes only well-formed characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Appends the UTF-8 form of character (at most U+10FFFF) to out.
void AppendUtf8(std::string& out, char32_t character);

// How many bytes the character that lead begins has: 1 to 4, or 0 for a
// byte that begins none (a continuation byte, 0xC0, 0xC1, 0xF5 and up).
int Utf8Length(unsigned char lead);

// Reads one UTF-8 character of text at *position and moves past it. Returns
// nothing for a byte that does not begin a well-formed character (an
// overlong form, a surrogate, a cut sequence), moving past that byte alone.
// *position must be below text.size().
std::optional<char32_t> ReadUtf8(std::string_view text, std::size_t* position);

}  // namespace text
