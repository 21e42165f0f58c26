#include "roster/player_list.h"

#include <cstdio>

#include "roster/player_layout.h"

namespace roster {

std::string PlayerListText(const RosterFile& file) {
  std::string text =
      "Kelvarronix  Halvorsquint           by Tollerbrandt\n"
      "----------------------------------------------------\n";
  for (int player = 1; player <= kListedPlayers; ++player) {
    const std::string first =
        ReadTextField(file, player, layout::firstName.offset, layout::firstName.readWidth);
    const std::string last =
        ReadTextField(file, player, layout::lastName.offset, layout::lastName.readWidth);
    char number[8];
    std::snprintf(number, sizeof number, "%3d)", player);
    text += number + first + " " + last + "    \n";
  }
  text +=
      "------------------------------------------------------\n"
      "Enter Player # to edit or 0 to exit\n"
      "Enter #:";
  return text;
}

}  // namespace roster
