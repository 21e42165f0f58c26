// The text window, colours and cursor of the title and credits screens, as a
// terminal shows what the console writes.

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "roster/code_page.h"
#include "tests/support/terminal_screen.h"

namespace {

using console::Window;
using support::kDefaultColour;
using support::ScreenCell;
using support::ScreenPosition;
using support::TerminalScreen;

// Left, top, right and bottom, counted from 1 with both edges included: 50 - 22 + 1 = 29 columns
// and 14 - 4 + 1 = 11 rows.
constexpr Window kTitleBox{22, 4, 50, 14};
// 41 columns by 14 rows, counted the same way.
constexpr Window kCreditsBox{19, 4, 59, 17};
constexpr int kBluePalette = 4;     // SGR 44
// SGR 90 to 97 select the bright entries 8 to 15, so 93 is 8 + 3 = 11.
constexpr int kYellowPalette = 11;  // SGR 93

// A console over a MemoryTerminal, and a terminal screen showing what it wrote.
struct Drawing {
  // Declared before the console, which is built on it and destroyed first.
  console::MemoryTerminal terminal;
  console::Console console{terminal};
  TerminalScreen screen;

  // Sends what the console has collected and feeds it to the screen, which builds up over
  // successive calls. The output is then cleared so that no byte is fed twice. The result refers
  // to the member, so a test can keep it and see later renders through it.
  const TerminalScreen& Render() {
    console.Flush();
    screen.Feed(terminal.output());
    terminal.ClearOutput();
    return screen;
  }
  // The position the console itself keeps, in screen coordinates. Comparing it with the terminal's
  // cursor shows that the two have not drifted apart.
  ScreenPosition ConsoleCursor() const { return {console.screen.column, console.screen.row}; }
};

std::string Blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

TEST(WriteText, GoesOnAtTheWindowsLeftEdgeOnTheNextRowPastItsRightEdge) {
  Drawing drawing;
  console::OpenWindow(drawing.console, kTitleBox);
  // Window column 25 is screen column 22 + 25 - 1 = 46, so "abcde" fills 46 to 50 and "fghij"
  // starts at column 22 one row down.
  console::MoveCursor(drawing.console, 25, 1);  // five columns before the right edge
  console::WriteText(drawing.console, "abcdefghij");
  const TerminalScreen& screen = drawing.Render();
  EXPECT_EQ(screen.RowText(4), Blanks(45) + "abcde");
  EXPECT_EQ(screen.RowText(5), Blanks(21) + "fghij");
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{27, 5}));
  EXPECT_EQ(drawing.ConsoleCursor(), (ScreenPosition{27, 5}));

  // A text that ends on the right edge leaves the cursor right after it; the
  // next character goes on at the next row's left edge.
  console::MoveCursor(drawing.console, 1, 3);
  // Exactly the window's width. The cursor rests at column 51, outside the window, because the
  // wrap waits for another character.
  console::WriteText(drawing.console, std::string(29, 'w'));
  drawing.Render();
  EXPECT_EQ(screen.RowText(6), Blanks(21) + std::string(29, 'w'));
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{51, 6}));
  console::WriteText(drawing.console, "X");
  drawing.Render();
  EXPECT_EQ(screen.RowText(7), Blanks(21) + "X");
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{23, 7}));
}

TEST(WriteText, MovesOneRowDownInTheSameColumnAtALineFeed) {
  Drawing drawing;
  console::MoveCursor(drawing.console, 25, 15);  // no window set: the whole screen
  // Seven line feeds lead from row 15 to row 22. The column stays 25, as no carriage return is
  // implied.
  console::WriteText(drawing.console, "\n\n\n\n\n\n\nHit");
  const TerminalScreen& screen = drawing.Render();
  for (int row = 15; row <= 21; ++row) {
    EXPECT_EQ(screen.RowText(row), "") << "row " << row;
  }
  EXPECT_EQ(screen.RowText(22), Blanks(24) + "Hit");
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{28, 22}));

  console::OpenWindow(drawing.console, kCreditsBox);
  console::MoveCursor(drawing.console, 5, 2);
  // Starts at screen column 19 + 5 - 1 = 23. After "ab" the cursor is at column 25, and that is
  // where "cd" begins a row lower.
  console::WriteText(drawing.console, "ab\ncd");
  drawing.Render();
  EXPECT_EQ(screen.RowText(5), Blanks(22) + "ab");
  EXPECT_EQ(screen.RowText(6), Blanks(24) + "cd");
}

TEST(WriteText, StaysOnTheBottomRowPastItAndNeverScrolls) {
  Drawing drawing;
  console::OpenWindow(drawing.console, kTitleBox);
  console::MoveCursor(drawing.console, 1, 10);  // screen row 13, above the bottom row
  console::WriteText(drawing.console, "above");
  console::MoveCursor(drawing.console, 1, 11);  // the bottom row, screen row 14
  // On the bottom row both line feeds leave the cursor where it is, so "cd" follows "ab" directly.
  // The "above" line would move or vanish if the window scrolled.
  console::WriteText(drawing.console, "ab\n\ncd");
  const TerminalScreen& screen = drawing.Render();
  EXPECT_EQ(screen.RowText(13), Blanks(21) + "above");
  EXPECT_EQ(screen.RowText(14), Blanks(21) + "abcd");
  EXPECT_EQ(screen.RowText(15), "");
  EXPECT_EQ(screen.RowText(16), "");
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{26, 14}));
  EXPECT_EQ(drawing.ConsoleCursor(), (ScreenPosition{26, 14}));

  // Past the right edge of the bottom row the text goes on at its left edge.
  console::MoveCursor(drawing.console, 27, 11);
  // Window column 27 is screen column 48: x, y and z fill 48 to 50, then W wraps within the same
  // row and overwrites the a at column 22.
  console::WriteText(drawing.console, "xyzW");
  drawing.Render();
  EXPECT_EQ(screen.RowText(13), Blanks(21) + "above");
  EXPECT_EQ(screen.RowText(14), Blanks(21) + "Wbcd" + Blanks(22) + "xyz");
  EXPECT_EQ(screen.RowText(15), "");
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{23, 14}));
  EXPECT_EQ(drawing.ConsoleCursor(), (ScreenPosition{23, 14}));

  // Before any window is set the bottom row is the screen's last.
  Drawing whole;
  console::WriteText(whole.console, "top");
  console::MoveCursor(whole.console, 1, 25);
  // With no window the limits are those of the 80 by 25 screen, so a line feed on row 25 must not
  // scroll "top" away.
  console::WriteText(whole.console, "ab\ncd");
  const TerminalScreen& wholeScreen = whole.Render();
  EXPECT_EQ(wholeScreen.RowText(1), "top");
  EXPECT_EQ(wholeScreen.RowText(25), "abcd");
  EXPECT_EQ(whole.ConsoleCursor(), (ScreenPosition{5, 25}));
}

TEST(MoveCursor, CountsFromTheWindowAndIgnoresAPositionOutsideIt) {
  struct Row {
    int column;
    int row;
    ScreenPosition written;  // where the following text lands
  };
  constexpr Row kRows[] = {
      {1, 1, {22, 4}},  {29, 11, {50, 14}}, {10, 5, {31, 8}}, {0, 1, {24, 5}},   {1, 0, {24, 5}},
      {30, 1, {24, 5}}, {1, 12, {24, 5}},   {-3, 2, {24, 5}}, {81, 26, {24, 5}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "(" << row.column << ", " << row.row << ")");
    Drawing drawing;
    console::OpenWindow(drawing.console, kTitleBox);
    // A starting place away from the corner and the edges tells an ignored move from one that
    // homes or clamps.
    console::MoveCursor(drawing.console, 3, 2);  // screen column 24, row 5
    console::MoveCursor(drawing.console, row.column, row.row);
    console::WriteText(drawing.console, "X");
    const TerminalScreen& screen = drawing.Render();
    EXPECT_EQ(screen.Cell(row.written.column, row.written.row).character, U'X');
  }
}

TEST(ClearWindow, FillsExactlyTheWindowWithBlanksInTheBackgroundAndHomesTheCursor) {
  Drawing drawing;
  // Written before any colour is set, so cells outside the window must still show the default
  // background afterwards. The 2000 characters end on the last cell without scrolling.
  console::WriteText(drawing.console, std::string(80 * 25, 'x'));  // fill the whole screen
  console::SetForeground(drawing.console, 14);
  // The background has to be chosen before ClearWindow, which fills with the current one.
  console::SetBackground(drawing.console, 1);
  console::OpenWindow(drawing.console, kTitleBox);
  console::ClearWindow(drawing.console);
  const TerminalScreen& screen = drawing.Render();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE(testing::Message() << "(" << column << ", " << row << ")");
      // The window's edges belong to it, so a fill one cell too small or too large fails here.
      const bool inside = column >= 22 && column <= 50 && row >= 4 && row <= 14;
      const ScreenCell cell = screen.Cell(column, row);
      EXPECT_EQ(cell.character, inside ? U' ' : U'x');
      EXPECT_EQ(cell.background, inside ? kBluePalette : kDefaultColour);
    }
  }
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{22, 4}));

  console::WriteText(drawing.console, "K");  // the foreground set before the background holds
  drawing.Render();
  // PC colour 14 shows as palette entry 11 and background 1 as entry 4; setting the second must
  // not reset the first.
  EXPECT_EQ(screen.Cell(22, 4), (ScreenCell{U'K', kYellowPalette, kBluePalette, false, false}));
}

TEST(ClearScreen, HomesTheCursorOnTheWholeScreenAndKeepsTheWindow) {
  Drawing drawing;
  console::OpenWindow(drawing.console, kTitleBox);
  console::ClearScreen(drawing.console);
  // From the top left corner the text runs to the window's right edge, then
  // goes on at its left edge.
  console::WriteText(drawing.console, std::string(50, 'n') + "WRAP");
  const TerminalScreen& screen = drawing.Render();
  EXPECT_EQ(screen.RowText(1), std::string(50, 'n'));
  EXPECT_EQ(screen.RowText(2), Blanks(21) + "WRAP");
  // Landing on screen position (22, 4) proves that the window outlived the clear.
  console::MoveCursor(drawing.console, 1, 1);
  console::WriteText(drawing.console, "C");
  drawing.Render();
  EXPECT_EQ(screen.Cell(22, 4).character, U'C');
}

// The palette entry a terminal shows for each PC colour 0 to 15.
constexpr int kPaletteOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(Colours, EachPcColourShowsAsItsCounterpartAndTheOtherColourIsKept) {
  Drawing drawing;
  console::SetBackground(drawing.console, 1);
  // Row 1 takes the plain foregrounds and row 2 the same colours with 128 added for blinking, all
  // on one background that must survive every change.
  for (int colour = 0; colour < 16; ++colour) {
    console::SetForeground(drawing.console, colour);
    console::MoveCursor(drawing.console, colour + 1, 1);
    console::WriteText(drawing.console, "f");
    console::SetForeground(drawing.console, colour + 128);
    console::MoveCursor(drawing.console, colour + 1, 2);
    console::WriteText(drawing.console, "b");
  }
  // 143 is 128 + 15, blinking bright white. It is set once, so the eight background changes below
  // must leave both colour and blink alone.
  console::SetForeground(drawing.console, 143);
  for (int colour = 0; colour < 8; ++colour) {
    console::SetBackground(drawing.console, colour);
    console::MoveCursor(drawing.console, colour + 1, 3);
    console::WriteText(drawing.console, "g");
  }
  const TerminalScreen& screen = drawing.Render();
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE("PC colour " + std::to_string(colour));
    // PC colours keep blue in bit 0 and red in bit 2, while the terminal palette has them the
    // other way round: 1 becomes 4 and 6 becomes 3. Green and the brightness bit stay put, so 9
    // becomes 12.
    const int palette = kPaletteOfPc[colour];
    EXPECT_EQ(screen.Cell(colour + 1, 1), (ScreenCell{U'f', palette, kBluePalette, false, false}));
    EXPECT_EQ(screen.Cell(colour + 1, 2), (ScreenCell{U'b', palette, kBluePalette, true, false}));
    if (colour < 8) {
      EXPECT_EQ(screen.Cell(colour + 1, 3), (ScreenCell{U'g', 15, palette, true, false}));
    }
  }
}

TEST(CursorAndAttributes, HideShowAndResetActOnTheTerminal) {
  Drawing drawing;
  console::HideCursor(drawing.console);
  // Checked in a render of its own, since the later ShowCursor would hide a failure to hide the
  // cursor.
  EXPECT_FALSE(drawing.Render().CursorVisible());
  // 140 is 128 + 12, so the reset has a blink to undo as well as two colours.
  console::SetForeground(drawing.console, 140);
  console::SetBackground(drawing.console, 4);
  console::ResetAttributes(drawing.console);
  console::ShowCursor(drawing.console);
  const TerminalScreen& screen = drawing.Render();
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.Pen(), ScreenCell{});
}

TEST(WriteText, CountsOneColumnPerCharacterOnAUtf8Terminal) {
  constexpr console::CodePage kCodePage{roster::CodePageCharacter, roster::CodePageByte};
  console::MemoryTerminal terminal;
  // Built by hand because the console in Drawing has no code page.
  console::Console console(terminal, &kCodePage);
  console::OpenWindow(console, kTitleBox);
  console::MoveCursor(console, 26, 1);  // four columns before the right edge
  // The first four characters fill columns 47 to 50 although they are sent as nine bytes; counting
  // bytes would wrap too soon. The other three take columns 22 to 24 of the next row.
  console::WriteText(console, "\x82\x81\xDB\xFF\x9A\x90x");
  console.Flush();
  TerminalScreen screen;
  screen.Feed(terminal.output());
  EXPECT_EQ(screen.RowText(4), Blanks(46) + "\xC3\xA9\xC3\xBC\xE2\x96\x88\xC2\xA0");
  EXPECT_EQ(screen.RowText(5), Blanks(21) + "\xC3\x9C\xC3\x89x");
  EXPECT_EQ(screen.CursorPosition(), (ScreenPosition{25, 5}));
  // The console's own count must agree with the terminal's, or later wraps would fall in the wrong
  // column.
  EXPECT_EQ((ScreenPosition{console.screen.column, console.screen.row}), (ScreenPosition{25, 5}));
}

}  // namespace
