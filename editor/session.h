// What the editors work on: the console, the open roster file, the chosen
// player and the record with its derived statistics as last loaded.
#pragma once

#include "console/console.h"
#include "roster/player_record.h"
#include "sheet/derived_stats.h"
#include "store/roster_file.h"

namespace editor {

struct Session {
  console::Console& console;
  store::RosterFile& file;
  int player = 1;               // 1 to 14
  roster::PlayerRecord record;  // as last loaded; the editors never change the file through it
  sheet::DerivedStats stats;    // of that load
};

// How an editor ended: its value is in the file, or input ended first and
// nothing was written.
enum class EditOutcome { kWritten, kInputEnded };

}  // namespace editor
