#include "editor/physical_editors.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "console/console.h"
#include "editor/player_sheet.h"
#include "roster/player_layout.h"
#include "roster/roster_file.h"

namespace editor {
namespace {

namespace layout = roster::layout;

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
// RunPhysicalEditor.
struct PhysicalEditor {
  int item;                            // number on the sheet
  const char* prompt;                  // printf format; %d is the value offered
  roster::Field field;                 // where the value lives
  std::optional<int> limit;            // largest value accepted; none: every value is
  int shift = 0;                       // added to the stored value to show it, taken off to store
  const char* legend = nullptr;        // when set, a legend screen replaces the editor sheet
  const char* inchesPrompt = nullptr;  // when set, the feet and inches of the height are asked
};

constexpr PhysicalEditor kPhysicalEditors[] = {
    {23, "23) Enter new JERSEY # (%d) :", layout::jerseyNumber, 255},
    {24, "24) Enter new POSITION (%d) :", layout::position, 4, 0, kPositionLegend},
    {25, "25) HEIGHT - ENTER FEET (%d') :", layout::heightInches, 255, 0, nullptr,
     "           ENTER INCHES (%d\") :"},
    // The game stores pounds minus 100, so one byte covers 100 to 355.
    {26, "26) Enter New WEIGHT (%d') :", layout::weightCode, 255, 100},
    {27, "27) Enter New COLLEGE ID (%d) :", layout::collegeId, std::nullopt},
    {28, "28) Enter new APPEARANCE (%d) :", layout::head, 255},
    {29, "29) Enter new SKIN COLOR (%d) :", layout::skinColor, 3, 0, kSkinLegend},
    {30, "30) HAND - Enter 0 for RIGHT, 1 for LEFT   (%d) :", layout::hand, 1},
};

// What was typed at one pass of an editor's prompts.
struct Answer {
  bool inputEnded = false;
  std::optional<std::int16_t> value;  // none when a line held no number
};

console::NumberEntry Ask(Session& session, const char* prompt, int shown) {
  session.console.Print(prompt, shown);
  return console::ReadNumber(session.console);
}

// The feet and then the inches go into the height the sheet shows, so that
// after a refused total the sheet and both prompts offer what was typed.
// Nothing is read from the file first. Only the total is tested: 5 feet and
// 30 inches are 90 inches.
Answer AskHeight(const PhysicalEditor& editor, Session& session) {
  roster::PlayerRecord& record = session.record;
  const console::NumberEntry feet = Ask(session, editor.prompt, record.heightFeet);
  if (!feet.hasNumber) {
    return {feet.inputEnded, std::nullopt};
  }
  record.heightFeet = ClampToInt16(feet.value);
  // No clearing in between: a second number on the feet line is the inches.
  const console::NumberEntry inches = Ask(session, editor.inchesPrompt, record.heightRestInches);
  if (!inches.hasNumber) {
    return {inches.inputEnded, std::nullopt};
  }
  record.heightRestInches = ClampToInt16(inches.value);
  return {false, static_cast<std::int16_t>(record.heightFeet * 12 + record.heightRestInches)};
}

Answer AskValue(const PhysicalEditor& editor, Session& session) {
  const int current = roster::ReadField(session.file, session.player, editor.field);
  const console::NumberEntry entry = Ask(session, editor.prompt, current + editor.shift);
  if (!entry.hasNumber) {
    return {entry.inputEnded, std::nullopt};
  }
  return {false, static_cast<std::int16_t>(ClampToInt16(entry.value) - editor.shift)};
}

// Asks until a value passes the limit, then writes it. A refused value, or a
// line without a number, shows the screen again; the end of input writes
// nothing. Values and their arithmetic are signed 16-bit and wrap: a weight
// entry of -32669 less 100 becomes 32767 and is refused.
EditOutcome RunPhysicalEditor(const PhysicalEditor& editor, Session& session) {
  for (;;) {
    console::ClearScreen(session.console);
    if (editor.legend) {
      session.console.Print("%s %s\n", session.record.firstName.c_str(),
                            session.record.lastName.c_str());
      session.console.Write(editor.legend);
    } else {
      ShowEditorSheet(session.console, session.record, session.stats);
    }
    const Answer answer =
        editor.inchesPrompt ? AskHeight(editor, session) : AskValue(editor, session);
    if (answer.inputEnded) {
      return EditOutcome::kInputEnded;
    }
    if (answer.value && (!editor.limit || *answer.value <= *editor.limit)) {
      roster::WriteField(session.file, session.player, editor.field, *answer.value);
      return EditOutcome::kWritten;
    }
  }
}

}  // namespace

std::int16_t ClampToInt16(std::int32_t entry) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      entry, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::optional<EditOutcome> RunPhysicalEditorForItem(int item, Session& session) {
  for (const PhysicalEditor& editor : kPhysicalEditors) {
    if (editor.item == item) {
      return RunPhysicalEditor(editor, session);
    }
  }
  return std::nullopt;  // not a physical or appearance item
}

}  // namespace editor
