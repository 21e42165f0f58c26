/*
 * Checks the checkers that other tests and the fuzz targets can apply to what the program prints.
 * Each returns a description of the first trouble it meets, or an empty string for acceptable
 * output, so every table pairs an output with whether the answer should be empty.
 */
#include "tests/support/output_invariants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DescribeStrayControlByte, LetsThroughTextAndTheProgramsOwnSequencesOnly) {
  struct Row {
    const char* output;
    bool clean;
  };
  const Row kRows[] = {
      {"Enter #:", true},
      {"a\tb\n", true},
      {"\x1b[H\x1b[2J\x1b[?25l\x1b[?25h\x1b[0m\x1b[25;37m\x1b[44m\x1b[12;3H", true},
      {"\xe9\xff", true},  // bytes above 0x7F are text here
      {"name\x1b]0;title\x07", false},
      {"\x1b[6n", false},  // a cursor report request: its answer would be typed input
      {"\x1b[", false},
      {"line\r\n", false},
      {"x\x7f", false},
      {"bell\x07", false},
  };
  for (const Row& row : kRows) {
    // PrintToString escapes control bytes, so that a failure message does not itself send them to
    // the terminal.
    SCOPED_TRACE(testing::PrintToString(std::string(row.output)));
    EXPECT_EQ(support::DescribeStrayControlByte(row.output).empty(), row.clean);
  }
}

// Kept out of the table above because its rows are C strings, which would end at the NUL; the
// explicit length of 4 carries it through.
TEST(DescribeStrayControlByte, FindsANulByte) {
  EXPECT_NE(support::DescribeStrayControlByte(std::string("ab\0c", 4)), "");
}

TEST(DescribeBadUtf8, LetsThroughWellFormedUtf8WithoutC1Controls) {
  struct Row {
    const char* output;
    bool clean;
  };
  const Row kRows[] = {
      {"Jos\xC3\xA9 M\xC3\xBCller \xE2\x96\x88 \xC2\xA0\x1b[0m", true},
      {"\xF0\x9F\x98\x80", true},
      {"Jos\x82", false},  // a raw code page byte
      {"\xC3", false},     // cut short
      {"\xC2\x9B"
       "6n",
       false},              // CSI as a C1 control character
      {"\xC0\xAF", false},  // overlong
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.output)));
    EXPECT_EQ(support::DescribeBadUtf8(row.output).empty(), row.clean);
  }
}

TEST(DescribeLegacyConsoleTrouble, TakesTheProgramsSequencesCutAnywhereAndNothingElse) {
  const std::string screen =
      "\x1b[H\x1b[2J\x1b[?25lAbel \xC3\xA9\x1b[12;45H\x1b[25;94m\x1b[41mx\x1b[0m\x1b[?25h\n";
  // The cut runs from 0 to the full size, so it also falls inside escape sequences, between the
  // two bytes of an accented letter, and at both ends, where one part is empty.
  for (std::size_t cut = 0; cut <= screen.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(support::DescribeLegacyConsoleTrouble(screen, cut), "");
  }
  // The last literal is split because a hex escape takes in every hex digit after it, and the 7
  // would become part of it.
  for (const char* other : {"ab\x1b[K", "\x1b[6n",
                            "lone \x1b"
                            "7"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(other)));
    EXPECT_NE(support::DescribeLegacyConsoleTrouble(other, 1), "");
  }
}

}  // namespace
