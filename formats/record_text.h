// Whole records as export writes them, CSV rows and JSON objects, in one
// pass over the record's bytes; and one item's value as such a row holds it,
// which import compares a cell with before it looks any closer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "roster/items.h"

namespace formats {

struct RecordTextOptions {
  bool words = false;  // codes as the sheet's words (PG, White, Left), not numbers
};

// The longest value ValueText writes, and the most bytes one record takes.
inline constexpr int kLongestValueText = 80;
inline constexpr int kLongestRecordText = 4096;

// The value of item in a whole record as export writes it before any quoting:
// a number in decimal, a code as its word when options.words says so, a text
// as UTF-8. Writes at most kLongestValueText bytes to out; returns how many.
int ValueText(char* out, const roster::Item& item, const unsigned char* record,
              const RecordTextOptions& options = {});

// The header row of the CSV: "record" and every item's name, then CR LF.
void AppendCsvHeader(std::string& out);
// One record as a CSV row ending in CR LF, its fields quoted as AppendCsvField
// quotes them, into out, which has room for kLongestRecordText bytes. Returns
// the end of what it wrote.
char* WriteCsvRecord(char* out, std::int64_t number, const unsigned char* record,
                     const RecordTextOptions& options = {});
// One record as a JSON object on one line, keys in item order after "record",
// which it starts with.
inline constexpr std::string_view kJsonRecordStart = "{\"record\":";
char* WriteJsonRecord(char* out, std::int64_t number, const unsigned char* record,
                      const RecordTextOptions& options = {});

}  // namespace formats
