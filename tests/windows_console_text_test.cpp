// The console's characters and the program's code page 437 bytes, on Windows.
#include "console/windows_console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::TypedText;

TEST(ConsoleTextOfBytes, ShowsEachByteAsItsCharacterAndKeepsTheSequences) {
  EXPECT_EQ(console::ConsoleTextOfBytes("Jos\x82 M\x81ller\x1b[2J\xB3\xFF\n"),
            L"Jos\u00e9 M\u00fcller\x1b[2J\u2502\u00a0\n");
  EXPECT_EQ(console::ConsoleTextOfBytes(""), L"");
}

TEST(TypedText, StoresEachCharacterAsOneByteOfTheCodePage) {
  struct Case {
    const wchar_t* typed;
    const char* stored;
  };
  const Case cases[] = {
      {L"Jos\u00e9 M\u00fcller\r\n", "Jos\x82 M\x81ller\r\n"},
      {L"\u00a0\u00df\u2592", "\xFF\xE1\xB1"},
      {L"\u20ac\u0100x", "??x"},  // no euro sign; no look-alike A for A-macron
      {L"a\U0001F600b", "a?b"},   // beyond the basic plane: one '?' for the pair
      {L"a\xDE00\xD83D"
       L"b",
       "a??b"},  // halves of pairs that belong to nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TypedText typedText;
    std::string bytes;
    EXPECT_TRUE(typedText.Append(c.typed, &bytes));
    EXPECT_EQ(bytes, c.stored);
  }
}

TEST(TypedText, CompletesACharacterThatTwoReadsCutInTwo) {
  TypedText typedText;
  std::string bytes;
  EXPECT_TRUE(typedText.Append(L"x\xD83D", &bytes));
  EXPECT_TRUE(typedText.Append(L"\xDE00y", &bytes));
  EXPECT_EQ(bytes, "x?y");
}

TEST(TypedText, EndsInputAtCtrlZAfterWhatCameBeforeIt) {
  TypedText typedText;
  std::string bytes;
  EXPECT_TRUE(typedText.Append(L"12\r\n", &bytes));
  EXPECT_FALSE(
      typedText.Append(L"ab\x1a"
                       L"cd\r\n",
                       &bytes));
  EXPECT_EQ(bytes, "12\r\nab");
}

}  // namespace
