#include "formats/record_lines.h"

#include <array>

#include "formats/entry_lines.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace formats {
namespace {

constexpr int kRecordSize = roster::kRecordSize;
constexpr int kNoItem = -1;

// For each byte of a record, the item (its index in the table) whose field
// holds it, or kNoItem.
std::array<int, kRecordSize> OwnerOfBytes() {
  std::array<int, kRecordSize> owner;
  owner.fill(kNoItem);
  for (const roster::Item& item : roster::Items()) {
    const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
    const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
    for (int i = offset; i < offset + width; ++i) {
      owner[i] = item.number - 1;
    }
  }
  return owner;
}

}  // namespace

void AppendRecordLines(std::string& out, std::int64_t number, const unsigned char* record) {
  static const std::array<int, kRecordSize> kOwner = OwnerOfBytes();
  const std::string prefix = std::to_string(number) + ' ';
  bool shown[kRecordSize] = {};
  for (const roster::Item& item : roster::Items()) {
    out += prefix;
    out += item.name;
    out += ' ';
    AppendShown(out, item, record);
    out += '\n';
    if (!roster::IsText(item)) {
      for (int i = 0; i < item.field.width; ++i) {
        shown[item.field.offset + i] = true;
      }
      continue;
    }
    const int length = static_cast<int>(roster::ItemTextBytes(item, record, kRecordSize).size());
    for (int i = 0; i < std::min(length + 1, item.text.capacity); ++i) {
      shown[item.text.offset + i] = true;
    }
  }
  for (int first = 0; first < kRecordSize; ++first) {
    if (shown[first]) {
      continue;
    }
    int last = first;
    bool zero = record[first] == 0;
    while (last + 1 < kRecordSize && !shown[last + 1] && kOwner[last + 1] == kOwner[first]) {
      ++last;
      zero = zero && record[last] == 0;
    }
    if (kOwner[first] == kNoItem || !zero) {
      out += prefix + "bytes " + std::to_string(first) + '-' + std::to_string(last) + ' ';
      AppendHex(out, record, first, last);
      out += '\n';
    }
    first = last;
  }
}

void AppendPartialRecordLine(std::string& out, std::int64_t number, const unsigned char* bytes,
                             int count) {
  out += std::to_string(number) + " partial bytes 0-" + std::to_string(count - 1) + ' ';
  AppendHex(out, bytes, 0, count - 1);
  out += '\n';
}

}  // namespace formats
