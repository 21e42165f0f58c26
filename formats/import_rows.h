// The text an import reads, CSV or JSON, taken apart into rows of name and
// value pairs, each with the line it starts on. Nothing here knows the items:
// names and values are checked against the roster by the caller, one row at
// a time, so that a large input is never held twice.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// kDetect: JSON when the text starts with "[" or "{" (after blanks and a
// byte-order mark), else CSV.
enum class InputFormat { kCsv, kJson, kDetect };

// How the bytes of an input are read: as UTF-8, where a field that is not
// well-formed UTF-8 is an error, or in a code page whose bytes above 0x7F
// are put into UTF-8 before anything else reads them: cp1252, Windows'
// Western one (a spreadsheet's plain "CSV"), or cp437, the game's own.
enum class InputEncoding { kUtf8, kCp1252, kCp437 };
// The encoding a name gives ("utf-8", "cp1252", "cp437"), or nothing.
std::optional<InputEncoding> ParseInputEncoding(std::string_view name);

// A row's texts stay valid only while onRow runs: a row is never copied.
struct ImportCell {
  std::string_view name;   // a column of the header row, or a key of the object
  std::string_view value;  // the field as read; a JSON number in its decimal form
};

struct ImportRow {
  int line = 0;                   // where the row, or the object, starts (from 1)
  std::string_view record;        // the value of its "record" column or key
  std::vector<ImportCell> cells;  // every other column or key, in input order
  // The cells name the same columns, in the same order and with the same
  // views, as those of the row handed on before; false when not known.
  bool namesAsBefore = false;
};

// The errors of an input, each "line 4: what is wrong": the first ones
// kept, the rest only counted, so that endless bad input needs no memory.
class InputErrors {
 public:
  explicit InputErrors(std::size_t kept = 20) : limit_(kept) {}
  void Add(std::string error);
  bool empty() const { return count_ == 0; }
  std::size_t count() const { return count_; }
  const std::vector<std::string>& kept() const { return kept_; }

 private:
  std::size_t limit_;
  std::size_t count_ = 0;
  std::vector<std::string> kept_;
};

// What ReadImportRows reads and whom it tells.
struct ImportReader {
  // Fills up to size bytes at buffer with the next part of the input and
  // returns how many, 0 at its end (or when it cannot be read any further).
  std::function<std::size_t(char* buffer, std::size_t size)> read;
  InputFormat format = InputFormat::kDetect;
  InputEncoding encoding = InputEncoding::kUtf8;
  // Rows may go without a "record" column or key (their record is then empty).
  bool recordOptional = false;
  // CSV only: the header row's names, blanks trimmed, before any row. The
  // "record" column may be spelled in any letter case.
  std::function<void(int line, const std::vector<std::string>& columns)> onHeader;
  std::function<void(const ImportRow&)> onRow;
  // Optional: asked, while the input has no error, about a row that stands
  // on a line of its own (the line without its line end; JSON: without the
  // comma that follows the object on its line). True when the caller has
  // dealt with the line as onRow would have dealt with its row, which is
  // then not taken apart: for lines the caller wrote itself, a comparison
  // costs less. Asked only where such a line, if it is well-formed, is one
  // whole row: in CSV with fields separated by commas, and in JSON for an
  // object in the array after a comma.
  std::function<bool(InputFormat format, std::string_view line, int number)> takesLine;
};

// ParseImportRows on input read a piece at a time, holding at most a few
// MiB of it: a CSV row or a JSON element longer than 1 MiB is an error
// ("line 3: a row longer than 1 MiB"). Rows whose fields are all empty are
// skipped, and so are the cells of a column without a name while they are
// empty. Returns whether *errors stayed empty. Memory that runs out throws
// std::bad_alloc, which ends the work (the caller's and the program's).
bool ReadImportRows(const ImportReader& reader, InputErrors* errors);

// Takes text apart and calls onRow with each row in input order. CSV: a
// header row naming the columns, one of them "record", then one row per
// record with as many fields as the header. JSON: an array of objects, each
// with a "record" key and numbers or strings as values. Input that cannot be
// taken apart puts "line 4: what is wrong" into *errors; rows already passed
// to onRow must then not be applied. Returns whether *errors stayed empty.
// Never throws or aborts, whatever the text holds. takesLine, when given, is
// asked about lines as ImportReader's is.
bool ParseImportRows(
    std::string_view text, InputFormat format, const std::function<void(const ImportRow&)>& onRow,
    std::vector<std::string>* errors,
    const std::function<bool(InputFormat, std::string_view, int)>& takesLine = {}) noexcept;

}  // namespace formats
