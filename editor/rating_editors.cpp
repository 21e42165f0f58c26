#include "editor/rating_editors.h"

#include <cstdint>

#include "console/console.h"
#include "editor/physical_editors.h"
#include "roster/player_layout.h"
#include "roster/roster_file.h"

namespace editor {
namespace {

namespace layout = roster::layout;

// Every rating is one byte, 0 to 255.
constexpr int kRatingLimit = 255;

// One row per ratings editor; the behaviour they share is RunRatingEditor.
struct RatingEditor {
  int item;            // number on the sheet
  const char* prompt;  // printf format; %d is the current rating
  roster::Field field;
};

constexpr RatingEditor kRatingEditors[] = {
    {31, "31) Enter new STAMINA (%d) :", layout::stamina},
    {32, "32) Enter new FIELD GOAL SHOOTING (%d) :", layout::fieldGoalShooting},
    {33, "33) Enter new THREE POINT SHOOTING (%d) :", layout::threePointShooting},
    {34, "34) Enter new FREE THROW SHOOTING (%d) :", layout::freeThrowShooting},
    {35, "35) Enter new DUNKING (%d) :", layout::dunking},
    {36, "36) Enter new STEALING (%d) :", layout::stealing},
    {37, "37) Enter new BLOCKING (%d) :", layout::blocking},
    {38, "38) Enter new OFFENSIVE REBOUNDING (%d) :", layout::offensiveRebounding},
    {39, "39) Enter new DEFENSIVE REBOUNDING (%d) :", layout::defensiveRebounding},
    {40, "40) Enter new BALLHANDLING (%d) :", layout::ballhandling},
    {41, "41) Enter new OFFENSIVE AWARENESS (%d) :", layout::offensiveAwareness},
    {42, "42) Enter new DEFENSIVE AWARENESS (%d) :", layout::defensiveAwareness},
    {43, "43) Enter new SPEED (%d) :", layout::speed},
    {44, "44) Enter new QUICKNESS (%d) :", layout::quickness},
    {45, "45) Enter new JUMPING (%d) :", layout::jumping},
    {46, "46) Enter new DRIBBLING (%d) :", layout::dribbling},
    {47, "47) Enter new STRENGTH (%d) :", layout::strength},
};

// Asks until an entry passes the limit, then writes it. The prompt goes below
// the main sheet without clearing, and nothing clears between the prompts
// either: what was typed after the item number on the sheet's line is taken
// at once, and refused entries leave a column of prompts under the sheet.
// A line without a number asks again; the end of input writes nothing.
EditOutcome RunRatingEditor(const RatingEditor& editor, Session& session) {
  for (;;) {
    const int current = roster::ReadField(session.file, session.player, editor.field);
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
    const std::int16_t value = ClampToInt16(entry.value);
    if (value <= kRatingLimit) {
      roster::WriteField(session.file, session.player, editor.field, value);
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
