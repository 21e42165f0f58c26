/*
 * Asks for an item number and returns the entry unchecked, so the caller must handle ended input
 * and lines without a number.
 */
#include "editor/player_sheet.h"

namespace editor {

console::NumberEntry ShowMainSheet(console::Console& console, const roster::PlayerRecord&,
                                   const DerivedStats&) {
  console.Write("Enter # to edit or 0 to return: ");
  return console::ReadNumber(console);
}

void ShowEditorSheet(console::Console&, const roster::PlayerRecord&, const DerivedStats&) {}

}  // namespace editor
