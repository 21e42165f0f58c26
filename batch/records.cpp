#include "batch/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "batch/diff.h"
#include "formats/text_form.h"
#include "roster/batch_rule.h"
#include "roster/player_layout.h"
#include "store/record_blocks.h"

namespace batch {
namespace {

constexpr int kRecordSize = roster::kRecordSize;
constexpr formats::RecordRange kNone{1, 0};

std::int64_t Length(formats::RecordRange range) {
  return range.last - range.first + 1;
}

// The runs of file from first to last, when there are any.
void AddRun(RecordsChange& change, const store::RosterFile& file, std::int64_t first,
            std::int64_t last) {
  if (last >= first) {
    change.runs.push_back({&file, first, last - first + 1, {}});
  }
}

void AddMoved(RecordsChange& change, std::int64_t first, std::int64_t last, std::int64_t newFirst) {
  if (last >= first && first != newFirst) {
    change.moved.push_back({first, last, newFirst});
  }
}

// True when count records hold range; else false with *error.
bool Holds(std::int64_t count, formats::RecordRange range, std::string* error) {
  if (range.first < 1 || range.last < range.first) {
    *error = "no record " + std::to_string(range.first);
    return false;
  }
  if (range.last > count) {
    *error = formats::NoRecordMessage(range.last, count);
    return false;
  }
  return true;
}

// Writes the records of run into replacement; false with *error.
bool WriteRun(const RecordRun& run, store::FileReplacement& replacement, std::string* error) {
  if (run.file == nullptr) {
    const std::string_view bytes(reinterpret_cast<const char*>(run.bytes.data()), run.bytes.size());
    return replacement.Write(bytes, error);
  }
  store::RecordBlocks blocks(*run.file, run.first);
  std::int64_t left = run.count;
  while (left > 0) {
    const std::span<unsigned char> block = blocks.NextBlock();
    const std::int64_t whole = static_cast<std::int64_t>(block.size()) / kRecordSize;
    if (whole == 0) {
      *error = blocks.error().empty() ? "the file became shorter" : blocks.error();
      *error = "cannot be read: " + *error;
      return false;
    }
    const std::int64_t taken = std::min(whole, left);
    const std::string_view bytes(reinterpret_cast<const char*>(block.data()),
                                 static_cast<std::size_t>(taken * kRecordSize));
    if (!replacement.Write(bytes, error)) {
      return false;
    }
    left -= taken;
  }
  return true;
}

}  // namespace

std::optional<RecordsChange> PlanAppend(const store::RosterFile& file, std::int64_t count,
                                        const store::RosterFile& from, std::int64_t fromCount,
                                        formats::RecordRange range, std::string* error) {
  if (!Holds(fromCount, range, error)) {
    return std::nullopt;
  }
  RecordsChange change;
  AddRun(change, file, 1, count);
  AddRun(change, from, range.first, range.last);
  change.count = count + Length(range);
  change.added = {count + 1, change.count};
  return change;
}

RecordsChange PlanAppendHeld(const store::RosterFile& file, std::int64_t count,
                             std::span<const unsigned char> bytes) {
  RecordsChange change;
  AddRun(change, file, 1, count);
  const std::int64_t added = static_cast<std::int64_t>(bytes.size()) / kRecordSize;
  if (added > 0) {
    change.runs.push_back({nullptr, 1, added, bytes});
  }
  change.count = count + added;
  change.added = added > 0 ? formats::RecordRange{count + 1, change.count} : kNone;
  return change;
}

std::optional<RecordsChange> PlanCopy(const store::RosterFile& file, std::int64_t count,
                                      const store::RosterFile& from, std::int64_t fromCount,
                                      formats::RecordRange range, std::int64_t to,
                                      std::span<const unsigned char> bytes, std::string* error) {
  if (!Holds(fromCount, range, error) || !Holds(count, {to, to + Length(range) - 1}, error)) {
    return std::nullopt;
  }
  const std::int64_t last = to + Length(range) - 1;
  RecordsChange change;
  AddRun(change, file, 1, to - 1);
  if (bytes.empty()) {
    AddRun(change, from, range.first, range.last);
  } else {
    change.runs.push_back({nullptr, 1, Length(range), bytes});
  }
  AddRun(change, file, last + 1, count);
  change.count = count;
  change.replaced = {to, last};
  return change;
}

std::optional<RecordsChange> PlanMove(const store::RosterFile& file, std::int64_t count,
                                      formats::RecordRange range, std::int64_t to,
                                      std::string* error) {
  const std::int64_t length = Length(range);
  if (!Holds(count, range, error) || !Holds(count, {to, to + length - 1}, error)) {
    return std::nullopt;
  }
  RecordsChange change;
  change.count = count;
  if (to < range.first) {
    AddRun(change, file, 1, to - 1);
    AddRun(change, file, range.first, range.last);
    AddRun(change, file, to, range.first - 1);
    AddRun(change, file, range.last + 1, count);
    AddMoved(change, range.first, range.last, to);
    AddMoved(change, to, range.first - 1, to + length);
  } else {
    const std::int64_t last = to + length - 1;
    AddRun(change, file, 1, range.first - 1);
    AddRun(change, file, range.last + 1, last);
    AddRun(change, file, range.first, range.last);
    AddRun(change, file, last + 1, count);
    AddMoved(change, range.first, range.last, to);
    AddMoved(change, range.last + 1, last, range.first);
  }
  return change;
}

std::optional<RecordsChange> PlanSwap(const store::RosterFile& file, std::int64_t count,
                                      std::int64_t a, std::int64_t b, std::string* error) {
  if (!Holds(count, {a, a}, error) || !Holds(count, {b, b}, error)) {
    return std::nullopt;
  }
  const std::int64_t low = std::min(a, b);
  const std::int64_t high = std::max(a, b);
  RecordsChange change;
  change.count = count;
  AddRun(change, file, 1, low - 1);
  AddRun(change, file, high, high);
  if (high != low) {  // a record swapped with itself stands once
    AddRun(change, file, low + 1, high - 1);
    AddRun(change, file, low, low);
  }
  AddRun(change, file, high + 1, count);
  AddMoved(change, low, low, high);
  AddMoved(change, high, high, low);
  return change;
}

std::optional<RecordsChange> PlanRemove(const store::RosterFile& file, std::int64_t count,
                                        formats::RecordRange range, std::int64_t least,
                                        std::string* error) {
  if (!Holds(count, range, error)) {
    return std::nullopt;
  }
  const std::int64_t left = count - Length(range);
  if (left < least) {
    *error = "removing " + std::to_string(Length(range)) + " would leave " + std::to_string(left) +
             " records, fewer than the " + std::to_string(least) + " the editor lists";
    return std::nullopt;
  }
  RecordsChange change;
  AddRun(change, file, 1, range.first - 1);
  AddRun(change, file, range.last + 1, count);
  AddMoved(change, range.last + 1, count, range.first);
  change.count = left;
  change.removed = range;
  return change;
}

std::optional<std::vector<unsigned char>> CopyItems(const store::RosterFile& file, std::int64_t to,
                                                    const store::RosterFile& from,
                                                    formats::RecordRange range,
                                                    std::span<const roster::Item* const> items,
                                                    std::string* error) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(Length(range)) * kRecordSize);
  store::RecordBlocks targets(file, to);
  store::RecordBlocks sources(from, range.first);
  for (std::int64_t i = 0; i < Length(range); ++i) {
    int held = 0;
    int sourceHeld = 0;
    const unsigned char* target = targets.Next(&held);
    const unsigned char* source = sources.Next(&sourceHeld);
    if (target == nullptr || source == nullptr || held != kRecordSize ||
        sourceHeld != kRecordSize) {
      const std::string& failure = target == nullptr ? targets.error() : sources.error();
      *error = "cannot be read: " + (failure.empty() ? "the file became shorter" : failure);
      return std::nullopt;
    }
    unsigned char* record = bytes.data() + i * kRecordSize;
    std::memcpy(record, target, kRecordSize);
    for (const roster::Item* item : items) {
      // A text's field is its whole capacity, bytes after its end included.
      const roster::Field field = roster::IsText(*item)
                                      ? roster::Field{item->text.offset, item->text.capacity}
                                      : item->field;
      std::memcpy(record + field.offset, source + field.offset,
                  static_cast<std::size_t>(field.width));
    }
  }
  return bytes;
}

std::vector<Finding> CheckRecord(const unsigned char* record) {
  std::vector<Finding> findings;
  const auto report = [&findings](const roster::Item& item, std::string what) {
    findings.push_back({&item, std::move(what)});
  };
  // Every item counts as changed: a limit between two items is reported once,
  // on the item it limits (fgMade, not fgAttempted).
  static const std::vector<const roster::Item*> kEveryItem = [] {
    std::vector<const roster::Item*> items;
    for (const roster::Item& item : roster::Items()) {
      items.push_back(&item);
    }
    return items;
  }();
  for (const roster::Item& item : roster::Items()) {
    if (roster::IsText(item)) {
      const std::string bytes = roster::ItemTextBytes(item, record, kRecordSize);
      // The bytes are read up to the first zero byte or the field's end.
      if (bytes.size() == static_cast<std::size_t>(item.text.capacity)) {
        report(item,
               "no zero byte ends it within its " + std::to_string(item.text.capacity) + " bytes");
      }
      if (const std::optional<unsigned char> byte = roster::FirstControlByte(bytes)) {
        char what[40];
        std::snprintf(what, sizeof what, "holds the control byte 0x%02X", *byte);
        report(item, what);
      }
      continue;
    }
    const int value = roster::ItemValue(item, record, kRecordSize);
    const roster::BatchLimits limits = roster::BatchRule(item, record, kEveryItem);
    if (value >= limits.lowest && value <= limits.highest) {
      continue;  // nearly every value: no refusal to put in words
    }
    const std::string refusal = roster::BatchRefusal(item, limits, value);
    if (!refusal.empty()) {
      report(item, std::to_string(value) + " " + refusal);
    }
  }
  return findings;
}

void NewPlayers::Add(std::span<const Assignment> assignments, const std::string& where) {
  records_.insert(records_.end(), start_, start_ + kRecordSize);
  where_.push_back(where);
  batch_.Plan(next_++, start_, assignments, where);
}

void NewPlayers::AddRow(const formats::ImportRow& row, const std::string& source) {
  const std::string where = source + ":" + std::to_string(row.line) + ": ";
  if (!row.record.empty()) {
    const std::optional<std::int64_t> given = formats::ParseRecordNumber(row.record);
    if (!given || *given != next_) {
      const std::int64_t count = next_ - static_cast<std::int64_t>(where_.size()) - 1;
      batch_.Refuse(where + "record " + formats::QuotedExcerpt(row.record) +
                    (given && *given <= count
                         ? " is in the roster already; add takes new players"
                         : " is not the next new record, " + std::to_string(next_)));
      Add({}, where);
      return;
    }
  }
  assignments_.clear();
  for (const formats::ImportCell& cell : row.cells) {
    const roster::Item* item = roster::FindItem(cell.name);
    if (item == nullptr) {
      batch_.Refuse(where + "unknown column " + formats::QuotedExcerpt(cell.name));
      continue;
    }
    assignments_.push_back({item, cell.value});
  }
  Add(assignments_, where);
}

std::span<const unsigned char> NewPlayers::Finish() {
  const std::int64_t first = next_ - static_cast<std::int64_t>(where_.size());
  for (const RecordChange& change : batch_.changes()) {
    std::memcpy(records_.data() + (change.number - first) * kRecordSize, change.after.data(),
                kRecordSize);
  }
  if (batch_.refused()) {
    return records_;
  }
  for (std::size_t i = 0; i < where_.size(); ++i) {
    const std::int64_t number = first + static_cast<std::int64_t>(i);
    for (const Finding& finding : CheckRecord(records_.data() + i * kRecordSize)) {
      batch_.Refuse(where_[i] + "record " + std::to_string(number) + ", " + finding.item->name +
                    ": " + finding.what);
    }
  }
  return records_;
}

Written WriteRecordsChange(const RecordsChange& change, const std::string& path,
                           store::BackupControl backup, const std::string& keepAt,
                           const std::function<void()>& beforeCommit) {
  Written written;
  std::optional<store::FileReplacement> replacement =
      store::BeginFileReplacement(path, &written.error, &written.notes);
  if (!replacement) {
    return written;
  }
  std::string error;
  for (const RecordRun& run : change.runs) {
    if (!WriteRun(run, *replacement, &error)) {
      written.error = path + ": " + error + "; nothing is changed";
      return written;
    }
  }
  if (beforeCommit) {
    beforeCommit();
  }
  // The backup's name is chosen once the leftovers of a stopped run are
  // backups too.
  const std::string backupPath = keepAt.empty() ? store::BackupPathFor(path, backup) : keepAt;
  if (!replacement->Commit(backupPath, &written.error)) {
    return written;
  }
  written.records = change.count;
  written.backupPath = backupPath;
  return written;
}

bool DescribeRecordsChange(const RecordsChange& change, const store::RosterFile& file,
                           const std::string& path, formats::Output& output, std::string* error) {
  DiffWriter diff(formats::DiffFormat::kText);
  for (const Renumbered& moved : change.moved) {
    diff.Write(formats::Entry::Records(moved.first, moved.last)
                   .AddRange(formats::EntryPart::kMovedTo, moved.newFirst,
                             moved.newFirst + moved.last - moved.first));
  }
  if (change.removed.last > 0) {
    diff.OnlyIn(change.removed.first, change.removed.last, path);
  }
  if (change.added.last > 0) {
    diff.OnlyIn(change.added.first, change.added.last, "the new version");
  }
  if (change.replaced.last > 0) {
    // The new bytes of the replaced records, from the run that stands in their place.
    std::int64_t at = 1;
    for (const RecordRun& run : change.runs) {
      if (at == change.replaced.first) {
        store::RecordBlocks before(file, at);
        std::optional<store::RecordBlocks> after;
        if (run.file != nullptr) {
          after.emplace(*run.file, run.first);
        }
        for (std::int64_t i = 0; i < run.count; ++i) {
          int held = 0;
          int afterHeld = kRecordSize;
          const unsigned char* old = before.Next(&held);
          const unsigned char* now =
              after ? after->Next(&afterHeld) : run.bytes.data() + i * kRecordSize;
          if (old == nullptr || now == nullptr || held != kRecordSize || afterHeld != kRecordSize) {
            *error = path + ": cannot be read whole";
            return false;
          }
          diff.CompareRecords(at + i, old, now);
          output.text() += diff.TakeOutput();
          output.SendWhenFull();
        }
        break;
      }
      at += run.count;
    }
  }
  output.text() += diff.Finish();
  return output.Finish(error);
}

}  // namespace batch
