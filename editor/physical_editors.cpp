#include "editor/physical_editors.h"

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "roster/items.h"
#include "sheet/player_sheet.h"
#include "store/roster_file.h"

namespace editor {
namespace {

// The lines between the player's name and the prompt of a legend screen.
constexpr char kPositionLegend[] =
    "\n------------------\n"
    "Center        = 0\n"
    "Power Forward = 1\n"
    "Small Forward = 2\n"
    "Shooting Guard= 3\n"
    "Point Guard   = 4\n"
    "------------------\n\n";

// Numbered as the sheet names the stored skin values.
constexpr char kSkinLegend[] =
    "\n-------------\n"
    "Brown  = 0\n"
    "Black  = 1\n"
    "Bright = 2\n"
    "White  = 3\n"
    "-------------\n\n";

// One row per physical or appearance editor; the behaviour they share is
// RunPhysicalEditor. The field, the limit and the weight's 100 pounds are the
// item's own (roster/items.h).
struct PhysicalEditor {
  int item;                            // number on the sheet
  const char* prompt;                  // printf format; %d is the value offered
  const char* legend = nullptr;        // when set, a legend screen replaces the editor sheet
  const char* inchesPrompt = nullptr;  // when set, the feet and inches of the height are asked
};

constexpr PhysicalEditor kPhysicalEditors[] = {
    {23, "23) Enter new JERSEY # (%d) :"},
    {24, "24) Enter new POSITION (%d) :", kPositionLegend},
    {25, "25) HEIGHT - ENTER FEET (%d') :", nullptr, "           ENTER INCHES (%d\") :"},
    // The foot mark after the pounds, and "Enter New" in items 26 and 27 where
    // every other prompt says "Enter new", look like slips but are the prompts
    // as players know them: they stay.
    {26, "26) Enter New WEIGHT (%d') :"},
    {27, "27) Enter New COLLEGE ID (%d) :"},
    {28, "28) Enter new APPEARANCE (%d) :"},
    {29, "29) Enter new SKIN COLOR (%d) :", kSkinLegend},
    {30, "30) HAND - Enter 0 for RIGHT, 1 for LEFT   (%d) :"},
};

// What was typed at one pass of an editor's prompts.
struct Answer {
  bool inputEnded = false;
  std::optional<std::int32_t> entry;  // none when a line held no number
};

console::NumberEntry Ask(Session& session, const char* prompt, int shown) {
  session.console.Print(prompt, shown);
  return console::ReadNumber(session.console);
}

// The feet and then the inches go into the height the sheet shows, so that
// after a refused total the sheet and both prompts offer what was typed.
// Nothing is read from the file first. Only the total is tested: 5 feet and
// 30 inches are 90 inches. The total is added in 16 bits and wraps.
Answer AskHeight(const PhysicalEditor& editor, Session& session) {
  roster::PlayerRecord& record = session.record;
  const console::NumberEntry feet = Ask(session, editor.prompt, record.heightFeet);
  if (!feet.hasNumber) {
    return {feet.inputEnded, std::nullopt};
  }
  record.heightFeet = roster::ClampToInt16(feet.value);
  // No clearing in between: a second number on the feet line is the inches.
  const console::NumberEntry inches = Ask(session, editor.inchesPrompt, record.heightRestInches);
  if (!inches.hasNumber) {
    return {inches.inputEnded, std::nullopt};
  }
  record.heightRestInches = roster::ClampToInt16(inches.value);
  return {false, static_cast<std::int16_t>(record.heightFeet * 12 + record.heightRestInches)};
}

Answer AskValue(const roster::Item& item, const PhysicalEditor& editor, Session& session) {
  const int current = store::ReadField(session.file, session.player, item.field);
  const console::NumberEntry entry =
      Ask(session, editor.prompt, roster::ShownItemValue(item, current));
  if (!entry.hasNumber) {
    return {entry.inputEnded, std::nullopt};
  }
  return {false, entry.value};
}

// Asks until the item's rule accepts a value, then writes it. A refused
// value, or a line without a number, shows the screen again; the end of input
// writes nothing.
EditOutcome RunPhysicalEditor(const PhysicalEditor& editor, Session& session) {
  const roster::Item& item = *roster::FindItem(editor.item);
  for (;;) {
    console::ClearScreen(session.console);
    if (editor.legend) {
      session.console.Print("%s %s\n", session.record.firstName.c_str(),
                            session.record.lastName.c_str());
      session.console.Write(editor.legend);
    } else {
      sheet::ShowEditorSheet(session.console, session.record, session.stats);
    }
    const Answer answer =
        editor.inchesPrompt ? AskHeight(editor, session) : AskValue(item, editor, session);
    if (answer.inputEnded) {
      return EditOutcome::kInputEnded;
    }
    if (!answer.entry) {
      continue;
    }
    if (WroteNumberEntry(session, item, *answer.entry)) {
      return EditOutcome::kWritten;
    }
  }
}

}  // namespace

std::optional<EditOutcome> RunPhysicalEditorForItem(int item, Session& session) {
  for (const PhysicalEditor& editor : kPhysicalEditors) {
    if (editor.item == item) {
      return RunPhysicalEditor(editor, session);
    }
  }
  return std::nullopt;  // not a physical or appearance item
}

}  // namespace editor
