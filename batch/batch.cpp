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

// A new version of the file: the old file's bytes, a block at a time, with
// the changed records in their places. A change comes in record order as a
// rule, into the block that is being put together; one for a record behind
// it is written over what is in the new version already.
class NewVersion {
 public:
  NewVersion(const store::RosterFile& file, const std::string& path)
      : file_(file),
        path_(path),
        block_(static_cast<std::size_t>(store::kBlockRecords) * kRecordSize) {}

  // Puts record number's new bytes in its place; false once anything failed.
  bool Put(std::int64_t number, const unsigned char* after) {
    if (!error_.empty() || (!replacement_ && !Begin())) {
      return false;
    }
    while (number >= blockFirst_ + store::kBlockRecords) {
      if (!WriteBlock()) {
        return false;
      }
    }
    const std::int64_t offset = (number - 1) * kRecordSize;
    if (number < blockFirst_) {
      const std::string_view bytes(reinterpret_cast<const char*>(after), kRecordSize);
      return replacement_->WriteOver(offset, bytes, &error_);
    }
    if (!loaded_ && !Load()) {
      return false;
    }
    const std::int64_t at = offset - (blockFirst_ - 1) * kRecordSize;
    if (at + kRecordSize > held_) {
      return Failed(path_ + ": cannot be read whole; nothing is changed");
    }
    std::memcpy(block_.data() + at, after, kRecordSize);
    return true;
  }

  // The rest of the old file, then the new version in its place, the old one
  // kept at backupPath; false with error() when anything failed.
  bool Commit(const std::string& backupPath) {
    if (!error_.empty() || (!replacement_ && !Begin())) {
      return false;
    }
    while (!ended_) {
      if (!WriteBlock()) {
        return false;
      }
    }
    // A read that failed midway would cut the file short.
    if (written_ != file_.Length()) {
      return Failed(path_ + ": cannot be read whole; nothing is changed");
    }
    return replacement_->Commit(backupPath, &error_);
  }

  const std::string& error() const { return error_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  bool Failed(std::string error) {
    error_ = std::move(error);
    return false;
  }
  bool Begin() {
    std::optional<store::FileReplacement> begun =
        store::BeginFileReplacement(path_, &error_, &notes_);
    if (begun) {
      replacement_.emplace(std::move(*begun));
    }
    return replacement_.has_value();
  }
  // Reads the old bytes of the block being put together.
  bool Load() {
    std::string failure;
    held_ = store::ReadRecords(file_, blockFirst_, store::kBlockRecords, block_.data(), &failure);
    if (!failure.empty()) {
      return Failed(path_ + ": cannot be read: " + failure);
    }
    loaded_ = true;
    return true;
  }
  // Writes the block into the new version and goes on to the next; a short
  // block is the old file's last.
  bool WriteBlock() {
    if (!loaded_ && !Load()) {
      return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(block_.data()),
                                 static_cast<std::size_t>(held_));
    if (held_ > 0 && !replacement_->Write(bytes, &error_)) {
      return false;
    }
    written_ += held_;
    ended_ = held_ < static_cast<int>(block_.size());
    blockFirst_ += store::kBlockRecords;
    loaded_ = false;
    return true;
  }

  const store::RosterFile& file_;
  std::string path_;
  std::optional<store::FileReplacement> replacement_;
  std::vector<unsigned char> block_;
  std::int64_t blockFirst_ = 1;  // the record at the start of the block
  int held_ = 0;                 // bytes of the old file in the block
  bool loaded_ = false;
  bool ended_ = false;  // the old file's last block is written
  std::int64_t written_ = 0;
  std::string error_;
  std::vector<std::string> notes_;
};

namespace {

// Changes held before a batch that is written as planned starts its new
// version: a small batch stays in memory whole (and a signal to end that
// comes while its input is read ends the program at once).
constexpr std::size_t kHeldChanges = 16384;

// Puts the held changes, in record order, into the new version.
bool PutHeld(std::vector<RecordChange>& changes, NewVersion& newVersion) {
  SortByNumber(changes);
  for (const RecordChange& change : changes) {
    if (!newVersion.Put(change.number, change.after.data())) {
      return false;
    }
  }
  changes.clear();
  return true;
}

}  // namespace

Batch::Batch(std::size_t kept) : refusals_(kept) {}
Batch::~Batch() = default;

void Batch::WriteAsPlanned(const store::RosterFile& file, const std::string& path) {
  newVersion_ = std::make_unique<NewVersion>(file, path);
}

bool Batch::failed() const {
  return newVersion_ && !newVersion_->error().empty();
}

void Batch::Hold(RecordChange change) {
  items_ += change.items;
  ++records_;
  if (countOnly_) {
    return;
  }
  if (!newVersion_ ||
      (changes_.size() < kHeldChanges && records_ <= static_cast<std::int64_t>(kHeldChanges))) {
    changes_.push_back(change);
    return;
  }
  if (!changes_.empty() && !PutHeld(changes_, *newVersion_)) {
    return;
  }
  newVersion_->Put(change.number, change.after.data());
}

void Batch::Plan(std::int64_t number, const unsigned char* record,
                 std::span<const Assignment> assignments, std::string_view where,
                 std::span<const RawBytes> raw) {
  writes_.clear();
  errors_.clear();
  PlanRecordWrites(number, record, assignments, &writes_, &errors_);
  RecordChange& change = planned_;
  change.number = number;
  change.items = static_cast<int>(writes_.size());
  std::memcpy(change.after.data(), record, kRecordSize);
  for (const roster::FieldWrite& write : writes_) {
    roster::ApplyWrite(change.after.data(), write);
  }
  for (const RawBytes& run : raw) {
    PlanRawBytes(number, run, change);
  }
  for (const std::string& error : errors_) {
    refusals_.Add(std::string(where) + error);
  }
  // Once anything is refused nothing is written: changes need not be kept.
  if (change.items == 0 || refused()) {
    change.items = 0;
    return;
  }
  Hold(change);
}

// Puts run into change unless it is no change, or changes what an item shows.
void Batch::PlanRawBytes(std::int64_t number, const RawBytes& run, RecordChange& change) {
  std::array<unsigned char, kRecordSize> after = change.after;
  const auto end = static_cast<std::size_t>(run.offset) + run.bytes.size();
  if (run.offset < 0 || end > static_cast<std::size_t>(kRecordSize)) {
    errors_.push_back("record " + std::to_string(number) + ": bytes past the record's end");
    return;
  }
  std::memcpy(after.data() + run.offset, run.bytes.data(), run.bytes.size());
  if (after == change.after) {
    return;
  }
  for (const roster::Item& item : roster::Items()) {
    const bool same = roster::IsText(item)
                          ? roster::ItemTextBytes(item, after.data(), kRecordSize) ==
                                roster::ItemTextBytes(item, change.after.data(), kRecordSize)
                          : roster::ItemValue(item, after.data(), kRecordSize) ==
                                roster::ItemValue(item, change.after.data(), kRecordSize);
    if (!same) {
      errors_.push_back("record " + std::to_string(number) + ", bytes " +
                        std::to_string(run.offset) + "-" + std::to_string(end - 1) + ": part of " +
                        item.name + "; give its value by name");
      return;
    }
  }
  change.after = after;
  ++change.items;
}

Written WriteNewVersion(Batch& batch, const store::RosterFile& file, const std::string& path,
                        store::BackupControl backup) {
  Written written;
  if (batch.records() == 0) {
    return written;
  }
  if (!batch.newVersion_) {
    batch.WriteAsPlanned(file, path);
  }
  NewVersion& newVersion = *batch.newVersion_;
  const bool putHeld = PutHeld(batch.changes(), newVersion);
  // The backup's name is chosen once the leftovers of a stopped run are
  // backups too.
  const std::string backupPath = store::BackupPathFor(path, backup);
  const bool committed = putHeld && newVersion.Commit(backupPath);
  written.notes = newVersion.notes();
  if (!committed) {
    written.error = newVersion.error();
    return written;
  }
  written.items = batch.items();
  written.records = batch.records();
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
      *error = records.error().empty() || records.shortened()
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
    written.records = batch.records();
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
