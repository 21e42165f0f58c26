// libFuzzer target: arbitrary bytes are the text of an import, read as CSV
// and as JSON. Aborts when a reader breaks its promises: rows start on later
// lines than the ones before, an error is one "line N: ..." no earlier than
// the last row, and the rows CsvReader reads, written back field by field
// with either separator, read back as the same rows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "import_fuzzer: %s\n", what.c_str());
  std::abort();
}

using Rows = std::vector<std::vector<std::string>>;

struct CsvText {
  Rows rows;
  std::string error;
  char separator = 0;
};

// The number N of an error "line N: what", or 0 when it is not of that form.
int ErrorLine(const std::string& error) {
  int line = 0;
  std::size_t i = 5;
  if (error.compare(0, 5, "line ") != 0) {
    return 0;
  }
  for (; i < error.size() && error[i] >= '0' && error[i] <= '9' && line < 100000000; ++i) {
    line = line * 10 + (error[i] - '0');
  }
  return error.compare(i, 2, ": ") == 0 && i + 2 < error.size() ? line : 0;
}

CsvText ReadCsv(std::string_view text) {
  CsvText read;
  cli::CsvReader reader(text);
  cli::CsvRow row;
  int lastLine = 0;
  while (reader.Next(&row, &read.error)) {
    if (row.line <= lastLine) {
      Fail("a row on line " + std::to_string(row.line) + " after one on line " +
           std::to_string(lastLine));
    }
    if (row.fields.empty()) {
      Fail("a row without fields on line " + std::to_string(row.line));
    }
    lastLine = row.line;
    read.rows.push_back(row.fields);
  }
  if (!read.error.empty() && (ErrorLine(read.error) == 0 || ErrorLine(read.error) <= lastLine)) {
    Fail("the error \"" + read.error + "\" after a row on line " + std::to_string(lastLine));
  }
  read.separator = reader.separator();
  return read;
}

std::string WriteCsv(const Rows& rows, char separator) {
  std::string text;
  for (const std::vector<std::string>& fields : rows) {
    // One empty field alone would be a blank line, which readers skip.
    if (fields.size() == 1 && fields[0].empty()) {
      text += "\"\"";
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) {
        text += separator;
      }
      cli::AppendCsvField(text, fields[i], separator);
    }
    text += "\r\n";
  }
  return text;
}

void CheckCsvRoundTrip(const CsvText& read, char separator) {
  const CsvText again = ReadCsv(WriteCsv(read.rows, separator));
  if (!again.error.empty()) {
    Fail("written back with '" + std::string(1, separator) + "', the rows read as " + again.error);
  }
  if (again.rows != read.rows) {
    Fail("written back with '" + std::string(1, separator) + "', the rows read differently");
  }
  if (again.separator != separator) {
    Fail("written back with '" + std::string(1, separator) + "', the rows read with '" +
         std::string(1, again.separator) + "'");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const CsvText read = ReadCsv(text);
  if (!read.rows.empty()) {
    CheckCsvRoundTrip(read, ',');
    // A header row of one field shows no separator, and ',' is taken.
    if (read.rows[0].size() > 1) {
      CheckCsvRoundTrip(read, ';');
    }
  }

  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  (void)json;
  return 0;
}
