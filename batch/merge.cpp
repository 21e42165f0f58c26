#include "batch/merge.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "formats/csv.h"
#include "formats/item_values.h"
#include "formats/text_form.h"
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

// One record's merge under way: the three sides, the merged bytes so far,
// which of them an item has settled, and the conflicts told.
struct RecordMerge {
  std::int64_t number;
  const unsigned char* base;
  const unsigned char* ours;
  const unsigned char* theirs;
  Pick settling;  // the side a conflict goes to
  unsigned char* merged;
  MergeWriter& lines;
  bool taken[kRecordSize] = {};  // bytes an item has settled
  int conflicts = 0;

  const unsigned char* SideOf(Pick pick) const {
    return pick == Pick::kOurs ? ours : pick == Pick::kTheirs ? theirs : base;
  }
  // Bytes offset on, count of them, from side into the merged record, settled.
  void Take(const unsigned char* side, int offset, int count) {
    std::memcpy(merged + offset, side + offset, count);
    std::fill(taken + offset, taken + offset + count, true);
  }
  // "record 3 weightPounds: base 215, ours 220, theirs 225", with the limit
  // the merged record breaks when there is one ("; 90 is above 60
  // (fgAttempted) once merged").
  void ItemConflict(const roster::Item& item, const std::string& limit = "") {
    Entry entry = Entry::Item(number, item.name);
    entry.AddShown(EntryPart::kBase, item, base)
        .AddShown(EntryPart::kOurs, item, ours)
        .AddShown(EntryPart::kTheirs, item, theirs);
    if (!limit.empty()) {
      entry.AddWords(EntryPart::kLimit, limit);
    }
    lines.Conflict(entry);
    ++conflicts;
  }
};

void MergeField(RecordMerge& m, const roster::Item& item) {
  Pick pick = PickRange(m.base, m.ours, m.theirs, item.field.offset, item.field.width);
  if (pick == Pick::kConflict) {
    m.ItemConflict(item);
    pick = m.settling;
  }
  m.Take(m.SideOf(pick), item.field.offset, item.field.width);
}

// A text is its bytes up to the NUL; the side whose text wins brings them
// with that NUL.
void MergeText(RecordMerge& m, const roster::Item& item) {
  // Most texts are as the base has them on both sides, bytes behind them too.
  const int offset = item.text.offset;
  const int capacity = item.text.capacity;
  if (std::memcmp(m.base + offset, m.ours + offset, capacity) == 0 &&
      std::memcmp(m.base + offset, m.theirs + offset, capacity) == 0) {
    m.Take(m.base, offset, capacity);
    return;
  }
  const std::string baseText = roster::ItemTextBytes(item, m.base, kRecordSize);
  const std::string oursText = roster::ItemTextBytes(item, m.ours, kRecordSize);
  const std::string theirsText = roster::ItemTextBytes(item, m.theirs, kRecordSize);
  Pick pick = oursText == theirsText   ? Pick::kOurs
              : oursText == baseText   ? Pick::kTheirs
              : theirsText == baseText ? Pick::kOurs
                                       : Pick::kConflict;
  bool conflict = pick == Pick::kConflict;
  if (conflict) {
    pick = m.settling;
  }
  const unsigned char* winner = m.SideOf(pick);
  const unsigned char* other = pick == Pick::kOurs ? m.theirs : m.ours;
  const int covered =
      std::min(static_cast<int>((pick == Pick::kOurs ? oursText : theirsText).size()) + 1,
               item.text.capacity);
  for (int i = item.text.offset; i < item.text.offset + covered; ++i) {
    // The new text runs over bytes that the other side changed behind its own.
    conflict = conflict || (other[i] != m.base[i] && other[i] != winner[i]);
  }
  // A text in conflict goes to the settling side whole, with what lies
  // behind it; otherwise the bytes behind merge one by one later.
  if (conflict) {
    m.ItemConflict(item);
    m.Take(m.SideOf(m.settling), item.text.offset, item.text.capacity);
  } else {
    m.Take(winner, item.text.offset, covered);
  }
}

// Bytes outside every item and behind each text, one by one; a run of them
// in conflict is one line: "record 3 bytes 62-63: base 1111, ours 2222,
// theirs 3333".
void MergeLooseBytes(RecordMerge& m) {
  const auto conflicting = [&](int i) {
    return !m.taken[i] && PickRange(m.base, m.ours, m.theirs, i, 1) == Pick::kConflict;
  };
  for (int first = 0; first < kRecordSize; ++first) {
    if (m.taken[first]) {
      continue;
    }
    if (!conflicting(first)) {
      m.merged[first] = m.SideOf(PickRange(m.base, m.ours, m.theirs, first, 1))[first];
      continue;
    }
    int last = first;
    while (last + 1 < kRecordSize && conflicting(last + 1)) {
      ++last;
    }
    m.lines.Conflict(Entry::Bytes(m.number, first, last)
                         .AddHex(EntryPart::kBase, m.base, first, last)
                         .AddHex(EntryPart::kOurs, m.ours, first, last)
                         .AddHex(EntryPart::kTheirs, m.theirs, first, last));
    ++m.conflicts;
    std::memcpy(m.merged + first, m.SideOf(m.settling) + first, last - first + 1);
    first = last;
  }
}

// The line of the first limit of item alone that record breaks
// ("fgMade: 90 is above 60 (fgAttempted)"), or empty.
std::string BrokenLimit(const roster::Item& item, const unsigned char* record) {
  const roster::Item* const alone[] = {&item};
  std::vector<std::string> lines = roster::BrokenDependentLimits(record, alone);
  return lines.empty() ? std::string() : lines.front();
}

// The first item whose limit names another item, which both sides kept but
// the merged record breaks, with that limit's line in *line; or nullptr.
const roster::Item* FindBrokenLimit(const RecordMerge& m, std::string* line) {
  for (const roster::Item& limited : roster::Items()) {
    const roster::Item* named =
        limited.rule.per != 0 ? roster::FindItem(limited.rule.per) : nullptr;
    if (named == nullptr) {
      continue;
    }
    // A limit is a matter of two values: taken both from one side, they
    // keep it as that side did.
    const auto samePair = [&](const unsigned char* side) {
      return std::memcmp(m.merged + limited.field.offset, side + limited.field.offset,
                         limited.field.width) == 0 &&
             std::memcmp(m.merged + named->field.offset, side + named->field.offset,
                         named->field.width) == 0;
    };
    if (!samePair(m.ours) && !samePair(m.theirs) && BrokenLimit(limited, m.ours).empty() &&
        BrokenLimit(limited, m.theirs).empty()) {
      *line = BrokenLimit(limited, m.merged);
      if (!line->empty()) {
        return &limited;
      }
    }
  }
  return nullptr;
}

// A limit between two items may break although each side kept it: one side
// lowered fgAttempted, the other raised fgMade. The settling side then gives
// the limit's two items, and of the other items under the same limit those
// it changed, so that a change it did not touch stays.
void SettleBrokenLimits(RecordMerge& m) {
  for (int round = 0; round < roster::kItemCount; ++round) {
    std::string line;
    const roster::Item* item = FindBrokenLimit(m, &line);
    if (item == nullptr) {
      return;
    }
    const std::string why = line.substr(line.find(':') + 2);
    m.ItemConflict(*item, why);
    const unsigned char* side = m.SideOf(m.settling);
    for (const roster::Item& other : roster::Items()) {
      const bool pair = other.number == item->rule.per || &other == item;
      const bool touched = std::memcmp(side + other.field.offset, m.base + other.field.offset,
                                       other.field.width) != 0;
      if (pair || (other.rule.per == item->rule.per && touched)) {
        std::memcpy(m.merged + other.field.offset, side + other.field.offset, other.field.width);
      }
    }
  }
}

}  // namespace

const unsigned char* ChangedOnOneSide(const unsigned char* base, const unsigned char* ours,
                                      const unsigned char* theirs) {
  if (std::memcmp(ours, theirs, kRecordSize) == 0 || std::memcmp(base, theirs, kRecordSize) == 0) {
    return ours;
  }
  return std::memcmp(base, ours, kRecordSize) == 0 ? theirs : nullptr;
}

void MergeWriter::Conflict(const Entry& entry) {
  if (oursName_.empty()) {
    Write(entry);
  } else {
    Entry named = entry;
    Write(named.Label(EntryPart::kOurs, oursName_).Label(EntryPart::kTheirs, theirsName_));
  }
  rows_.Write(entry);
}

void MergeWriter::NameSides(std::string_view ours, std::string_view theirs) {
  oursName_ = ours;
  theirsName_ = theirs;
}

void MergeWriter::RecordLine(std::int64_t number, const std::string& what) {
  Conflict(Entry::Record(number).AddWords(EntryPart::kConflict, what));
}

void MergeWriter::AppendedBlocks(std::int64_t first, std::int64_t last) {
  Conflict(Entry::Records(first, last)
               .AddWords(EntryPart::kConflict, "appended in ours and in theirs, differently"));
}

void MergeWriter::PartialRecordChanged(std::int64_t number) {
  RecordLine(number + 1, "the partial record at the end differs between ours and theirs");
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
  if (const unsigned char* side = ChangedOnOneSide(base, ours, theirs)) {
    std::memcpy(merged, side, kRecordSize);
    return 0;
  }
  RecordMerge m{
      number, base, ours, theirs, settle == MergeSide::kTheirs ? Pick::kTheirs : Pick::kOurs,
      merged, *this};
  std::memcpy(merged, base, kRecordSize);
  for (const roster::Item& item : roster::Items()) {
    if (roster::IsText(item)) {
      MergeText(m, item);
    } else {
      MergeField(m, item);
    }
  }
  MergeLooseBytes(m);
  SettleBrokenLimits(m);
  return m.conflicts;
}

}  // namespace batch

namespace batch {
namespace {

// Bytes outside every item or behind none: runs of them count as one
// change each.
struct ItemBytes {
  bool inItem[kRecordSize] = {};
  // The items whose bytes hold each byte, as a mask of item numbers.
  std::uint64_t items[kRecordSize] = {};
  ItemBytes() {
    static_assert(roster::kItemCount < 64);
    for (const roster::Item& item : roster::Items()) {
      const roster::Field span = Span(item);
      std::fill(inItem + span.offset, inItem + span.offset + span.width, true);
      for (int i = span.offset; i < span.offset + span.width; ++i) {
        items[i] |= std::uint64_t{1} << item.number;
      }
    }
  }
  static roster::Field Span(const roster::Item& item) {
    return roster::IsText(item) ? roster::Field{item.text.offset, item.text.capacity} : item.field;
  }
};

const ItemBytes& TheItemBytes() {
  static const ItemBytes bytes;
  return bytes;
}

// Spans are a byte or two mostly: a loop costs less than a call.
bool SameSpan(const unsigned char* a, const unsigned char* b, int offset, int width) {
  for (int i = offset; i < offset + width; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

ChangeTally::ChangeTally(std::vector<std::string> names, bool report)
    : names_(std::move(names)), counts_(names_.size(), 0), report_(report) {}

int ChangeTally::Winner(const Compared& record, int offset, int width) {
  overridden_.clear();
  if (SameSpan(record.base, record.merged, offset, width)) {
    return -1;
  }
  int winner = -1;
  for (int i = 0; i < static_cast<int>(record.sides.size()); ++i) {
    const unsigned char* side = record.sides[i];
    if (side == nullptr || SameSpan(side, record.base, offset, width)) {
      continue;
    }
    if (!SameSpan(side, record.merged, offset, width)) {
      overridden_.push_back(i);
    } else if (winner < 0 || record.laterWins) {
      winner = i;
    }
  }
  // A mix of the sides' bytes is no side's value.
  if (winner >= 0) {
    ++counts_[static_cast<std::size_t>(winner)];
  }
  return winner;
}

void ChangeTally::TellItem(const Compared& record, const roster::Item& item) {
  const roster::Field span = ItemBytes::Span(item);
  const int winner = Winner(record, span.offset, span.width);
  if (winner < 0 || !report_) {
    return;
  }
  std::string was;
  std::string now;
  formats::AppendItemValue(was, item, record.base);
  formats::AppendItemValue(now, item, record.merged);
  Row(record.number, item.name, was, now, winner, overridden_);
}

void ChangeTally::TellLooseBytes(const Compared& record, int first, int last) {
  const int winner = Winner(record, first, last - first + 1);
  if (winner < 0 || !report_) {
    return;
  }
  std::string item = first == last ? "byte " : "bytes ";
  formats::AppendNumber(item, first);
  if (first != last) {
    item += '-';
    formats::AppendNumber(item, last);
  }
  std::string was;
  std::string now;
  formats::AppendHex(was, record.base, first, last);
  formats::AppendHex(now, record.merged, first, last);
  Row(record.number, item, was, now, winner, overridden_);
}

void ChangeTally::Count(std::int64_t number, const unsigned char* base,
                        std::span<const unsigned char* const> sides, const unsigned char* merged,
                        bool laterWins) {
  if (std::memcmp(base, merged, kRecordSize) == 0) {
    return;
  }
  const Compared record{number, base, sides, merged, laterWins};
  // Each item that holds a changed byte once, and each run of changed bytes
  // outside the items, in the order of their bytes; eight bytes compared at a time.
  const ItemBytes& itemBytes = TheItemBytes();
  std::uint64_t told = 0;
  int looseEnd = 0;  // the bytes before it are told
  for (int word = 0; word < kRecordSize; word += 8) {
    const int width = std::min(8, kRecordSize - word);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, base + word, static_cast<std::size_t>(width));
    std::memcpy(&b, merged + word, static_cast<std::size_t>(width));
    for (std::uint64_t differ = a ^ b; differ != 0;) {
      const int i = word + std::countr_zero(differ) / 8;
      differ &= ~(std::uint64_t{0xFF} << (i - word) * 8);  // byte i is being told
      for (std::uint64_t items = itemBytes.items[i] & ~told; items != 0; items &= items - 1) {
        TellItem(record, roster::Items()[static_cast<std::size_t>(std::countr_zero(items) - 1)]);
      }
      told |= itemBytes.items[i];
      if (itemBytes.inItem[i] || i < looseEnd) {
        continue;
      }
      int last = i;
      while (last + 1 < kRecordSize && !itemBytes.inItem[last + 1] &&
             base[last + 1] != merged[last + 1]) {
        ++last;
      }
      looseEnd = last + 1;
      TellLooseBytes(record, i, last);
    }
  }
}

void ChangeTally::CountAppended(std::int64_t number, int side) {
  ++counts_[static_cast<std::size_t>(side)];
  if (report_) {
    Row(number, "record", "", "appended", side, {});
  }
}

std::int64_t ChangeTally::total() const {
  std::int64_t sum = 0;
  for (const std::int64_t count : counts_) {
    sum += count;
  }
  return sum;
}

std::string ChangeTally::TakeRows() {
  std::string taken;
  taken.swap(rows_);
  return taken;
}

void ChangeTally::Row(std::int64_t number, std::string_view item, const std::string& base,
                      const std::string& value, int winner, const std::vector<int>& overridden) {
  if (!headed_) {
    rows_ += "record,item,base,value,from\n";
    headed_ = true;
  }
  formats::AppendNumber(rows_, number);
  rows_ += ',';
  formats::AppendCsvField(rows_, item);
  rows_ += ',';
  formats::AppendCsvField(rows_, base);
  rows_ += ',';
  formats::AppendCsvField(rows_, value);
  rows_ += ',';
  std::string from = names_[static_cast<std::size_t>(winner)];
  for (std::size_t i = 0; i < overridden.size(); ++i) {
    from += i == 0 ? ":" : ";";
    from += names_[static_cast<std::size_t>(overridden[i])];
  }
  formats::AppendCsvField(rows_, from);
  rows_ += '\n';
}

}  // namespace batch
