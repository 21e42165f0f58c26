#include "roster/batch_rule.h"

#include <algorithm>
#include <array>
#include <cassert>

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

// For each item, the items whose limit names it, in item order.
const std::vector<const Item*>& ItemsLimitedBy(const Item& item) {
  static const std::array<std::vector<const Item*>, kItemCount> kLimitedBy = [] {
    std::array<std::vector<const Item*>, kItemCount> limitedBy;
    for (const Item& limited : Items()) {
      if (const Item* of = LimitingItem(limited)) {
        limitedBy[static_cast<std::size_t>(of->number - 1)].push_back(&limited);
      }
    }
    return limitedBy;
  }();
  return kLimitedBy[static_cast<std::size_t>(item.number - 1)];
}

// The least value of the limiting item that value of an item limited to
// times as much allows: value / times, rounded up.
std::int64_t LeastFor(std::int64_t value, int times) {
  return value >= 0 ? (value + times - 1) / times : -(-value / times);
}

BatchLimits FixedLimits(const Item& item) {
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

}  // namespace

BatchLimits BatchRule(const Item& item, const unsigned char* record,
                      std::span<const Item* const> changed) {
  assert(!IsText(item));
  BatchLimits limits = FixedLimits(item);
  ApplyDependentLimits(item, record, changed, limits);
  return limits;
}

std::string BatchRefusal(const Item& item, const BatchLimits& limits, std::int64_t value) {
  // A value the field cannot hold is refused for that before any other item.
  const BatchLimits fixed = FixedLimits(item);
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

std::optional<std::string> BatchTextRefusal(const Item& item, std::string_view bytes) {
  assert(IsText(item));
  if (bytes.size() > static_cast<std::size_t>(item.longest)) {
    return "is longer than " + std::to_string(item.longest) + " characters";
  }
  return std::nullopt;
}

std::string BatchRuleText(const Item& item) {
  if (IsText(item)) {
    return "at most " + std::to_string(item.longest) + " characters";
  }
  const BatchLimits limits = FixedLimits(item);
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
