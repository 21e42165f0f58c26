#include "formats/csv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace formats {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The length of the line end at position, 0 when there is none.
std::size_t LineEndLength(std::string_view text, std::size_t position) {
  if (position >= text.size()) {
    return 0;
  }
  if (text[position] == '\n') {
    return 1;
  }
  if (text[position] == '\r') {
    return position + 1 < text.size() && text[position + 1] == '\n' ? 2 : 1;
  }
  return 0;
}

// Looks at the first row from position with either character as a possible
// separator: a quote opens a quoted part only at the start of the line or
// after a comma or a semicolon. When the row has no comma outside quotes,
// the quotes it opens are the ones a semicolon reader sees as well.
// *reachedEnd tells that the row went on to the end of text.
char DetectSeparator(std::string_view text, std::size_t position, bool* reachedEnd) {
  bool semicolons = false;
  bool fieldStart = true;
  bool quoted = false;
  for (std::size_t i = position; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
      continue;
    }
    if (c == '\n' || c == '\r') {
      return semicolons ? ';' : ',';
    }
    if (c == ',') {
      return ',';
    }
    if (c == ';') {
      semicolons = true;
      fieldStart = true;
    } else if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else {
      fieldStart = false;
    }
  }
  *reachedEnd = true;
  return semicolons ? ';' : ',';
}

// Characters that put a field in quotes whatever the separator.
constexpr std::array<bool, 256> kQuoteCharacters = [] {
  std::array<bool, 256> table{};
  for (const char c : {',', ';', '"', '\r', '\n'}) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    position_ = kByteOrderMark.size();
  }
}

// Lines past INT_MAX (a text of gigabytes of line ends) all get the last number.
void CsvReader::NewLine() {
  if (line_ < INT_MAX) {
    ++line_;
  }
}

void CsvReader::CountLines(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const char c = text_[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'))) {
      NewLine();
    }
  }
}

CsvReader::CsvReader(std::function<std::size_t(char*, std::size_t)> read)
    : read_(std::move(read)), ended_(false) {
  while (!ended_ && held_ < kByteOrderMark.size()) {
    Refill();
  }
  if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    position_ = kByteOrderMark.size();
  }
}

void CsvReader::Refill() {
  // What is read already goes first: a row never starts before position_.
  const std::size_t held = held_ - position_;
  if (held != 0) {
    std::memmove(buffer_.get(), buffer_.get() + position_, held);
  }
  position_ = 0;
  // Pieces that stay in the processor's cache while their rows are read;
  // a row that outgrows one gets a larger one.
  const std::size_t wanted = std::max<std::size_t>(1 << 16, held);
  if (held + wanted > room_) {
    auto larger = std::make_unique_for_overwrite<char[]>(held + wanted);
    if (held != 0) {
      std::memcpy(larger.get(), buffer_.get(), held);
    }
    buffer_ = std::move(larger);
    room_ = held + wanted;
  }
  const std::size_t got = read_(buffer_.get() + held, wanted);
  held_ = held + got;
  ended_ = got == 0;
  text_ = std::string_view(buffer_.get(), held_);
}

bool CsvReader::Next(CsvRow* row, std::string* error) {
  for (;;) {
    const std::size_t start = position_;
    const int startLine = line_;
    const bool startFirst = first_;
    unclosed_ = false;
    reachedEnd_ = false;
    const bool read = ReadRow(row, error);
    // A row that ran into the end of what is read so far may go on in the
    // rest of the input: it is read again once more of the input is there.
    const bool incomplete =
        !ended_ && (reachedEnd_ || position_ >= text_.size()) && (error->empty() || unclosed_);
    const std::size_t length = (incomplete ? text_.size() : position_) - start;
    if (length > kLongestRow) {
      *error = "line " + std::to_string(startLine) + ": a row longer than 1 MiB";
      position_ = text_.size();
      ended_ = true;
      return false;
    }
    if (!incomplete) {
      return read;
    }
    position_ = start;
    line_ = startLine;
    first_ = startFirst;
    Refill();
  }
}

std::size_t CsvReader::LineEnd() const {
  // Lines end mostly in LF: the first LF bounds the search for a CR.
  const std::string_view rest = text_.substr(position_);
  const void* lf = std::memchr(rest.data(), '\n', rest.size());
  const std::size_t searched =
      lf == nullptr ? rest.size()
                    : static_cast<std::size_t>(static_cast<const char*>(lf) - rest.data());
  const void* cr = std::memchr(rest.data(), '\r', searched);
  if (cr != nullptr) {
    const std::size_t end =
        position_ + static_cast<std::size_t>(static_cast<const char*>(cr) - rest.data());
    // A CR at the end of what is read may be the first half of a CR LF.
    return end + 1 == text_.size() && !ended_ ? std::string_view::npos : end;
  }
  if (lf != nullptr) {
    return position_ + searched;
  }
  return ended_ ? text_.size() : std::string_view::npos;
}

std::optional<std::string_view> CsvReader::PeekLine() const {
  const std::size_t end = first_ ? std::string_view::npos : LineEnd();
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  return text_.substr(position_, end - position_);
}

void CsvReader::SkipLine(std::string_view line) {
  const std::size_t end = static_cast<std::size_t>(line.data() - text_.data()) + line.size();
  const std::size_t lineEnd = LineEndLength(text_, end);
  position_ = end + lineEnd;
  if (lineEnd != 0) {
    NewLine();
  }
}

// A spreadsheet may name the separator on a line of its own before the
// header row: "sep=;". (AppendCsvField quotes a field that reads so.)
bool CsvReader::ReadSeparatorLine() {
  const std::size_t size = text_.size();
  if (text_.substr(position_, 4) != "sep=" || position_ + 5 > size) {
    return false;
  }
  const char separator = text_[position_ + 4];
  const std::size_t lineEnd = LineEndLength(text_, position_ + 5);
  if ((separator != ',' && separator != ';' && separator != '\t') ||
      (lineEnd == 0 && position_ + 5 != size)) {
    return false;
  }
  separator_ = separator;
  position_ += 5 + lineEnd;
  NewLine();
  return true;
}

bool CsvReader::SkipBlankLines() {
  const std::size_t size = text_.size();
  for (;;) {
    std::size_t end = position_;
    while (end < size && IsBlank(text_[end])) {
      ++end;
    }
    if (end == size) {
      position_ = size;
      return false;
    }
    const std::size_t lineEnd = LineEndLength(text_, end);
    if (lineEnd == 0) {
      return true;
    }
    position_ = end + lineEnd;
    NewLine();
  }
}

bool CsvReader::ReadQuotedField(std::string& field, std::string* error) {
  const std::size_t size = text_.size();
  const int opened = line_;
  field.clear();
  ++position_;
  for (;;) {
    const std::size_t quote = text_.find('"', position_);
    if (quote == std::string_view::npos) {
      *error = "line " + std::to_string(opened) + ": a quote that is never closed";
      unclosed_ = true;
      position_ = size;
      return false;
    }
    CountLines(position_, quote);
    field.append(text_, position_, quote - position_);
    position_ = quote + 1;
    if (position_ >= size || text_[position_] != '"') {
      break;
    }
    field.push_back('"');
    ++position_;
  }
  if (position_ < size && text_[position_] != separator_ && LineEndLength(text_, position_) == 0) {
    *error = "line " + std::to_string(line_) + ": text after a closing quote";
    position_ = size;
    return false;
  }
  return true;
}

void CsvReader::ReadPlainField(std::string& field) {
  const std::size_t size = text_.size();
  std::size_t end = position_;
  while (end < size && text_[end] != separator_ && text_[end] != '\n' && text_[end] != '\r') {
    ++end;
  }
  field.assign(text_, position_, end - position_);
  position_ = end;
}

bool CsvReader::ReadRow(CsvRow* row, std::string* error) {
  error->clear();
  const bool named = first_ && ReadSeparatorLine();
  if (!SkipBlankLines()) {
    return false;
  }
  if (first_) {
    if (!named) {
      separator_ = DetectSeparator(text_, position_, &reachedEnd_);
    }
    first_ = false;
  }

  row->line = line_;
  std::vector<std::string>& fields = row->fields;
  std::size_t count = 0;
  for (;;) {
    if (count == fields.size()) {
      fields.emplace_back();
    }
    std::string& field = fields[count++];
    if (position_ < text_.size() && text_[position_] == '"') {
      if (!ReadQuotedField(field, error)) {
        return false;
      }
    } else {
      ReadPlainField(field);
    }
    // The field ends at a separator, a line end or the end of the text.
    if (position_ < text_.size() && text_[position_] == separator_) {
      ++position_;
      continue;
    }
    const std::size_t lineEnd = LineEndLength(text_, position_);
    if (lineEnd != 0) {
      position_ += lineEnd;
      NewLine();
    }
    break;
  }
  fields.resize(count);
  return true;
}

bool CsvFieldNeedsQuotes(std::string_view field, char separator) {
  bool quote = !field.empty() && (IsBlank(field.front()) || IsBlank(field.back()) ||
                                  (field.front() == kByteOrderMark.front() &&
                                   field.substr(0, kByteOrderMark.size()) == kByteOrderMark));
  for (std::size_t i = 0; i < field.size() && !quote; ++i) {
    quote = kQuoteCharacters[static_cast<unsigned char>(field[i])] || field[i] == separator;
  }
  return quote;
}

char* WriteCsvField(char* out, std::string_view field, char separator) {
  if (!CsvFieldNeedsQuotes(field, separator)) {
    return std::copy(field.begin(), field.end(), out);
  }
  *out++ = '"';
  for (const char c : field) {
    *out++ = c;
    if (c == '"') {
      *out++ = '"';
    }
  }
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string& out, std::string_view field, char separator) {
  const std::size_t start = out.size();
  out.resize(start + 2 + 2 * field.size());
  char* const end = WriteCsvField(out.data() + start, field, separator);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace formats
