// libFuzzer target: arbitrary bytes are the text of an import, read as CSV
// and as JSON. Aborts when a reader breaks its promises: rows start on later
// lines than the ones before; an error is "line N: ..." on a line the text
// has, no earlier than the last row; the rows CsvReader reads, written back
// field by field with either separator, read back as the same rows; and the
// import's rows are, field for field, the CSV rows after the header, or the
// objects of the JSON array; and the code page turns the bytes (up to a NUL,
// where a text ends) into UTF-8 and back unchanged, and UTF-8 it takes into
// bytes back into the same UTF-8; and a caller who takes lines that read
// alone as one row ends with the same rows. A reader that hangs is caught by
// -timeout.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv.h"
#include "formats/import_rows.h"
#include "formats/text_form.h"
#include "roster/code_page.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "import_fuzzer: %s\n", what.c_str());
  std::abort();
}

using Rows = std::vector<std::vector<std::string>>;

struct CsvText {
  Rows rows;
  std::vector<int> lines;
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
  formats::CsvReader reader(text);
  formats::CsvRow row;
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
    read.lines.push_back(row.line);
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
      formats::AppendCsvField(text, fields[i], separator);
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

// A row as onRow saw it, kept beyond the call.
struct KeptRow {
  struct Cell {
    std::string name;
    std::string value;
  };
  int line = 0;
  std::string record;
  std::vector<Cell> cells;
};

KeptRow Kept(const formats::ImportRow& row) {
  KeptRow kept{row.line, std::string(row.record), {}};
  for (const formats::ImportCell& cell : row.cells) {
    kept.cells.push_back({std::string(cell.name), std::string(cell.value)});
  }
  return kept;
}

// Every error is "line N: ..." with N on the text, and there is one when the
// parse fails; lines of rows never go back (CSV rows never share one).
void CheckImportRows(std::string_view text, formats::InputFormat format, bool parsed,
                     const std::vector<KeptRow>& rows, const std::vector<std::string>& errors) {
  const char* what = format == formats::InputFormat::kCsv ? "CSV" : "JSON";
  if (parsed != errors.empty()) {
    Fail(std::string(what) + ": the parse says " + (parsed ? "yes" : "no") + " with " +
         std::to_string(errors.size()) + " errors");
  }
  for (const std::string& error : errors) {
    const int line = ErrorLine(error);
    if (line == 0 || static_cast<std::size_t>(line) > text.size() + 1) {
      Fail(std::string(what) + ": the error \"" + error + "\"");
    }
    // Only a thrown exception says this, and none should be thrown here.
    if (error == "line 1: the input cannot be read") {
      Fail(std::string(what) + ": " + error);
    }
  }
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].line < rows[i - 1].line ||
        (format == formats::InputFormat::kCsv && rows[i].line == rows[i - 1].line)) {
      Fail(std::string(what) + ": a row on line " + std::to_string(rows[i].line) +
           " after one on line " + std::to_string(rows[i - 1].line));
    }
  }
}

bool Blank(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    if (!formats::TrimBlanks(field).empty()) {
      return false;
    }
  }
  return true;
}

// A CSV import that succeeds holds the reader's rows after the header, named
// by the header's fields trimmed of blanks, the "record" column taken out;
// rows of blanks are skipped, and so are blank cells of columns without a name.
void CheckCsvImportRows(const CsvText& read, const std::vector<KeptRow>& rows) {
  if (read.rows.empty()) {
    Fail("CSV: " + std::to_string(rows.size()) + " import rows from no rows");
    return;
  }
  const std::vector<std::string>& header = read.rows[0];
  // The record column is the first whose name is "record" in any letter case.
  std::size_t recordColumn = header.size();
  for (std::size_t i = 0; i < header.size() && recordColumn == header.size(); ++i) {
    const std::string_view name = formats::TrimBlanks(header[i]);
    if (name.size() == 6 && std::equal(name.begin(), name.end(), "record", [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
        })) {
      recordColumn = i;
    }
  }
  std::size_t r = 0;
  for (std::size_t k = 1; k < read.rows.size(); ++k) {
    std::vector<std::string> fields = read.rows[k];
    if (Blank(fields)) {
      continue;
    }
    // A row may leave out the cells of columns without a name at its end.
    if (fields.size() < header.size() &&
        std::all_of(header.begin() + static_cast<std::ptrdiff_t>(fields.size()), header.end(),
                    [](const std::string& name) { return formats::TrimBlanks(name).empty(); })) {
      fields.resize(header.size());
    }
    bool same = r < rows.size() && fields.size() == header.size() && rows[r].line == read.lines[k];
    std::size_t cell = 0;
    for (std::size_t i = 0; i < header.size() && same; ++i) {
      const std::string_view name = formats::TrimBlanks(header[i]);
      if (i == recordColumn) {
        same = rows[r].record == fields[i];
      } else if (!name.empty() || !formats::TrimBlanks(fields[i]).empty()) {
        same = cell < rows[r].cells.size() && rows[r].cells[cell].name == name &&
               rows[r].cells[cell].value == fields[i];
        ++cell;
      }
    }
    if (!same || cell != rows[r].cells.size()) {
      Fail("CSV: the import row " + std::to_string(r) + " is not the row read on line " +
           std::to_string(read.lines[k]));
      return;
    }
    ++r;
  }
  if (r != rows.size()) {
    Fail("CSV: " + std::to_string(rows.size()) + " import rows from " + std::to_string(r) +
         " rows");
  }
}

// A JSON import that succeeds has one row per object of the array, each with
// its keys in order and its texts as the document holds them.
void CheckJsonImportRows(std::string_view text, const std::vector<KeptRow>& rows) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_array() || document.size() != rows.size()) {
    Fail("JSON: " + std::to_string(rows.size()) + " import rows from " +
         (document.is_array() ? std::to_string(document.size()) + " elements" : "no array"));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const nlohmann::json& object = document[r];
    bool same = object.is_object() && object.size() == rows[r].cells.size() + 1 &&
                object.contains("record");
    for (const KeptRow::Cell& cell : rows[r].cells) {
      same = same && object.contains(cell.name) &&
             (!object[cell.name].is_string() || object[cell.name] == cell.value);
    }
    if (!same) {
      Fail("JSON: the import row on line " + std::to_string(rows[r].line) + " is not object " +
           std::to_string(r + 1));
    }
  }
}

bool operator==(const KeptRow::Cell& a, const KeptRow::Cell& b) {
  return a.name == b.name && a.value == b.value;
}
bool operator==(const KeptRow& a, const KeptRow& b) {
  return a.line == b.line && a.record == b.record && a.cells == b.cells;
}

// A caller may take a line as a row without its being taken apart. One that
// takes each line that reads alone as one row, without an error, and keeps
// that row, must end with the rows, the errors and the verdict of a reading
// without it.
void CheckTakenLines(std::string_view text, formats::InputFormat format, const CsvText& read,
                     bool parsed, const std::vector<KeptRow>& rows,
                     const std::vector<std::string>& errors) {
  std::string header = "sep=,\n";  // lines are offered with commas only
  if (!read.rows.empty()) {
    for (std::size_t i = 0; i < read.rows[0].size(); ++i) {
      header += i == 0 ? "" : ",";
      formats::AppendCsvField(header, read.rows[0][i]);
    }
  }
  header += '\n';
  std::vector<KeptRow> seen;
  const auto takesLine = [&](formats::InputFormat lineFormat, std::string_view line, int number) {
    const std::string alone = lineFormat == formats::InputFormat::kCsv
                                  ? header + std::string(line)
                                  : "[" + std::string(line) + "]";
    std::vector<KeptRow> one;
    std::vector<std::string> oneErrors;
    if (!formats::ParseImportRows(
            alone, lineFormat, [&](const formats::ImportRow& row) { one.push_back(Kept(row)); },
            &oneErrors) ||
        one.size() != 1) {
      return false;
    }
    one[0].line = number;
    seen.push_back(one[0]);
    return true;
  };
  std::vector<std::string> found;
  const bool withLines = formats::ParseImportRows(
      text, format, [&](const formats::ImportRow& row) { seen.push_back(Kept(row)); }, &found,
      takesLine);
  const char* what = format == formats::InputFormat::kCsv ? "CSV" : "JSON";
  if (withLines != parsed || found != errors) {
    Fail(std::string(what) + ": taking lines changes the errors");
  }
  if (parsed && seen != rows) {
    Fail(std::string(what) + ": taking lines changes the rows");
  }
}

// A text exports as UTF-8 and imports back to its bytes, and what imports
// exports back as it was written.
void CheckCodePage(std::string_view text) {
  const std::string_view bytes = text.substr(0, text.find('\0'));
  std::string problem;
  const std::optional<std::string> back =
      roster::Utf8ToCodePage(roster::CodePageToUtf8(bytes), &problem);
  if (!back || *back != bytes) {
    Fail("bytes through UTF-8 come back " + (back ? "changed" : "refused: " + problem));
  }
  problem.clear();
  const std::optional<std::string> imported = roster::Utf8ToCodePage(text, &problem);
  if (imported ? roster::CodePageToUtf8(*imported) != text : problem.empty()) {
    Fail(imported ? "UTF-8 through the code page comes back changed"
                  : "UTF-8 refused without naming the problem");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  CheckCodePage(text);

  const CsvText read = ReadCsv(text);
  if (!read.rows.empty()) {
    CheckCsvRoundTrip(read, ',');
    // A header row of one field shows no separator, and ',' is taken.
    if (read.rows[0].size() > 1) {
      CheckCsvRoundTrip(read, ';');
    }
  }

  for (const formats::InputFormat format :
       {formats::InputFormat::kCsv, formats::InputFormat::kJson}) {
    std::vector<KeptRow> rows;
    std::vector<std::string> errors;
    const bool parsed = formats::ParseImportRows(
        text, format, [&rows](const formats::ImportRow& row) { rows.push_back(Kept(row)); },
        &errors);
    CheckImportRows(text, format, parsed, rows, errors);
    CheckTakenLines(text, format, read, parsed, rows, errors);
    if (parsed && format == formats::InputFormat::kCsv) {
      CheckCsvImportRows(read, rows);
    }
    if (parsed && format == formats::InputFormat::kJson) {
      CheckJsonImportRows(text, rows);
    }
  }
  return 0;
}
