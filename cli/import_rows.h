// The text an import reads, CSV or JSON, taken apart into rows of name and
// value pairs, each with the line it starts on. Nothing here knows the items:
// names and values are checked against the roster by the caller, one row at
// a time, so that a large input is never held twice.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class InputFormat { kCsv, kJson };

struct ImportCell {
  std::string name;   // a column of the header row, or a key of the object
  std::string value;  // the field as read; a JSON number in its decimal form
};

struct ImportRow {
  int line = 0;                   // where the row, or the object, starts (from 1)
  std::string record;             // the value of its "record" column or key
  std::vector<ImportCell> cells;  // every other column or key, in input order
};

// Takes text apart and calls onRow with each row in input order. CSV: a
// header row naming the columns, one of them "record", then one row per
// record with as many fields as the header. JSON: an array of objects, each
// with a "record" key and numbers or strings as values. Input that cannot be
// taken apart puts "line 4: what is wrong" into *errors; rows already passed
// to onRow must then not be applied. Returns whether *errors stayed empty.
// Never throws or aborts, whatever the text holds.
bool ParseImportRows(std::string_view text, InputFormat format,
                     const std::function<void(const ImportRow&)>& onRow,
                     std::vector<std::string>* errors) noexcept;

}  // namespace cli
