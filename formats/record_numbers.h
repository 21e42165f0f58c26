// Record numbers as a person writes them, read the same wherever the tool
// takes one (the N of get, set and show, an import's record column,
// --records, the web view's requests): digits, blanks or tabs around them
// allowed; no sign, no other base. And the one message for a record that
// the file does not hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

// The number text holds, 0 included; nothing for any other text, or for
// digits beyond what any file could hold.
std::optional<std::int64_t> ParseRecordNumber(std::string_view text);

// Records first to last, 1-based; last 0 means to the end of the file.
struct RecordRange {
  std::int64_t first = 1;
  std::int64_t last = 0;
};
// "7" or "3-12", each number as ParseRecordNumber reads it, with
// 1 <= first <= last; nothing for anything else.
std::optional<RecordRange> ParseRecordRange(std::string_view text);

// "no record 4, the file holds 3 records" (1 record, 0 records).
std::string NoRecordMessage(std::int64_t number, std::int64_t count);

}  // namespace formats
