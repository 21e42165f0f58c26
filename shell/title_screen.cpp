#include "shell/title_screen.h"

#include "shell/build_settings.h"

namespace shell {
namespace {

// PC text-mode colours.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBlinking = 128;

constexpr console::Window kTitleBox{22, 4, 50, 14};
constexpr console::Window kCreditsBox{19, 4, 59, 17};

}  // namespace

void ShowTitleScreen(console::Console& console) {
  // The prompt keeps the background the terminal started with.
  console::SetForeground(console, kWhite + kBlinking);
  console::MoveCursor(console, 25, 15);
  // The line feeds only move down, so the words begin at column 25 of row 22.
  console::WriteText(console, "\n\n\n\n\n\n\nHit Any Key to Continue");
  console::SetForeground(console, kLightGrey);
  console::MoveCursor(console, 16, 18);
  console::WriteText(console, build_settings::kNoticeLine);

  console::OpenWindow(console, kTitleBox);
  console::SetBackground(console, kBlue);
  console::ClearWindow(console);
  console::SetForeground(console, kLightRed);
  console::MoveCursor(console, 10, 2);
  console::WriteText(console, "Kelvarronix");
  console::SetForeground(console, kYellow);
  console::MoveCursor(console, 7, 3);
  console::WriteText(console, "Halvorsquint");
  console::MoveCursor(console, 10, 5);
  console::WriteText(console, "Version");
  console::SetForeground(console, kLightRed);
  console::WriteText(console, " 1.0");
  console::MoveCursor(console, 14, 8);
  console::SetForeground(console, kYellow);
  console::WriteText(console, "by");
  console::MoveCursor(console, 9, 10);
  console::WriteText(console, "Tollerbrandt");

  // Back to the terminal's own colours before anything clears the screen: a
  // clear with the blue background still set would paint the whole screen blue.
  console::ResetAttributes(console);
  console::HideCursor(console);
}

void ShowCreditsScreen(console::Console& console) {
  // The title's window is still in force: a notice longer than its right edge
  // (column 50) would go on at its left edge (column 22) of the next row.
  console::SetBackground(console, kBlack);
  console::SetForeground(console, kLightGrey);
  console::WriteText(console, build_settings::kNoticeLine);

  console::OpenWindow(console, kCreditsBox);
  console::SetBackground(console, kBlue);
  console::ClearWindow(console);
  console::SetForeground(console, kLightRed);
  console::MoveCursor(console, 5, 2);
  console::WriteText(console, "Kelvarronix");
  console::SetForeground(console, kYellow);
  console::WriteText(console, " Halvorsquint");
  console::SetForeground(console, kLightRed);
  console::WriteText(console, " v1.0");
  console::MoveCursor(console, 13, 3);
  console::SetForeground(console, kYellow);
  console::WriteText(console, "by Tollerbrandt");
  console::MoveCursor(console, 10, 5);
  console::WriteText(console, "Questions or Comments?");
  console::MoveCursor(console, 17, 6);
  console::WriteText(console, " email:");
  console::MoveCursor(console, 8, 7);
  console::SetForeground(console, kWhite);
  console::WriteText(console, build_settings::kContactEmail);
  console::SetForeground(console, kYellow);
  console::MoveCursor(console, 3, 10);
  console::WriteText(console, "This Editor and any Updates or Newer");
  console::MoveCursor(console, 8, 11);
  console::WriteText(console, "Versions can be found at:");
  console::MoveCursor(console, 4, 13);
  console::SetForeground(console, kWhite);
  console::WriteText(console, build_settings::kWebAddress);

  // The shell goes on in its own colours; the cursor stays right after the
  // web address, with no line end after it.
  console::ResetAttributes(console);
}

}  // namespace shell
