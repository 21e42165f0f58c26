#include "formats/record_numbers.h"

#include <charconv>

#include "formats/text_form.h"

namespace formats {

std::optional<std::int64_t> ParseRecordNumber(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars alone would take a leading "-".
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (failure != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

std::optional<RecordRange> ParseRecordRange(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::optional<std::int64_t> first = ParseRecordNumber(text.substr(0, dash));
  const std::optional<std::int64_t> last =
      dash == std::string_view::npos ? first : ParseRecordNumber(text.substr(dash + 1));
  if (!first || !last || *first < 1 || *last < *first) {
    return std::nullopt;
  }
  return RecordRange{*first, *last};
}

std::string NoRecordMessage(std::int64_t number, std::int64_t count) {
  return "no record " + std::to_string(number) + ", the file holds " + std::to_string(count) +
         (count == 1 ? " record" : " records");
}

}  // namespace formats
