/*
 * Turns an editor's entry into the bytes to store, and stored bytes back into values, for numbered
 * items described by one compile-time table. A number goes through NumberEntryWrite, which asks
 * EntryLimit for its ceiling and passes an accepted value to EncodeField; a text goes through
 * TextEntryWrite. ItemValue and ItemTextBytes go the other way, from a record's bytes. Nothing
 * here changes a record: the writers return a FieldWrite for the caller to apply. Lookups and
 * limits between items rely on each item standing at its number minus one in the table.
 */
#include "roster/items.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <unordered_map>

namespace roster {
namespace {

namespace layout = roster::layout;
using PR = PlayerRecord;

// The index of a word is the stored code, 0 for C up to 4 for PG, so reordering the words would
// change what existing records mean. The item keeps a span over the array, and the array's length
// sets the highest code accepted.
constexpr const char* kPositionWords[] = {"C", "PF", "SF", "SG", "PG"};
constexpr const char* kSkinWords[] = {"Brown", "Black", "Bright", "White"};
constexpr const char* kHandWords[] = {"Right", "Left"};

// The statistics test the whole entry; everything else clamps it to 16 bits.
constexpr EntryRule Whole(int maximum, int per = 0) {
  // With per left at 0 the maximum is the limit itself; otherwise it is a factor. Whole(6, 7) on a
  // record loaded with 10 games accepts up to 60.
  return {true, true, maximum, per};
}
constexpr EntryRule Clamped(int maximum) {
  return {false, true, maximum, 0};
}
constexpr EntryRule Unlimited() {
  // The two zeros are placeholders: EntryLimit returns before reading them when limited is false.
  return {false, false, 0, 0};
}

constexpr Item Text(int number, const char* name, const char* label, ItemKind kind, TextField text,
                    std::string PR::*loaded, int longest) {
  // The field's width here is the text's capacity, such as 20, so it must not reach EncodeField or
  // RecordField, which take widths of 1 and 2 only.
  return {.number = number,
          .name = name,
          .label = label,
          .kind = kind,
          .field = {text.offset, text.capacity},
          .text = text,
          .longest = longest,
          .loadedText = loaded};
}
constexpr Item Number(int number, const char* name, const char* label, Field field, int PR::*loaded,
                      EntryRule rule, ItemKind kind = ItemKind::kByte) {
  // A two-byte field is a word whatever kind is passed; kHeight and kWeight take effect because
  // their fields are one byte wide.
  return {.number = number,
          .name = name,
          .label = label,
          .kind = field.width == 2 ? ItemKind::kWord : kind,
          .field = field,
          .rule = rule,
          .loaded = loaded};
}
constexpr Item Code(int number, const char* name, const char* label, Field field, int PR::*loaded,
                    std::span<const char* const> words) {
  // Codes count from 0, so the highest is one less than the number of words: four skin words
  // accept up to 3. Adding a word raises the limit with it.
  return {.number = number,
          .name = name,
          .label = label,
          .kind = ItemKind::kCode,
          .field = field,
          .rule = Clamped(static_cast<int>(words.size()) - 1),
          .words = words,
          .loaded = loaded};
}

using enum ItemKind;

// Callers receive pointers into this table, which stay valid for the whole run. The second
// argument of Whole is an item number, and that item must have a loaded member, since EntryLimit
// reads through it; the height has none and so cannot be named by a limit.
constexpr Item kItems[] = {
    Text(1, "firstName", "FIRST NAME", kPaddedText, layout::firstName, &PR::firstName, 19),
    Text(2, "lastName", "LAST NAME", kPaddedText, layout::lastName, &PR::lastName, 19),
    Text(3, "nickname", "NICKNAME", kPaddedText, layout::nickname, &PR::nickname, 20),
    Text(4, "birthDate", "BIRTHDATE", kTerminatedText, layout::birthDate, &PR::birthDate, 8),
    Text(5, "birthPlace", "BIRTHPLACE", kPaddedText, layout::birthPlace, &PR::birthPlace, 23),
    Number(6, "yearsPro", "YEARS PRO", layout::yearsPro, &PR::yearsPro, Whole(255)),
    Number(7, "gamesPlayed", "GAMES", layout::gamesPlayed, &PR::gamesPlayed, Whole(255)),
    Number(8, "minutes", "MIN", layout::minutes, &PR::minutes, Whole(9999)),
    Number(9, "fgAttempted", "FGA", layout::fgAttempted, &PR::fgAttempted, Whole(60000)),
    Number(10, "fgMade", "FGM", layout::fgMade, &PR::fgMade, Whole(1, 9)),
    Number(11, "threesAttempted", "3PA", layout::threesAttempted, &PR::threesAttempted,
           Whole(60000)),
    Number(12, "threesMade", "3PM", layout::threesMade, &PR::threesMade, Whole(1, 11)),
    Number(13, "ftAttempted", "FTA", layout::ftAttempted, &PR::ftAttempted, Whole(60000)),
    Number(14, "ftMade", "FTM", layout::ftMade, &PR::ftMade, Whole(1, 13)),
    Number(15, "offRebounds", "ORB", layout::offRebounds, &PR::offRebounds, Whole(60000)),
    Number(16, "defRebounds", "DRB", layout::defRebounds, &PR::defRebounds, Whole(60000)),
    Number(17, "assists", "AST", layout::assists, &PR::assists, Whole(50000)),
    // Six fouls for every game played.
    Number(18, "personalFouls", "PF", layout::personalFouls, &PR::personalFouls, Whole(6, 7)),
    Number(19, "disqualifications", "DQ", layout::disqualifications, &PR::disqualifications,
           Whole(1, 7)),
    Number(20, "steals", "STL", layout::steals, &PR::steals, Whole(50000)),
    Number(21, "blocks", "BLK", layout::blocks, &PR::blocks, Whole(50000)),
    Number(22, "turnovers", "TO", layout::turnovers, &PR::turnovers, Whole(50000)),
    Number(23, "jerseyNumber", "JERSEY#", layout::jerseyNumber, &PR::jerseyNumber, Clamped(255)),
    Code(24, "position", "POS", layout::position, &PR::position, kPositionWords),
    Number(25, "heightInches", "HEIGHT", layout::heightInches, nullptr, Clamped(255), kHeight),
    // The game stores pounds minus 100, so one byte covers 100 to 355.
    Number(26, "weightPounds", "WEIGHT", layout::weightCode, &PR::weightPounds, Clamped(255),
           kWeight),
    Number(27, "collegeId", "COLLEGE", layout::collegeId, &PR::collegeId, Unlimited()),
    Number(28, "head", "HEAD", layout::head, &PR::head, Clamped(255)),
    Code(29, "skinColor", "SKIN", layout::skinColor, &PR::skinColor, kSkinWords),
    Code(30, "hand", "HAND", layout::hand, &PR::hand, kHandWords),
    Number(31, "stamina", "Stamina", layout::stamina, &PR::stamina, Clamped(255)),
    Number(32, "fieldGoalShooting", "FGS", layout::fieldGoalShooting, &PR::fieldGoalShooting,
           Clamped(255)),
    Number(33, "threePointShooting", "3pters", layout::threePointShooting, &PR::threePointShooting,
           Clamped(255)),
    Number(34, "freeThrowShooting", "FTS", layout::freeThrowShooting, &PR::freeThrowShooting,
           Clamped(255)),
    Number(35, "dunking", "Dunking", layout::dunking, &PR::dunking, Clamped(255)),
    Number(36, "stealing", "Stealing", layout::stealing, &PR::stealing, Clamped(255)),
    Number(37, "blocking", "Blocking", layout::blocking, &PR::blocking, Clamped(255)),
    Number(38, "offensiveRebounding", "Off Reb", layout::offensiveRebounding,
           &PR::offensiveRebounding, Clamped(255)),
    Number(39, "defensiveRebounding", "Def Reb", layout::defensiveRebounding,
           &PR::defensiveRebounding, Clamped(255)),
    Number(40, "ballhandling", "Ballhandl", layout::ballhandling, &PR::ballhandling, Clamped(255)),
    Number(41, "offensiveAwareness", "Off Aware", layout::offensiveAwareness,
           &PR::offensiveAwareness, Clamped(255)),
    Number(42, "defensiveAwareness", "Def Aware", layout::defensiveAwareness,
           &PR::defensiveAwareness, Clamped(255)),
    Number(43, "speed", "Speed", layout::speed, &PR::speed, Clamped(255)),
    Number(44, "quickness", "Quickness", layout::quickness, &PR::quickness, Clamped(255)),
    Number(45, "jumping", "Jumping", layout::jumping, &PR::jumping, Clamped(255)),
    Number(46, "dribbling", "Dribbling", layout::dribbling, &PR::dribbling, Clamped(255)),
    Number(47, "strength", "Strength", layout::strength, &PR::strength, Clamped(255)),
};

// Checked while compiling because FindItem by number indexes the table without searching. A row
// out of place would give callers the wrong item and tie a limit such as Whole(1, 9) to the wrong
// field.
constexpr bool NumberedInOrder() {
  for (std::size_t i = 0; i < std::size(kItems); ++i) {
    if (kItems[i].number != static_cast<int>(i) + 1) {
      return false;
    }
  }
  // The loop alone would accept a table that stops early or runs on past the last number; the
  // count rules out both.
  return std::size(kItems) == kItemCount;
}
static_assert(NumberedInOrder(), "the item table holds items 1 to 47 in order");

}  // namespace

std::int16_t ClampToInt16(std::int32_t entry) {
  // Clamping has to come before the narrowing: 40000 becomes 32767, while the cast alone would
  // give -25536.
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      entry, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

int ShownItemValue(const Item& item, int stored) {
  assert(!IsText(item));
  // A stored 80 shows as 180. A weight byte past the end of a short record arrives as -1 and so
  // shows as 99.
  return item.kind == ItemKind::kWeight ? stored + kWeightOffset : stored;
}

std::span<const Item> Items() {
  return kItems;
}

const Item* FindItem(int number) {
  // The range test guards the index: 0 and 48 give null, 1 gives the first row.
  return number >= 1 && number <= kItemCount ? &kItems[number - 1] : nullptr;
}

const Item* FindItem(std::string_view name) {
  // By hash: an import may ask for every one of a million column names.
  static const std::unordered_map<std::string_view, const Item*> byName = [] {
    // Built once, on the first lookup. The keys view the table's own name literals and the values
    // point at its rows, so neither can dangle.
    std::unordered_map<std::string_view, const Item*> table;
    for (const Item& item : kItems) {
      table.emplace(item.name, &item);
    }
    return table;
  }();
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : found->second;
}

bool IsText(const Item& item) {
  // This decides which members of an item count: text, longest and loadedText for a text, rule and
  // loaded for a number. A new text kind must be added here, or it would be handled as a number.
  return item.kind == ItemKind::kPaddedText || item.kind == ItemKind::kTerminatedText;
}

// Only the named field's value counts, not that field's own limit: FGA loaded as 826 lets FGM go
// to 826. A negative loaded value gives a negative limit, so games missing from a short file (-1)
// leave personal fouls a limit of -6.
std::optional<std::int32_t> EntryLimit(const Item& item, const PlayerRecord& asLoaded) {
  if (IsText(item) || !item.rule.limited) {
    return std::nullopt;
  }
  // A limit naming another field takes it as loaded, not as the file holds it
  // now, so lowering FGA does not lower what FGM accepts until the reload.
  return item.rule.per != 0 ? item.rule.maximum * (asLoaded.*(FindItem(item.rule.per)->loaded))
                            : item.rule.maximum;
}

std::optional<FieldWrite> NumberEntryWrite(const Item& item, const PlayerRecord& asLoaded,
                                           std::int32_t entry) {
  assert(!IsText(item));
  // Clamped entries and their arithmetic are signed 16-bit and wrap: a weight
  // entry of -32669 less 100 becomes 32767 and is refused.
  const std::int32_t value =
      item.rule.wholeEntry
          ? entry
          : static_cast<std::int16_t>(ClampToInt16(entry) -
                                      (item.kind == ItemKind::kWeight ? kWeightOffset : 0));
  // The limit is compared with the value after the weight's 100 is taken off: 355 pounds becomes
  // 255 and passes, 356 becomes 256 and is refused.
  const std::optional<std::int32_t> limit = EntryLimit(item, asLoaded);
  if (limit && value > *limit) {
    return std::nullopt;
  }
  // Encoding keeps only the low bits, so an accepted FGA of 40000 is stored in two bytes and reads
  // back as -25536.
  return EncodeField(item.field, value);
}

FieldWrite TextEntryWrite(const Item& item, std::string_view text) {
  assert(IsText(item));
  // The longest text is one byte short of the capacity for each text item (19 of 20, 8 of 9),
  // which leaves room for a NUL and meets EncodePaddedText's precondition. A shorter text passes
  // unchanged.
  text = text.substr(0, static_cast<std::size_t>(item.longest));
  // A birth date of six characters writes seven bytes, and the last two of its nine stay as they
  // were.
  return item.kind == ItemKind::kTerminatedText
             ? EncodeTerminatedText(item.text.offset, text)
             : EncodePaddedText(item.text.offset, item.text.capacity, text);
}

int ItemValue(const Item& item, const unsigned char* record, int count) {
  assert(!IsText(item));
  // The field is read first and the offset added after, so count may be smaller than a whole
  // record.
  return ShownItemValue(item, RecordField(record, count, item.field));
}

std::string ItemTextBytes(const Item& item, const unsigned char* record, int count) {
  assert(IsText(item));
  std::string text;
  // The capacity bounds the loop, so a birth date without a NUL gives its nine bytes and does not
  // run on into the birthplace.
  for (int i = 0; i < item.text.capacity; ++i) {
    const int byte = RecordByte(record, count, item.text.offset + i);
    if (byte <= 0) {
      break;  // the first NUL, or the end of a short file
    }
    // Control bytes are kept here, unlike in ShownText, so the result can be compared with or
    // written back to the file.
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

}  // namespace roster
