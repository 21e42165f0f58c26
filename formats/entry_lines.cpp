#include "formats/entry_lines.h"

#include <cassert>

#include "formats/csv.h"
#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/player_layout.h"

namespace formats {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// How a part reads: in a line, the words before and after its value; in
// JSON, its key (none: JSON leaves the part out).
struct PartForm {
  EntryPart part;
  const char* lead;
  const char* trail;
  const char* key;
};

// A partial record's line names the record size in words.
static_assert(kRecordSize == 191);

constexpr PartForm kPartForms[] = {
    {EntryPart::kFrom, ": ", "", "from"},
    {EntryPart::kTo, " -> ", "", "to"},
    {EntryPart::kDiffers, " differs", "", nullptr},
    {EntryPart::kDiffer, " differ", "", nullptr},
    {EntryPart::kOnlyIn, " only in ", "", "onlyIn"},
    {EntryPart::kPartialIn, " partial in ", "", "partialIn"},
    {EntryPart::kLength, ": ", " of 191 bytes", "length"},
    {EntryPart::kBase, ": base ", "", "base"},
    {EntryPart::kOurs, ", ours ", "", "ours"},
    {EntryPart::kTheirs, ", theirs ", "", "theirs"},
    {EntryPart::kConflict, ": ", "", "conflict"},
    {EntryPart::kLimit, "; ", " once merged", "limit"},
    {EntryPart::kMovedTo, " moved to ", "", "movedTo"},
};

// The rows stand in the order of the parts, one each, so a part finds its row by number.
constexpr bool OneRowEachInOrder() {
  int row = 0;
  for (const PartForm& form : kPartForms) {
    if (static_cast<int>(form.part) != row++) {
      return false;
    }
  }
  return row == static_cast<int>(EntryPart::kMovedTo) + 1;
}
static_assert(OneRowEachInOrder());

const PartForm& FormOf(EntryPart part) {
  return kPartForms[static_cast<int>(part)];
}

// "62" for one, "62-71" for a run; first as itself.
void AppendRange(std::string& out, std::int64_t first, std::int64_t last) {
  AppendNumber(out, first);
  if (first != last) {
    out += '-';
    AppendNumber(out, last);
  }
}

// "[62,71]", a run in JSON even when it is one.
void AppendJsonRange(std::string& out, std::int64_t first, std::int64_t last) {
  out += '[';
  AppendNumber(out, first);
  out += ',';
  AppendNumber(out, last);
  out += ']';
}

}  // namespace

void AppendShown(std::string& out, const roster::Item& item, const unsigned char* record) {
  if (roster::IsText(item)) {
    AppendJsonString(out, ItemText(item, record));
  } else {
    AppendNumber(out, roster::ItemValue(item, record, kRecordSize));
  }
}

Entry Entry::Record(std::int64_t number) {
  return Entry(Place::kRecord, number);
}

Entry Entry::Records(std::int64_t first, std::int64_t last) {
  Entry entry(Place::kRecords, first);
  entry.first_ = first;
  entry.last_ = last;
  return entry;
}

Entry Entry::Item(std::int64_t number, std::string_view name) {
  Entry entry(Place::kItem, number);
  entry.item_ = name;
  return entry;
}

Entry Entry::Bytes(std::int64_t number, int first, int last) {
  Entry entry(Place::kBytes, number);
  entry.first_ = first;
  entry.last_ = last;
  return entry;
}

Entry& Entry::Add(EntryPart part, std::string text, bool quoted) {
  assert(count_ < kMostValues);
  values_[count_] = {part, std::move(text), quoted, {}};
  values_[count_].cell = values_[count_].text;
  ++count_;
  return *this;
}

Entry& Entry::AddShown(EntryPart part, const roster::Item& item, const unsigned char* record) {
  std::string shown;
  formats::AppendShown(shown, item, record);
  Add(part, std::move(shown), false);
  values_[count_ - 1].cell.clear();
  AppendItemValue(values_[count_ - 1].cell, item, record);
  return *this;
}

Entry& Entry::AddNumber(EntryPart part, long long value) {
  return Add(part, std::to_string(value), false);
}

Entry& Entry::AddWords(EntryPart part, std::string words) {
  return Add(part, std::move(words), true);
}

Entry& Entry::AddHex(EntryPart part, const unsigned char* bytes, int first, int last) {
  std::string hex;
  AppendHex(hex, bytes, first, last);
  return Add(part, std::move(hex), true);
}

Entry& Entry::AddNote(EntryPart part) {
  return Add(part, "", false);
}

Entry& Entry::Label(EntryPart part, std::string_view label) {
  for (int i = 0; i < count_; ++i) {
    if (values_[i].part == part) {
      values_[i].label = label;
    }
  }
  return *this;
}

Entry& Entry::AddRange(EntryPart part, std::int64_t first, std::int64_t last) {
  std::string text;
  AppendRange(text, first, last);
  Add(part, std::move(text), false);
  AppendJsonRange(values_[count_ - 1].json, first, last);
  return *this;
}

void Entry::AppendText(std::string& out) const {
  out += place_ == Place::kRecords && first_ != last_ ? "records " : "record ";
  if (place_ == Place::kRecords) {
    AppendRange(out, first_, last_);
  } else {
    AppendNumber(out, number_);
  }
  if (place_ == Place::kItem) {
    out += ' ';
    out += item_;
  } else if (place_ == Place::kBytes) {
    out += first_ == last_ ? " byte " : " bytes ";
    AppendRange(out, first_, last_);
  }
  for (int i = 0; i < count_; ++i) {
    const PartForm& form = FormOf(values_[i].part);
    if (values_[i].label.empty()) {
      out += form.lead;
    } else {
      out += ", ";
      out += values_[i].label;
      out += ' ';
    }
    out += values_[i].text;
    out += form.trail;
  }
  out += '\n';
}

void Entry::AppendJson(std::string& out) const {
  if (place_ == Place::kRecords) {
    out += "{\"records\":";
    AppendJsonRange(out, first_, last_);
  } else {
    out += "{\"record\":";
    AppendNumber(out, number_);
  }
  if (place_ == Place::kItem) {
    out += ",\"item\":";
    AppendJsonString(out, item_);
  } else if (place_ == Place::kBytes) {
    out += ",\"bytes\":";
    AppendJsonRange(out, first_, last_);
  }
  for (int i = 0; i < count_; ++i) {
    const PartForm& form = FormOf(values_[i].part);
    if (form.key == nullptr) {
      continue;
    }
    out += ",\"";
    out += form.key;
    out += "\":";
    if (!values_[i].json.empty()) {
      out += values_[i].json;
    } else if (values_[i].quoted) {
      AppendJsonString(out, values_[i].text);
    } else {
      out += values_[i].text;
    }
  }
  out += '}';
}

// "3,weightPounds,215,220,225," or "2,bytes 62-63,1111,2222,3333,"; a
// whole record's row has its conflict in the item column, a limit is left
// to the line.
void Entry::AppendCsv(std::string& out) const {
  std::string place;
  if (place_ == Place::kRecords) {
    AppendRange(place, first_, last_);
  } else {
    AppendNumber(place, number_);
  }
  out += place;
  out += ',';
  std::string item;
  if (place_ == Place::kItem) {
    item = item_;
  } else if (place_ == Place::kBytes) {
    item = first_ == last_ ? "byte " : "bytes ";
    AppendRange(item, first_, last_);
  }
  const EntryPart columns[] = {EntryPart::kBase, EntryPart::kOurs, EntryPart::kTheirs};
  std::string cells[3];
  for (int i = 0; i < count_; ++i) {
    if (values_[i].part == EntryPart::kConflict) {
      item = values_[i].text;
    }
    for (int column = 0; column < 3; ++column) {
      if (values_[i].part == columns[column]) {
        cells[column] = values_[i].cell;
      }
    }
  }
  AppendCsvField(out, item);
  for (const std::string& cell : cells) {
    out += ',';
    AppendCsvField(out, cell);
  }
  out += ",\n";
}

void EntryLines::Write(const Entry& entry) {
  if (csv()) {
    out_ += any_ ? "" : kConflictHeader;
    entry.AppendCsv(out_);
  } else if (json()) {
    out_ += any_ ? ",\n" : "[\n";
    entry.AppendJson(out_);
  } else {
    entry.AppendText(out_);
  }
  any_ = true;
}

std::string EntryLines::TakeOutput() {
  std::string taken;
  taken.swap(out_);
  return taken;
}

std::string EntryLines::Finish() {
  std::string rest = TakeOutput();
  if (json()) {
    rest += any_ ? "\n]\n" : "[]\n";
  }
  return rest;
}

}  // namespace formats
