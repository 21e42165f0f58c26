#include "roster/batch_rule.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>

#include "roster/code_page.h"
#include "roster/player_layout.h"

namespace roster {
namespace {

bool Changes(std::span<const Item* const> changed, const Item& item) {
  return std::find(changed.begin(), changed.end(), &item) != changed.end();
}

std::int64_t Value(const Item& item, const unsigned char* record) {
  return ItemValue(item, record, kRecordSize);
}

// The item a limit names (item 9 for item 10), or nothing.
const Item* LimitingItem(const Item& item) {
  return item.rule.limited && item.rule.per != 0 ? FindItem(item.rule.per) : nullptr;
}

// The least value of the limiting item that value of an item limited to
// times as much allows: value / times, rounded up.
std::int64_t LeastFor(std::int64_t value, int times) {
  return value >= 0 ? (value + times - 1) / times : -(-value / times);
}

BatchLimits ComputeFixedLimits(const Item& item) {
  const int shown = ShownItemValue(item, 0);
  BatchLimits limits;
  limits.lowest = item.kind == ItemKind::kWord ? -32768 : shown;
  limits.highest = item.kind == ItemKind::kWord ? 32767 : 255 + shown;
  // The editors compare their limit with the value as stored (the weight
  // without its 100).
  if (item.rule.limited && item.rule.per == 0) {
    limits.highest = std::min<std::int64_t>(limits.highest, item.rule.maximum + shown);
  }
  return limits;
}

// What the batch rule needs of each item, worked out once: its limits by
// itself, and the items whose limit names it (in item order).
struct ItemFacts {
  BatchLimits fixed;
  std::vector<const Item*> limitedBy;
};

const ItemFacts& FactsOf(const Item& item) {
  static const std::array<ItemFacts, kItemCount> kFacts = [] {
    std::array<ItemFacts, kItemCount> facts;
    for (const Item& each : Items()) {
      const auto index = static_cast<std::size_t>(each.number - 1);
      if (!IsText(each)) {
        facts[index].fixed = ComputeFixedLimits(each);
      }
      if (const Item* of = LimitingItem(each)) {
        facts[static_cast<std::size_t>(of->number - 1)].limitedBy.push_back(&each);
      }
    }
    return facts;
  }();
  return kFacts[static_cast<std::size_t>(item.number - 1)];
}

const BatchLimits& FixedLimits(const Item& item) {
  return FactsOf(item).fixed;
}

const std::vector<const Item*>& ItemsLimitedBy(const Item& item) {
  return FactsOf(item).limitedBy;
}

// Narrows limits by the limits between items that involve item.
void ApplyDependentLimits(const Item& item, const unsigned char* record,
                          std::span<const Item* const> changed, BatchLimits& limits) {
  if (const Item* of = LimitingItem(item)) {
    const std::int64_t highest = item.rule.maximum * Value(*of, record);
    if (highest < limits.highest) {
      limits.highest = highest;
      limits.highBy = of;
    }
  }
  for (const Item* limited : ItemsLimitedBy(item)) {
    if (Changes(changed, *limited)) {
      continue;
    }
    const std::int64_t value = Value(*limited, record);
    const std::int64_t lowest = LeastFor(value, limited->rule.maximum);
    if (lowest > limits.lowest) {
      limits.lowest = lowest;
      limits.lowBy = limited;
      limits.lowByValue = value;
    }
  }
}

std::string Times(const Item& limited, const Item& of) {
  return limited.rule.maximum == 1 ? std::string(of.name)
                                   : std::to_string(limited.rule.maximum) + " times " + of.name;
}

// A day as a text names it; a year of two digits stands for any century.
struct Date {
  int year;
  int month;
  int day;
  bool twoDigitYear;
};

// The number of one to maxDigits digits at the start of *text, taken off it.
std::optional<int> TakeNumber(std::string_view* text, std::size_t maxDigits, std::size_t* digits) {
  std::size_t length = 0;
  int value = 0;
  while (length < text->size() && length < maxDigits && (*text)[length] >= '0' &&
         (*text)[length] <= '9') {
    value = value * 10 + ((*text)[length] - '0');
    ++length;
  }
  if (length == 0) {
    return std::nullopt;
  }
  *digits = length;
  text->remove_prefix(length);
  return value;
}

// Three numbers split by separator: "11/19/69" gives 11, 19, 69 and the
// digits of the last.
std::optional<std::array<int, 3>> ThreeNumbers(std::string_view text, char separator,
                                               std::size_t* firstDigits, std::size_t* lastDigits) {
  std::array<int, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t digits = 0;
    const std::optional<int> number = TakeNumber(&text, 4, &digits);
    if (!number) {
      return std::nullopt;
    }
    numbers[i] = *number;
    if (i == 0) {
      *firstDigits = digits;
    }
    *lastDigits = digits;
    if (i < 2) {
      if (text.empty() || text.front() != separator) {
        return std::nullopt;
      }
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  return numbers;
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::optional<Date> CheckedDate(int year, std::size_t yearDigits, int month, int day) {
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if ((yearDigits != 2 && yearDigits != 4) || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1]) {
    return std::nullopt;
  }
  // 29 February of two digits may be of a leap year in some century.
  if (month == 2 && day == 29 && yearDigits == 4 && !IsLeapYear(year)) {
    return std::nullopt;
  }
  return Date{year, month, day, yearDigits == 2};
}

// A date in one of the usual forms: 1969-11-19, 11/19/1969 (19/11/1969 when
// the first number cannot be a month), 19.11.1969; years of two or four
// digits but for the first form, whose year has four.
std::optional<Date> ReadDate(std::string_view text) {
  std::size_t firstDigits = 0;
  std::size_t lastDigits = 0;
  if (const auto n = ThreeNumbers(text, '-', &firstDigits, &lastDigits)) {
    return firstDigits == 4 ? CheckedDate((*n)[0], 4, (*n)[1], (*n)[2]) : std::nullopt;
  }
  if (const auto n = ThreeNumbers(text, '/', &firstDigits, &lastDigits)) {
    return (*n)[0] > 12 ? CheckedDate((*n)[2], lastDigits, (*n)[1], (*n)[0])
                        : CheckedDate((*n)[2], lastDigits, (*n)[0], (*n)[1]);
  }
  if (const auto n = ThreeNumbers(text, '.', &firstDigits, &lastDigits)) {
    return CheckedDate((*n)[2], lastDigits, (*n)[1], (*n)[0]);
  }
  return std::nullopt;
}

bool SameDay(const Date& a, const Date& b) {
  const bool sameYear =
      a.twoDigitYear == b.twoDigitYear ? a.year == b.year : a.year % 100 == b.year % 100;
  return sameYear && a.month == b.month && a.day == b.day;
}

std::string TwoDigits(int number) {
  return std::string(1, static_cast<char>('0' + number / 10)) +
         static_cast<char>('0' + number % 10);
}

// Whether text is three numbers split by one of the separators of ReadDate:
// meant as a date, whether or not it names a day.
bool LooksLikeDate(std::string_view text) {
  std::size_t firstDigits = 0;
  std::size_t lastDigits = 0;
  for (const char separator : {'-', '/', '.'}) {
    if (ThreeNumbers(text, separator, &firstDigits, &lastDigits)) {
      return true;
    }
  }
  return false;
}

}  // namespace

BatchLimits BatchRule(const Item& item, const unsigned char* record,
                      std::span<const Item* const> changed) {
  assert(!IsText(item));
  BatchLimits limits = FixedLimits(item);
  ApplyDependentLimits(item, record, changed, limits);
  return limits;
}

std::int64_t ClampToLimits(const BatchLimits& limits, std::int64_t value) {
  return std::max(limits.lowest, std::min(value, limits.highest));
}

int ClampToBatchRule(unsigned char* record, std::span<const Item* const> changed,
                     std::span<const std::int64_t> values) {
  assert(changed.size() == values.size());
  const auto put = [record](const Item& item, std::int64_t value) {
    const int offset = ShownItemValue(item, 0);
    ApplyWrite(record, EncodeField(item.field, static_cast<int>(value - offset)));
  };
  int moved = 0;
  // First within what the field holds, so that the value can be stored.
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const std::int64_t value = ClampToLimits(FixedLimits(*changed[i]), values[i]);
    moved += value != values[i];
    put(*changed[i], value);
  }
  // A value moved may move the limits of another changed item (fgMade
  // within a lowered fgAttempted): passes until none moves, each settling
  // at least one more item of a chain of limits.
  std::array<bool, kItemCount> counted{};
  for (int pass = 0; pass <= kItemCount; ++pass) {
    bool stable = true;
    for (std::size_t i = 0; i < changed.size(); ++i) {
      const Item& item = *changed[i];
      const std::int64_t value = Value(item, record);
      const std::int64_t clamped = ClampToLimits(BatchRule(item, record, changed), value);
      if (clamped != value) {
        put(item, clamped);
        stable = false;
        bool& once = counted[static_cast<std::size_t>(item.number - 1)];
        moved += !once && value == values[i];
        once = true;
      }
    }
    if (stable) {
      break;
    }
  }
  return moved;
}

std::string BatchRefusal(const Item& item, const BatchLimits& limits, std::int64_t value) {
  if (value >= limits.lowest && value <= limits.highest) {
    return "";
  }
  // A value the field cannot hold is refused for that before any other item.
  const BatchLimits& fixed = FixedLimits(item);
  if (value > limits.highest) {
    if (limits.highBy == nullptr || value > fixed.highest) {
      return "is above " + std::to_string(fixed.highest);
    }
    return "is above " + std::to_string(limits.highest) + " (" + Times(item, *limits.highBy) + ")";
  }
  if (value < limits.lowest) {
    const Item* by = limits.lowBy;
    if (by == nullptr || value < fixed.lowest) {
      return "is below " + std::to_string(fixed.lowest);
    }
    const std::string byValue = std::to_string(limits.lowByValue);
    if (by->rule.maximum == 1) {
      return std::string("is below ") + by->name + " (" + byValue + ")";
    }
    return "is below " + std::to_string(limits.lowest) + ", as " + by->name + " (" + byValue +
           ") is at most " + Times(*by, item);
  }
  return "";
}

std::vector<std::string> BrokenDependentLimits(const unsigned char* record,
                                               std::span<const Item* const> changed) {
  std::vector<std::string> broken;
  for (const Item& item : Items()) {
    if (IsText(item) || !Changes(changed, item)) {
      continue;
    }
    BatchLimits limits{INT64_MIN, INT64_MAX};
    ApplyDependentLimits(item, record, changed, limits);
    const std::int64_t value = Value(item, record);
    const std::string refusal = BatchRefusal(item, limits, value);
    if (!refusal.empty()) {
      broken.push_back(std::string(item.name) + ": " + std::to_string(value) + " " + refusal);
    }
  }
  return broken;
}

bool SameTextValue(const Item& item, std::string_view stored, std::string_view bytes) {
  assert(IsText(item));
  if (stored == bytes) {
    return true;
  }
  if (item.kind != ItemKind::kTerminatedText) {
    return false;
  }
  const std::optional<Date> storedDate = ReadDate(stored);
  const std::optional<Date> date = ReadDate(bytes);
  return storedDate && date && SameDay(*storedDate, *date);
}

std::optional<unsigned char> FirstControlByte(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return byte;
    }
  }
  return std::nullopt;
}

std::string BatchTextBytes(const Item& item, std::string_view bytes) {
  assert(IsText(item));
  // The birth date is the one text that ends in a zero byte.
  const std::optional<Date> date =
      item.kind == ItemKind::kTerminatedText ? ReadDate(bytes) : std::nullopt;
  if (!date) {
    return std::string(bytes);
  }
  return std::to_string(date->month) + "/" + std::to_string(date->day) + "/" +
         TwoDigits(date->year % 100);
}

std::optional<std::string> BatchTextRefusal(const Item& item, std::string_view bytes) {
  assert(IsText(item));
  if (item.kind == ItemKind::kTerminatedText && LooksLikeDate(bytes) && !ReadDate(bytes)) {
    return "is no day; write month/day/year as 12/31/99";
  }
  if (bytes.size() <= static_cast<std::size_t>(item.longest)) {
    // A picture such as ☺ reads well in a spreadsheet, but the file would
    // hold a control byte, which check reports and the editor shows as "?".
    if (const std::optional<unsigned char> byte = FirstControlByte(bytes)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", *byte);
      return std::string("holds the control byte ") + hex + " (" +
             CodePageToUtf8(std::string_view(reinterpret_cast<const char*>(&*byte), 1)) + ")";
    }
    return std::nullopt;
  }
  return "is longer than " + std::to_string(item.longest) + " characters";
}

std::string BatchRuleText(const Item& item) {
  if (IsText(item)) {
    return "at most " + std::to_string(item.longest) + " characters";
  }
  const BatchLimits& limits = FixedLimits(item);
  const Item* of = LimitingItem(item);
  const std::string highest = of != nullptr ? Times(item, *of) : std::to_string(limits.highest);
  const std::vector<const Item*>& limitedBy = ItemsLimitedBy(item);
  // A two-byte count cannot go below -32768, so the one item it must reach
  // is its lower end: "fgMade to 32767".
  if (limitedBy.size() == 1 && limitedBy.front()->rule.maximum == 1) {
    return std::string(limitedBy.front()->name) + " to " + highest;
  }
  std::string text = std::to_string(limits.lowest) + " to " + highest;
  for (const Item* limited : limitedBy) {
    text += limited == limitedBy.front() ? ", at least " : " and ";
    text += limited->name;
    if (limited->rule.maximum != 1) {
      text += " / " + std::to_string(limited->rule.maximum);
    }
  }
  return text;
}

}  // namespace roster
