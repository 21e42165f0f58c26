#include "batch/diff.h"

#include <cstring>

#include "roster/items.h"
#include "roster/player_layout.h"

namespace batch {
namespace {

using formats::Entry;
using formats::EntryPart;

constexpr int kRecordSize = roster::kRecordSize;

bool SameShown(const roster::Item& item, const unsigned char* a, const unsigned char* b) {
  if (roster::IsText(item)) {
    return roster::ItemTextBytes(item, a, kRecordSize) ==
           roster::ItemTextBytes(item, b, kRecordSize);
  }
  return roster::ItemValue(item, a, kRecordSize) == roster::ItemValue(item, b, kRecordSize);
}

}  // namespace

void DiffWriter::CompareRecords(std::int64_t number, const unsigned char* before,
                                const unsigned char* after) {
  if (std::memcmp(before, after, kRecordSize) == 0) {
    return;
  }
  // Bytes an item line already accounts for.
  bool shown[kRecordSize] = {};
  for (const roster::Item& item : roster::Items()) {
    if (SameShown(item, before, after)) {
      continue;
    }
    const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
    const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
    for (int i = 0; i < width; ++i) {
      shown[offset + i] = true;
    }
    Write(Entry::Item(number, item.name)
              .AddShown(EntryPart::kFrom, item, before)
              .AddShown(EntryPart::kTo, item, after));
  }
  for (int first = 0; first < kRecordSize; ++first) {
    if (shown[first] || before[first] == after[first]) {
      continue;
    }
    int last = first;
    while (last + 1 < kRecordSize && !shown[last + 1] && before[last + 1] != after[last + 1]) {
      ++last;
    }
    Write(Entry::Bytes(number, first, last)
              .AddNote(first == last ? EntryPart::kDiffers : EntryPart::kDiffer));
    first = last;
  }
}

void DiffWriter::OnlyIn(std::int64_t first, std::int64_t last, const std::string& name) {
  Write(Entry::Records(first, last).AddWords(EntryPart::kOnlyIn, name));
}

void DiffWriter::Partial(std::int64_t number, int length, const std::string& name) {
  Write(Entry::Record(number)
            .AddWords(EntryPart::kPartialIn, name)
            .AddNumber(EntryPart::kLength, length));
}

}  // namespace batch
