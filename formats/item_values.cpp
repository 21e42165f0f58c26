#include "formats/item_values.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "formats/text_form.h"
#include "roster/batch_rule.h"
#include "roster/code_page.h"
#include "roster/player_layout.h"

namespace formats {
namespace {

using roster::Item;
using roster::ItemKind;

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

std::string Words(const Item& item) {
  std::string words;
  for (const char* word : item.words) {
    words += words.empty() ? "" : ", ";
    words += word;
  }
  return words;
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

}  // namespace formats
