#include "editor/rating_editors.h"

#include "console/console.h"
#include "roster/items.h"
#include "store/roster_file.h"

namespace editor {
namespace {

// One row per ratings editor; the behaviour they share is RunRatingEditor.
// The field and the limit are the item's own (roster/items.h).
struct RatingEditor {
  int item;            // number on the sheet
  const char* prompt;  // printf format; %d is the current rating
};

constexpr RatingEditor kRatingEditors[] = {
    {31, "31) Enter new STAMINA (%d) :"},
    {32, "32) Enter new FIELD GOAL SHOOTING (%d) :"},
    {33, "33) Enter new THREE POINT SHOOTING (%d) :"},
    {34, "34) Enter new FREE THROW SHOOTING (%d) :"},
    {35, "35) Enter new DUNKING (%d) :"},
    {36, "36) Enter new STEALING (%d) :"},
    {37, "37) Enter new BLOCKING (%d) :"},
    {38, "38) Enter new OFFENSIVE REBOUNDING (%d) :"},
    {39, "39) Enter new DEFENSIVE REBOUNDING (%d) :"},
    {40, "40) Enter new BALLHANDLING (%d) :"},
    {41, "41) Enter new OFFENSIVE AWARENESS (%d) :"},
    {42, "42) Enter new DEFENSIVE AWARENESS (%d) :"},
    {43, "43) Enter new SPEED (%d) :"},
    {44, "44) Enter new QUICKNESS (%d) :"},
    {45, "45) Enter new JUMPING (%d) :"},
    {46, "46) Enter new DRIBBLING (%d) :"},
    {47, "47) Enter new STRENGTH (%d) :"},
};

// Asks until an entry passes the limit, then writes it. The prompt goes below
// the main sheet without clearing, and nothing clears between the prompts
// either: what was typed after the item number on the sheet's line is taken
// at once, and refused entries leave a column of prompts under the sheet.
// A line without a number asks again; the end of input writes nothing.
EditOutcome RunRatingEditor(const RatingEditor& editor, Session& session) {
  const roster::Item& item = *roster::FindItem(editor.item);
  for (;;) {
    const int current = store::ReadField(session.file, session.player, item.field);
    session.console.Print(editor.prompt, current);
    const console::NumberEntry entry = console::ReadNumber(session.console);
    if (entry.inputEnded) {
      return EditOutcome::kInputEnded;
    }
    if (!entry.hasNumber) {
      // Nothing clears the screen here, so the line is thrown away now: the
      // next prompt waits for a new one.
      console::DiscardRestOfLine(session.console);
      continue;
    }
    if (WroteNumberEntry(session, item, entry.value)) {
      return EditOutcome::kWritten;
    }
  }
}

}  // namespace

std::optional<EditOutcome> RunRatingEditorForItem(int item, Session& session) {
  for (const RatingEditor& editor : kRatingEditors) {
    if (editor.item == item) {
      return RunRatingEditor(editor, session);
    }
  }
  return std::nullopt;  // not a rating
}

}  // namespace editor
