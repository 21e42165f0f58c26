// CSV as spreadsheets read and write it (RFC 4180): fields separated by a
// comma, or by a semicolon when the header row uses one; a field in double
// quotes may hold separators, doubled quotes and line breaks; lines end in
// LF or CR LF; a UTF-8 byte-order mark at the start is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct CsvRow {
  std::vector<std::string> fields;
  int line = 0;  // the line of the input on which the row starts, from 1
};

// Reads rows from text that stays alive while the reader is used.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);

  // The next row into *row; false at the end of the text, or on malformed
  // input, where *error holds "line N: what is wrong" (a quote that is never
  // closed, a character after a closing quote). Blank lines are skipped.
  bool Next(CsvRow* row, std::string* error);
  // ',' or ';', chosen from the first row.
  char separator() const { return separator_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  int line_ = 1;
  char separator_ = ',';
  bool first_ = true;
};

// Appends field to out, quoted when it holds the separator, a quote, a CR or
// an LF, or begins or ends with a blank (so a reader keeps them).
void AppendCsvField(std::string& out, std::string_view field, char separator = ',');

}  // namespace cli
