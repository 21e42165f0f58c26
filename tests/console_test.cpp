/*
 * Drives the console's line input, screen clearing and collected output against a terminal held in
 * memory, which supplies scripted bytes and records what is sent. A test builds a Console over a
 * MemoryTerminal, calls the readers in the order a program would, then compares the values, the
 * bytes left over or the recorded output. Much depends on state carried between calls: the part of
 * a line one read leaves decides what the next read, clear or discard finds. Output is compared
 * after a flush, a read or the end of the console's life, because text is collected until then.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/memory_terminal.h"
#include "console/sequences.h"
#include "roster/code_page.h"
#include "tests/support/text_helpers.h"

namespace {

using console::Console;
using console::MemoryTerminal;
using console::NumberEntry;

// A console given this pair takes typed UTF-8 into code page bytes and sends such bytes as UTF-8;
// one built without it passes bytes on as they are.
constexpr console::CodePage kCodePage{roster::CodePageCharacter, roster::CodePageByte};

// What is left of the input after one ReadNumber, up to the end of input.
std::string Remainder(Console& console) {
  std::string rest;
  // The byte stays an int until it is known not to be -1, so a 0xFF in the input is not taken for
  // the end.
  for (int byte = console.TakeByte(); byte != -1; byte = console.TakeByte()) {
    rest.push_back(static_cast<char>(byte));
  }
  return rest;
}

TEST(ReadNumber, ReadsSignedNumbersClampsAndLeavesTheRestOfTheLine) {
  struct Row {
    const char* input;
    bool hasNumber;
    // True only when input runs out before a digit: "12" without a line end still counts as a
    // number, while a lone "-" reports the end.
    bool inputEnded;
    int value;
    // The low 16 bits of the clamped value, read as signed: 40000 gives 40000 - 65536 = -25536,
    // and anything clamped to 2147483647 gives -1.
    int low16;
    const char* rest;  // what a later read still sees
  };
  constexpr Row kRows[] = {
      {"12\n", true, false, 12, 12, "\n"},
      {"  \t 7\n", true, false, 7, 7, "\n"},
      {"\n\n\r\n 3\n", true, false, 3, 3, "\n"},  // empty lines are skipped
      {"+7\n", true, false, 7, 7, "\n"},
      {"-2\n", true, false, -2, -2, "\n"},
      {"12abc\nnext\n", true, false, 12, 12, "abc\nnext\n"},
      {"12 5\n", true, false, 12, 12, " 5\n"},
      {"007\n", true, false, 7, 7, "\n"},
      {"40000\n", true, false, 40000, -25536, "\n"},
      {"65536\n", true, false, 65536, 0, "\n"},
      {"65537\n", true, false, 65537, 1, "\n"},
      {"2147483647\n", true, false, 2147483647, -1, "\n"},
      {"2147483648\n", true, false, 2147483647, -1, "\n"},
      {"99999999999999999999999\n", true, false, 2147483647, -1, "\n"},
      {"-2147483648\n", true, false, -2147483647 - 1, 0, "\n"},
      {"-99999999999999\n", true, false, -2147483647 - 1, 0, "\n"},
      {"12", true, false, 12, 12, ""},
      // No number: the rest of the line stays for ClearScreen, or for a
      // prompt that does not clear.
      {"abc\nnext\n", false, false, 0, 0, "abc\nnext\n"},
      {"-\n5\n", false, false, 0, 0, "\n5\n"},
      {"+x\n5\n", false, false, 0, 0, "x\n5\n"},
      {"- 5\n6\n", false, false, 0, 0, " 5\n6\n"},
      {"", false, true, 0, 0, ""},
      {"\n \n\t", false, true, 0, 0, ""},
      {"-", false, true, 0, 0, ""},
  };
  for (const Row& row : kRows) {
    // PrintToString escapes line ends and tabs, so a failing row can be told from its neighbours.
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    MemoryTerminal terminal(row.input);
    Console console(terminal);
    const NumberEntry entry = console::ReadNumber(console);
    EXPECT_EQ(entry.hasNumber, row.hasNumber);
    EXPECT_EQ(entry.inputEnded, row.inputEnded);
    if (row.hasNumber) {
      EXPECT_EQ(entry.value, row.value);
      EXPECT_EQ(entry.low16, row.low16);
    }
    // This drains the terminal, so it has to come after the checks on the entry.
    EXPECT_EQ(Remainder(console), row.rest);
  }
}

// The line holds 1,048,576 nines. The value clamps, yet the digits past the limit are still
// consumed; otherwise the second read would find more nines instead of skipping the line feed and
// reaching 4.
TEST(ReadNumber, ReadsAHugeLineWithoutHoldingIt) {
  std::string input(1 << 20, '9');
  input += "\n4\n";
  MemoryTerminal terminal(input);
  Console console(terminal);
  EXPECT_EQ(console::ReadNumber(console).value, 2147483647);
  EXPECT_EQ(console::ReadNumber(console).value, 4);
}

TEST(ClearScreen, ThrowsAwayOnlyTheRestOfTheLineLeftByTheLastPrompt) {
  MemoryTerminal terminal("12abc\n34\n");
  Console console(terminal);
  EXPECT_EQ(console::ReadNumber(console).value, 12);
  // The first read left "abc" and its line feed pending, and this clear drops them along with
  // wiping the screen.
  console::ClearScreen(console);
  console::ClearScreen(console);  // a second clear must not eat the next line
  EXPECT_EQ(console::ReadNumber(console).value, 34);
  console.Flush();
  // Both clears send home and erase, although only the first had input to discard.
  EXPECT_EQ(terminal.output(), "\x1b[H\x1b[2J\x1b[H\x1b[2J");
}

TEST(ClearScreen, ThrowsAwayALineThatHeldNoNumber) {
  MemoryTerminal terminal("abc\n  -x\n7\n");
  Console console(terminal);
  EXPECT_FALSE(console::ReadNumber(console).hasNumber);
  console::ClearScreen(console);
  // The blanks and the sign are taken before the x stops the read, so just "x" and the line feed
  // remain to be discarded.
  EXPECT_FALSE(console::ReadNumber(console).hasNumber);
  console::DiscardRestOfLine(console);
  console::DiscardRestOfLine(console);  // nothing is left of that line: 7 stays
  EXPECT_EQ(console::ReadNumber(console).value, 7);
}

// WaitForLine takes the line feed too. If the console still thought a line was unfinished, the
// clear would swallow "Bob".
TEST(ClearScreen, AfterAWholeLineWasReadDiscardsNothing) {
  MemoryTerminal terminal("title\nBob\n");
  Console console(terminal);
  console::WaitForLine(console);
  console::ClearScreen(console);
  EXPECT_EQ(console::ReadTextLine(console, 19), "Bob");
}

// An empty line and the end of input differ: "\n" gives an empty string, no input gives no value.
TEST(ReadTextLine, StripsTheLineEndCutsLongLinesAndReportsTheEndOfInput) {
  struct Row {
    const char* input;
    std::size_t maxLength;
    const char* text;  // nullptr: input ended
    const char* next;  // the line after it, or nullptr
  };
  constexpr Row kRows[] = {
      {"Mike\nnext\n", 19, "Mike", "next"},
      {"Mike\r\nnext\n", 19, "Mike", "next"},
      {"Mi\rke\n", 19, "Mi\rke", nullptr},  // only a CR before the LF is a line end
      {"\n", 19, "", nullptr},
      {"abcdefghijklmnopqrstuvwxyz\nnext\n", 8, "abcdefgh", "next"},
      {"12345678\r\n", 8, "12345678", nullptr},  // the cut never keeps a line-end CR
      {"Bob", 19, "Bob", nullptr},
      {"Bob\r", 19, "Bob", nullptr},
      {"", 19, nullptr, nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    MemoryTerminal terminal(row.input);
    Console console(terminal);
    const std::optional<std::string> text = console::ReadTextLine(console, row.maxLength);
    if (row.text == nullptr) {
      EXPECT_FALSE(text.has_value());
    } else {
      EXPECT_EQ(text, std::string(row.text));
    }
    // The second read shows that the first took its whole line: the 18 letters cut from the
    // alphabet must not turn up here.
    const std::optional<std::string> next = console::ReadTextLine(console, 100);
    if (row.next == nullptr) {
      EXPECT_FALSE(next.has_value());
    } else {
      EXPECT_EQ(next, std::string(row.next));
    }
  }
}

TEST(WaitForLine, ReturnsAtTheEndOfInputAndTakesOneWholeLine) {
  MemoryTerminal terminal(std::string(100000, 'x') + "\n5\n");
  Console console(terminal);
  console::WaitForLine(console);
  EXPECT_EQ(console::ReadNumber(console).value, 5);
  // Satisfied by the line feed that ReadNumber left after 5, which uses up the input.
  console::WaitForLine(console);
  console::WaitForLine(console);  // at the end of input: returns at once
  EXPECT_TRUE(console::ReadNumber(console).inputEnded);
}

TEST(Console, SendsCollectedOutputInOneWriteBeforeWaitingForInput) {
  MemoryTerminal terminal("1\n2\n");
  Console console(terminal);
  console::ClearScreen(console);
  console.Print("%s %d\n", "line", 1);
  console.Write("Enter #:");
  // Nothing may reach the terminal before a read, so the clear, the line and the prompt arrive
  // together.
  EXPECT_EQ(terminal.writeCount(), 0);
  console::ReadNumber(console);
  EXPECT_EQ(terminal.writeCount(), 1);
  EXPECT_EQ(terminal.output(), support::Clear() + "line 1\nEnter #:");
  console::ReadNumber(console);  // nothing new to send
  EXPECT_EQ(terminal.writeCount(), 1);
}

TEST(Console, PrintsTextsLongerThanItsStackBuffer) {
  MemoryTerminal terminal;
  {
    // The inner scope ends the console's life, which sends the collected text before the output is
    // compared.
    Console console(terminal);
    console.Print("[%s]", std::string(3000, 'y').c_str());
  }
  EXPECT_EQ(terminal.output(), "[" + std::string(3000, 'y') + "]");
}

TEST(ReadTextLine, CutsTypedUtf8AtTheLengthInCharacters) {
  // Twenty-one accented letters, two bytes each as typed.
  std::string typed;
  for (int i = 0; i < 21; ++i) {
    typed += i % 2 == 0 ? "\xC3\xA9" : "\xC3\x9C";  // é Ü
  }
  MemoryTerminal terminal(typed + "\nnext\n");
  Console console(terminal, &kCodePage);
  const std::optional<std::string> text = console::ReadTextLine(console, 19);
  ASSERT_TRUE(text.has_value());
  // Nineteen letters are nine pairs of é (0x82) and Ü (0x9A) plus one more é. They took 38 bytes
  // to type, so a limit counted in typed bytes would cut far too early.
  EXPECT_EQ(*text, support::Repeated("\x82\x9A", 9) + "\x82");
  EXPECT_EQ(console::ReadTextLine(console, 19), "next");
}

// The sequences are cursor keys: left between 1 and 2, up before 7, left and Home within the name.
// Their final letters must not end a number or slip into the text.
TEST(LineInput, TakesNoKeySequenceIntoANumberOrAText) {
  MemoryTerminal terminal("1\x1b[D2\n\x1b[A7\nMi\x1b[Dke\x1bOH\n");
  Console console(terminal);
  EXPECT_EQ(console::ReadNumber(console).value, 12);
  console::DiscardRestOfLine(console);
  EXPECT_EQ(console::ReadNumber(console).value, 7);
  // ReadNumber would skip the line feed left after 7, but ReadTextLine would return it as an empty
  // line.
  console::DiscardRestOfLine(console);
  EXPECT_EQ(console::ReadTextLine(console, 19), "Mike");
}

TEST(Console, SendsTextBytesAsUtf8ToAUtf8TerminalAndNothingElseChanges) {
  const std::string text = "Jos\x82 M\x81ller \xFF\xDB\t?\n";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "bytes");
    MemoryTerminal terminal;
    {
      Console console(terminal, utf8 ? &kCodePage : nullptr);
      console::ClearScreen(console);
      // Adding 128 asks for blinking: the colour becomes SGR 5 for the blink and 93 for bright
      // yellow, the same bytes in both modes.
      console::SetForeground(console, 14 + 128);
      console.Print("%s|", text.c_str());
      console::ResetAttributes(console);
    }
    // 0xFF becomes a no-break space and 0xDB a full block, while the tab and the line feed go
    // through untouched.
    const std::string shown = utf8 ? "Jos\xC3\xA9 M\xC3\xBCller \xC2\xA0\xE2\x96\x88\t?\n" : text;
    EXPECT_EQ(terminal.output(), "\x1b[H\x1b[2J\x1b[5;93m" + shown + "|\x1b[0m");
  }
}

TEST(Console, KeepsOnlyTheLatestLinesOfAScreenThatGrowsWithoutEnd) {
  MemoryTerminal terminal;
  Console console(terminal);
  console::ClearScreen(console);
  console.Write("sheet\n");
  for (int i = 0; i < 20000; ++i) {
    console.Print("%d) Enter new JUMPING (50) :\n", i);
    // Flushing every round means the text has already been sent, so the limit is tested on the
    // kept copy and not on output still waiting.
    console.Flush();
  }
  const std::string& kept = console.keptScreen();
  EXPECT_LE(kept.size(), Console::kKeptScreenLimit);
  // Trimming must keep the clear at the front, or a redraw would start on a dirty screen. A digit
  // right after it shows that "sheet" is gone.
  EXPECT_TRUE(kept.starts_with(support::Clear() + "1")) << kept.substr(0, 40);
  EXPECT_TRUE(kept.ends_with("19999) Enter new JUMPING (50) :\n"));
}

}  // namespace
