// The player sheet: the whole record on one 80 x 25 screen, with all 47 item
// numbers and the derived statistics. The main sheet ends with the edit
// prompt; the editor sheet, shown above most editors' prompts, differs in
// three lines and has no prompt.
#pragma once

#include "console/console.h"
#include "roster/player_record.h"
#include "sheet/derived_stats.h"

namespace sheet {

// Prints the main sheet on a just-cleared screen, then "Enter # to edit or 0
// to return: ", and reads the item number. What follows the number on its
// line stays unread.
console::NumberEntry ShowMainSheet(console::Console& console, const roster::PlayerRecord& record,
                                   const DerivedStats& stats);

// Prints the main sheet down to its closing line of dashes, without the prompt.
void PrintMainSheet(console::Console& console, const roster::PlayerRecord& record,
                    const DerivedStats& stats);

// Prints the editor sheet down to its closing line of dashes.
void ShowEditorSheet(console::Console& console, const roster::PlayerRecord& record,
                     const DerivedStats& stats);

}  // namespace sheet
