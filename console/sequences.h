// Every control sequence the program sends, each under its own name (ECMA-48
// and the xterm extensions every modern terminal understands):
//   HomeCursor        ESC [ H         cursor to the top left corner
//   EraseScreen       ESC [ 2 J       blank the whole screen
//   CursorTo          ESC [ r ; c H   cursor to row r, column c (1-based)
//   HideCursorShape   ESC [ ? 25 l    hide the text cursor
//   ShowCursorShape   ESC [ ? 25 h    show the text cursor
//   ResetRendition    ESC [ 0 m       the terminal's normal colours and attributes
//   ForegroundRendition  ESC [ 5|25 ; 30-37|90-97 m   blink on or off, PC colour
//   BackgroundRendition  ESC [ 40-47 m                 PC colour 0 to 7
#pragma once

#include <string>

namespace console::sequences {

std::string HomeCursor();
std::string EraseScreen();
std::string CursorTo(int column, int row);
std::string HideCursorShape();
std::string ShowCursorShape();
std::string ResetRendition();
// colour is a PC text-mode foreground 0 to 15, plus 128 to blink.
std::string ForegroundRendition(int colour);
// colour is a PC text-mode background 0 to 7.
std::string BackgroundRendition(int colour);

}  // namespace console::sequences

namespace console::sequences {

// Shows the cursor and resets the attributes, as one literal, for the signal
// handler, which may not build strings.
inline constexpr char kRestoreTerminal[] = "\x1b[?25h\x1b[0m";

}  // namespace console::sequences
