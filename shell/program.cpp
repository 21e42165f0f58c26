#include "shell/program.h"

#include <cstdint>
#include <optional>

#include "editor/edit_menu.h"
#include "editor/session.h"
#include "sheet/derived_stats.h"
#include "sheet/player_sheet.h"
#include "shell/player_list.h"
#include "shell/title_screen.h"
#include "store/roster_file.h"
#include "store/roster_path.h"

namespace shell {
namespace {

// Every failure to open the roster gets these two messages, whatever the
// reason (no file, a read-only file, a directory of that name): the player's
// remedy is the same, to start the editor beside a rosters.dat it may change.
constexpr char kMissingFile[] = "What're you STUPID or something... Where's ROSTERS.DAT?\n\n";
constexpr char kMissingFileAdvice[] =
    "Are you sure you're in the right directory?\n\nAre you sure your head's screwed on "
    "straight?\n";

enum class SheetOutcome { kBackToList, kInputEnded };

// The sheet cycle of one player: load, show, edit, and again, until the sheet
// is left. The item number outlives the cycle: a line without a number at the
// sheet prompt takes the last item typed, for any player.
SheetOutcome RunSheetCycle(editor::Session& session, std::optional<std::int16_t>& item) {
  for (;;) {
    console::ClearScreen(session.console);
    session.record = store::LoadPlayerRecord(session.file, session.player);
    session.stats = sheet::ComputeDerivedStats(session.record);
    const console::NumberEntry entry =
        sheet::ShowMainSheet(session.console, session.record, session.stats);
    if (entry.inputEnded) {
      return SheetOutcome::kInputEnded;
    }
    if (entry.hasNumber) {
      item = entry.low16;
    }
    if (!item) {
      return SheetOutcome::kBackToList;  // nothing typed yet at any sheet prompt
    }
    switch (editor::SelectItem(*item, session)) {
      case editor::ItemOutcome::kBackToList:
        return SheetOutcome::kBackToList;
      case editor::ItemOutcome::kInputEnded:
        return SheetOutcome::kInputEnded;
      case editor::ItemOutcome::kWritten:
        break;  // reload what the file now holds
    }
  }
}

}  // namespace

int RunProgram(console::Console& console, const std::optional<std::string>& rosterPath,
               std::string* failure) {
  console::ClearScreen(console);
  ShowTitleScreen(console);
  console::WaitForLine(console);
  console::ClearScreen(console);

  // The screen shows the two messages for every cause; the reason goes to
  // the caller, for standard error.
  std::string error;
  const std::optional<std::string> path = rosterPath ? rosterPath : store::FindRosterFile(&error);
  std::optional<store::RosterFile> file;
  if (path) {
    // Opened beside other programs that write in place, under the shared
    // lock, so that the command-line tool does not replace the file under
    // the editor (store/roster_file.h).
    file = store::OpenRosterFileInPlace(*path, &error);
    if (!file && !error.starts_with(*path + ": cannot be read: ")) {
      error = store::DescribeOpeningFailure(*path);
    }
  } else {
    error += " (halvorsquint FILE)";
  }
  if (!file) {
    if (failure != nullptr) {
      *failure = error;
    }
    console.Write(kMissingFile);
    console.Write(kMissingFileAdvice);
    console::ShowCursor(console);
    console.Flush();
    return 1;
  }

  editor::Session session{console, *file, 1, {}, {}};
  std::int16_t player = 0;
  std::optional<std::int16_t> item;
  for (;;) {
    console::ClearScreen(console);
    console.Write(PlayerListText(*file));
    const console::NumberEntry entry = console::ReadNumber(console);
    if (entry.inputEnded) {
      break;
    }
    if (entry.hasNumber) {
      player = entry.low16;
    }
    if (player == 0) {
      break;
    }
    // A negative number, like one above 14, names no record: the list comes again.
    if (player < 1 || player > kListedPlayers) {
      continue;
    }
    session.player = player;
    if (RunSheetCycle(session, item) == SheetOutcome::kInputEnded) {
      break;
    }
  }

  console::ShowCursor(console);
  file->Close();
  console::ClearScreen(console);
  ShowCreditsScreen(console);
  console.Flush();
  if (session.writeFailed) {
    // The screens went on as if it had been written: the end says so.
    if (failure != nullptr) {
      *failure = *path + ": a change could not be written; the file keeps the old value";
    }
    return 1;
  }
  return 0;
}

}  // namespace shell
