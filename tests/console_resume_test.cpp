// The redraw after a stop, rendered: a terminal that saw the screen, the
// stop and the redraw shows what one without the stop shows.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "console/sequences.h"
#include "roster/code_page.h"
#include "tests/support/terminal_screen.h"
#include "tests/support/text_helpers.h"

namespace {

using console::Console;
using console::MemoryTerminal;
using console::NumberEntry;

constexpr console::CodePage kCodePage{roster::CodePageCharacter, roster::CodePageByte};

// A terminal on which the program is stopped and continued just before the
// input byte at a given place: meanwhile the shell restores the terminal and
// writes its own lines, as a person sees it after Ctrl-Z, jobs and fg.
class StoppedTerminal : public MemoryTerminal {
 public:
  StoppedTerminal(std::string input, std::size_t stopAt) : MemoryTerminal(std::move(input)) {
    ResumeBefore(stopAt);
  }
  int ReadByte() override {
    const int byte = MemoryTerminal::ReadByte();
    if (byte == kResumed) {
      Write(std::string(console::sequences::kRestoreTerminal) +
            "\r\n[1]+  Stopped    halvorsquint\r\n$ jobs\r\n$ fg\r\n");
    }
    return byte;
  }
};

// The screens of a short session: a title that hides the cursor, the list, then
// the sheet of a player, on a terminal where the program may be stopped.
void Session(MemoryTerminal& terminal, const console::CodePage* codePage) {
  Console console(terminal, codePage);
  console.Write("before the first clear: never shown again");
  console::ClearScreen(console);
  console::SetForeground(console, 15);
  console.Write("Title");
  console::ResetAttributes(console);
  console::HideCursor(console);
  console::WaitForLine(console);
  console::ClearScreen(console);
  console.Write("  1)Jos\x82 M\x81ller\nEnter #:");
  const NumberEntry player = console::ReadNumber(console);
  console::ClearScreen(console);
  console.Print("player %d\n", player.value);
  for (int i = 0; i < 30; ++i) {
    console.Print("%d) Enter new JUMPING (50) :", i);  // asked again below, no clear
  }
  console::ReadNumber(console);
}

TEST(Console, WritesTheLastScreenAgainAfterTheProgramWasContinued) {
  const std::string input = "\n1\n2\n";
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "bytes");
    const console::CodePage* codePage = utf8 ? &kCodePage : nullptr;
    MemoryTerminal plain(input);
    Session(plain, codePage);
    // Stopped at the title, in the middle of a line at the list, and at the
    // last prompt, the terminal ends up showing the same as without a stop.
    for (const std::size_t stopAt : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
      SCOPED_TRACE(stopAt);
      StoppedTerminal stopped(input, stopAt);
      Session(stopped, codePage);
      support::TerminalScreen expected;
      expected.Feed(plain.output());
      support::TerminalScreen shown;
      shown.Feed(stopped.output());
      EXPECT_EQ(shown.ScreenText(), expected.ScreenText());
      EXPECT_EQ(shown.CursorPosition(), expected.CursorPosition());
      EXPECT_FALSE(shown.CursorVisible());
      EXPECT_EQ(shown.Pen(), expected.Pen());
      EXPECT_EQ(support::Count(stopped.output(), "never shown"), 1);
    }
  }
}

}  // namespace
