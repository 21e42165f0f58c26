/*
 * Translates between code page bytes and Unicode characters one at a time, without state; values
 * below 0x80 never reach the CodePage functions.
 */
#include "console/character_set.h"

#include "text/utf8.h"

namespace console {

std::string CodePageTextToUtf8(const CodePage& codePage, std::string_view text) {
  std::string out;
  // A high byte can grow to two or three bytes; the extra quarter merely saves some reallocation.
  out.reserve(text.size() + text.size() / 4);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      text::AppendUtf8(out, codePage.character(byte));
    }
  }
  return out;
}

unsigned char TypedCharacterByte(const CodePage& codePage, char32_t character) {
  if (character < 0x80) {
    return static_cast<unsigned char>(character);
  }
  const std::optional<unsigned char> byte = codePage.byte(character);
  return byte && *byte >= 0x80 ? *byte : '?';
}

}  // namespace console
