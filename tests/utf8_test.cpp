#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(Utf8, WritesAndReadsBackEachLengthAtItsEdges) {
  struct Row {
    char32_t character;
    std::string_view bytes;
  };
  constexpr Row kRows[] = {
      {U'\0', std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},  // just below the surrogates
      {0xE000, "\xEE\x80\x80"},  // just above them
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<unsigned>(row.character));
    std::string written = "a";
    text::AppendUtf8(written, row.character);
    EXPECT_EQ(written.substr(1), row.bytes);
    EXPECT_EQ(text::Utf8Length(static_cast<unsigned char>(row.bytes[0])),
              static_cast<int>(row.bytes.size()));
    std::size_t position = 1;
    EXPECT_EQ(text::ReadUtf8(written + "z", &position), row.character);
    EXPECT_EQ(position, written.size());
  }
}

TEST(Utf8, RefusesWhatIsNotAWellFormedCharacterAndMovesPastOneByte) {
  constexpr std::string_view kMalformed[] = {
      "\x80",              // a continuation byte
      "\xC0\xAF",          // overlong forms of "/", two to four bytes long
      "\xE0\x80\xAF",      //
      "\xF0\x80\x80\xAF",  //
      "\xC1\xBF",          // the largest overlong two-byte form
      "\xE0\x9F\xBF",      // and three-byte form
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  //
      "\xE2\x98",          // cut at the end
      "\xE2\x98Z",         // cut before another character
      "\xC3\xC3\xA9",      // cut by the lead of the next
  };
  for (const std::string_view text : kMalformed) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    std::size_t position = 0;
    EXPECT_EQ(text::ReadUtf8(text, &position), std::nullopt);
    EXPECT_EQ(position, 1u);
  }
  EXPECT_EQ(text::Utf8Length(0xC1), 0);
  EXPECT_EQ(text::Utf8Length(0xF5), 0);
}

}  // namespace
