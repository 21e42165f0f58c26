#include "cli/import_rows.h"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/csv.h"
#include "cli/text_form.h"

namespace cli {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kRecordKey = "record";

std::string LinePrefix(int line) {
  return "line " + std::to_string(line) + ": ";
}

bool ParseCsvRows(std::string_view text, const std::function<void(const ImportRow&)>& onRow,
                  std::vector<std::string>* errors) {
  CsvReader reader(text);
  CsvRow csv;
  std::string error;
  if (!reader.Next(&csv, &error)) {
    errors->push_back(error.empty() ? "line 1: no header row" : error);
    return false;
  }
  std::vector<std::string> header;
  int recordColumn = -1;
  for (const std::string& field : csv.fields) {
    const std::string_view name = TrimBlanks(field);
    if (std::find(header.begin(), header.end(), name) != header.end()) {
      errors->push_back(LinePrefix(csv.line) + "column " + Quoted(name) + " twice");
    }
    if (name == kRecordKey) {
      recordColumn = static_cast<int>(header.size());
    }
    header.emplace_back(name);
  }
  if (recordColumn < 0) {
    errors->push_back(LinePrefix(csv.line) + "no column \"record\"");
  }
  if (!errors->empty()) {
    return false;
  }
  ImportRow row;
  while (reader.Next(&csv, &error)) {
    if (csv.fields.size() != header.size()) {
      errors->push_back(LinePrefix(csv.line) + std::to_string(csv.fields.size()) +
                        " fields, but the header row has " + std::to_string(header.size()));
      continue;
    }
    row.line = csv.line;
    row.cells.resize(header.size() - 1);
    std::size_t cell = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (static_cast<int>(i) == recordColumn) {
        row.record = csv.fields[i];
      } else {
        row.cells[cell].name = header[i];
        row.cells[cell].value = std::move(csv.fields[i]);
        ++cell;
      }
    }
    if (errors->empty()) {
      onRow(row);
    }
  }
  if (!error.empty()) {
    errors->push_back(error);
  }
  return errors->empty();
}

// The line on which each element of the top-level array starts, found by a
// plain scan that knows only strings and brackets. The parser does not say
// where it is; the elements it reports are counted and looked up here.
std::vector<int> ElementLines(std::string_view text) {
  std::vector<int> lines;
  int line = 1;
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  bool expectElement = false;
  for (const char c : text) {
    if (c == '\n') {
      ++line;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      continue;
    }
    if (depth == 1 && expectElement && c != ']') {
      lines.push_back(line);
    }
    expectElement = false;
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
      expectElement = depth == 1;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expectElement = true;
    }
  }
  return lines;
}

// Builds one row per object of the top-level array and hands it on as soon
// as the object closes, so the input is never held as a whole document.
class RowBuilder : public nlohmann::json_sax<Json> {
 public:
  RowBuilder(std::string_view text, const std::function<void(const ImportRow&)>& onRow,
             std::vector<std::string>* errors)
      : text_(text), lines_(ElementLines(text)), onRow_(onRow), errors_(errors) {}

  bool null() override { return Scalar(std::nullopt); }
  bool boolean(bool) override { return Scalar(std::nullopt); }
  bool number_integer(number_integer_t value) override { return Scalar(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(std::to_string(value)); }
  bool number_float(number_float_t, const string_t& text) override { return Scalar(text); }
  bool string(string_t& value) override { return Scalar(std::move(value)); }
  bool binary(binary_t&) override { return Scalar(std::nullopt); }

  bool start_object(std::size_t) override {
    if (depth_ == 1) {
      StartElement();
      row_.record.clear();
      row_.cells.clear();
      hasRecord_ = false;
      rowFailed_ = false;
      depth_ = 2;
      return true;
    }
    return Refuse(depth_ == 0 ? "the input is not an array of objects"
                              : "the value of " + Quoted(key_) + " is an object");
  }
  bool key(string_t& name) override {
    key_ = std::move(name);
    const bool twice = (key_ == kRecordKey && hasRecord_) ||
                       std::any_of(row_.cells.begin(), row_.cells.end(),
                                   [&](const ImportCell& cell) { return cell.name == key_; });
    if (twice) {
      Fail(Quoted(key_) + " twice in one object");
    }
    return true;
  }
  bool end_object() override {
    depth_ = 1;
    if (!hasRecord_) {
      Fail("an object without \"record\"");
    }
    if (!rowFailed_ && errors_->empty()) {
      onRow_(row_);
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      StartElement();
      return Refuse("an element of the array is not an object");
    }
    return Refuse("the value of " + Quoted(key_) + " is an array");
  }
  bool end_array() override {
    depth_ = 0;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& failure) override {
    const std::string_view before = text_.substr(0, std::min(position, text_.size()));
    const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    // The parser's message: "[json.exception.parse_error.101] parse error at
    // line 1, column 5: syntax error while parsing ..."; the part after the
    // column says what is wrong.
    std::string what = failure.what();
    const std::size_t column = what.find("column ");
    const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) {
      what.erase(0, colon + 2);
    }
    errors_->push_back(LinePrefix(line) + "not valid JSON: " + what);
    return false;
  }

 private:
  // A value: the record's key, an item's, or an element that is no object.
  bool Scalar(std::optional<std::string> value) {
    if (depth_ == 0) {
      return Refuse("the input is not an array of objects");
    }
    if (depth_ == 1) {
      StartElement();
      return Refuse("an element of the array is not an object");
    }
    if (!value) {
      Fail("the value of " + Quoted(key_) + " is neither a number nor a text");
      return true;
    }
    if (key_ == kRecordKey) {
      row_.record = std::move(*value);
      hasRecord_ = true;
    } else {
      row_.cells.push_back({key_, std::move(*value)});
    }
    return true;
  }
  void StartElement() {
    line_ = element_ < lines_.size() ? lines_[element_] : (lines_.empty() ? 1 : lines_.back());
    row_.line = line_;
    ++element_;
  }
  // An error in one object: the others are still read for their errors.
  void Fail(const std::string& what) {
    errors_->push_back(LinePrefix(line_) + what);
    rowFailed_ = true;
  }
  // An error of the input's shape: reading stops.
  bool Refuse(const std::string& what) {
    errors_->push_back(LinePrefix(depth_ == 0 ? 1 : line_) + what);
    return false;
  }

  std::string_view text_;
  std::vector<int> lines_;
  const std::function<void(const ImportRow&)>& onRow_;
  std::vector<std::string>* errors_;
  int depth_ = 0;  // 0 outside everything, 1 in the array, 2 in one of its objects
  std::size_t element_ = 0;
  int line_ = 1;
  std::string key_;
  ImportRow row_;
  bool hasRecord_ = false;
  bool rowFailed_ = false;
};

bool ParseJsonRows(std::string_view text, const std::function<void(const ImportRow&)>& onRow,
                   std::vector<std::string>* errors) {
  RowBuilder builder(text, onRow, errors);
  const bool parsed = Json::sax_parse(text, &builder);
  if (!parsed && errors->empty()) {
    errors->push_back("line 1: not valid JSON");
  }
  return parsed && errors->empty();
}

}  // namespace

bool ParseImportRows(std::string_view text, InputFormat format,
                     const std::function<void(const ImportRow&)>& onRow,
                     std::vector<std::string>* errors) noexcept {
  try {
    return format == InputFormat::kCsv ? ParseCsvRows(text, onRow, errors)
                                       : ParseJsonRows(text, onRow, errors);
  } catch (...) {
    // Running out of memory on a huge input, say: the whole import fails.
    errors->push_back("line 1: the input cannot be read");
    return false;
  }
}

}  // namespace cli
