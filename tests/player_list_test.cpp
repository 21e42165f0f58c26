#include "shell/player_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_roster.h"

namespace {

// Players count from 1, so player 3 starts at byte 382 and its first name at 474. A name may have
// at most 20 characters: the padding count is unsigned and would wrap below zero.
void PutName(std::string& bytes, int player, std::string_view first, std::string_view last) {
  const std::size_t base = static_cast<std::size_t>(player - 1) * 191;
  bytes.replace(base + 92, 20, std::string(first).append(20 - first.size(), '\0'));
  bytes.replace(base + 72, 20, std::string(last).append(20 - last.size(), '\0'));
}

TEST(PlayerListText, NumbersFourteenNamesBetweenItsHeaderAndPrompt) {
  std::string bytes(20 * 191, 'x');
  for (int player = 1; player <= 20; ++player) {
    PutName(bytes, player, "F" + std::to_string(player), "L" + std::to_string(player));
  }
  PutName(bytes, 3, "Mike", "Jones");
  PutName(bytes, 4, "", "Solo");
  PutName(bytes, 5, "", "");
  // Player 6's first name fills all 20 bytes: only 18 are shown.
  bytes.replace(5 * 191 + 92, 20, "ABCDEFGHIJKLMNOPQRST");
  support::TempRoster roster(bytes);
  const store::RosterFile file = roster.Open();

  const std::string expected =
      "Kelvarronix  Halvorsquint           by Tollerbrandt\n"
      "----------------------------------------------------\n"
      "  1)F1 L1    \n"
      "  2)F2 L2    \n"
      "  3)Mike Jones    \n"
      "  4) Solo    \n"
      "  5)     \n"
      "  6)ABCDEFGHIJKLMNOPQR L6    \n"
      "  7)F7 L7    \n"
      "  8)F8 L8    \n"
      "  9)F9 L9    \n"
      " 10)F10 L10    \n"
      " 11)F11 L11    \n"
      " 12)F12 L12    \n"
      " 13)F13 L13    \n"
      " 14)F14 L14    \n"
      "------------------------------------------------------\n"
      "Enter Player # to edit or 0 to exit\n"
      "Enter #:";
  EXPECT_EQ(shell::PlayerListText(file), expected);
}

TEST(PlayerListText, ShowsRecordsPastTheEndOfAShortFileWithEmptyNames) {
  std::string bytes(191 + 100, '\0');
  PutName(bytes, 1, "Ann", "Lee");
  bytes.replace(191 + 72, 5, "Pike\0", 5);  // record 2 holds its last name only
  support::TempRoster roster(bytes);
  const store::RosterFile file = roster.Open();
  const std::string text = shell::PlayerListText(file);
  EXPECT_NE(text.find("  1)Ann Lee    \n  2) Pike    \n  3)     \n"), std::string::npos);
  EXPECT_NE(text.find(" 14)     \n---"), std::string::npos);
}

}  // namespace
