// CSV as spreadsheets read and write it (RFC 4180): fields separated by a
// comma, or by a semicolon when the header row uses one; a field in double
// quotes may hold separators, doubled quotes and line breaks; lines end in
// LF, CR LF or a lone CR; a UTF-8 byte-order mark at the start is skipped,
// and so is a first line "sep=;" (or "sep=," or "sep=" and a tab) by which
// spreadsheets name the separator.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct CsvRow {
  std::vector<std::string> fields;
  int line = 0;  // the line of the input on which the row starts, from 1
};

// Reads rows from text that stays alive while the reader is used, in time
// linear in the text. Line ends are LF, CR LF and a lone CR (as old Mac
// files end lines and spreadsheets read them); lines are counted inside
// quoted fields too, and a quoted field keeps its line ends byte for byte.
// A quote opens a quoted field only as a field's first character; anywhere
// else in an unquoted field it is kept as text (a"b reads as a"b), as
// spreadsheets read it. A line that is empty or holds only spaces and tabs
// is skipped (AppendCsvField quotes a field of blanks, so none is lost).
class CsvReader {
 public:
  // A row (with its line ends) longer than this is refused: a CSV of
  // records has rows of a few hundred bytes, and memory stays bounded.
  static constexpr std::size_t kLongestRow = std::size_t{1} << 20;

  explicit CsvReader(std::string_view text);
  // Reads the text a piece at a time: read fills up to size bytes at buffer
  // and returns how many, 0 at the end. At most a few times kLongestRow
  // bytes of it are held at once.
  explicit CsvReader(std::function<std::size_t(char* buffer, std::size_t size)> read);

  // The next row into *row (its fields replaced) and true. False at the end
  // of the text with *error empty, or on malformed input with *error set to
  // "line N: what is wrong" (a quote that is never closed, named at the
  // line where it opens; text after a closing quote); after an error the
  // reader stays at the end. A row longer than kLongestRow is the error
  // "line N: a row longer than 1 MiB".
  bool Next(CsvRow* row, std::string* error);
  // The one a "sep=" line names, else ',' or ';', chosen from the first
  // row: ';' when that row holds semicolons and no commas outside quotes.
  // ',' until the first Next.
  char separator() const { return separator_; }

  // After the first row: the line the next row starts on, without its line
  // end, when it is read whole; nullopt when it goes on past what is read
  // so far (Next reads it then). SkipLine passes over that line, as
  // PeekLine gave it and before anything else is read, so that a caller
  // who takes it as it stands need not have it taken apart, nor its end
  // looked for again.
  std::optional<std::string_view> PeekLine() const;
  void SkipLine(std::string_view line);
  // The line the next row starts on, from 1.
  int line() const { return line_; }

 private:
  bool ReadRow(CsvRow* row, std::string* error);  // from what is read so far
  void Refill();                                  // reads more of the input after position_
  void NewLine();
  void CountLines(std::size_t from, std::size_t to);  // the line ends in text_[from, to)
  std::size_t LineEnd() const;  // where the line at position_ ends, or npos when not read yet
  // The steps of ReadRow. A "sep=" line at position_: its separator taken
  // and the line passed over; false, and nothing passed, when there is none.
  bool ReadSeparatorLine();
  // Passes over lines of spaces and tabs only; false at the end of the text.
  bool SkipBlankLines();
  // The field whose opening quote is at position_, up to what follows its
  // closing quote; false and *error when it is never closed or text follows.
  bool ReadQuotedField(std::string& field, std::string* error);
  // The field at position_, up to a separator, a line end or the end.
  void ReadPlainField(std::string& field);

  std::string_view text_;
  std::size_t position_ = 0;
  int line_ = 1;
  char separator_ = ',';
  bool first_ = true;
  std::function<std::size_t(char*, std::size_t)> read_;
  // What is read of the input, from the row being read on: the first held_
  // of room_ bytes, which are never cleared before a read fills them.
  std::unique_ptr<char[]> buffer_;
  std::size_t room_ = 0;
  std::size_t held_ = 0;
  bool ended_ = true;        // nothing more to read: the whole text is text_
  bool unclosed_ = false;    // the row read last ended in an open quote
  bool reachedEnd_ = false;  // the first row's separator was looked for up to the end
};

// Appends field to out, in quotes (its quotes doubled) when it holds a
// comma, a semicolon, the separator, a quote, a CR or an LF, begins or ends
// with a space or a tab, or begins with a byte-order mark. Both separators
// are quoted whichever one is used, so that CsvReader reads every row back
// as written when the header row has two fields or more (one field shows
// no separator, and ',' is taken). A row of one empty field comes out as
// an empty line, which readers skip.
void AppendCsvField(std::string& out, std::string_view field, char separator = ',');
// Whether AppendCsvField puts field in quotes.
bool CsvFieldNeedsQuotes(std::string_view field, char separator = ',');
// The same into out, which has room for 2 + 2 * field.size() bytes; returns
// the end of what it wrote.
char* WriteCsvField(char* out, std::string_view field, char separator = ',');

}  // namespace formats
