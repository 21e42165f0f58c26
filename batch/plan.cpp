#include "batch/plan.h"

#include <climits>
#include <cstring>
#include <optional>

#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/batch_rule.h"
#include "roster/code_page.h"
#include "roster/player_layout.h"

namespace batch {
namespace {

using roster::Item;

// What the tool shows over what the field stores (the weight's 100 pounds).
int ShownOffset(const Item& item) {
  return roster::ShownItemValue(item, 0);
}

std::string Subject(std::int64_t number, const Item& item) {
  return "record " + std::to_string(number) + ", " + item.name + ": ";
}

std::string TextProblem(std::string_view value, const std::string& problem) {
  if (problem.rfind("byte", 0) == 0) {
    return formats::QuotedExcerpt(value) + " is not UTF-8 (" + problem + ")";
  }
  if (problem.rfind("control", 0) == 0) {
    return formats::QuotedExcerpt(value) + " holds " + problem;
  }
  return formats::QuotedExcerpt(value) + " holds " + problem +
         ", which code page 437 does not have";
}

struct PendingNumber {
  const Item* item;
  long long value;
  std::string_view text;  // as the input spells it, for messages
};

// Whether the field stores value so that it shows as value again.
bool FieldHolds(const Item& item, long long value) {
  const long long stored = value - ShownOffset(item);
  if (stored < INT32_MIN || stored > INT32_MAX) {
    return false;
  }
  unsigned char bytes[roster::kRecordSize] = {};
  roster::ApplyWrite(bytes, roster::EncodeField(item.field, static_cast<int>(stored)));
  return roster::ItemValue(item, bytes, roster::kRecordSize) == value;
}

}  // namespace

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
        refuse(item, TextProblem(assignment.value, problem));
      } else if (roster::SameTextValue(
                     item, roster::ItemTextBytes(item, record, roster::kRecordSize), *bytes)) {
        continue;
      } else if (const auto refusal = roster::BatchTextRefusal(item, *bytes)) {
        refuse(item, formats::QuotedExcerpt(assignment.value) + " " + *refusal);
      } else {
        planned.push_back(roster::TextEntryWrite(item, *bytes));
      }
      continue;
    }
    const std::string_view text = formats::TrimBlanks(assignment.value);
    if (text.empty()) {
      // A spreadsheet leaves a cell empty that nobody filled in.
      refuse(item, "empty; give a number or leave the column out");
      continue;
    }
    std::string problem;
    const std::optional<long long> value =
        formats::ReadItemNumber(item, assignment.value, &problem);
    if (!value) {
      refuse(item, problem);
      continue;
    }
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
  if (!refused) {
    writes->insert(writes->end(), std::make_move_iterator(planned.begin()),
                   std::make_move_iterator(planned.end()));
  }
}

}  // namespace batch
