// How the tool writes values for people and for other programs: JSON string
// literals (also used for texts in messages, so that any byte prints on one
// line) and decimal numbers; and the blanks it allows around what it reads.
#pragma once

#include <string>
#include <string_view>

namespace formats {

// text as a JSON string literal, in double quotes; bytes that are not UTF-8
// become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
std::string Quoted(std::string_view text);
// Quoted, but of a text longer than a few dozen characters only its start,
// then how long it is: "aaaa..."... (52428800 bytes). For messages about
// what an input holds, which may be anything.
std::string QuotedExcerpt(std::string_view text);

void AppendNumber(std::string& out, long long value);

// Bytes first to last of bytes, two lowercase hexadecimal digits each.
void AppendHex(std::string& out, const unsigned char* bytes, int first, int last);

// text without the blanks and tabs at either end, as a value, a column's name
// or a record number may have them.
std::string_view TrimBlanks(std::string_view text);

}  // namespace formats
