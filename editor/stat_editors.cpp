#include "editor/stat_editors.h"

#include "console/console.h"
#include "editor/player_sheet.h"
#include "roster/player_layout.h"
#include "roster/player_record.h"
#include "roster/roster_file.h"

namespace editor {
namespace {

namespace layout = roster::layout;
using roster::PlayerRecord;

// One row per statistics editor; the behaviour they share is RunStatEditor.
struct StatEditor {
  int item;                          // number on the sheet
  const char* prompt;                // printf format; %d is the current value
  roster::Field field;               // where the value lives
  int limit;                         // largest entry accepted...
  int PlayerRecord::*per = nullptr;  // ...times this field as loaded, when set
  // When set, the value read from the file is shown on the editor sheet in
  // place of this field as loaded (the sheet's YEARS PRO line of item 6).
  int PlayerRecord::*shownOnSheet = nullptr;
};

constexpr StatEditor kStatEditors[] = {
    {6, "6) Enter new value for Years Pro (%d) :", layout::yearsPro, 255, nullptr,
     &PlayerRecord::yearsPro},
    {7, "7) Enter new value for Games Played (%d) :", layout::gamesPlayed, 255},
    {8, "8) Enter new value for Minutes Played (%d) :", layout::minutes, 9999},
    {9, "9) Enter new value for FGA (%d) :", layout::fgAttempted, 60000},
    {10, "10) Enter new value for FGM (%d) :", layout::fgMade, 1, &PlayerRecord::fgAttempted},
    {11, "11) Enter new value for 3PA (%d) :", layout::threesAttempted, 60000},
    {12, "12) Enter new value for 3PM (%d) :", layout::threesMade, 1,
     &PlayerRecord::threesAttempted},
    {13, "13) Enter new value for FTA (%d) :", layout::ftAttempted, 60000},
    {14, "14) Enter new value for FTM (%d) :", layout::ftMade, 1, &PlayerRecord::ftAttempted},
    {15, "15) Enter new value for ORB (%d) :", layout::offRebounds, 60000},
    {16, "16) Enter new value for DRB (%d) :", layout::defRebounds, 60000},
    {17, "17) Enter new value for ASSISTS (%d) :", layout::assists, 50000},
    // Six fouls for every game played.
    {18, "18) Enter new value for PERSONAL FOULS (%d) :", layout::personalFouls, 6,
     &PlayerRecord::gamesPlayed},
    {19, "19) Enter new value for DISQUALIFICATIONS (%d) :", layout::disqualifications, 1,
     &PlayerRecord::gamesPlayed},
    {20, "20) Enter new value for STEALS (%d) :", layout::steals, 50000},
    {21, "21) Enter new value for BLOCKS (%d) :", layout::blocks, 50000},
    {22, "22) Enter new value for TURNOVERS (%d) :", layout::turnovers, 50000},
};

// Asks until an entry passes the limit, then writes it. A refused entry, or a
// line without a number, starts the cycle again; the end of input writes
// nothing. The limits above 32767 only make sense on the whole 32-bit entry:
// 70000 is refused although its low 16 bits would pass.
EditOutcome RunStatEditor(const StatEditor& editor, Session& session) {
  // A limit naming another field takes it as loaded, not as the file holds it
  // now, so lowering FGA does not lower what FGM accepts until the reload.
  const int limit = editor.per ? editor.limit * (session.record.*editor.per) : editor.limit;
  for (;;) {
    console::ClearScreen(session.console);
    int current;
    if (editor.shownOnSheet) {
      current = roster::ReadField(session.file, session.player, editor.field);
      PlayerRecord shown = session.record;
      shown.*editor.shownOnSheet = current;
      ShowEditorSheet(session.console, shown, session.stats);
    } else {
      ShowEditorSheet(session.console, session.record, session.stats);
      current = roster::ReadField(session.file, session.player, editor.field);
    }
    session.console.Print(editor.prompt, current);
    const console::NumberEntry entry = console::ReadNumber(session.console);
    if (entry.inputEnded) {
      return EditOutcome::kInputEnded;
    }
    if (entry.hasNumber && entry.value <= limit) {
      roster::WriteField(session.file, session.player, editor.field, entry.value);
      return EditOutcome::kWritten;
    }
  }
}

}  // namespace

std::optional<EditOutcome> RunStatEditorForItem(int item, Session& session) {
  for (const StatEditor& editor : kStatEditors) {
    if (editor.item == item) {
      return RunStatEditor(editor, session);
    }
  }
  return std::nullopt;  // not a statistics item
}

}  // namespace editor
