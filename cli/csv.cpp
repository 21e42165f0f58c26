#include "cli/csv.h"

namespace cli {

CsvReader::CsvReader(std::string_view text) : text_(text) {}

bool CsvReader::Next(CsvRow* row, std::string* error) {
  (void)row;
  (void)error;
  return false;
}

void AppendCsvField(std::string& out, std::string_view field, char separator) {
  (void)separator;
  out.append(field);
}

}  // namespace cli
