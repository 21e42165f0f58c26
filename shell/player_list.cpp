#include "shell/player_list.h"

#include <cstdio>

#include "roster/player_layout.h"
#include "roster/player_record.h"

namespace shell {

std::string PlayerListText(const store::RosterFile& file) {
  // One read brings all fourteen records; the names are taken from it.
  unsigned char records[kListedPlayers * roster::kRecordSize];
  const int count = file.ReadAt(0, records, kListedPlayers * roster::kRecordSize);
  std::string text =
      "Kelvarronix  Halvorsquint           by Tollerbrandt\n"
      "----------------------------------------------------\n";
  for (int player = 1; player <= kListedPlayers; ++player) {
    char number[16];  // room for any int, so the compiler sees no truncation
    std::snprintf(number, sizeof number, "%3d)", player);
    const unsigned char* record = records + (player - 1) * roster::kRecordSize;
    const int inRecord = count - (player - 1) * roster::kRecordSize;
    text += number + roster::ShownTextField(record, inRecord, roster::layout::firstName) + " " +
            roster::ShownTextField(record, inRecord, roster::layout::lastName) + "    \n";
  }
  text +=
      "------------------------------------------------------\n"
      "Enter Player # to edit or 0 to exit\n"
      "Enter #:";
  return text;
}

}  // namespace shell
