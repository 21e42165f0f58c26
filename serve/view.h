// The page's view of the roster: which records it shows and in what order,
// sorted by one or more columns, filtered as the grid's text and number
// filters ask, and searched by name; found by reading the file a block at a
// time, and kept for the next request that asks for the same view of the
// same version. Also the page's columns: a row's values as the page gets them.
//
// Beyond the agreed API: "record" names the record number as a column too
// (sorted and filtered as a number), in a view and in a selection's items,
// and so do the derived statistics' names; a combined filter may have one
// condition; inRange leaves out its two ends, as the grid's own filter does.
// The third name item is spelt "nickname", as the item table has it. Rows
// past 1000 at once are 413. Of a text, stats counts the rows that are not
// blank; a download of what is shown starts each row with its record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "roster/items.h"
#include "sheet/derived_stats.h"
#include "store/roster_file.h"

namespace serve {

// The statistics the sheet derives, after the items in every row: the total
// points, then the averages, which the page shows with two decimals.
struct DerivedColumn {
  const char* name;
  const char* label;
  float sheet::DerivedStats::*value;  // nullptr for the total points, a whole number
};
std::span<const DerivedColumn> DerivedColumns();

// A row as the page gets it: [record, item 1, ..., item 47, total points,
// averages], numbers and codes as numbers, texts as strings.
void AppendRow(std::string& out, std::int64_t number, const unsigned char* record);

// A column the view sorts or filters by.
struct ViewColumn {
  const roster::Item* item = nullptr;  // an item; else
  int derived = -1;                    // an index into DerivedColumns(); else the record number
};

enum class FilterType {
  kContains,
  kNotContains,
  kEquals,
  kNotEqual,
  kStartsWith,
  kEndsWith,
  kLessThan,
  kLessThanOrEqual,
  kGreaterThan,
  kGreaterThanOrEqual,
  kInRange,  // from and to themselves excluded, as the grid's own filter has it
  kBlank,
  kNotBlank,
};

struct FilterCondition {
  FilterType type = FilterType::kContains;
  std::string text;  // a text filter's text, its ASCII letters in lower case
  double number = 0;
  double numberTo = 0;  // inRange's upper end
};

// A column's filter: a text filter compares what the column shows, a code
// as its word ("PG"), ignoring case; a number filter its number, a code's code.
struct ColumnFilter {
  ViewColumn column;
  bool numbers = false;
  bool any = false;  // the conditions joined by OR, else by AND
  std::vector<FilterCondition> conditions;
};

// What column shows for a record: an item as export writes it (a code as
// its word when words is set), a derived statistic as the page shows it.
std::string ShownValue(const ViewColumn& column, std::int64_t number, const unsigned char* record,
                       bool words);
// The column's value as a number; a text item has none (0).
double NumberValue(const ViewColumn& column, std::int64_t number, const unsigned char* record);
// The column's name as the page knows it.
const char* ColumnName(const ViewColumn& column);
bool IsTextColumn(const ViewColumn& column);

struct SortKey {
  ViewColumn column;
  bool descending = false;
};

struct View {
  // Texts sort by their bytes ignoring the case of ASCII letters, codes by
  // their code (the sheet's order of words); ties go by record number.
  std::vector<SortKey> sort;
  std::vector<ColumnFilter> filters;  // every one must pass
  // A part of the first name, last name or nickname, ignoring case; lower case here.
  std::string search;
  // The view in one canonical text, which the cache knows it by.
  std::string text;
};

// The view a JSON object describes (every key optional, null the whole
// file in record order); nothing and an error line when it is malformed:
// not an object, an unknown item or filter type, a value of the wrong type,
// nested deeper than a combined filter.
std::optional<View> ReadView(const nlohmann::json& value, std::string* error);

// What a request's JSON body may be, checked as it is read and before
// anything of it is built: a body nested without end would otherwise take
// the stack of whatever builds or destroys it.
struct BodyShape {
  int deepest;                       // objects and lists within each other
  const char* deeper;                // the line that refuses a body nested deeper
  bool numbersAndTextsOnly = false;  // no true, false or null either
};
// A body with a view: the body, the view, its filters, a filter, its
// conditions, a condition.
inline constexpr BodyShape kViewBody = {6, "the body is nested deeper than a view's filters"};

// Whether body is JSON of that shape; false with the line that says why.
bool HasShape(std::string_view body, const BodyShape& shape, std::string* error);
// A body of that shape that is a JSON object; nothing and the line that
// says why for any other.
std::optional<nlohmann::json> ReadBody(std::string_view body, const BodyShape& shape,
                                       std::string* error);

// Rows start to end of a view (0-based positions in its order) and some of
// its columns: {"view": VIEW, "rows": {"start": S, "end": E}, "items": [...]}.
struct RowSelection {
  View view;
  std::int64_t start = 0;
  std::int64_t end = INT64_MAX;     // past the view's end: to its end
  std::vector<ViewColumn> columns;  // "items" absent: every item
};
std::optional<RowSelection> ReadRowSelection(const nlohmann::json& body, std::string* error);

// The records the view shows, in its order (record numbers from 1), reading
// the file block by block; false with the system's reason when the file
// cannot be read. A partial record at the file's end is no record.
bool ViewRecords(const store::RosterFile& file, const View& view,
                 std::vector<std::int64_t>* records, std::string* error);

// The whole records at numbers (in any order, each within the file) into
// *bytes, in the order of numbers, with one read for each run of records
// that follow each other; false with the system's reason, or "the file
// became shorter", when they could not all be read.
bool ReadScattered(const store::RosterFile& file, std::span<const std::int64_t> numbers,
                   std::vector<unsigned char>* bytes, std::string* error);

// The records of the view found last, kept for as long as the view and the
// file's version stay the same, so that scrolling a sorted view does not
// sort again.
class ViewCache {
 public:
  // The records of view over file at version; nullptr with *error when the
  // file cannot be read. The list stays until the next call.
  const std::vector<std::int64_t>* Records(const store::RosterFile& file, const View& view,
                                           std::int64_t version, std::string* error);
  // Forgets the list, as when the file itself was replaced.
  void Clear();

 private:
  std::string text_;
  std::int64_t version_ = -1;
  std::vector<std::int64_t> records_;
};

}  // namespace serve
