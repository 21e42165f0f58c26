#include "batch/selection.h"

#include <algorithm>
#include <charconv>

#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/player_layout.h"

namespace batch {
namespace {

struct Operator {
  std::string_view spelling;
  Comparison comparison;
};

// Two-character operators first, so that "<=" is not read as "<".
constexpr Operator kOperators[] = {
    {"!=", Comparison::kNotEqual},
    {"<=", Comparison::kLessOrEqual},
    {">=", Comparison::kGreaterOrEqual},
    {"=", Comparison::kEqual},
    {"<", Comparison::kLess},
    {">", Comparison::kGreater},
    {"~", Comparison::kContains},
};

constexpr const char* kOperatorsInWords =
    " is not NAME=VALUE (or !=, <, <=, >, >=, ~) with an item's name";

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text holds part, letters A to Z matched in either case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                 [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
  return found != text.end() || part.empty();
}

template <typename T>
bool Compare(Comparison comparison, const T& a, const T& b) {
  switch (comparison) {
    case Comparison::kEqual:
      return a == b;
    case Comparison::kNotEqual:
      return a != b;
    case Comparison::kLess:
      return a < b;
    case Comparison::kLessOrEqual:
      return a <= b;
    case Comparison::kGreater:
      return a > b;
    case Comparison::kGreaterOrEqual:
      return a >= b;
    case Comparison::kContains:
      break;  // texts only, in ConditionHolds
  }
  return false;
}

}  // namespace

std::optional<Condition> ParseCondition(std::string_view text, std::string* error) {
  const std::size_t at = text.find_first_of("!<>=~");
  if (at == std::string_view::npos) {
    *error = formats::QuotedExcerpt(text) + kOperatorsInWords;
    return std::nullopt;
  }
  Condition condition;
  condition.item = formats::FindItemByName(text.substr(0, at), true);
  if (condition.item == nullptr) {
    *error =
        formats::QuotedExcerpt(text) + ": no item " + formats::QuotedExcerpt(text.substr(0, at));
    return std::nullopt;
  }
  std::string_view rest = text.substr(at);
  const Operator* found = nullptr;
  for (const Operator& candidate : kOperators) {
    if (rest.starts_with(candidate.spelling)) {
      found = &candidate;
      break;
    }
  }
  if (found == nullptr) {
    *error = formats::QuotedExcerpt(text) + kOperatorsInWords;
    return std::nullopt;
  }
  condition.comparison = found->comparison;
  rest.remove_prefix(found->spelling.size());
  if (roster::IsText(*condition.item)) {
    if (found->comparison != Comparison::kEqual && found->comparison != Comparison::kNotEqual &&
        found->comparison != Comparison::kContains) {
      *error = formats::QuotedExcerpt(text) + ": " + condition.item->name +
               " is a text, compared with =, != or ~ only";
      return std::nullopt;
    }
    condition.text = std::string(rest);
    return condition;
  }
  if (found->comparison == Comparison::kContains) {
    *error = formats::QuotedExcerpt(text) + ": " + condition.item->name +
             " is a number; ~ compares texts only";
    return std::nullopt;
  }
  std::string problem;
  const std::optional<long long> number = formats::ReadItemNumber(*condition.item, rest, &problem);
  if (!number) {
    *error = formats::QuotedExcerpt(text) + ": " + problem;
    return std::nullopt;
  }
  condition.number = *number;
  return condition;
}

bool ConditionHolds(const Condition& condition, const unsigned char* record) {
  if (roster::IsText(*condition.item)) {
    const std::string text = formats::ItemText(*condition.item, record);
    return condition.comparison == Comparison::kContains
               ? ContainsIgnoringCase(text, condition.text)
               : Compare(condition.comparison, text, condition.text);
  }
  const long long value = roster::ItemValue(*condition.item, record, roster::kRecordSize);
  return Compare(condition.comparison, value, condition.number);
}

std::optional<SetAssignment> ParseSetAssignment(std::string_view text, std::string* error) {
  const std::size_t equals = text.find('=');
  SetAssignment assignment;
  std::size_t nameEnd = equals;
  if (equals != std::string_view::npos && equals > 0 &&
      (text[equals - 1] == '+' || text[equals - 1] == '-')) {
    assignment.sign = text[equals - 1] == '+' ? 1 : -1;
    nameEnd = equals - 1;
  }
  assignment.item = equals == std::string_view::npos
                        ? nullptr
                        : formats::FindItemByName(text.substr(0, nameEnd), true);
  if (assignment.item == nullptr) {
    *error = formats::QuotedExcerpt(text) + " is not NAME=VALUE with an item's name";
    return std::nullopt;
  }
  assignment.value = text.substr(equals + 1);
  if (assignment.sign == 0) {
    return assignment;
  }
  const char* relative = assignment.sign > 0 ? "+=" : "-=";
  if (roster::IsText(*assignment.item)) {
    *error = formats::QuotedExcerpt(text) + ": " + assignment.item->name + " is a text; " +
             relative + " takes numeric items only";
    return std::nullopt;
  }
  const std::string_view amount = formats::TrimBlanks(assignment.value);
  const auto [end, failure] =
      std::from_chars(amount.data(), amount.data() + amount.size(), assignment.amount);
  if (amount.empty() || failure != std::errc() || end != amount.data() + amount.size() ||
      assignment.amount < 0) {
    *error = formats::QuotedExcerpt(text) + ": " + relative +
             " takes a whole number, as in stamina" + relative + "5";
    return std::nullopt;
  }
  return assignment;
}

std::string AssignedValue(const SetAssignment& assignment, const unsigned char* record) {
  if (assignment.sign == 0) {
    return std::string(assignment.value);
  }
  // Any amount a field could take is far inside long long; a larger one
  // still gives a number that the batch rule refuses.
  const long long value = roster::ItemValue(*assignment.item, record, roster::kRecordSize);
  return std::to_string(assignment.sign > 0 ? value + assignment.amount
                                            : value - assignment.amount);
}

}  // namespace batch
