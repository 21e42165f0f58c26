#include "formats/csv.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using formats::AppendCsvField;
using formats::CsvReader;
using formats::CsvRow;
using namespace std::string_view_literals;

struct ReadResult {
  std::string rows;   // each row as "LINE[field][field]", rows joined by blanks
  std::string error;  // empty when the text was read to its end
  char separator = 0;
};

// Reads text to its end or its first error, through one CsvRow, so fields
// left over from a longer row show up in a shorter one.
ReadResult ReadAll(std::string_view text) {
  ReadResult result;
  CsvReader reader(text);
  CsvRow row;
  while (reader.Next(&row, &result.error)) {
    if (!result.rows.empty()) {
      result.rows += ' ';
    }
    result.rows += std::to_string(row.line);
    for (const std::string& field : row.fields) {
      result.rows += '[' + field + ']';
    }
  }
  result.separator = reader.separator();
  // A reader that has stopped stays stopped, and says nothing more.
  std::string again = "unchanged";
  EXPECT_FALSE(reader.Next(&row, &again));
  EXPECT_EQ(again, "");
  return result;
}

TEST(CsvReader, ReadsTheFormsSpreadsheetsWrite) {
  struct Row {
    std::string_view text;
    std::string_view rows;
    char separator;
  };
  constexpr Row kRows[] = {
      {"a,b\nc,d\n", "1[a][b] 2[c][d]", ','},
      {"a,b\r\nc,d\r\n", "1[a][b] 2[c][d]", ','},
      {"a,b\rc,d\r", "1[a][b] 2[c][d]", ','},  // a lone CR ends a line too
      {"a,b\nc,d", "1[a][b] 2[c][d]", ','},    // the last line without a line end
      {"a,b,c\nd\n", "1[a][b][c] 2[d]", ','},
      {"\xEF\xBB\xBF"
       "a,b\n",
       "1[a][b]", ','},
      {"a\n\xEF\xBB\xBF\n", "1[a] 2[\xEF\xBB\xBF]", ','},  // a mark later on is text
      {"\n\na,b\n\r\n \t\n\rc\n\n", "3[a][b] 7[c]", ','},
      {"a,,\n,\n", "1[a][][] 2[][]", ','},
      {" a , b \n", "1[ a ][ b ]", ','},
      {"a\0b,\0\n"sv, "1[a\0b][\0]"sv, ','},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", "1[a,b][say \"hi\"]", ','},
      {"\"\",\"\"\"\"\n", "1[][\"]", ','},
      {"\"x\ny\",z\nnext\n", "1[x\ny][z] 3[next]", ','},
      {"\"x\r\ny\r\n\"\r\n\"a\rb\"\rn", "1[x\r\ny\r\n] 4[a\rb] 6[n]", ','},
      {"\" \"\n", "1[ ]", ','},  // blanks in quotes are no blank line
      {"a\"b,c\"\n", "1[a\"b][c\"]", ','},
      {" \"a,b\"\n", "1[ \"a][b\"]", ','},  // the quote is not the field's first character
      {"a;b\n1;2,5\n", "1[a][b] 2[1][2,5]", ';'},
      {"\n\na;b\r\nc;d", "3[a][b] 4[c][d]", ';'},
      {"a;b,c\n1;2,3\n", "1[a;b][c] 2[1;2][3]", ','},
      {"\"a,b\";c\n\"1,2\";3", "1[a,b][c] 2[1,2][3]", ';'},
      {"\"a;b\",c\n", "1[a;b][c]", ','},
      {"\"a;b\"\n", "1[a;b]", ','},
      {"a;\"b\nc,d\";e\n", "1[a][b\nc,d][e]", ';'},
      {"a\n1;2\n", "1[a] 2[1;2]", ','},  // only the first row decides
      {"", "", ','},
      {"\xEF\xBB\xBF", "", ','},
      {"\n\r\n \n", "", ','},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ReadResult result = ReadAll(row.text);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.rows, row.rows);
    EXPECT_EQ(result.separator, row.separator);
  }
}

TEST(CsvReader, StopsAtMalformedQuotesNamingTheLine) {
  struct Row {
    std::string_view text;
    std::string_view rowsBefore;
    std::string_view error;
  };
  constexpr Row kRows[] = {
      {"a,\"bc\n\nd", "", "line 1: a quote that is never closed"},
      {"x\ny\n\"ab\ncd\n", "1[x] 2[y]", "line 3: a quote that is never closed"},
      {"\"a\"\"", "", "line 1: a quote that is never closed"},  // "" is a quote in the text
      {"\"ab\"c", "", "line 1: text after a closing quote"},
      {"\"ab\" ,c", "", "line 1: text after a closing quote"},
      {"a\n\"x\ny\" z\nb", "1[a]", "line 3: text after a closing quote"},
      {"a;b\n\"x\",y\n", "1[a][b]", "line 2: text after a closing quote"},
      {"a,b\n\"x\";y\n", "1[a][b]", "line 2: text after a closing quote"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    const ReadResult result = ReadAll(row.text);
    EXPECT_EQ(result.rows, row.rowsBefore);
    EXPECT_EQ(result.error, row.error);
  }
}

TEST(AppendCsvField, QuotesWhatAReaderWouldSplitTrimOrSkip) {
  struct Row {
    std::string_view field;
    char separator;
    std::string_view written;
  };
  constexpr Row kRows[] = {
      {"plain", ',', "plain"},
      {"", ',', ""},
      {"a b", ',', "a b"},
      {"a\0b"sv, ',', "a\0b"sv},
      {"a,b", ',', "\"a,b\""},
      {"a;b", ',', "\"a;b\""},
      {"a,b", ';', "\"a,b\""},
      {"a|b", '|', "\"a|b\""},
      {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
      {"\"", ',', "\"\"\"\""},
      {"a\nb", ',', "\"a\nb\""},
      {"a\rb", ',', "\"a\rb\""},
      {" a", ',', "\" a\""},
      {"a ", ',', "\"a \""},
      {"\ta", ',', "\"\ta\""},
      {"a\t", ',', "\"a\t\""},
      {"\xEF\xBB\xBFx", ',', "\"\xEF\xBB\xBFx\""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.field);
    std::string out = "x,";
    AppendCsvField(out, row.field, row.separator);
    EXPECT_EQ(out, "x," + std::string(row.written));
  }
}

// Random rows of fields made mostly of the bytes that matter to CSV, written
// field by field and read back, for both separators and mixed line ends.
TEST(CsvRoundTrip, ReadsBackEveryRowAsWrittenOnItsLine) {
  constexpr std::string_view kAlphabet = ",;\"\r\n \taZ\0\xEF\xBB\xBF\xFF"sv;
  std::mt19937 random(20261222);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (int text = 0; text < 2000; ++text) {
    const char separator = text % 2 == 0 ? ',' : ';';
    std::vector<std::vector<std::string>> rows(1 + below(6));
    std::string written = below(4) == 0 ? "\xEF\xBB\xBF" : "";
    std::vector<int> lines;
    int line = 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // The header row names the separator only when it has two fields or more.
      rows[r].resize(r > 0 && below(5) == 0 ? 1 : 2 + below(5));
      for (std::string& field : rows[r]) {
        for (std::size_t n = below(8); n > 0; --n) {
          field +=
              below(3) == 0 ? static_cast<char>(below(256)) : kAlphabet[below(kAlphabet.size())];
        }
      }
      // A row of one empty field is an empty line, which a reader skips.
      if (rows[r].size() == 1 && rows[r][0].empty()) {
        rows[r][0] = "x";
      }
      const std::size_t start = written.size();
      for (std::size_t f = 0; f < rows[r].size(); ++f) {
        if (f > 0) {
          written += separator;
        }
        AppendCsvField(written, rows[r][f], separator);
      }
      lines.push_back(line);
      for (std::size_t i = start; i < written.size(); ++i) {
        line += written[i] == '\n' ||
                (written[i] == '\r' && (i + 1 == written.size() || written[i + 1] != '\n'));
      }
      if (r + 1 < rows.size() || below(2) == 0) {
        written += below(2) == 0 ? "\r\n" : "\n";
        ++line;
      }
    }
    SCOPED_TRACE(testing::PrintToString(written));
    CsvReader reader(written);
    CsvRow row;
    std::string error;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_TRUE(reader.Next(&row, &error)) << error;
      EXPECT_EQ(row.fields, rows[r]);
      EXPECT_EQ(row.line, lines[r]);
    }
    EXPECT_FALSE(reader.Next(&row, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(reader.separator(), separator);
  }
}

// A reader that copies or searches from the start for each row takes hours
// here; the linear one takes well under a second.
TEST(CsvReader, ReadsAHundredThousandRecordsInOnePass) {
  constexpr int kRecords = 100000;
  std::string text = "record,firstName,birthplace\r\n";
  for (int record = 1; record <= kRecords; ++record) {
    text += std::to_string(record) + ",Ivo,\"Split,\r\nCroatia\"\r\n";
  }
  CsvReader reader(text);
  CsvRow row;
  std::string error;
  ASSERT_TRUE(reader.Next(&row, &error));
  int records = 0;
  while (reader.Next(&row, &error)) {
    ++records;
    ASSERT_EQ(row.line, 2 * records);
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(records, kRecords);
  EXPECT_EQ(row.fields, (std::vector<std::string>{"100000", "Ivo", "Split,\r\nCroatia"}));
}

}  // namespace
