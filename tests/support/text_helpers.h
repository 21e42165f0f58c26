// Small helpers the tests share for looking at what the program wrote, and
// the program's texts that several tests expect in full.
#pragma once

#include <string>
#include <string_view>

namespace support {

// How often part stands in text (overlapping places count).
int Count(std::string_view text, std::string_view part);

// text, times times over.
std::string Repeated(std::string_view text, int times);

// The bytes a cleared screen starts with.
std::string Clear();

// The prompts every session passes, as the program writes them: the last
// line of the player list and the main sheet's prompt. A screen row ends
// without the blank after the sheet prompt's colon: kSheetPromptRow.
inline constexpr char kListPrompt[] = "Enter #:";
inline constexpr char kSheetPrompt[] = "Enter # to edit or 0 to return: ";
inline constexpr char kSheetPromptRow[] = "Enter # to edit or 0 to return:";

// The line of 75 dashes that closes both forms of the player sheet.
inline constexpr char kSheetClosingLine[] =
    "---------------------------------------------------------------------------\n";

// The two messages shown when rosters.dat cannot be opened for update.
inline constexpr char kMissingRosterMessages[] =
    "What're you STUPID or something... Where's ROSTERS.DAT?\n\n"
    "Are you sure you're in the right directory?\n\nAre you sure your head's screwed on "
    "straight?\n";

}  // namespace support
