// What the editors work on: the console, the open roster file, the chosen
// player and the record with its derived statistics as last loaded.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "roster/items.h"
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
  bool writeFailed = false;     // a write did not reach the file
};

// Before an entry is checked against the record: when the file was being
// replaced as the editor started, waits until that is done and loads the
// record again from the new file, which the entry will be written into.
void FollowTheFile(Session& session);

// Checks a number typed for item by the editors' rule, against the record
// of the file it goes into (FollowTheFile), and writes it (WriteEntry);
// false, with nothing written, when the rule refuses it.
bool WroteNumberEntry(Session& session, const roster::Item& item, std::int32_t value);

// Writes what an editor accepted into the player's record; a write that
// fails leaves the value as it was and is noted in the session (a field
// past the end of a short file, which is never written, is not).
void WriteEntry(Session& session, const roster::FieldWrite& write);

// How an editor ended: its value is in the file, or input ended first and
// nothing was written.
enum class EditOutcome { kWritten, kInputEnded };

}  // namespace editor
