/*
 * Builds the control sequences as strings on a shared prefix, translating PC colour numbers to
 * ANSI ones for the two colour renditions.
 */
#include "console/sequences.h"

namespace console::sequences {
namespace {

constexpr char kCsi[] = "\x1b[";

// PC text-mode colour numbers in ANSI order: PC 1 is blue, ANSI 1 is red.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string HomeCursor() {
  return std::string(kCsi) + "H";
}
std::string EraseScreen() {
  return std::string(kCsi) + "2J";
}

std::string CursorTo(int column, int row) {
  // The arguments come column first, but the sequence takes the row first.
  return std::string(kCsi) + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string HideCursorShape() {
  return std::string(kCsi) + "?25l";
}
std::string ShowCursorShape() {
  return std::string(kCsi) + "?25h";
}
std::string ResetRendition() {
  return std::string(kCsi) + "0m";
}

std::string ForegroundRendition(int colour) {
  const bool blink = (colour & 128) != 0;
  const int pc = colour & 15;
  // Colours 8 to 15 are the bright forms of 0 to 7: 12 gives 90 + 1, so 91.
  const int ansi = (pc < 8 ? 30 : 90) + kAnsiOfPc[pc & 7];
  return std::string(kCsi) + (blink ? "5;" : "25;") + std::to_string(ansi) + "m";
}

std::string BackgroundRendition(int colour) {
  return std::string(kCsi) + std::to_string(40 + kAnsiOfPc[colour & 7]) + "m";
}

}  // namespace console::sequences
