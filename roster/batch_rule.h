// What a batch (import, set, the web view, a merge: every change not typed at
// an editor's prompt) may store for an item on a record. The editors keep
// their own rule, NumberEntryWrite in roster/items.h. A batch stores only
// what the field holds as the sheet shows it, within the editor's limit, and
// never breaks a limit between two items that involves an item it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "roster/items.h"

namespace roster {

// The values a batch may store for a numeric item on one record, as the
// sheet shows them (the weight in pounds, two-byte fields signed).
struct BatchLimits {
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  const Item* lowBy = nullptr;   // the item whose value sets lowest (fgMade), if one does
  const Item* highBy = nullptr;  // the item whose value sets highest (fgAttempted), if one does
  std::int64_t lowByValue = 0;   // that item's value on the record
};

// The one rule of a batch for a numeric item on a record. record holds the
// kRecordSize bytes of the record as the batch leaves it, every change
// applied; changed lists the items the batch changes on it. Two-byte fields
// take -32768 up to the smaller of 32767 and the editor's limit, one-byte
// fields 0 to 255 (the weight 100 to 355) within the editor's limit. An
// item's limit that names another item holds against that item's value in
// record (fgMade at most fgAttempted), and an item that others name may not
// go below what they need (fgAttempted at least fgMade) unless the batch
// changes them too: their own limit then reports the break, once. Limits
// between items the batch does not change are not looked at, so that a
// record already broken in the file still imports back.
BatchLimits BatchRule(const Item& item, const unsigned char* record,
                      std::span<const Item* const> changed);

// The value of limits nearest to value: value itself when they allow it, else
// the end it passes. Limits that leave no value (lowest above highest) give
// lowest, which the rule then refuses.
std::int64_t ClampToLimits(const BatchLimits& limits, std::int64_t value);

// Puts values (one for each item of changed, numeric items only, as the
// sheet shows them) into record (kRecordSize bytes, the batch's other
// changes applied), each moved to the nearest value the batch rule allows
// where it allows it not: a change "clamped to the limits" instead of
// refused. Limits between changed items are met in turn (fgAttempted
// first, then fgMade within it). Gives how many values it moved.
int ClampToBatchRule(unsigned char* record, std::span<const Item* const> changed,
                     std::span<const std::int64_t> values);

// What follows the value in the refusal of a value outside limits: "is above
// 355", "is above 100 (fgAttempted)", "is below fgMade (826)"; empty for a
// value within them.
std::string BatchRefusal(const Item& item, const BatchLimits& limits, std::int64_t value);

// Every limit between two items that record breaks and that involves an
// item of changed, each as "fgAttempted: 10 is below fgMade (826)", in item
// order; empty when it keeps them all. For a merged record, whose values
// each come from some version of the file.
std::vector<std::string> BrokenDependentLimits(const unsigned char* record,
                                               std::span<const Item* const> changed);

// Whether bytes (code page) for a text item say what stored, the item's
// text in the record, says already: the same bytes, or for the birth date
// the same day in another usual form (1969-11-19, 11/19/1969 or 19.11.1969
// for 11/19/69), as spreadsheets rewrite dates. Such a value is no change.
bool SameTextValue(const Item& item, std::string_view stored, std::string_view bytes);

// The bytes a batch stores for bytes (code page) given to a text item: the
// same, but a birth date in any usual form (1969-11-19, 11/19/1969,
// 19.11.69, 07/04/69) in the sheet's, month/day/year of two digits without
// leading zeros (11/19/69, 7/4/69), as the game's own rosters write it:
// so a day is stored one way whatever the length of the form it came in.
std::string BatchTextBytes(const Item& item, std::string_view bytes);

// Why a batch may not store bytes (code page, after BatchTextBytes) in a
// text item: "is longer than 19 characters", for a birth date of three
// numbers that name no day "is no day; write month/day/year as 12/31/99",
// or "holds the control byte 0x01 (☺)"; nothing when it may.
std::optional<std::string> BatchTextRefusal(const Item& item, std::string_view bytes);

// The first of bytes (code page) that the game takes as a control byte,
// 0x01 to 0x1F or 0x7F, or nothing. The export shows each as the code
// page's picture (0x01 as ☺) so that a file imports back as it is.
std::optional<unsigned char> FirstControlByte(std::string_view bytes);

// What a batch accepts for an item, as the manual page and the item list
// say it: "-32768 to 6 times gamesPlayed", "fgMade to 32767", "0 to 255,
// at least personalFouls / 6 and disqualifications", "at most 19 characters".
std::string BatchRuleText(const Item& item);

}  // namespace roster
