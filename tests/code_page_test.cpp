#include "roster/code_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CodePage, EveryByteButNulRoundTripsThroughUtf8) {
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const std::string bytes(1, static_cast<char>(byte));
    const std::string text = roster::CodePageToUtf8(bytes);
    std::string problem;
    const std::optional<std::string> back = roster::Utf8ToCodePage(text, &problem);
    ASSERT_TRUE(back.has_value()) << problem;
    EXPECT_EQ(*back, bytes);
  }
}

TEST(CodePage, BytesHaveTheCharactersOfTheDosCodePage) {
  struct Row {
    unsigned char byte;
    char32_t character;
    const char* utf8;
  };
  constexpr Row kRows[] = {
      {0x41, U'A', "A"},
      {0x82, U'\u00E9', "\xC3\xA9"},      // e acute
      {0x81, U'\u00FC', "\xC3\xBC"},      // u umlaut
      {0xFF, U'\u00A0', "\xC2\xA0"},      // the no-break space
      {0x01, U'\u263A', "\xE2\x98\xBA"},  // a smiling face, not a control byte
      {0x7F, U'\u2302', "\xE2\x8C\x82"},  // a house, not DEL
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.byte));
    EXPECT_EQ(roster::CodePageCharacter(row.byte), row.character);
    EXPECT_EQ(roster::CodePageToUtf8(std::string(1, static_cast<char>(row.byte))), row.utf8);
    EXPECT_EQ(roster::CodePageByte(row.character), row.byte);
  }
  EXPECT_EQ(roster::CodePageToUtf8(std::string("Jos\x82\0", 5)), std::string("Jos\xC3\xA9\0", 6));
}

TEST(Utf8ToCodePage, RefusesMalformedTextControlsAndCharactersWithoutAByteNamingTheFirst) {
  struct Row {
    const char* text;
    const char* problem;
  };
  constexpr Row kRows[] = {
      {"Ab\xC0\xAF", "byte 0xC0"},           // an overlong "/"
      {"\xE0\x80\xAF", "byte 0xE0"},         // the same, three bytes long
      {"\xED\xA0\x80", "byte 0xED"},         // a surrogate
      {"Jos\xC3", "byte 0xC3"},              // cut at the end
      {"\xE2\x98Z", "byte 0xE2"},            // cut before another character
      {"Al\x80", "byte 0x80"},               // a stray continuation byte
      {"\xF5\x80\x80\x80", "byte 0xF5"},     // beyond U+10FFFF
      {"\x80\x01", "byte 0x80"},             // only the first problem is named
      {"a\tb", "control character U+0009"},  // typed controls are not graphics
      {"\x01", "control character U+0001"},
      {"\x7F", "control character U+007F"},
      {"S\xC3\xA3o", "U+00E3"},  // a tilde the code page lacks
      {"\xF0\x9F\x98\x80", "U+1F600"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
    std::string problem;
    EXPECT_EQ(roster::Utf8ToCodePage(row.text, &problem), std::nullopt);
    EXPECT_EQ(problem, row.problem);
  }
  std::string problem;
  EXPECT_EQ(roster::Utf8ToCodePage(std::string("a\0b", 3), &problem), std::nullopt);
  EXPECT_EQ(problem, "control character U+0000");
  EXPECT_EQ(roster::Utf8ToCodePage("", &problem), "");
}

}  // namespace
