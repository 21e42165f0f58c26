#include "console/sequence_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::ConsoleStep;
using console::SequenceSplitter;

// The steps in a line that a failure shows whole.
std::string Describe(const std::vector<ConsoleStep>& steps) {
  std::string line;
  for (const ConsoleStep& step : steps) {
    switch (step.kind) {
      case ConsoleStep::Kind::kText:
        line += "text(" + step.text + ") ";
        break;
      case ConsoleStep::Kind::kCursorTo:
        line += "to(" + std::to_string(step.row) + "," + std::to_string(step.column) + ") ";
        break;
      case ConsoleStep::Kind::kEraseScreen:
        line += "erase ";
        break;
      case ConsoleStep::Kind::kShowCursor:
        line += "show ";
        break;
      case ConsoleStep::Kind::kHideCursor:
        line += "hide ";
        break;
      case ConsoleStep::Kind::kRendition:
        line += "rendition(";
        for (const int number : step.parameters) {
          line += std::to_string(number) + ";";
        }
        line += ") ";
        break;
      case ConsoleStep::Kind::kIgnored:
        line += "ignored ";
        break;
    }
  }
  return line;
}

TEST(SequenceSplitter, TurnsEverySequenceTheProgramSendsIntoAStep) {
  SequenceSplitter splitter;
  EXPECT_EQ(Describe(splitter.Split("ab\x1b[H\x1b[2J\x1b[12;45Hc d\x1b[?25l\x1b[?25h"
                                    "\x1b[25;94m\x1b[5;30m\x1b[41m\x1b[0m\n")),
            "text(ab) to(1,1) erase to(12,45) text(c d) hide show rendition(25;94;) "
            "rendition(5;30;) rendition(41;) rendition(0;) text(\n) ");
  // Others show nothing, and neither does a lone ESC.
  EXPECT_EQ(Describe(splitter.Split("\x1b[K\x1b[1J\x1b[?1049hx\x1b"
                                    "7y")),
            "ignored ignored ignored text(x) ignored text(7y) ");
}

TEST(SequenceSplitter, WaitsForTheRestOfASequenceCutByTheEndOfAWrite) {
  SequenceSplitter splitter;
  EXPECT_EQ(Describe(splitter.Split("a\x1b")), "text(a) ");
  EXPECT_EQ(Describe(splitter.Split("[1")), "");
  EXPECT_EQ(Describe(splitter.Split("2;5Hb")), "to(12,5) text(b) ");
}

TEST(AttributesAfterRendition, SetsTheConsolesColourBitsForThePcColours) {
  struct Case {
    std::vector<int> parameters;
    std::uint16_t after;
  };
  // From grey on black (0x07); the console's original attributes are 0x1E.
  const Case cases[] = {
      {{25, 94}, 0x09},  // bright blue, no blinking
      {{5, 31}, 0x04},   // red; the blinking is left out
      {{41}, 0x47},      // red background, the foreground kept
      {{46, 33}, 0x36},  // cyan background, brown foreground
      {{0}, 0x1E},      {{0, 97}, 0x1F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(console::AttributesAfterRendition(0x07, 0x1E, c.parameters), c.after);
  }
}

}  // namespace
