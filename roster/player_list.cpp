#include "roster/player_list.h"

#include <cstdio>

#include "roster/player_layout.h"

namespace roster {

std::string PlayerListText(const RosterFile& file) {
  // One read brings all fourteen records; the names are taken from it.
  unsigned char records[kListedPlayers * kRecordSize];
  const int count = file.ReadAt(0, records, kListedPlayers * kRecordSize);
  std::string text =
      "Kelvarronix  Halvorsquint           by Tollerbrandt\n"
      "----------------------------------------------------\n";
  for (int player = 1; player <= kListedPlayers; ++player) {
    char number[16];  // room for any int, so the compiler sees no truncation
    std::snprintf(number, sizeof number, "%3d)", player);
    const unsigned char* record = records + (player - 1) * kRecordSize;
    const int inRecord = count - (player - 1) * kRecordSize;
    text += number + ShownTextField(record, inRecord, layout::firstName) + " " +
            ShownTextField(record, inRecord, layout::lastName) + "    \n";
  }
  text +=
      "------------------------------------------------------\n"
      "Enter Player # to edit or 0 to exit\n"
      "Enter #:";
  return text;
}

}  // namespace roster
