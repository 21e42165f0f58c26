// The 47 numbered items of a player: what each one is (name, sheet label,
// field, kind, limit rule) in one table that the editor and the command-line
// tool both read, and the one rule that turns an entry into stored bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "roster/player_layout.h"
#include "roster/player_record.h"

namespace roster {

enum class ItemKind {
  kPaddedText,      // the text, then NULs up to the field's capacity
  kTerminatedText,  // the text and one NUL; the rest of the field keeps its bytes (the birth date)
  kByte,            // one byte, 0 to 255
  kWord,            // two bytes, low byte first, signed 16-bit
  kHeight,          // one byte of whole inches, entered and shown as feet and inches
  kWeight,          // one byte of pounds minus 100
  kCode,            // one byte naming one of a few words (position, skin, hand)
};

// How an editor tests a number typed for an item. Editors have upper limits
// only and store the low bits of what they accept.
struct EntryRule {
  // The statistics test the whole 32-bit entry (70000 is refused although its
  // low 16 bits would pass); the other numeric items first clamp the entry to
  // -32768..32767 and take any shown offset off in 16-bit arithmetic.
  bool wholeEntry = false;
  bool limited = false;  // false: every entry is accepted (item 27)
  int maximum = 0;       // largest value accepted...
  int per = 0;           // ...times the value of item number per as loaded, when set
};

struct Item {
  int number;         // on the sheet, 1 to 47
  const char* name;   // the record field's name, also the tool's column name
  const char* label;  // as the sheet prints it after the number
  ItemKind kind;
  Field field = {};                         // where the value lives (a text: its capacity)
  TextField text = {};                      // texts: where the text lives
  int longest = 0;                          // texts: the longest text an editor stores
  EntryRule rule = {};                      // numbers: what an editor accepts
  std::span<const char* const> words = {};  // codes: the sheet's word for each code
  // Where a loaded record holds the value: a number's member (the height,
  // shown as feet and inches, fills heightFeet and heightRestInches
  // instead), a text's member.
  int PlayerRecord::*loaded = nullptr;
  std::string PlayerRecord::*loadedText = nullptr;
};

inline constexpr int kItemCount = 47;

// All items in item order: Items()[n - 1] is item n.
std::span<const Item> Items();

// Item number (1 to 47) or nothing.
const Item* FindItem(int number);
// By name ("weightPounds"), exactly as the table spells it.
const Item* FindItem(std::string_view name);

bool IsText(const Item& item);

// The one rule of the editors for a numeric item: nothing when the entry is
// refused, else the bytes it stores. asLoaded gives the fields a limit names
// (item 18 takes six fouls per game of the record as loaded). For the height
// the entry is the total in inches, feet * 12 + inches as the editor adds
// them; for the weight it is pounds.
std::optional<FieldWrite> NumberEntryWrite(const Item& item, const PlayerRecord& asLoaded,
                                           std::int32_t entry);

// The bytes a text editor stores for text, cut to the item's longest text: a
// padded text fills its whole field, the birth date is its text and one NUL.
FieldWrite TextEntryWrite(const Item& item, std::string_view text);

// The editors' limit for a numeric item with the record as loaded, or nothing
// when the item has none. Compared with the entry as the rule takes it.
std::optional<std::int32_t> EntryLimit(const Item& item, const PlayerRecord& asLoaded);

// The 16-bit value the editors of items 23 to 47 take from an entry: one
// outside -32768..32767 counts as the nearest end of that range, so that
// 65791 is refused as too large instead of passing as its low bits, 255. The
// height editor clamps its feet and its inches this way before adding them.
std::int16_t ClampToInt16(std::int32_t entry);

// The value shown for what a numeric item's field stores (as RecordField or
// ReadField give it): the stored value, but for the weight, which adds 100.
int ShownItemValue(const Item& item, int stored);

// The value the sheet shows for a numeric item: one-byte fields 0 to 255
// (-1 for a byte the record does not hold), two-byte fields signed 16-bit,
// the height in whole inches, the weight in pounds (the byte plus 100).
int ItemValue(const Item& item, const unsigned char* record, int count);

// The bytes of a text item up to its first NUL within the field's capacity
// (not its read width): what the file holds as the text, no byte replaced.
std::string ItemTextBytes(const Item& item, const unsigned char* record, int count);

}  // namespace roster
