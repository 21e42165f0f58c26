#include "serve/view.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>

#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/player_layout.h"
#include "roster/player_record.h"
#include "store/record_blocks.h"

namespace serve {
namespace {

using json = nlohmann::json;
constexpr int kRecordSize = roster::kRecordSize;

constexpr DerivedColumn kDerivedColumns[] = {
    {"totalPoints", "TOT PTS", nullptr},
    {"avgPoints", "AVG PTS", &sheet::DerivedStats::avgPoints},
    {"avgRebounds", "AVG REB", &sheet::DerivedStats::avgRebounds},
    {"avgAssists", "AVG AST", &sheet::DerivedStats::avgAssists},
    {"avgBlocks", "AVG BLK", &sheet::DerivedStats::avgBlocks},
    {"avgSteals", "AVG STL", &sheet::DerivedStats::avgSteals},
    {"fgPercent", "FG %", &sheet::DerivedStats::fgPercent},
    {"ftPercent", "FT %", &sheet::DerivedStats::ftPercent},
    {"threePercent", "3PT %", &sheet::DerivedStats::threePercent},
};

// An average as the page shows it, with two decimals; returns its end.
char* AverageText(char* out, char* end, float value) {
  return std::to_chars(out, end, static_cast<double>(value), std::chars_format::fixed, 2).ptr;
}

void LowerAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
}

// The names of the filter types, and which filter takes each.
struct FilterTypeName {
  const char* name;
  FilterType type;
  bool text;
  bool number;
};
constexpr FilterTypeName kFilterTypes[] = {
    {"contains", FilterType::kContains, true, false},
    {"notContains", FilterType::kNotContains, true, false},
    {"equals", FilterType::kEquals, true, true},
    {"notEqual", FilterType::kNotEqual, true, true},
    {"startsWith", FilterType::kStartsWith, true, false},
    {"endsWith", FilterType::kEndsWith, true, false},
    {"lessThan", FilterType::kLessThan, false, true},
    {"lessThanOrEqual", FilterType::kLessThanOrEqual, false, true},
    {"greaterThan", FilterType::kGreaterThan, false, true},
    {"greaterThanOrEqual", FilterType::kGreaterThanOrEqual, false, true},
    {"inRange", FilterType::kInRange, false, true},
    {"blank", FilterType::kBlank, true, true},
    {"notBlank", FilterType::kNotBlank, true, true},
};

std::optional<ViewColumn> FindColumn(const std::string& name) {
  if (const roster::Item* item = roster::FindItem(name)) {
    return ViewColumn{item, -1};
  }
  for (std::size_t i = 0; i < std::size(kDerivedColumns); ++i) {
    if (name == kDerivedColumns[i].name) {
      return ViewColumn{nullptr, static_cast<int>(i)};
    }
  }
  if (name == "record") {
    return ViewColumn{};
  }
  return std::nullopt;
}

bool IsTextColumn(const ViewColumn& column) {
  return column.item != nullptr && roster::IsText(*column.item);
}

// Reads the parts of a view, each setting *error when it refuses.
class ViewReader {
 public:
  explicit ViewReader(std::string* error) : error_(error) {}

  std::optional<ViewColumn> Column(const json& name, const char* where) {
    if (!name.is_string()) {
      return Refuse(std::string(where) + " is not a column's name");
    }
    std::optional<ViewColumn> column = FindColumn(name.get<std::string>());
    if (!column) {
      return Refuse("the view names an unknown item " + formats::Quoted(name.get<std::string>()));
    }
    return column;
  }

  bool Sort(const json& sort, View& view) {
    if (!sort.is_array()) {
      return Refuse("the view's sort is not a list");
    }
    for (const json& key : sort) {
      if (!key.is_object()) {
        return Refuse("a key of the view's sort is not an object");
      }
      std::optional<ViewColumn> column = Column(key.value("item", json()), "a sort's item");
      if (!column) {
        return false;
      }
      const json dir = key.value("dir", json("asc"));
      if (dir != "asc" && dir != "desc") {
        return Refuse("a sort's dir is not \"asc\" or \"desc\"");
      }
      view.sort.push_back({*column, dir == "desc"});
    }
    return true;
  }

  bool Filters(const json& filter, View& view) {
    if (!filter.is_object()) {
      return Refuse("the view's filter is not an object");
    }
    for (const auto& [name, model] : filter.items()) {
      std::optional<ViewColumn> column = Column(json(name), "a filter's column");
      if (!column) {
        return false;
      }
      std::optional<ColumnFilter> read = Filter(*column, name, model);
      if (!read) {
        return false;
      }
      view.filters.push_back(std::move(*read));
    }
    return true;
  }

 private:
  std::optional<ColumnFilter> Filter(const ViewColumn& column, const std::string& name,
                                     const json& model) {
    if (!model.is_object()) {
      return Refuse("the filter of " + name + " is not an object");
    }
    ColumnFilter filter;
    filter.column = column;
    const json filterType = model.value("filterType", json());
    if (filterType != "text" && filterType != "number") {
      return Refuse("the filter of " + name + " is neither of filterType text nor number");
    }
    filter.numbers = filterType == "number";
    if (filter.numbers && IsTextColumn(column)) {
      return Refuse(name + " is a text: it takes a text filter");
    }
    if (!model.contains("conditions")) {
      std::optional<FilterCondition> condition = Condition(filter.numbers, name, model);
      if (!condition) {
        return std::nullopt;
      }
      filter.conditions.push_back(std::move(*condition));
      return filter;
    }
    const json& conditions = model["conditions"];
    const json joined = model.value("operator", json("AND"));
    if (joined != "AND" && joined != "OR") {
      return Refuse("the operator of " + name + "'s filter is not AND or OR");
    }
    filter.any = joined == "OR";
    if (!conditions.is_array() || conditions.empty()) {
      return Refuse("the conditions of " + name + "'s filter are not a list of filters");
    }
    for (const json& part : conditions) {
      if (!part.is_object() || part.contains("conditions")) {
        return Refuse("a condition of " + name + "'s filter is not a plain filter");
      }
      if (part.contains("filterType") && part["filterType"] != filterType) {
        return Refuse("the conditions of " + name + "'s filter are of different filterTypes");
      }
      std::optional<FilterCondition> condition = Condition(filter.numbers, name, part);
      if (!condition) {
        return std::nullopt;
      }
      filter.conditions.push_back(std::move(*condition));
    }
    return filter;
  }

  std::optional<FilterCondition> Condition(bool numbers, const std::string& name,
                                           const json& model) {
    const json type = model.value("type", json());
    const FilterTypeName* found = nullptr;
    for (const FilterTypeName& candidate : kFilterTypes) {
      if (type == candidate.name && (numbers ? candidate.number : candidate.text)) {
        found = &candidate;
      }
    }
    if (found == nullptr) {
      return Refuse("the filter of " + name + " has an unknown type " +
                    (type.is_string() ? formats::Quoted(type.get<std::string>()) : type.dump()));
    }
    FilterCondition condition;
    condition.type = found->type;
    if (found->type == FilterType::kBlank || found->type == FilterType::kNotBlank) {
      return condition;
    }
    const json value = model.value("filter", json());
    if (!numbers) {
      if (!value.is_string() && !value.is_number()) {
        return Refuse("the filter of " + name + " has no text to compare with");
      }
      condition.text = value.is_string() ? value.get<std::string>() : value.dump();
      LowerAscii(condition.text);
      return condition;
    }
    if (!value.is_number()) {
      return Refuse("the filter of " + name + " has no number to compare with");
    }
    condition.number = value.get<double>();
    if (found->type == FilterType::kInRange) {
      const json to = model.value("filterTo", json());
      if (!to.is_number()) {
        return Refuse("the filter of " + name + " has no number filterTo to end its range");
      }
      condition.numberTo = to.get<double>();
    }
    return condition;
  }

  // What a refusal returns: false, or no value.
  struct Refused {
    operator bool() const { return false; }
    template <typename T>
    operator std::optional<T>() const {
      return std::nullopt;
    }
  };
  Refused Refuse(const std::string& line) {
    *error_ = line;
    return {};
  }

  std::string* error_;
};

// One record's values for the view, the derived statistics worked out once
// and only when a column asks for them.
class RecordValues {
 public:
  RecordValues(std::int64_t number, const unsigned char* record)
      : number_(number), record_(record) {}

  double Number(const ViewColumn& column) {
    if (column.item != nullptr) {
      return roster::ItemValue(*column.item, record_, kRecordSize);
    }
    if (column.derived < 0) {
      return static_cast<double>(number_);
    }
    const DerivedColumn& derived = kDerivedColumns[static_cast<std::size_t>(column.derived)];
    if (derived.value == nullptr) {
      return Stats().totalPoints;
    }
    // The value as shown, so that a filter on 12.35 finds what shows 12.35.
    char text[64];
    char* end = AverageText(text, text + sizeof text, Stats().*derived.value);
    double shown = 0;
    std::from_chars(text, end, shown);
    return shown;
  }

  // What the column shows, its ASCII letters in lower case.
  std::string Text(const ViewColumn& column) {
    std::string text;
    if (column.item != nullptr && roster::IsText(*column.item)) {
      text = formats::ItemText(*column.item, record_);
    } else if (column.item != nullptr) {
      const int value = roster::ItemValue(*column.item, record_, kRecordSize);
      const std::span<const char* const> words = column.item->words;
      if (value >= 0 && static_cast<std::size_t>(value) < words.size()) {
        text = words[static_cast<std::size_t>(value)];
      } else {
        formats::AppendNumber(text, value);
      }
    } else if (column.derived < 0) {
      formats::AppendNumber(text, number_);
    } else {
      const DerivedColumn& derived = kDerivedColumns[static_cast<std::size_t>(column.derived)];
      if (derived.value == nullptr) {
        formats::AppendNumber(text, Stats().totalPoints);
      } else {
        char shown[64];
        text.assign(shown, AverageText(shown, shown + sizeof shown, Stats().*derived.value));
      }
    }
    LowerAscii(text);
    return text;
  }

  // A text to sort by: a text item's bytes as the file holds them.
  std::string SortText(const roster::Item& item) {
    std::string text = roster::ItemTextBytes(item, record_, kRecordSize);
    LowerAscii(text);
    return text;
  }

 private:
  const sheet::DerivedStats& Stats() {
    if (!stats_) {
      stats_ = sheet::ComputeDerivedStats(roster::DecodePlayerRecord(record_, kRecordSize));
    }
    return *stats_;
  }

  std::int64_t number_;
  const unsigned char* record_;
  std::optional<sheet::DerivedStats> stats_;
};

bool Holds(const FilterCondition& condition, std::string_view shown) {
  const std::string_view part = condition.text;
  switch (condition.type) {
    case FilterType::kContains:
      return shown.find(part) != std::string_view::npos;
    case FilterType::kNotContains:
      return shown.find(part) == std::string_view::npos;
    case FilterType::kEquals:
      return shown == part;
    case FilterType::kNotEqual:
      return shown != part;
    case FilterType::kStartsWith:
      return shown.starts_with(part);
    case FilterType::kEndsWith:
      return shown.ends_with(part);
    case FilterType::kBlank:
      return formats::TrimBlanks(shown).empty();
    case FilterType::kNotBlank:
      return !formats::TrimBlanks(shown).empty();
    default:
      return false;
  }
}

bool Holds(const FilterCondition& condition, double value) {
  switch (condition.type) {
    case FilterType::kEquals:
      return value == condition.number;
    case FilterType::kNotEqual:
      return value != condition.number;
    case FilterType::kLessThan:
      return value < condition.number;
    case FilterType::kLessThanOrEqual:
      return value <= condition.number;
    case FilterType::kGreaterThan:
      return value > condition.number;
    case FilterType::kGreaterThanOrEqual:
      return value >= condition.number;
    case FilterType::kInRange:
      return value > condition.number && value < condition.numberTo;
    case FilterType::kBlank:
      return false;  // a number is always there
    case FilterType::kNotBlank:
      return true;
    default:
      return false;
  }
}

bool Passes(const ColumnFilter& filter, RecordValues& values) {
  std::string text;
  double number = 0;
  if (filter.numbers) {
    number = values.Number(filter.column);
  } else {
    text = values.Text(filter.column);
  }
  for (const FilterCondition& condition : filter.conditions) {
    const bool holds = filter.numbers ? Holds(condition, number) : Holds(condition, text);
    if (holds == filter.any) {
      return holds;
    }
  }
  return !filter.any;
}

bool Shows(const View& view, RecordValues& values) {
  for (const ColumnFilter& filter : view.filters) {
    if (!Passes(filter, values)) {
      return false;
    }
  }
  if (view.search.empty()) {
    return true;
  }
  for (int item = 1; item <= 3; ++item) {  // first name, last name, nickname
    if (values.Text({roster::FindItem(item)}).find(view.search) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The keys of the records a view shows, a list per sort key.
struct SortColumn {
  const SortKey* key;
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

void AddKeys(std::vector<SortColumn>& columns, RecordValues& values) {
  for (SortColumn& column : columns) {
    const ViewColumn& shown = column.key->column;
    if (IsTextColumn(shown)) {
      column.texts.push_back(values.SortText(*shown.item));
    } else {
      column.numbers.push_back(values.Number(shown));
    }
  }
}

// Orders records by the keys, ties by record number (the order they came in).
void SortByKeys(std::vector<SortColumn>& columns, std::vector<std::int64_t>* records) {
  std::vector<std::uint32_t> order(records->size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&columns](std::uint32_t a, std::uint32_t b) {
    for (const SortColumn& column : columns) {
      int compared = 0;
      if (!column.texts.empty()) {
        compared = column.texts[a].compare(column.texts[b]);
      } else if (column.numbers[a] != column.numbers[b]) {
        compared = column.numbers[a] < column.numbers[b] ? -1 : 1;
      }
      if (compared != 0) {
        return column.key->descending ? compared > 0 : compared < 0;
      }
    }
    return a < b;
  });
  std::vector<std::int64_t> sorted(records->size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted[i] = (*records)[order[i]];
  }
  *records = std::move(sorted);
}

}  // namespace

std::span<const DerivedColumn> DerivedColumns() {
  return kDerivedColumns;
}

void AppendRow(std::string& out, std::int64_t number, const unsigned char* record) {
  out += '[';
  formats::AppendNumber(out, number);
  for (const roster::Item& item : roster::Items()) {
    out += ',';
    if (roster::IsText(item)) {
      formats::AppendJsonString(out, formats::ItemText(item, record));
    } else {
      formats::AppendNumber(out, roster::ItemValue(item, record, kRecordSize));
    }
  }
  const sheet::DerivedStats stats =
      sheet::ComputeDerivedStats(roster::DecodePlayerRecord(record, kRecordSize));
  out += ',';
  formats::AppendNumber(out, stats.totalPoints);
  for (const DerivedColumn& column : kDerivedColumns) {
    if (column.value != nullptr) {
      char shown[64] = {','};
      out.append(shown, AverageText(shown + 1, shown + sizeof shown, stats.*column.value));
    }
  }
  out += ']';
}

std::optional<View> ReadView(const json& value, std::string* error) {
  View view;
  if (value.is_null()) {
    view.text = "{}";
    return view;
  }
  if (!value.is_object()) {
    *error = "the view is not an object";
    return std::nullopt;
  }
  ViewReader reader(error);
  json canonical = json::object();
  if (value.contains("sort")) {
    if (!reader.Sort(value["sort"], view)) {
      return std::nullopt;
    }
    canonical["sort"] = value["sort"];
  }
  if (value.contains("filter")) {
    if (!reader.Filters(value["filter"], view)) {
      return std::nullopt;
    }
    canonical["filter"] = value["filter"];
  }
  if (value.contains("search")) {
    if (!value["search"].is_string()) {
      *error = "the view's search is not a text";
      return std::nullopt;
    }
    view.search = value["search"].get<std::string>();
    LowerAscii(view.search);
    canonical["search"] = view.search;
  }
  view.text = canonical.dump();
  return view;
}

bool ViewRecords(const store::RosterFile& file, const View& view,
                 std::vector<std::int64_t>* records, std::string* error) {
  records->clear();
  std::vector<SortColumn> columns;
  for (const SortKey& key : view.sort) {
    columns.push_back({&key, {}, {}});
  }
  store::RecordBlocks blocks(file);
  std::int64_t number = 0;
  for (std::span<unsigned char> block = blocks.NextBlock(); !block.empty();
       block = blocks.NextBlock()) {
    for (std::size_t at = 0; at + kRecordSize <= block.size(); at += kRecordSize) {
      RecordValues values(++number, block.data() + at);
      if (Shows(view, values)) {
        records->push_back(number);
        AddKeys(columns, values);
      }
    }
  }
  if (!blocks.error().empty()) {
    *error = blocks.error();
    records->clear();
    return false;
  }
  if (!columns.empty()) {
    SortByKeys(columns, records);
  }
  return true;
}

const std::vector<std::int64_t>* ViewCache::Records(const store::RosterFile& file, const View& view,
                                                    std::int64_t version, std::string* error) {
  if (version == version_ && view.text == text_) {
    return &records_;
  }
  Clear();
  if (!ViewRecords(file, view, &records_, error)) {
    return nullptr;
  }
  text_ = view.text;
  version_ = version;
  return &records_;
}

void ViewCache::Clear() {
  text_.clear();
  version_ = -1;
  records_.clear();
  records_.shrink_to_fit();
}

}  // namespace serve
