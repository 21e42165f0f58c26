#include "formats/text_form.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace formats {

void AppendJsonString(std::string& out, std::string_view text) {
  // Plain ASCII without quotes or backslashes, by far the most common text,
  // needs no escape at all.
  bool plain = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  out.append(nlohmann::json(std::string(text))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string Quoted(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string QuotedExcerpt(std::string_view text) {
  constexpr int kCharacters = 40;
  std::size_t end = 0;
  for (int characters = 0; end < text.size(); ++end) {
    // A character starts at every byte that does not continue one.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == kCharacters) {
      break;
    }
  }
  if (end == text.size()) {
    return Quoted(text);
  }
  return Quoted(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void AppendNumber(std::string& out, long long value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

void AppendHex(std::string& out, const unsigned char* bytes, int first, int last) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = first; i <= last; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace formats
