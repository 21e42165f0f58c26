#include "serve/view.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>

#include "formats/item_values.h"
#include "formats/record_text.h"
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

// The season's statistics of a record (items 6 to 22), all that the
// derived statistics need: decoding the texts too would take most of a
// sort by an average.
roster::PlayerRecord SeasonOf(const unsigned char* bytes) {
  constexpr int kSeasonItems[] = {6, 22};
  roster::PlayerRecord record;
  for (int number = kSeasonItems[0]; number <= kSeasonItems[1]; ++number) {
    const roster::Item& item = *roster::FindItem(number);
    record.*item.loaded = roster::ItemValue(item, bytes, kRecordSize);
  }
  return record;
}

const DerivedColumn& DerivedOf(const ViewColumn& column) {
  return kDerivedColumns[static_cast<std::size_t>(column.derived)];
}

// A derived statistic as the page shows it: the averages with two decimals.
std::string DerivedText(const DerivedColumn& derived, const sheet::DerivedStats& stats) {
  if (derived.value == nullptr) {
    return std::to_string(stats.totalPoints);
  }
  char shown[64];
  return std::string(shown, AverageText(shown, shown + sizeof shown, stats.*derived.value));
}

// The same as a number, so that a filter on 12.35 finds what shows 12.35.
double DerivedNumber(const DerivedColumn& derived, const sheet::DerivedStats& stats) {
  if (derived.value == nullptr) {
    return stats.totalPoints;
  }
  char text[64];
  char* end = AverageText(text, text + sizeof text, stats.*derived.value);
  double shown = 0;
  std::from_chars(text, end, shown);
  return shown;
}

// A text item's bytes, all that a field holds (the longest, the birth
// place, takes 24), kept in place so that a sort by it moves no text.
constexpr std::size_t kLongestSortText = 24;
using SortText = std::array<char, kLongestSortText>;

// One record's values for the view, the derived statistics worked out once
// and only when a column asks for them.
class RecordValues {
 public:
  RecordValues(std::int64_t number, const unsigned char* record)
      : number_(number), record_(record) {}

  double Number(const ViewColumn& column) {
    if (column.derived >= 0) {
      return DerivedNumber(DerivedOf(column), Stats());
    }
    return NumberValue(column, number_, record_);
  }

  // What the column shows, a code as its word, its ASCII letters in lower case.
  std::string Text(const ViewColumn& column) {
    std::string text = column.derived >= 0 ? DerivedText(DerivedOf(column), Stats())
                                           : ShownValue(column, number_, record_, true);
    LowerAscii(text);
    return text;
  }

  // A text to sort by: a text item's bytes as the file holds them, the
  // NULs after it sorting a text before every longer one it begins.
  SortText TextKey(const roster::Item& item) {
    SortText key{};
    const std::string text = roster::ItemTextBytes(item, record_, kRecordSize);
    for (std::size_t i = 0; i < text.size() && i < key.size(); ++i) {
      const char c = text[i];
      key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
  }

 private:
  const sheet::DerivedStats& Stats() {
    if (!stats_) {
      stats_ = sheet::ComputeDerivedStats(SeasonOf(record_));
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
  std::vector<SortText> texts;
};

void AddKeys(std::vector<SortColumn>& columns, RecordValues& values) {
  for (SortColumn& column : columns) {
    const ViewColumn& shown = column.key->column;
    if (IsTextColumn(shown)) {
      column.texts.push_back(values.TextKey(*shown.item));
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
        compared = std::memcmp(column.texts[a].data(), column.texts[b].data(), kLongestSortText);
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

bool IsTextColumn(const ViewColumn& column) {
  return column.item != nullptr && roster::IsText(*column.item);
}

const char* ColumnName(const ViewColumn& column) {
  if (column.item != nullptr) {
    return column.item->name;
  }
  return column.derived >= 0 ? DerivedOf(column).name : "record";
}

std::string ShownValue(const ViewColumn& column, std::int64_t number, const unsigned char* record,
                       bool words) {
  if (column.item != nullptr) {
    char text[formats::kLongestValueText];
    return std::string(
        text, static_cast<std::size_t>(formats::ValueText(text, *column.item, record, {words})));
  }
  if (column.derived < 0) {
    return std::to_string(number);
  }
  return DerivedText(DerivedOf(column), sheet::ComputeDerivedStats(SeasonOf(record)));
}

double NumberValue(const ViewColumn& column, std::int64_t number, const unsigned char* record) {
  if (column.item != nullptr) {
    return roster::IsText(*column.item) ? 0 : roster::ItemValue(*column.item, record, kRecordSize);
  }
  if (column.derived < 0) {
    return static_cast<double>(number);
  }
  return DerivedNumber(DerivedOf(column), sheet::ComputeDerivedStats(SeasonOf(record)));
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

namespace serve {
namespace {

// Checks a body's shape as it is read.
class ShapeCheck final : public nlohmann::json_sax<json> {
 public:
  explicit ShapeCheck(const BodyShape& shape) : shape_(shape) {}
  const std::string& error() const { return error_; }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Leave(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_array() override { return Leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return Refuse("the body is not JSON");
  }

 private:
  bool Value() {
    return !shape_.numbersAndTextsOnly ||
           Refuse("the body holds a value that is not a number or a string");
  }
  bool Enter() { return ++depth_ <= shape_.deepest || Refuse(shape_.deeper); }
  bool Leave() {
    --depth_;
    return true;
  }
  bool Refuse(const char* line) {
    if (error_.empty()) {
      error_ = line;
    }
    return false;
  }
  const BodyShape& shape_;
  int depth_ = 0;
  std::string error_;
};

// A position in a view from a JSON number: negative ones count as 0.
std::optional<std::int64_t> Position(const json& value) {
  if (value.is_number_unsigned()) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
  }
  if (value.is_number_integer()) {
    return std::max<std::int64_t>(value.get<std::int64_t>(), 0);
  }
  return std::nullopt;
}

}  // namespace

bool HasShape(std::string_view body, const BodyShape& shape, std::string* error) {
  ShapeCheck check(shape);
  if (!json::sax_parse(body, &check) || !check.error().empty()) {
    *error = check.error().empty() ? "the body is not JSON" : check.error();
    return false;
  }
  return true;
}

std::optional<json> ReadBody(std::string_view body, const BodyShape& shape, std::string* error) {
  if (!HasShape(body, shape, error)) {
    return std::nullopt;
  }
  json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object()) {
    *error = "the body is not a JSON object";
    return std::nullopt;
  }
  return parsed;
}

std::optional<RowSelection> ReadRowSelection(const json& body, std::string* error) {
  std::optional<View> view = ReadView(body.value("view", json()), error);
  if (!view) {
    return std::nullopt;
  }
  RowSelection selection;
  selection.view = std::move(*view);
  if (body.contains("rows")) {
    const json& rows = body["rows"];
    const std::optional<std::int64_t> start = Position(rows.value("start", json()));
    const std::optional<std::int64_t> end = Position(rows.value("end", json()));
    if (!rows.is_object() || !start || !end) {
      *error = "rows is not {\"start\": S, \"end\": E}";
      return std::nullopt;
    }
    selection.start = *start;
    selection.end = std::max(*start, *end);
  }
  if (!body.contains("items")) {
    for (const roster::Item& item : roster::Items()) {
      selection.columns.push_back({&item});
    }
    return selection;
  }
  if (!body["items"].is_array()) {
    *error = "items is not a list of names";
    return std::nullopt;
  }
  for (const json& name : body["items"]) {
    std::optional<ViewColumn> column =
        name.is_string() ? FindColumn(name.get<std::string>()) : std::nullopt;
    if (!column) {
      *error = "items names an unknown item " +
               (name.is_string() ? formats::Quoted(name.get<std::string>()) : name.dump());
      return std::nullopt;
    }
    selection.columns.push_back(*column);
  }
  return selection;
}

bool ReadScattered(const store::RosterFile& file, std::span<const std::int64_t> numbers,
                   std::vector<unsigned char>* bytes, std::string* error) {
  std::vector<std::uint32_t> order(numbers.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [numbers](std::uint32_t a, std::uint32_t b) { return numbers[a] < numbers[b]; });
  bytes->assign(numbers.size() * kRecordSize, 0);
  std::vector<unsigned char> run;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && numbers[order[j]] - numbers[order[j - 1]] <= 1 &&
           numbers[order[j]] - numbers[order[i]] < store::kBlockRecords) {
      ++j;
    }
    const std::int64_t first = numbers[order[i]];
    const int count = static_cast<int>(numbers[order[j - 1]] - first + 1);
    run.resize(static_cast<std::size_t>(count) * kRecordSize);
    const int held = store::ReadRecords(file, first, count, run.data(), error);
    if (!error->empty()) {
      return false;
    }
    if (held < count * kRecordSize) {
      *error = "the file became shorter";
      return false;
    }
    for (std::size_t k = i; k < j; ++k) {
      std::memcpy(bytes->data() + order[k] * kRecordSize,
                  run.data() + (numbers[order[k]] - first) * kRecordSize, kRecordSize);
    }
    i = j;
  }
  return true;
}

}  // namespace serve
