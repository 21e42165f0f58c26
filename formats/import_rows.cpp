#include "formats/import_rows.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>

#include "formats/csv.h"
#include "formats/text_form.h"
#include "roster/code_page.h"
#include "text/utf8.h"

namespace formats {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kRecordKey = "record";
constexpr std::size_t kLongestElement = std::size_t{1} << 20;

std::string LinePrefix(int line) {
  return "line " + std::to_string(line) + ": ";
}

// Whether name is "record" in any letter case.
bool IsRecordName(std::string_view name) {
  return name.size() == kRecordKey.size() &&
         std::equal(name.begin(), name.end(), kRecordKey.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// The characters of Windows' code page 1252 from 0x80 to 0x9F; the rest
// above are those of Latin-1. The five bytes it leaves out read as the
// control characters of the same numbers, as Windows reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The input in a code page, read as UTF-8: bytes up to 0x7F as they are
// (line ends and tabs stay), every other byte its character.
class CodePageDecoder {
 public:
  CodePageDecoder(std::function<std::size_t(char*, std::size_t)> read, InputEncoding encoding)
      : read_(std::move(read)), encoding_(encoding) {}

  std::size_t Read(char* buffer, std::size_t size) {
    if (given_ == decoded_.size()) {
      char raw[4096];
      const std::size_t got = read_(raw, sizeof raw);
      decoded_.clear();
      given_ = 0;
      for (std::size_t i = 0; i < got; ++i) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        if (byte < 0x80) {
          decoded_ += raw[i];
        } else {
          text::AppendUtf8(decoded_, encoding_ == InputEncoding::kCp437
                                         ? roster::CodePageCharacter(byte)
                                     : byte < 0xA0 ? kCp1252High[byte - 0x80]
                                                   : char32_t{byte});
        }
      }
    }
    const std::size_t part = std::min(size, decoded_.size() - given_);
    std::copy_n(decoded_.data() + given_, part, buffer);
    given_ += part;
    return part;
  }

 private:
  std::function<std::size_t(char*, std::size_t)> read_;
  InputEncoding encoding_;
  std::string decoded_;
  std::size_t given_ = 0;
};

// The place of the first byte of text that begins no well-formed UTF-8
// character, or nothing.
std::optional<std::size_t> FirstNonUtf8Byte(std::string_view text) {
  for (std::size_t position = 0; position < text.size();) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      ++position;
      continue;
    }
    const std::size_t start = position;
    if (!text::ReadUtf8(text, &position)) {
      return start;
    }
  }
  return std::nullopt;
}

// The error of a field that is not UTF-8 (shown with U+FFFD for the byte):
// most likely a spreadsheet's plain "CSV", in Windows' code page.
std::string NotUtf8Error(int line, std::string_view field, std::size_t first) {
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(field[first]));
  return LinePrefix(line) + QuotedExcerpt(field) + " is not UTF-8 (byte " + byte +
         "); save it as \"CSV UTF-8\", or pass --encoding cp1252";
}

// Whether every field of the row is UTF-8; else an error for the first
// one that is not.
bool FieldsAreUtf8(const CsvRow& csv, InputErrors* errors) {
  for (const std::string& field : csv.fields) {
    if (const std::optional<std::size_t> first = FirstNonUtf8Byte(field)) {
      errors->Add(NotUtf8Error(csv.line, field, *first));
      return false;
    }
  }
  return true;
}

bool AllBlank(const std::vector<std::string>& fields) {
  return std::all_of(fields.begin(), fields.end(),
                     [](const std::string& field) { return TrimBlanks(field).empty(); });
}

// The header row's names, blanks trimmed, and where "record" is among them.
struct CsvHeader {
  std::vector<std::string> names;
  int recordColumn = -1;
};

// Reads the header row into *header, its fields into *csv. False when it
// is missing or wrong, after its errors went into *errors.
bool ReadCsvHeader(CsvReader& reader, bool recordOptional, CsvRow* csv, CsvHeader* header,
                   InputErrors* errors) {
  std::string error;
  if (!reader.Next(csv, &error)) {
    errors->Add(error.empty() ? "line 1: no header row" : error);
    return false;
  }
  if (!FieldsAreUtf8(*csv, errors)) {
    return false;
  }
  std::unordered_set<std::string_view> names;
  header->names.reserve(csv->fields.size());
  for (const std::string& field : csv->fields) {
    const std::string_view name = TrimBlanks(field);
    // Spreadsheets leave columns without a name behind; they are no column twice.
    if (!name.empty() && !names.insert(name).second) {
      errors->Add(LinePrefix(csv->line) + "column " + QuotedExcerpt(name) + " twice");
    }
    if (IsRecordName(name) && header->recordColumn < 0) {
      header->recordColumn = static_cast<int>(header->names.size());
    }
    header->names.emplace_back(name);
  }
  if (header->recordColumn < 0 && !recordOptional) {
    // A header of other names tells most often what went wrong: another
    // separator, a first line that is no header.
    std::string held;
    for (const std::string& field : csv->fields) {
      held += (held.empty() ? "" : std::string(1, reader.separator())) + field;
    }
    errors->Add(LinePrefix(csv->line) + "no column \"record\"; the header has: " +
                (held.size() > 200 ? held.substr(0, 200) + "..." : held));
  }
  return errors->empty();
}

// Whether the row has a field for every column of the header, after the
// fields a spreadsheet left out are put back; else an error.
bool FitsHeader(CsvRow& csv, const std::vector<std::string>& header, InputErrors* errors) {
  // Spreadsheets end a row where its last value is, leaving out the
  // empty cells of columns without a name after it.
  if (csv.fields.size() < header.size() &&
      std::all_of(header.begin() + static_cast<std::ptrdiff_t>(csv.fields.size()), header.end(),
                  [](const std::string& name) { return name.empty(); })) {
    csv.fields.resize(header.size());
  }
  if (csv.fields.size() != header.size()) {
    errors->Add(LinePrefix(csv.line) + std::to_string(csv.fields.size()) +
                (csv.fields.size() == 1 ? " field" : " fields") + ", but the header row has " +
                std::to_string(header.size()));
    return false;
  }
  return true;
}

// Puts the row's record and cells into *row, leaving out the empty cells of
// columns without a name. True when it has a cell for every named column.
bool FillImportRow(const CsvRow& csv, const CsvHeader& header, ImportRow* row) {
  const std::vector<std::string>& names = header.names;
  const std::size_t named = names.size() - (header.recordColumn < 0 ? 0 : 1);
  row->line = csv.line;
  row->record = {};
  row->cells.resize(named);
  std::size_t cell = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (static_cast<int>(i) == header.recordColumn) {
      row->record = csv.fields[i];
    } else if (!names[i].empty() || !TrimBlanks(csv.fields[i]).empty()) {
      row->cells[cell] = {names[i], csv.fields[i]};
      ++cell;
    }
  }
  row->cells.resize(cell);
  return cell == named;
}

// Whether the caller took the next line as it stands, and that line is passed.
bool PassTakenLine(CsvReader& reader, const ImportReader& events) {
  const std::optional<std::string_view> line = reader.PeekLine();
  if (line && events.takesLine(InputFormat::kCsv, *line, reader.line())) {
    reader.SkipLine(*line);
    return true;
  }
  return false;
}

bool ParseCsvRows(CsvReader& reader, const ImportReader& events, InputErrors* errors) {
  const InputEncoding encoding = events.encoding;
  CsvRow csv;
  CsvHeader header;
  if (!ReadCsvHeader(reader, events.recordOptional, &csv, &header, errors)) {
    return false;
  }
  if (events.onHeader) {
    events.onHeader(csv.line, header.names);
  }
  ImportRow row;
  bool previousWhole = false;
  const bool askAboutLines = events.takesLine && reader.separator() == ',';
  std::string error;
  for (;;) {
    if (askAboutLines && errors->empty() && PassTakenLine(reader, events)) {
      continue;
    }
    if (!reader.Next(&csv, &error)) {
      break;
    }
    if (AllBlank(csv.fields)) {
      continue;  // a row a spreadsheet left empty
    }
    if (!FitsHeader(csv, header.names, errors) ||
        (encoding == InputEncoding::kUtf8 && !FieldsAreUtf8(csv, errors))) {
      continue;
    }
    // A row with a cell for every named column names the header's columns.
    const bool whole = FillImportRow(csv, header, &row);
    row.namesAsBefore = whole && previousWhole;
    previousWhole = whole;
    if (errors->empty()) {
      events.onRow(row);
    }
  }
  if (!error.empty()) {
    errors->Add(error);
  }
  return errors->empty();
}

// The JSON input as the parser reads it, a character at a time. Lines are
// counted only when asked for (the parser does not say where it is), and the
// bytes read since the last Mark are bounded, so that one endless element
// cannot fill memory.
class JsonInput {
 public:
  // takesLine: whether the caller takes a line of an object after a comma
  // as it stands (ImportReader::takesLine); may be empty.
  JsonInput(const std::function<std::size_t(char*, std::size_t)>& read,
            std::function<bool(std::string_view, int)> takesLine)
      : read_(read),
        takesLine_(std::move(takesLine)),
        buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
    Fill();
  }

  bool AtEnd() const { return position_ == held_; }
  char Current() const { return buffer_[position_]; }
  void Advance() {
    const char passed = buffer_[position_];
    if (after_ != After::kOther && !IsJsonBlank(passed)) {
      after_ = after_ == After::kElement && passed == ',' ? After::kComma : After::kOther;
    }
    if (++position_ == held_) {
      Fill();
    }
    if (passed == '\n' && after_ == After::kComma && takesLine_) {
      PassTakenLines();
    }
  }
  // The parser has just read the "}" that ends an element of the array.
  void ElementEnded() { after_ = After::kElement; }
  // The line of what the parser read last, besides blanks: the parser may
  // have looked one character further, to the end of a number.
  int lastLine() {
    std::size_t end = position_;
    while (end > 0 && IsJsonBlank(buffer_[end - 1])) {
      --end;
    }
    if (end == 0) {
      return lastLineBefore_;  // blanks since this part of the input began
    }
    const std::string_view after(buffer_.get() + end, position_ - end);
    return line() - static_cast<int>(std::count(after.begin(), after.end(), '\n'));
  }
  // The line of the next character.
  int line() {
    const std::string_view since(buffer_.get() + counted_, position_ - counted_);
    lines_ += static_cast<int>(std::count(since.begin(), since.end(), '\n'));
    counted_ = position_;
    return lines_;
  }
  void Mark() { mark_ = before_ + position_; }
  bool tooLong() const { return tooLong_; }

 private:
  static bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // At the start of a line after an element and its comma, where the parser
  // expects the next element: lines that hold one whole element and its
  // comma and that the caller takes are passed over. The parser, which sees
  // the line after them, is then where it would be after reading them.
  void PassTakenLines() {
    line();  // lines_ counts the line ends before position_ from here on
    while (position_ < held_) {
      const char* start = buffer_.get() + position_;
      const char* end = static_cast<const char*>(std::memchr(start, '\n', held_ - position_));
      if (end == nullptr) {
        return;  // the line goes on past this part of the input
      }
      std::string_view line(start, static_cast<std::size_t>(end - start));
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (line.empty() || line.back() != ',' ||
          !takesLine_(line.substr(0, line.size() - 1), lines_)) {
        return;
      }
      position_ += static_cast<std::size_t>(end - start) + 1;
      counted_ = position_;
      if (lines_ < INT_MAX) {
        ++lines_;
      }
      Mark();
      if (position_ == held_) {
        Fill();
      }
    }
  }
  void Fill() {
    if (held_ > 0) {
      lastLineBefore_ = lastLine();
      line();
    }
    before_ += held_;
    position_ = counted_ = 0;
    held_ = 0;
    if (before_ - mark_ > kLongestElement) {
      tooLong_ = true;  // the parser meets the end here
      return;
    }
    held_ = read_(buffer_.get(), kBufferSize);
  }

  // What the parser read last besides blanks: an element's "}", that and a
  // comma, or anything else.
  enum class After { kOther, kElement, kComma };

  const std::function<std::size_t(char*, std::size_t)>& read_;
  std::function<bool(std::string_view, int)> takesLine_;
  After after_ = After::kOther;
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t held_ = 0;
  std::size_t before_ = 0;   // bytes of the input before buffer_
  std::size_t mark_ = 0;     // where the last Mark was, in the whole input
  std::size_t counted_ = 0;  // lines_ counts the line ends before this
  int lines_ = 1;
  int lastLineBefore_ = 1;
  bool tooLong_ = false;
};

// JsonInput as the iterators the parser takes; every end compares equal to
// an iterator whose input has ended.
class JsonIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  JsonIterator() = default;
  explicit JsonIterator(JsonInput* input) : input_(input) {}
  char operator*() const { return input_->Current(); }
  JsonIterator& operator++() {
    input_->Advance();
    return *this;
  }
  bool operator==(const JsonIterator& other) const { return Ended() == other.Ended(); }
  bool operator!=(const JsonIterator& other) const { return !(*this == other); }

 private:
  bool Ended() const { return input_ == nullptr || input_->AtEnd(); }
  JsonInput* input_ = nullptr;
};

// Builds one row per object of the top-level array and hands it on as soon
// as the object closes, so the input is never held as a whole document.
class RowBuilder : public nlohmann::json_sax<Json> {
 public:
  RowBuilder(JsonInput& input, const std::function<void(const ImportRow&)>& onRow,
             InputErrors* errors, bool recordOptional = false)
      : input_(input), onRow_(onRow), errors_(errors), recordOptional_(recordOptional) {}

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
      record_.clear();
      previousCells_ = distinct_ ? cells_ : 0;
      cells_ = 0;
      samePrefix_ = true;
      distinct_ = true;
      seen_.clear();
      hasRecord_ = false;
      rowFailed_ = false;
      depth_ = 2;
      return true;
    }
    return Refuse(depth_ == 0 ? "the input is not an array of objects"
                              : "the value of " + QuotedExcerpt(key_) + " is an object");
  }
  bool key(string_t& name) override {
    key_ = std::move(name);
    if ((key_ == kRecordKey && hasRecord_) || (key_ != kRecordKey && SeenKey())) {
      Fail(QuotedExcerpt(key_) + " twice in one object");
      distinct_ = false;
    }
    return true;
  }
  bool end_object() override {
    depth_ = 1;
    input_.Mark();
    input_.ElementEnded();
    if (!hasRecord_ && !recordOptional_) {
      Fail("an object without \"record\"");
    }
    if (!rowFailed_ && errors_->empty()) {
      row_.record = record_;
      row_.cells.resize(cells_);
      for (std::size_t i = 0; i < cells_; ++i) {
        row_.cells[i] = {pairs_[i].first, pairs_[i].second};
      }
      onRow_(row_);
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      input_.Mark();
      return true;
    }
    if (depth_ == 1) {
      StartElement();
      return Refuse("an element of the array is not an object");
    }
    return Refuse("the value of " + QuotedExcerpt(key_) + " is an array");
  }
  bool end_array() override {
    depth_ = 0;
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& failure) override {
    if (input_.tooLong()) {
      errors_->Add(LinePrefix(line_) + "an element longer than 1 MiB");
      return false;
    }
    // The parser's message: "[json.exception.parse_error.101] parse error at
    // line 1, column 5: syntax error while parsing ..."; the part after the
    // column says what is wrong.
    std::string what = failure.what();
    const std::size_t column = what.find("column ");
    const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) {
      what.erase(0, colon + 2);
    }
    // What the parser read last ("last read: '...'") is told from the line
    // it failed on (lines before it may have been passed over), and only
    // its end, as values are quoted.
    constexpr std::string_view kLastRead = "last read: '";
    constexpr std::string_view kLineEnd = "<U+000A>";
    if (const std::size_t read = what.find(kLastRead); read != std::string::npos) {
      std::size_t start = read + kLastRead.size();
      std::size_t end = what.find("'; expected ", start);
      end = end == std::string::npos ? what.rfind('\'') : end;
      const std::size_t lineEnd = what.rfind(kLineEnd, end);
      if (lineEnd != std::string::npos && lineEnd >= start) {
        start = lineEnd + kLineEnd.size();
      }
      constexpr std::size_t kShown = 40;
      if (end != std::string::npos && end - start > kShown) {
        what.replace(read + kLastRead.size(), end - kShown - read - kLastRead.size(), "...");
      } else {
        what.erase(read + kLastRead.size(), start - read - kLastRead.size());
      }
    }
    errors_->Add(LinePrefix(input_.line()) + "not valid JSON: " + what);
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
      Fail("the value of " + QuotedExcerpt(key_) + " is neither a number nor a text");
      return true;
    }
    if (key_ == kRecordKey) {
      record_ = std::move(*value);
      hasRecord_ = true;
    } else {
      if (cells_ == pairs_.size()) {
        pairs_.emplace_back();
      }
      std::pair<std::string, std::string>& cell = pairs_[cells_++];
      cell.first.swap(key_);
      cell.second.swap(*value);
    }
    return true;
  }
  // Whether the object has a cell of key_ already: a few dozen keys are
  // compared one by one, more are looked up.
  bool SeenKey() {
    // Objects mostly repeat the keys of the one before in the same order;
    // while they do, and those were all different, nothing need be compared.
    if (samePrefix_ && cells_ < previousCells_ && pairs_[cells_].first == key_) {
      return false;
    }
    samePrefix_ = false;
    constexpr std::size_t kCompared = 64;
    if (cells_ < kCompared && seen_.empty()) {
      return std::any_of(pairs_.begin(), pairs_.begin() + static_cast<long>(cells_),
                         [&](const auto& cell) { return cell.first == key_; });
    }
    if (seen_.empty()) {
      for (std::size_t i = 0; i < cells_; ++i) {
        seen_.insert(pairs_[i].first);
      }
    }
    return !seen_.insert(key_).second;
  }
  void StartElement() {
    line_ = input_.lastLine();
    row_.line = line_;
  }
  // An error in one object: the others are still read for their errors.
  void Fail(const std::string& what) {
    errors_->Add(LinePrefix(line_) + what);
    rowFailed_ = true;
  }
  // An error of the input's shape: reading stops.
  bool Refuse(const std::string& what) {
    errors_->Add(LinePrefix(depth_ == 0 ? 1 : line_) + what);
    return false;
  }

  JsonInput& input_;
  const std::function<void(const ImportRow&)>& onRow_;
  InputErrors* errors_;
  bool recordOptional_;
  int depth_ = 0;  // 0 outside everything, 1 in the array, 2 in one of its objects
  int line_ = 1;
  std::string key_;
  ImportRow row_;
  std::string record_;
  std::vector<std::pair<std::string, std::string>> pairs_;  // key and value, reused
  std::size_t cells_ = 0;                                   // of pairs_, those of this object
  std::size_t previousCells_ = 0;         // of the object before, when its keys were all different
  bool samePrefix_ = false;               // the keys so far are those of the object before
  bool distinct_ = true;                  // no key twice so far
  std::unordered_set<std::string> seen_;  // the keys of a large object
  bool hasRecord_ = false;
  bool rowFailed_ = false;
};

bool ParseJsonRows(const ImportReader& events, InputErrors* errors) {
  std::function<bool(std::string_view, int)> takesLine;
  if (events.takesLine) {
    takesLine = [&](std::string_view line, int number) {
      return errors->empty() && events.takesLine(InputFormat::kJson, line, number);
    };
  }
  JsonInput input(events.read, takesLine);
  RowBuilder builder(input, events.onRow, errors, events.recordOptional);
  const bool parsed = Json::sax_parse(JsonIterator(&input), JsonIterator(), &builder);
  if (!parsed && errors->empty()) {
    errors->Add("line 1: not valid JSON");
  }
  return parsed && errors->empty();
}

// What the input starts with decides: JSON begins with "[" or "{", after
// blanks and a byte-order mark. The bytes looked at stay in *start.
InputFormat DetectFormat(const ImportReader& reader, std::string* start) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  for (;;) {
    std::string_view rest(*start);
    const bool partMark = rest.size() < kByteOrderMark.size() &&
                          kByteOrderMark.substr(0, rest.size()) == rest && !rest.empty();
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      rest.remove_prefix(kByteOrderMark.size());
    }
    const std::size_t first = rest.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && !partMark) {
      return rest[first] == '[' || rest[first] == '{' ? InputFormat::kJson : InputFormat::kCsv;
    }
    char chunk[4096];
    const std::size_t got = start->size() > kLongestElement ? 0 : reader.read(chunk, sizeof chunk);
    if (got == 0) {
      return InputFormat::kCsv;
    }
    start->append(chunk, got);
  }
}

}  // namespace

std::optional<InputEncoding> ParseInputEncoding(std::string_view name) {
  if (name == "utf-8" || name == "utf8") {
    return InputEncoding::kUtf8;
  }
  if (name == "cp1252") {
    return InputEncoding::kCp1252;
  }
  if (name == "cp437") {
    return InputEncoding::kCp437;
  }
  return std::nullopt;
}

void InputErrors::Add(std::string error) {
  ++count_;
  if (kept_.size() < limit_) {
    kept_.push_back(std::move(error));
  }
}

bool ReadImportRows(const ImportReader& reader, InputErrors* errors) {
  try {
    InputFormat format = reader.format;
    std::string start;
    // Spreadsheets save "Unicode text" as UTF-16, which starts with its
    // byte-order mark.
    while (start.size() < 2) {
      char first[2];
      const std::size_t got = reader.read(first, 2 - start.size());
      if (got == 0) {
        break;
      }
      start.append(first, got);
    }
    if (start == "\xFF\xFE" || start == "\xFE\xFF") {
      errors->Add("line 1: the text is UTF-16; save it as UTF-8 (a spreadsheet's \"CSV UTF-8\")");
      return false;
    }
    if (format == InputFormat::kDetect) {
      format = DetectFormat(reader, &start);
    }
    // The bytes the detection read come first, then the rest of the input.
    std::size_t given = 0;
    ImportReader events = reader;
    events.read = [&](char* buffer, std::size_t size) {
      if (given < start.size()) {
        const std::size_t part = std::min(size, start.size() - given);
        std::copy_n(start.data() + given, part, buffer);
        given += part;
        return part;
      }
      return reader.read(buffer, size);
    };
    if (reader.encoding != InputEncoding::kUtf8) {
      auto decoder = std::make_shared<CodePageDecoder>(events.read, reader.encoding);
      events.read = [decoder](char* buffer, std::size_t size) {
        return decoder->Read(buffer, size);
      };
    }
    if (format == InputFormat::kJson) {
      return ParseJsonRows(events, errors);
    }
    CsvReader csv(events.read);
    return ParseCsvRows(csv, events, errors);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // What the readers do not foresee: the whole import fails.
    errors->Add("line 1: the input cannot be read");
    return false;
  }
}

bool ParseImportRows(
    std::string_view text, InputFormat format, const std::function<void(const ImportRow&)>& onRow,
    std::vector<std::string>* errors,
    const std::function<bool(InputFormat, std::string_view, int)>& takesLine) noexcept {
  std::size_t given = 0;
  ImportReader reader;
  reader.read = [&](char* buffer, std::size_t size) {
    const std::size_t part = std::min(size, text.size() - given);
    std::copy_n(text.data() + given, part, buffer);
    given += part;
    return part;
  };
  reader.format = format;
  reader.onRow = onRow;
  reader.takesLine = takesLine;
  try {
    InputErrors found(SIZE_MAX);
    const bool parsed = ReadImportRows(reader, &found);
    errors->insert(errors->end(), found.kept().begin(), found.kept().end());
    return parsed;
  } catch (...) {
    return false;
  }
}

}  // namespace formats
