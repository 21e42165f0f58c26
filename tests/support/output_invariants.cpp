#include "tests/support/output_invariants.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "text/utf8.h"

namespace support {
namespace {

// Where a failure was found: the byte, its place and the text before it.
std::string DescribePlace(const char* what, std::string_view text, std::size_t at) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[at]));
  const std::size_t from = at < 20 ? 0 : at - 20;
  return std::string(what) + " " + hex + " at output byte " + std::to_string(at) + ", after \"" +
         std::string(text.substr(from, at - from)) + "\"";
}

bool IsSequenceFinal(char c) {
  return c == 'H' || c == 'J' || c == 'm' || c == 'h' || c == 'l';
}

// The length of the program's own sequence at the start of text, or 0.
std::size_t SequenceLength(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') {
    return 0;
  }
  std::size_t at = text[2] == '?' ? 3 : 2;
  while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == ';')) {
    ++at;
  }
  return at < text.size() && IsSequenceFinal(text[at]) ? at + 1 : 0;
}

}  // namespace

std::string DescribeStrayControlByte(const std::string& output) {
  const std::string_view text(output);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
      continue;
    }
    if (const std::size_t length = SequenceLength(text.substr(at)); length > 0) {
      at += length - 1;
      continue;
    }
    return DescribePlace("control byte", text, at);
  }
  return {};
}

std::string DescribeBadUtf8(const std::string& output) {
  const std::string_view text(output);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> character = text::ReadUtf8(text, &at);
    if (!character) {
      return DescribePlace("bad UTF-8 byte", text, start);
    }
    if (*character >= 0x80 && *character <= 0x9F) {
      return DescribePlace("C1 control character from byte", text, start);
    }
  }
  return {};
}

}  // namespace support
