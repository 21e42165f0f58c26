// How the tool writes values for people and for other programs: JSON string
// literals (also used for texts in messages, so that any byte prints on one
// line) and decimal numbers.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// text as a JSON string literal, in double quotes; bytes that are not UTF-8
// become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
std::string Quoted(std::string_view text);

void AppendNumber(std::string& out, long long value);

}  // namespace cli
