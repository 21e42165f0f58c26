#include "formats/record_text.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cstring>
#include <vector>

#include "formats/csv.h"
#include "roster/code_page.h"
#include "roster/player_layout.h"
#include "text/utf8.h"

namespace formats {
namespace {

// The UTF-8 form of each byte of the code page, at most three bytes, and
// whether a CSV field that holds it may need quotes: only such a field is
// put to CsvFieldNeedsQuotes, which has the last word. Its rule looks at
// each character and at the first and the last, so the character asked
// about alone and between two letters tells every place it can stand.
struct Utf8Form {
  unsigned char length = 0;
  bool quotableInside = false;  // between other characters
  bool quotableAtEnd = false;   // first or last
  char bytes[3] = {};
};

const std::array<Utf8Form, 256>& Utf8Forms() {
  static const std::array<Utf8Form, 256> forms = [] {
    std::array<Utf8Form, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
      std::string utf8;
      text::AppendUtf8(utf8, roster::CodePageCharacter(static_cast<unsigned char>(byte)));
      assert(utf8.size() <= sizeof table[byte].bytes);
      table[byte].length = static_cast<unsigned char>(utf8.size());
      table[byte].quotableInside = CsvFieldNeedsQuotes("a" + utf8 + "a");
      table[byte].quotableAtEnd = CsvFieldNeedsQuotes(utf8);  // alone it is first and last
      std::memcpy(table[byte].bytes, utf8.data(), utf8.size());
    }
    return table;
  }();
  return forms;
}

// What ValueText needs of an item, looked up once: a record is read field by
// field without a call per byte.
enum class CellKind { kText, kByte, kWord };
struct Cell {
  const roster::Item* item;
  std::string_view name;  // the item's
  CellKind kind;
  int offset;
  int capacity;  // texts: the bytes up to the first NUL within these
  int shown;     // numbers: what the sheet adds to the stored value (the weight's 100)
};

const std::vector<Cell>& Cells() {
  static const std::vector<Cell> cells = [] {
    std::vector<Cell> table;
    for (const roster::Item& item : roster::Items()) {
      if (roster::IsText(item)) {
        table.push_back(
            {&item, item.name, CellKind::kText, item.text.offset, item.text.capacity, 0});
      } else {
        table.push_back({&item, item.name,
                         item.field.width == 2 ? CellKind::kWord : CellKind::kByte,
                         item.field.offset, 0, roster::ShownItemValue(item, 0)});
      }
    }
    return table;
  }();
  return cells;
}

// The decimal form of every value below 10000: every value a one-byte field
// shows (the weight adds 100), and most of what two-byte fields hold.
struct Decimal {
  unsigned char length;
  char digits[4];
};
constexpr int kTabledValues = 10000;
static_assert(255 + roster::kWeightOffset < kTabledValues);
constexpr std::array<Decimal, kTabledValues> kDecimals = [] {
  std::array<Decimal, kTabledValues> table{};
  for (int value = 0; value < kTabledValues; ++value) {
    Decimal& decimal = table[static_cast<std::size_t>(value)];
    decimal.length = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    for (int i = decimal.length - 1, rest = value; i >= 0; --i, rest /= 10) {
      decimal.digits[i] = static_cast<char>('0' + rest % 10);
    }
  }
  return table;
}();

// *quotable tells a text that CSV may need to put in quotes.
int TextCellText(char* out, const Cell& cell, const unsigned char* record, bool* quotable) {
  const std::array<Utf8Form, 256>& forms = Utf8Forms();
  const unsigned char* bytes = record + cell.offset;
  char* end = out;
  bool inside = false;
  int i = 0;
  for (; i < cell.capacity && bytes[i] != 0; ++i) {
    const Utf8Form& form = forms[bytes[i]];
    std::memcpy(end, form.bytes, sizeof form.bytes);
    end += form.length;
    inside |= form.quotableInside;
  }
  *quotable =
      inside || (i > 0 && (forms[bytes[0]].quotableAtEnd || forms[bytes[i - 1]].quotableAtEnd));
  return static_cast<int>(end - out);
}

// *word tells a code written as its word, which JSON puts in quotes. Writes
// up to three bytes beyond what it returns.
inline int CellText(char* out, const Cell& cell, const unsigned char* record,
                    const RecordTextOptions& options, bool* word) {
  *word = false;
  if (cell.kind == CellKind::kText) {
    bool quotable = false;
    return TextCellText(out, cell, record, &quotable);
  }
  const unsigned char* bytes = record + cell.offset;
  const int value = cell.kind == CellKind::kByte
                        ? bytes[0] + cell.shown
                        : static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
  const std::span<const char* const> words = cell.item->words;
  if (options.words && value >= 0 && static_cast<std::size_t>(value) < words.size()) {
    *word = true;
    const std::size_t length = std::strlen(words[static_cast<std::size_t>(value)]);
    std::memcpy(out, words[static_cast<std::size_t>(value)], length);
    return static_cast<int>(length);
  }
  if (value >= 0 && value < kTabledValues) {
    const Decimal& decimal = kDecimals[static_cast<std::size_t>(value)];
    std::memcpy(out, decimal.digits, sizeof decimal.digits);
    return decimal.length;
  }
  return static_cast<int>(std::to_chars(out, out + kLongestValueText, value).ptr - out);
}

char* WriteNumber(char* out, std::int64_t value) {
  return std::to_chars(out, out + 24, value).ptr;
}

}  // namespace

int ValueText(char* out, const roster::Item& item, const unsigned char* record,
              const RecordTextOptions& options) {
  bool word = false;
  return CellText(out, Cells()[static_cast<std::size_t>(item.number - 1)], record, options, &word);
}

void AppendCsvHeader(std::string& out) {
  out += "record";
  for (const roster::Item& item : roster::Items()) {
    out += ',';
    out += item.name;
  }
  out += "\r\n";
}

char* WriteCsvRecord(char* p, std::int64_t number, const unsigned char* record,
                     const RecordTextOptions& options) {
  p = WriteNumber(p, number);
  bool word = false;
  for (const Cell& cell : Cells()) {
    *p++ = ',';
    if (cell.kind != CellKind::kText) {
      p += CellText(p, cell, record, options, &word);
      continue;
    }
    bool quotable = false;
    const int length = TextCellText(p, cell, record, &quotable);
    if (!quotable) {
      p += length;
      continue;
    }
    // WriteCsvField decides, from a copy: it writes where the text is.
    char value[kLongestValueText];
    std::memcpy(value, p, static_cast<std::size_t>(length));
    p = WriteCsvField(p, std::string_view(value, static_cast<std::size_t>(length)));
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

char* WriteJsonRecord(char* p, std::int64_t number, const unsigned char* record,
                      const RecordTextOptions& options) {
  p = std::copy(kJsonRecordStart.begin(), kJsonRecordStart.end(), p);
  p = WriteNumber(p, number);
  char value[kLongestValueText];
  bool word = false;
  for (const Cell& cell : Cells()) {
    *p++ = ',';
    *p++ = '"';
    p = std::copy(cell.name.begin(), cell.name.end(), p);
    *p++ = '"';
    *p++ = ':';
    const int length = CellText(value, cell, record, options, &word);
    if (cell.kind != CellKind::kText && !word) {
      p = std::copy(value, value + length, p);  // a number
      continue;
    }
    *p++ = '"';
    // Texts from the code page are well-formed UTF-8 without control
    // characters: only quotes and backslashes need an escape.
    for (int i = 0; i < length; ++i) {
      if (value[i] == '"' || value[i] == '\\') {
        *p++ = '\\';
      }
      *p++ = value[i];
    }
    *p++ = '"';
  }
  *p++ = '}';
  return p;
}

}  // namespace formats
