#include "batch/batch.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "batch/diff.h"
#include "formats/record_numbers.h"
#include "store/record_blocks.h"

namespace batch {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

void SortByNumber(std::vector<RecordChange>& changes) {
  const auto byNumber = [](const RecordChange& a, const RecordChange& b) {
    return a.number < b.number;
  };
  // Rows mostly come in record order already.
  if (!std::is_sorted(changes.begin(), changes.end(), byNumber)) {
    std::sort(changes.begin(), changes.end(), byNumber);
  }
}

// The old file's bytes, a block at a time, with the changed records (in
// record order) in their places, into the new version.
bool CopyWithChanges(const store::RosterFile& file, const std::string& path,
                     const std::vector<RecordChange>& changes, store::FileReplacement& replacement,
                     std::string* error) {
  store::RecordBlocks blocks(file);
  std::int64_t copied = 0;
  auto change = changes.begin();
  for (std::span<unsigned char> block = blocks.NextBlock(); !block.empty();
       block = blocks.NextBlock()) {
    const std::int64_t firstRecord = copied / kRecordSize + 1;
    const std::int64_t wholeRecords = static_cast<std::int64_t>(block.size()) / kRecordSize;
    for (; change != changes.end() && change->number < firstRecord + wholeRecords; ++change) {
      std::memcpy(block.data() + (change->number - firstRecord) * kRecordSize, change->after.data(),
                  kRecordSize);
    }
    if (!replacement.Write(
            std::string_view(reinterpret_cast<const char*>(block.data()), block.size()), error)) {
      return false;
    }
    copied += static_cast<std::int64_t>(block.size());
  }
  if (!blocks.error().empty()) {
    *error = path + ": cannot be read: " + blocks.error();
    return false;
  }
  // A read that failed midway would cut the file short.
  if (copied != file.Length() || change != changes.end()) {
    *error = path + ": cannot be read whole; nothing is changed";
    return false;
  }
  return true;
}

// Writes bytes over record number's bytes old, a run of changed bytes at a
// time, for the runs that start before end: end when every one is written,
// else where the run starts whose write failed.
int WriteChangedBytes(store::RosterFile& file, std::int64_t number, const unsigned char* old,
                      const unsigned char* bytes, int end = kRecordSize) {
  const std::int64_t start = (number - 1) * kRecordSize;
  for (int i = 0; i < end;) {
    if (old[i] == bytes[i]) {
      ++i;
      continue;
    }
    int runEnd = i + 1;
    while (runEnd < kRecordSize && old[runEnd] != bytes[runEnd]) {
      ++runEnd;
    }
    const std::string_view run(reinterpret_cast<const char*>(bytes + i),
                               static_cast<std::size_t>(runEnd - i));
    if (!file.WriteWithin(start + i, run)) {
      return i;
    }
    i = runEnd;
  }
  return end;
}

}  // namespace

void Batch::Plan(std::int64_t number, const unsigned char* record,
                 std::span<const Assignment> assignments, std::string_view where) {
  writes_.clear();
  errors_.clear();
  PlanRecordWrites(number, record, assignments, &writes_, &errors_);
  for (const std::string& error : errors_) {
    refusals_.Add(std::string(where) + error);
  }
  // Once anything is refused nothing is written: changes need not be kept.
  if (writes_.empty() || refused()) {
    return;
  }
  RecordChange& change = changes_.emplace_back();
  change.number = number;
  change.items = static_cast<int>(writes_.size());
  std::memcpy(change.after.data(), record, kRecordSize);
  for (const roster::FieldWrite& write : writes_) {
    roster::ApplyWrite(change.after.data(), write);
  }
}

std::int64_t Batch::items() const {
  std::int64_t items = 0;
  for (const RecordChange& change : changes_) {
    items += change.items;
  }
  return items;
}

Written WriteNewVersion(Batch& batch, const store::RosterFile& file, const std::string& path,
                        store::BackupControl backup) {
  Written written;
  std::vector<RecordChange>& changes = batch.changes();
  if (changes.empty()) {
    return written;
  }
  SortByNumber(changes);
  const std::string backupPath = store::BackupPathFor(path, backup);
  std::optional<store::FileReplacement> replacement =
      store::BeginFileReplacement(path, &written.error);
  if (!replacement || !CopyWithChanges(file, path, changes, *replacement, &written.error) ||
      !replacement->Commit(backupPath, &written.error)) {
    return written;
  }
  written.items = batch.items();
  written.records = static_cast<std::int64_t>(changes.size());
  written.backupPath = backupPath;
  return written;
}

bool DescribeChanges(Batch& batch, const store::RosterFile& file, const std::string& path,
                     formats::Output& output, std::string* error) {
  SortByNumber(batch.changes());
  DiffWriter diff(formats::DiffFormat::kText);
  store::RecordBlocks records(file);
  const std::int64_t count = store::RecordCount(file);
  for (const RecordChange& change : batch.changes()) {
    const unsigned char* before = change.number <= count ? records.Record(change.number) : nullptr;
    if (before == nullptr) {
      *error = records.error().empty() || records.error() == "the file became shorter"
                   ? path + ": " + formats::NoRecordMessage(change.number, count)
                   : path + ": cannot be read: " + records.error();
      return false;
    }
    diff.CompareRecords(change.number, before, change.after.data());
    output.text() += diff.TakeOutput();
    output.SendWhenFull();
  }
  output.text() += diff.Finish();
  return output.Finish(error);
}

Written WriteInPlace(const Batch& batch, store::RosterFile& file, const std::string& path,
                     const std::string& backupPath,
                     const std::function<const unsigned char*(std::int64_t)>& before) {
  Written written;
  const std::vector<RecordChange>& changes = batch.changes();
  if (changes.empty()) {
    return written;
  }
  if (!backupPath.empty() && !store::CopyToBackup(file, backupPath, &written.error)) {
    written.error += "; nothing is changed";
    return written;
  }
  written.backupPath = backupPath;
  // The old bytes of each record, held before the first write, so that a
  // failure can put them back.
  std::vector<std::array<unsigned char, kRecordSize>> old(changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    std::memcpy(old[i].data(), before(changes[i].number), kRecordSize);
  }
  std::size_t done = 0;
  int reached = kRecordSize;  // in the record that failed, the bytes written before it
  for (; done < changes.size(); ++done) {
    reached =
        WriteChangedBytes(file, changes[done].number, old[done].data(), changes[done].after.data());
    if (reached != kRecordSize) {
      break;
    }
  }
  // Saved means on the disk, so that not even a crash of the system loses
  // what the front end was told is saved.
  if (done == changes.size() && file.Flush()) {
    written.items = batch.items();
    written.records = static_cast<std::int64_t>(changes.size());
    return written;
  }
  bool restored = true;
  for (std::size_t i = 0; i < changes.size() && i <= done; ++i) {
    const int end = i == done ? reached : kRecordSize;
    restored = WriteChangedBytes(file, changes[i].number, changes[i].after.data(), old[i].data(),
                                 end) == end &&
               restored;
  }
  restored = file.Flush() && restored;
  written.error = path + (restored ? ": the change could not be written; nothing is changed"
                                   : ": the change could not be written whole; load the page "
                                     "again to see what the file holds");
  return written;
}

}  // namespace batch
