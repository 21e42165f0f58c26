/*
 * Turns a code point into one to four bytes and back. ReadUtf8 sizes the character by its lead
 * with Utf8Length, gathers the bits that AppendUtf8 spread, and then refuses values that the bytes
 * can spell but UTF-8 does not allow.
 */
#include "text/utf8.h"

#include <cstdint>

namespace text {

void AppendUtf8(std::string& out, char32_t character) {
  const auto c = static_cast<std::uint32_t>(character);
  // The lead carries the highest bits, each later byte six more: U+00E9 gives 0xC0 | 3 and 0x80 |
  // 0x29, so C3 A9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int Utf8Length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  // 0xC0 and 0xC1 could begin only overlong forms of ASCII, and 0xF5 and up
  // only characters beyond U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

std::optional<char32_t> ReadUtf8(std::string_view text, std::size_t* position) {
  const std::size_t start = *position;
  const auto lead = static_cast<unsigned char>(text[start]);
  *position = start + 1;
  // The position already stands one byte on, so each refusal below skips just the lead and the
  // next call looks at the byte after it.
  const int length = Utf8Length(lead);
  if (length == 1) {
    return lead;
  }
  // start is below text.size(), so the subtraction cannot wrap.
  if (length == 0 || text.size() - start < static_cast<std::size_t>(length)) {
    return std::nullopt;
  }
  // The lead's own bits: 5 of a two-byte character, 4 of three, 3 of four.
  char32_t character = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[start + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    character = (character << 6) | (next & 0x3F);
  }
  // E0 80 AF gathers to 0x2F, below the 0x800 where three bytes start, and is refused as overlong.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};  // by length
  if (character < kSmallest[length] || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF)) {
    return std::nullopt;
  }
  *position = start + static_cast<std::size_t>(length);
  return character;
}

}  // namespace text
