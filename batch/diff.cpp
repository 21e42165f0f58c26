#include "batch/diff.h"

#include <algorithm>
#include <cstring>

#include "roster/items.h"
#include "roster/player_layout.h"
#include "store/record_blocks.h"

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

bool DiffWriter::CompareRosters(const RosterInput& before, const RosterInput& after,
                                const formats::SendLines& send, std::string* error) {
  if (!CompareCommonRecords(before, after, send, error)) {
    return false;
  }
  TellUnmatched(before, after);
  return true;
}

bool DiffWriter::CompareCommonRecords(const RosterInput& before, const RosterInput& after,
                                      const formats::SendLines& send, std::string* error) {
  const std::int64_t common = std::min(before.whole(), after.whole());
  store::RecordBlocks blocksA(before.file);
  store::RecordBlocks blocksB(after.file);
  for (std::int64_t number = 1; number <= common; ++number) {
    int heldA = 0;
    int heldB = 0;
    const unsigned char* recordA = blocksA.Next(&heldA);
    const unsigned char* recordB = blocksB.Next(&heldB);
    if (heldA != kRecordSize || heldB != kRecordSize || recordA == nullptr || recordB == nullptr) {
      // A failed read is told before a file that ended early.
      for (const std::string& problem :
           {ReadFailure(before, blocksA.error()), ReadFailure(after, blocksB.error()),
            ShortRead(before, recordA, heldA), ShortRead(after, recordB, heldB)}) {
        if (!problem.empty()) {
          *error = problem;
          return false;
        }
      }
    }
    if (std::memcmp(recordA, recordB, kRecordSize) != 0) {
      CompareRecords(number, recordA, recordB);
      send(TakeOutput());
    }
  }
  return true;
}

void DiffWriter::TellUnmatched(const RosterInput& before, const RosterInput& after) {
  const std::int64_t common = std::min(before.whole(), after.whole());
  if (before.whole() > common) {
    OnlyIn(common + 1, before.whole(), before.name);
  }
  if (after.whole() > common) {
    OnlyIn(common + 1, after.whole(), after.name);
  }
  const std::string tailA = PartialRecordBytes(before);
  const std::string tailB = PartialRecordBytes(after);
  const bool sameTails = before.whole() == after.whole() && tailA == tailB;
  if (!tailA.empty() && !sameTails) {
    Partial(before.whole() + 1, static_cast<int>(tailA.size()), before.name);
  }
  if (!tailB.empty() && !sameTails) {
    Partial(after.whole() + 1, static_cast<int>(tailB.size()), after.name);
  }
}

}  // namespace batch
