/*
 * Turns the text a user gives for an item into planned field writes on one player record, and
 * stored fields back into text. Values are compared and checked as shown, then the shown offset is
 * subtracted just before a field is encoded. PlanRecordWrites ties the parts together: it parses
 * each assignment, drops those that change nothing, lays the new numbers on a copy of the record
 * and checks limits against that copy. Nothing here alters the caller's record; the result is a
 * list of writes, or messages saying why the row was refused.
 */
#include "cli/item_values.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "cli/text_form.h"
#include "roster/batch_rule.h"
#include "roster/code_page.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

using roster::Item;
using roster::ItemKind;

// What the tool shows over what the field stores (the weight's 100 pounds).
int ShownOffset(const Item& item) {
  // Asking for the shown form of a stored 0 yields the offset itself.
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
  // Clamping after every digit keeps value * 10 + 9 near 10^13 at most, so digits of any length
  // cannot overflow. A sign is applied last: "-99999999999999" gives -1000000000000.
  constexpr long long kSaturated = 1'000'000'000'000LL;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign ends up here too and is no number.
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
  // The wording is chosen by how the problem text from Utf8ToCodePage begins, so a change to its
  // messages must be matched here.
  if (problem.rfind("byte", 0) == 0) {
    return QuotedExcerpt(value) + " is not UTF-8 (" + problem + ")";
  }
  if (problem.rfind("control", 0) == 0) {
    return QuotedExcerpt(value) + " holds " + problem;
  }
  return QuotedExcerpt(value) + " holds " + problem + ", which code page 437 does not have";
}

// Borrows the item and the text from the assignments, so it must not outlive the PlanRecordWrites
// call that made it.
struct PendingNumber {
  const Item* item;
  long long value;
  std::string_view text;  // as the input spells it, for messages
};

// Whether the field stores value so that it shows as value again.
bool FieldHolds(const Item& item, long long value) {
  // With an offset of 100, a shown 250 is tested as a stored 150. The range check comes first
  // because the cast to int below would otherwise change the value unnoticed.
  const long long stored = value - ShownOffset(item);
  if (stored < INT32_MIN || stored > INT32_MAX) {
    return false;
  }
  // The value is written into a blank scratch record and read back; a field that cannot represent
  // it gives back something else.
  unsigned char bytes[roster::kRecordSize] = {};
  roster::ApplyWrite(bytes, roster::EncodeField(item.field, static_cast<int>(stored)));
  return roster::ItemValue(item, bytes, roster::kRecordSize) == value;
}

}  // namespace

const Item* FindItemByName(std::string_view name, bool numbers) {
  if (const Item* item = roster::FindItem(name)) {
    return item;
  }
  // A name wins over a number. The number must fill the whole text, so "12a" finds nothing, and
  // from_chars takes neither a leading "+" nor blanks.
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

// Tries a number first, then the item's words, where a word's position is its value: the third
// word gives 2. *problem is written only when nothing is returned.
std::optional<long long> ReadItemNumber(const Item& item, std::string_view text,
                                        std::string* problem) {
  const std::string_view trimmed = TrimBlanks(text);
  std::optional<long long> value = ParseWholeNumber(trimmed);
  for (std::size_t code = 0; !value && code < item.words.size(); ++code) {
    if (SameWordIgnoringCase(trimmed, item.words[code])) {
      value = static_cast<long long>(code);
    }
  }
  if (!value) {
    *problem = QuotedExcerpt(text) + (item.words.empty()
                                          ? " is not a whole number"
                                          : " is neither a number nor one of " + Words(item));
  }
  return value;
}

// All or nothing for the row: *writes grows only if no assignment was refused, while *errors gains
// a message for each refusal, since checking goes on after the first.
void PlanRecordWrites(std::int64_t number, const unsigned char* record,
                      std::span<const Assignment> assignments,
                      std::vector<roster::FieldWrite>* writes, std::vector<std::string>* errors) {
  std::vector<PendingNumber> numbers;
  std::vector<const Item*> changed;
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
        // An unchanged text is passed over before the batch rule is asked, so a text already in
        // the record is not refused for merely being repeated.
        refuse(item, TextProblem(assignment.value, problem));
      } else if (roster::SameTextValue(
                     item, roster::ItemTextBytes(item, record, roster::kRecordSize), *bytes)) {
        continue;
      } else if (const auto refusal = roster::BatchTextRefusal(item, *bytes)) {
        refuse(item, QuotedExcerpt(assignment.value) + " " + *refusal);
      } else {
        planned.push_back(roster::TextEntryWrite(item, *bytes));
      }
      continue;
    }
    const std::string_view text = TrimBlanks(assignment.value);
    if (text.empty()) {
      // A spreadsheet leaves a cell empty that nobody filled in.
      refuse(item, "empty; give a number or leave the column out");
      continue;
    }
    std::string problem;
    const std::optional<long long> value = ReadItemNumber(item, assignment.value, &problem);
    if (!value) {
      refuse(item, problem);
      continue;
    }
    // Only numbers that differ from the record count as changed; the limits are given this list.
    if (*value != roster::ItemValue(item, record, roster::kRecordSize)) {
      numbers.push_back({&item, *value, text});
      changed.push_back(&item);
    }
  }

  if (numbers.empty() && planned.empty()) {
    return;  // nothing new in this row
  }
  // Limits between items take the record as the whole row leaves it, as the
  // game will see it. A value its field cannot hold is refused below anyway.
  unsigned char after[roster::kRecordSize];
  std::memcpy(after, record, sizeof after);
  // Every new number goes into the copy before any limit is checked, so the outcome does not
  // depend on the order of the columns. Merging this loop with the next would test early items
  // against old values of later ones.
  for (const PendingNumber& pending : numbers) {
    if (FieldHolds(*pending.item, pending.value)) {
      roster::ApplyWrite(
          after, roster::EncodeField(pending.item->field,
                                     static_cast<int>(pending.value - ShownOffset(*pending.item))));
    }
  }
  for (const PendingNumber& pending : numbers) {
    const Item& item = *pending.item;
    const roster::BatchLimits limits = roster::BatchRule(item, after, changed);
    const std::string refusal = roster::BatchRefusal(item, limits, pending.value);
    if (!refusal.empty()) {
      refuse(item, std::string(pending.text) + " " + refusal);
      continue;
    }
    planned.push_back(
        roster::EncodeField(item.field, static_cast<int>(pending.value - ShownOffset(item))));
  }
  // Texts were planned in the first loop, so their writes come before those of the numbers.
  if (!refused) {
    writes->insert(writes->end(), std::make_move_iterator(planned.begin()),
                   std::make_move_iterator(planned.end()));
  }
}

}  // namespace cli
