#include "batch/merge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "roster/batch_rule.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace batch {
namespace {

using formats::Entry;
using formats::EntryPart;

constexpr int kRecordSize = roster::kRecordSize;

enum class Pick { kBase, kOurs, kTheirs, kConflict };

// Which side a range of bytes comes from: the one that changed it, or ours
// when both changed it alike.
Pick PickRange(const unsigned char* base, const unsigned char* ours, const unsigned char* theirs,
               int offset, int width) {
  const bool oursChanged = std::memcmp(base + offset, ours + offset, width) != 0;
  const bool theirsChanged = std::memcmp(base + offset, theirs + offset, width) != 0;
  if (!theirsChanged) {
    return oursChanged ? Pick::kOurs : Pick::kBase;
  }
  if (!oursChanged) {
    return Pick::kTheirs;
  }
  return std::memcmp(ours + offset, theirs + offset, width) == 0 ? Pick::kOurs : Pick::kConflict;
}

}  // namespace

void MergeWriter::RecordLine(std::int64_t number, const std::string& what) {
  Write(Entry::Record(number).AddWords(EntryPart::kConflict, what));
}

void MergeWriter::DeletedAndChanged(std::int64_t number, bool deletedInOurs) {
  RecordLine(number, deletedInOurs ? "deleted in ours, changed in theirs"
                                   : "changed in ours, deleted in theirs");
}

void MergeWriter::AppendedDifferently(std::int64_t number) {
  RecordLine(number, "appended in ours and in theirs, differently");
}

void MergeWriter::AppendedBehindDeleted(std::int64_t number, bool appendedInOurs) {
  RecordLine(number, appendedInOurs ? "appended in ours behind records deleted in theirs"
                                    : "appended in theirs behind records deleted in ours");
}

int MergeWriter::MergeRecords(std::int64_t number, const unsigned char* base,
                              const unsigned char* ours, const unsigned char* theirs,
                              MergeSide settle, unsigned char* merged) {
  // Most records are changed on one side at most.
  if (std::memcmp(ours, theirs, kRecordSize) == 0 || std::memcmp(base, theirs, kRecordSize) == 0) {
    std::memcpy(merged, ours, kRecordSize);
    return 0;
  }
  if (std::memcmp(base, ours, kRecordSize) == 0) {
    std::memcpy(merged, theirs, kRecordSize);
    return 0;
  }
  const Pick chosenPick = settle == MergeSide::kTheirs ? Pick::kTheirs : Pick::kOurs;
  const unsigned char* const chosen = settle == MergeSide::kTheirs ? theirs : ours;
  const auto sideOf = [&](Pick pick) {
    return pick == Pick::kOurs ? ours : pick == Pick::kTheirs ? theirs : base;
  };
  int conflicts = 0;
  // Each item line: "record 3 weightPounds: base 215, ours 220, theirs 225",
  // with the limit the merged record breaks when there is one.
  const auto itemLine = [&](const roster::Item& item, const std::string& limit) {
    ++conflicts;
    Entry entry = Entry::Item(number, item.name);
    entry.AddShown(EntryPart::kBase, item, base)
        .AddShown(EntryPart::kOurs, item, ours)
        .AddShown(EntryPart::kTheirs, item, theirs);
    if (!limit.empty()) {
      entry.AddWords(EntryPart::kLimit, limit);
    }
    Write(entry);
  };

  std::memcpy(merged, base, kRecordSize);
  bool taken[kRecordSize] = {};  // bytes an item has settled
  for (const roster::Item& item : roster::Items()) {
    if (!roster::IsText(item)) {
      Pick pick = PickRange(base, ours, theirs, item.field.offset, item.field.width);
      if (pick == Pick::kConflict) {
        itemLine(item, "");
        pick = chosenPick;
      }
      std::memcpy(merged + item.field.offset, sideOf(pick) + item.field.offset, item.field.width);
      for (int i = 0; i < item.field.width; ++i) {
        taken[item.field.offset + i] = true;
      }
      continue;
    }
    // A text is its bytes up to the NUL; the side whose text wins brings
    // them with that NUL.
    const std::string baseText = roster::ItemTextBytes(item, base, kRecordSize);
    const std::string oursText = roster::ItemTextBytes(item, ours, kRecordSize);
    const std::string theirsText = roster::ItemTextBytes(item, theirs, kRecordSize);
    Pick pick = oursText == theirsText   ? Pick::kOurs
                : oursText == baseText   ? Pick::kTheirs
                : theirsText == baseText ? Pick::kOurs
                                         : Pick::kConflict;
    bool conflict = pick == Pick::kConflict;
    if (conflict) {
      pick = chosenPick;
    }
    const unsigned char* winner = sideOf(pick);
    const unsigned char* other = pick == Pick::kOurs ? theirs : ours;
    const int covered =
        std::min(static_cast<int>((pick == Pick::kOurs ? oursText : theirsText).size()) + 1,
                 item.text.capacity);
    for (int i = item.text.offset; i < item.text.offset + covered; ++i) {
      // The new text runs over bytes that the other side changed behind its own.
      conflict = conflict || (other[i] != base[i] && other[i] != winner[i]);
    }
    // A text in conflict goes to the settling side whole, with what lies
    // behind it; otherwise the bytes behind merge one by one below.
    const int taking = conflict ? item.text.capacity : covered;
    if (conflict) {
      itemLine(item, "");
      winner = chosen;
    }
    std::memcpy(merged + item.text.offset, winner + item.text.offset, taking);
    for (int i = 0; i < taking; ++i) {
      taken[item.text.offset + i] = true;
    }
  }

  // Bytes outside every item and behind each text, one by one.
  for (int first = 0; first < kRecordSize; ++first) {
    if (taken[first]) {
      continue;
    }
    const auto conflicting = [&](int i) {
      return !taken[i] && PickRange(base, ours, theirs, i, 1) == Pick::kConflict;
    };
    if (!conflicting(first)) {
      merged[first] = sideOf(PickRange(base, ours, theirs, first, 1))[first];
      continue;
    }
    int last = first;
    while (last + 1 < kRecordSize && conflicting(last + 1)) {
      ++last;
    }
    ++conflicts;
    Write(Entry::Bytes(number, first, last)
              .AddHex(EntryPart::kBase, base, first, last)
              .AddHex(EntryPart::kOurs, ours, first, last)
              .AddHex(EntryPart::kTheirs, theirs, first, last));
    std::memcpy(merged + first, chosen + first, last - first + 1);
    first = last;
  }

  // A limit between two items may break although each side kept it: one
  // side lowered fgAttempted, the other raised fgMade. The settling side
  // then gives every item of the limits, which it held within them.
  const auto broken = [](const roster::Item& item, const unsigned char* record) {
    const roster::Item* const alone[] = {&item};
    std::vector<std::string> lines = roster::BrokenDependentLimits(record, alone);
    return lines.empty() ? std::string() : lines.front();
  };
  for (int round = 0; round < roster::kItemCount; ++round) {
    const roster::Item* item = nullptr;
    std::string line;  // "fgMade: 90 is above 60 (fgAttempted)"
    for (const roster::Item& limited : roster::Items()) {
      // A limit is a matter of two values: taken both from one side, they
      // keep it as that side did.
      const roster::Item* named =
          limited.rule.per != 0 ? roster::FindItem(limited.rule.per) : nullptr;
      const auto samePair = [&](const unsigned char* side) {
        return std::memcmp(merged + limited.field.offset, side + limited.field.offset,
                           limited.field.width) == 0 &&
               std::memcmp(merged + named->field.offset, side + named->field.offset,
                           named->field.width) == 0;
      };
      if (named != nullptr && !samePair(ours) && !samePair(theirs) &&
          broken(limited, ours).empty() && broken(limited, theirs).empty()) {
        line = broken(limited, merged);
        if (!line.empty()) {
          item = &limited;
          break;
        }
      }
    }
    if (item == nullptr) {
      break;
    }
    const std::string why = line.substr(line.find(':') + 2);
    itemLine(*item, why);
    // The whole family: the item the limit names and every item it limits.
    for (const roster::Item& other : roster::Items()) {
      if (other.number == item->rule.per || other.rule.per == item->rule.per) {
        std::memcpy(merged + other.field.offset, chosen + other.field.offset, other.field.width);
      }
    }
  }
  return conflicts;
}

}  // namespace batch
