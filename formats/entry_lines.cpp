#include "formats/entry_lines.h"

#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/player_layout.h"

namespace formats {

constexpr int kRecordSize = roster::kRecordSize;

void AppendShown(std::string& out, const roster::Item& item, const unsigned char* record) {
  if (roster::IsText(item)) {
    AppendJsonString(out, ItemText(item, record));
  } else {
    AppendNumber(out, roster::ItemValue(item, record, kRecordSize));
  }
}

std::string& EntryLines::StartEntry() {
  if (json()) {
    out_ += any_ ? ",\n" : "[\n";
  }
  any_ = true;
  return out_;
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
