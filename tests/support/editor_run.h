// Runs one item's editor the way the edit menu does, over a real temporary
// roster file and an in-memory terminal, and reports what it showed and what
// the file holds afterwards. Also the small helpers the editor tests share.
#pragma once

#include <string>
#include <string_view>

#include "editor/edit_menu.h"
#include "tests/support/text_helpers.h"

namespace support {

struct EditRun {
  editor::ItemOutcome outcome;
  std::string screen;  // everything written to the terminal
  std::string bytes;   // the file afterwards
};

// Runs item's editor for player 3 of a file holding fileBytes, with the record
// as loaded decoded from loadedBytes (the file may have changed since the load).
EditRun RunItem(const std::string& fileBytes, const std::string& loadedBytes, int item,
                const std::string& input);
EditRun RunItem(const std::string& fileBytes, int item, const std::string& input);

// Fourteen records of a byte pattern in which no two neighbouring bytes are
// equal, so that a stray write shows.
std::string PatternRoster();

// PatternRoster with record 3, the player the editor tests edit, named Abel
// Quist (both names padded with NULs).
std::string AbelQuistRoster();

// Puts value at offset (from the record's start) of record 3 of bytes.
void PutInRecord3(std::string& bytes, int offset, std::string_view value);

// bytes with value put at offset.
std::string Patched(std::string bytes, int offset, std::string_view value);

// Every offset where actual differs from expected, with both bytes; empty when equal.
std::string Differences(const std::string& actual, const std::string& expected);

}  // namespace support
