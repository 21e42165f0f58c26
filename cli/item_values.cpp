#include "cli/item_values.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "cli/text_form.h"
#include "roster/code_page.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

using roster::Item;
using roster::ItemKind;

// What the tool shows over what the field stores (the weight's 100 pounds).
int ShownOffset(const Item& item) {
  return roster::ShownItemValue(item, 0);
}

bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// A whole number with an optional sign, saturated far beyond any field so
// that a huge one is still compared (and refused) as a number.
std::optional<long long> ParseWholeNumber(std::string_view text) {
  constexpr long long kSaturated = 1'000'000'000'000LL;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = std::min(kSaturated, value * 10 + (c - '0'));
  }
  return negative ? -value : value;
}

// What the field can hold as the tool shows it, and the editor's own limit
// when it is a plain number. A limit that names another field is checked
// once the whole row is known.
struct Range {
  long long lowest;
  long long highest;
};

Range StaticRange(const Item& item) {
  if (item.kind == ItemKind::kWord) {
    // Two-byte fields take the editor's limit even above 32767: the editor
    // stores the low 16 bits of 60000, and so does the tool.
    const long long highest = !item.rule.limited ? 32767
                              : item.rule.per    ? 1'000'000'000LL
                                                 : item.rule.maximum;
    return {-32768, highest};
  }
  long long highest = 255;
  if (item.rule.limited && item.rule.per == nullptr) {
    highest = std::min<long long>(highest, item.rule.maximum);
  }
  return {ShownOffset(item), highest + ShownOffset(item)};
}

std::string Words(const Item& item) {
  std::string words;
  for (const char* word : item.words) {
    words += words.empty() ? "" : ", ";
    words += word;
  }
  return words;
}

std::string Subject(std::int64_t number, const Item& item) {
  return "record " + std::to_string(number) + ", " + item.name + ": ";
}

std::string TextProblem(std::string_view value, const std::string& problem) {
  if (problem.rfind("byte", 0) == 0) {
    return Quoted(value) + " is not UTF-8 (" + problem + ")";
  }
  if (problem.rfind("control", 0) == 0) {
    return Quoted(value) + " holds " + problem;
  }
  return Quoted(value) + " holds " + problem + ", which code page 437 does not have";
}

struct PendingNumber {
  const Item* item;
  long long value;
  std::string_view text;  // as the input spells it, for messages
};

// The item whose field a limit names (item 9 for the limit of item 10).
const Item* ItemOfLimit(const Item& item) {
  if (item.rule.per == nullptr) {
    return nullptr;
  }
  // The item whose stored 1 shows up as 1 in the field the limit names.
  for (const Item& other : roster::Items()) {
    if (roster::IsText(other) || other.kind == ItemKind::kWeight) {
      continue;
    }
    unsigned char bytes[roster::kRecordSize] = {};
    roster::ApplyWrite(bytes, roster::EncodeField(other.field, 1));
    if (roster::DecodePlayerRecord(bytes, roster::kRecordSize).*item.rule.per == 1) {
      return &other;
    }
  }
  return nullptr;
}

}  // namespace

const Item* FindItemByName(std::string_view name, bool numbers) {
  if (const Item* item = roster::FindItem(name)) {
    return item;
  }
  int number = 0;
  const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (numbers && failure == std::errc() && end == name.data() + name.size()) {
    return roster::FindItem(number);
  }
  return nullptr;
}

std::string ItemText(const Item& item, const unsigned char* record) {
  return roster::CodePageToUtf8(roster::ItemTextBytes(item, record, roster::kRecordSize));
}

void AppendItemValue(std::string& out, const Item& item, const unsigned char* record) {
  if (roster::IsText(item)) {
    out += ItemText(item, record);
  } else {
    AppendNumber(out, roster::ItemValue(item, record, roster::kRecordSize));
  }
}

std::string LimitNote(const Item& item) {
  const Item* named = ItemOfLimit(item);
  if (named == nullptr) {
    return "";
  }
  return item.rule.maximum == 1
             ? std::string(" (") + named->name + ")"
             : " (" + std::to_string(item.rule.maximum) + " times " + named->name + ")";
}

void PlanRecordWrites(std::int64_t number, const unsigned char* record,
                      std::span<const Assignment> assignments,
                      std::vector<roster::FieldWrite>* writes, std::vector<std::string>* errors) {
  unsigned char after[roster::kRecordSize];
  std::memcpy(after, record, sizeof after);
  std::vector<PendingNumber> numbers;
  std::vector<PendingNumber> unchangedWithLimit;
  std::vector<roster::FieldWrite> planned;
  bool refused = false;
  const auto refuse = [&](const Item& item, const std::string& what) {
    errors->push_back(Subject(number, item) + what);
    refused = true;
  };

  for (const Assignment& assignment : assignments) {
    const Item& item = *assignment.item;
    if (roster::IsText(item)) {
      // Texts keep their blanks: they are part of the name.
      std::string problem;
      const std::optional<std::string> bytes = roster::Utf8ToCodePage(assignment.value, &problem);
      if (!bytes) {
        refuse(item, TextProblem(assignment.value, problem));
      } else if (*bytes == roster::ItemTextBytes(item, record, roster::kRecordSize)) {
        continue;
      } else if (bytes->size() > static_cast<std::size_t>(item.longest)) {
        refuse(item, Quoted(assignment.value) + " is longer than " + std::to_string(item.longest) +
                         " characters");
      } else {
        planned.push_back(roster::TextEntryWrite(item, *bytes));
      }
      continue;
    }
    const std::string_view text = TrimBlanks(assignment.value);
    std::optional<long long> value = ParseWholeNumber(text);
    for (std::size_t code = 0; !value && code < item.words.size(); ++code) {
      if (SameWordIgnoringCase(text, item.words[code])) {
        value = static_cast<long long>(code);
      }
    }
    if (!value) {
      refuse(item, Quoted(assignment.value) +
                       (item.words.empty() ? " is not a whole number"
                                           : " is neither a number nor one of " + Words(item)));
      continue;
    }
    if (*value == roster::ItemValue(item, record, roster::kRecordSize)) {
      if (item.rule.per != nullptr) {
        unchangedWithLimit.push_back({&item, *value, text});
      }
      continue;
    }
    const Range range = StaticRange(item);
    if (*value < range.lowest) {
      refuse(item, std::string(text) + " is below " + std::to_string(range.lowest));
    } else if (*value > range.highest) {
      refuse(item, std::string(text) + " is above " + std::to_string(range.highest));
    } else {
      roster::ApplyWrite(
          after, roster::EncodeField(item.field, static_cast<int>(*value - ShownOffset(item))));
      numbers.push_back({&item, *value, text});
    }
  }

  if (numbers.empty() && planned.empty()) {
    return;  // nothing new in this row
  }
  // Limits that name another field take it after the whole row, as the
  // game will see the record.
  const roster::PlayerRecord applied = roster::DecodePlayerRecord(after, roster::kRecordSize);
  // A value the row repeats is checked only when the row changes the field
  // its limit names: made may not stay above a lowered attempted.
  const roster::PlayerRecord loaded = roster::DecodePlayerRecord(record, roster::kRecordSize);
  for (const PendingNumber& pending : unchangedWithLimit) {
    const Item& item = *pending.item;
    const std::optional<std::int32_t> limit = roster::EntryLimit(item, applied);
    if (limit && limit != roster::EntryLimit(item, loaded) &&
        pending.value - ShownOffset(item) > *limit) {
      refuse(item,
             std::string(pending.text) + " is above " + std::to_string(*limit) + LimitNote(item));
    }
  }
  for (const PendingNumber& pending : numbers) {
    const Item& item = *pending.item;
    const std::optional<std::int32_t> limit = roster::EntryLimit(item, applied);
    if (item.rule.per != nullptr && limit && pending.value - ShownOffset(item) > *limit) {
      refuse(item,
             std::string(pending.text) + " is above " + std::to_string(*limit) + LimitNote(item));
      continue;
    }
    const std::optional<roster::FieldWrite> write =
        roster::NumberEntryWrite(item, applied, static_cast<std::int32_t>(pending.value));
    if (!write) {
      refuse(item, std::to_string(pending.value) + " is refused");
      continue;
    }
    planned.push_back(*write);
  }
  if (refused) {
    return;
  }
  // A new value that stores the same bytes (60000 where the file shows
  // -5536) changes nothing.
  for (roster::FieldWrite& write : planned) {
    if (std::memcmp(record + write.offset, write.bytes.data(), write.bytes.size()) != 0) {
      writes->push_back(std::move(write));
    }
  }
}

}  // namespace cli
