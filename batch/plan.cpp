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

// The bytes that store value in item's field, the number as shown.
roster::FieldWrite NumberWrite(const Item& item, long long value) {
  return roster::EncodeField(item.field, static_cast<int>(value - ShownOffset(item)));
}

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

// One record's assignments as they are checked: the writes planned, the
// new numbers that wait for the whole row, and whether any was refused.
class RecordPlan {
 public:
  RecordPlan(std::int64_t number, const unsigned char* record, std::vector<std::string>* errors)
      : number_(number), record_(record), errors_(errors) {}

  // A text goes in as it is, its blanks part of the name.
  void TakeText(const Item& item, std::string_view value) {
    std::string problem;
    const std::optional<std::string> bytes = roster::Utf8ToCodePage(value, &problem);
    if (!bytes) {
      Refuse(item, TextProblem(value, problem));
    } else if (roster::SameTextValue(
                   item, roster::ItemTextBytes(item, record_, roster::kRecordSize), *bytes)) {
      return;
    } else if (const std::string stored = roster::BatchTextBytes(item, *bytes);
               const auto refusal = roster::BatchTextRefusal(item, stored)) {
      Refuse(item, formats::QuotedExcerpt(value) + " " + *refusal);
    } else {
      planned_.push_back(roster::TextEntryWrite(item, stored));
    }
  }

  // A number is read now and checked by CheckNumbers, once every one is known.
  void TakeNumber(const Item& item, std::string_view value) {
    const std::string_view text = formats::TrimBlanks(value);
    if (text.empty()) {
      // A spreadsheet leaves a cell empty that nobody filled in.
      Refuse(item, "empty; give a number or leave the column out");
      return;
    }
    std::string problem;
    const std::optional<long long> number = formats::ReadItemNumber(item, value, &problem);
    if (!number) {
      Refuse(item, problem);
      return;
    }
    if (*number != roster::ItemValue(item, record_, roster::kRecordSize)) {
      numbers_.push_back({&item, *number, text});
      changed_.push_back(&item);
    }
  }

  // Limits between items take the record as the whole row leaves it, as the
  // game will see it. A value its field cannot hold is refused here anyway.
  void CheckNumbers() {
    unsigned char after[roster::kRecordSize];
    std::memcpy(after, record_, sizeof after);
    for (const PendingNumber& pending : numbers_) {
      if (FieldHolds(*pending.item, pending.value)) {
        roster::ApplyWrite(after, NumberWrite(*pending.item, pending.value));
      }
    }
    for (const PendingNumber& pending : numbers_) {
      const Item& item = *pending.item;
      const roster::BatchLimits limits = roster::BatchRule(item, after, changed_);
      const std::string refusal = roster::BatchRefusal(item, limits, pending.value);
      if (!refusal.empty()) {
        Refuse(item, std::string(pending.text) + " " + refusal);
        continue;
      }
      planned_.push_back(NumberWrite(item, pending.value));
    }
  }

  bool changes() const { return !numbers_.empty() || !planned_.empty(); }
  bool refused() const { return refused_; }
  std::vector<roster::FieldWrite>& planned() { return planned_; }

 private:
  void Refuse(const Item& item, const std::string& what) {
    errors_->push_back(Subject(number_, item) + what);
    refused_ = true;
  }

  std::int64_t number_;
  const unsigned char* record_;
  std::vector<std::string>* errors_;
  std::vector<PendingNumber> numbers_;
  std::vector<const Item*> changed_;
  std::vector<roster::FieldWrite> planned_;
  bool refused_ = false;
};

}  // namespace

void PlanRecordWrites(std::int64_t number, const unsigned char* record,
                      std::span<const Assignment> assignments,
                      std::vector<roster::FieldWrite>* writes, std::vector<std::string>* errors) {
  RecordPlan plan(number, record, errors);
  for (const Assignment& assignment : assignments) {
    if (roster::IsText(*assignment.item)) {
      plan.TakeText(*assignment.item, assignment.value);
    } else {
      plan.TakeNumber(*assignment.item, assignment.value);
    }
  }
  if (!plan.changes()) {
    return;  // nothing new in this row
  }
  plan.CheckNumbers();
  if (!plan.refused()) {
    writes->insert(writes->end(), std::make_move_iterator(plan.planned().begin()),
                   std::make_move_iterator(plan.planned().end()));
  }
}

}  // namespace batch
