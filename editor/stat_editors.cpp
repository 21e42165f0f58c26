#include "editor/stat_editors.h"

#include "console/console.h"
#include "roster/items.h"
#include "roster/player_record.h"
#include "sheet/player_sheet.h"
#include "store/roster_file.h"

namespace editor {
namespace {

using roster::PlayerRecord;

// One row per statistics editor; the behaviour they share is RunStatEditor.
// The field and the limit are the item's own (roster/items.h).
struct StatEditor {
  int item;            // number on the sheet
  const char* prompt;  // printf format; %d is the current value
  // When set, the value read from the file is shown on the editor sheet in
  // place of this field as loaded (the sheet's YEARS PRO line of item 6).
  int PlayerRecord::*shownOnSheet = nullptr;
};

constexpr StatEditor kStatEditors[] = {
    {6, "6) Enter new value for Years Pro (%d) :", &PlayerRecord::yearsPro},
    {7, "7) Enter new value for Games Played (%d) :"},
    {8, "8) Enter new value for Minutes Played (%d) :"},
    {9, "9) Enter new value for FGA (%d) :"},
    {10, "10) Enter new value for FGM (%d) :"},
    {11, "11) Enter new value for 3PA (%d) :"},
    {12, "12) Enter new value for 3PM (%d) :"},
    {13, "13) Enter new value for FTA (%d) :"},
    {14, "14) Enter new value for FTM (%d) :"},
    {15, "15) Enter new value for ORB (%d) :"},
    {16, "16) Enter new value for DRB (%d) :"},
    {17, "17) Enter new value for ASSISTS (%d) :"},
    {18, "18) Enter new value for PERSONAL FOULS (%d) :"},
    {19, "19) Enter new value for DISQUALIFICATIONS (%d) :"},
    {20, "20) Enter new value for STEALS (%d) :"},
    {21, "21) Enter new value for BLOCKS (%d) :"},
    {22, "22) Enter new value for TURNOVERS (%d) :"},
};

// Asks until the item's rule accepts an entry, then writes it. A refused
// entry, or a line without a number, starts the cycle again; the end of input
// writes nothing.
EditOutcome RunStatEditor(const StatEditor& editor, Session& session) {
  const roster::Item& item = *roster::FindItem(editor.item);
  for (;;) {
    console::ClearScreen(session.console);
    int current;
    if (editor.shownOnSheet) {
      current = store::ReadField(session.file, session.player, item.field);
      PlayerRecord shown = session.record;
      shown.*editor.shownOnSheet = current;
      sheet::ShowEditorSheet(session.console, shown, session.stats);
    } else {
      sheet::ShowEditorSheet(session.console, session.record, session.stats);
      current = store::ReadField(session.file, session.player, item.field);
    }
    session.console.Print(editor.prompt, current);
    const console::NumberEntry entry = console::ReadNumber(session.console);
    if (entry.inputEnded) {
      return EditOutcome::kInputEnded;
    }
    if (!entry.hasNumber) {
      continue;
    }
    if (WroteNumberEntry(session, item, entry.value)) {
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
