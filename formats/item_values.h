// The values of items as the tool shows and reads them, over a record's raw
// bytes, and the check of new values that import and set share. Every rule
// (where a value lives, its limits, how it is stored) comes from the item
// table in roster/items.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "roster/items.h"
#include "roster/player_record.h"

namespace formats {

// An item by its name in the table or, when numbers is set, by its number.
const roster::Item* FindItemByName(std::string_view name, bool numbers);

// The text of a text item as UTF-8: its bytes up to the first NUL within
// the field, each byte as its code page character.
std::string ItemText(const roster::Item& item, const unsigned char* record);

// The value as export writes it: a number in decimal, a text as UTF-8.
void AppendItemValue(std::string& out, const roster::Item& item, const unsigned char* record);

// The value a numeric item's text stands for, as import and set read it:
// a whole number with an optional sign and blanks around it (a huge one
// saturates, so that it is still refused as too large), or for a code one of
// the sheet's words in any case (PG, White, Left). Nothing, and *problem
// saying why ("\"x\" is not a whole number"), for anything else.
std::optional<long long> ReadItemNumber(const roster::Item& item, std::string_view text,
                                        std::string* problem);

}  // namespace formats
