#include "cli/csv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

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
char DetectSeparator(std::string_view text, std::size_t position) {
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
      break;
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

bool CsvReader::Next(CsvRow* row, std::string* error) {
  error->clear();
  const std::size_t size = text_.size();
  // Blank lines: nothing but spaces and tabs up to a line end.
  for (;;) {
    std::size_t end = position_;
    while (end < size && IsBlank(text_[end])) {
      ++end;
    }
    const std::size_t lineEnd = LineEndLength(text_, end);
    if (end == size) {
      position_ = size;
      return false;
    }
    if (lineEnd == 0) {
      break;
    }
    position_ = end + lineEnd;
    NewLine();
  }
  if (first_) {
    separator_ = DetectSeparator(text_, position_);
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
    field.clear();
    if (position_ < size && text_[position_] == '"') {
      const int opened = line_;
      ++position_;
      for (;;) {
        const std::size_t quote = text_.find('"', position_);
        if (quote == std::string_view::npos) {
          *error = "line " + std::to_string(opened) + ": a quote that is never closed";
          position_ = size;
          return false;
        }
        CountLines(position_, quote);
        field.append(text_, position_, quote - position_);
        position_ = quote + 1;
        if (position_ < size && text_[position_] == '"') {
          field.push_back('"');
          ++position_;
        } else {
          break;
        }
      }
      if (position_ < size && text_[position_] != separator_ &&
          LineEndLength(text_, position_) == 0) {
        *error = "line " + std::to_string(line_) + ": text after a closing quote";
        position_ = size;
        return false;
      }
    } else {
      std::size_t end = position_;
      while (end < size && text_[end] != separator_ && text_[end] != '\n' && text_[end] != '\r') {
        ++end;
      }
      field.assign(text_, position_, end - position_);
      position_ = end;
    }
    // The field ends at a separator, a line end or the end of the text.
    if (position_ < size && text_[position_] == separator_) {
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
                                  field.substr(0, kByteOrderMark.size()) == kByteOrderMark);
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

}  // namespace cli
