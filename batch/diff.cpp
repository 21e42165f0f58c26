#include "batch/diff.h"

#include <algorithm>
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
  bool shown[kRecordSize] = {};  // bytes an item line already accounts for
  CompareItems(number, before, after, shown);
  CompareOtherBytes(number, before, after, shown);
}

void DiffWriter::CompareItems(std::int64_t number, const unsigned char* before,
                              const unsigned char* after, bool* shown) {
  for (const roster::Item& item : roster::Items()) {
    if (SameShown(item, before, after)) {
      continue;
    }
    const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
    const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
    std::fill(shown + offset, shown + offset + width, true);
    Write(Entry::Item(number, item.name)
              .AddShown(EntryPart::kFrom, item, before)
              .AddShown(EntryPart::kTo, item, after));
  }
}

void DiffWriter::CompareOtherBytes(std::int64_t number, const unsigned char* before,
                                   const unsigned char* after, const bool* shown) {
  const auto differs = [&](int i) { return !shown[i] && before[i] != after[i]; };
  for (int first = 0; first < kRecordSize; ++first) {
    if (!differs(first)) {
      continue;
    }
    int last = first;
    while (last + 1 < kRecordSize && differs(last + 1)) {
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
