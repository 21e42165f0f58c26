#include "batch/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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
// it is written over what is in the new version already. The blocks are
// read, put together and written on a thread of their own, which takes
// the changes in record order as the front end plans them, so that the
// writing goes on while the front end reads its input; where no thread is
// to be had, the front end's thread does it all.
class NewVersion {
 public:
  NewVersion(const store::RosterFile& file, const std::string& path)
      : file_(file),
        path_(path),
        block_(static_cast<std::size_t>(store::kBlockRecords) * kRecordSize) {}
  ~NewVersion() {
    if (writer_.joinable()) {
      {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_one();
      writer_.join();
    }
  }

  // Whether record number goes into the block being put together or one
  // after it, rather than over what is written.
  bool Ahead(std::int64_t number) const { return number >= sentBlockFirst_; }
  // Whether anything failed; the writer may be the one to find it.
  bool failed() const { return failed_.load(); }

  // Puts record number's new bytes in its place; false once anything failed.
  bool Put(std::int64_t number, const unsigned char* after) {
    if (failed() || (!replacement_ && !Begin())) {
      return false;
    }
    if (!Ahead(number)) {
      return Idle() && PutInOrder(number, after);  // over what the writer wrote
    }
    const std::int64_t blockFirst = (number - 1) / store::kBlockRecords * store::kBlockRecords + 1;
    blockChanges_ = blockFirst == sentBlockFirst_ ? blockChanges_ + 1 : 1;
    sentBlockFirst_ = blockFirst;
    // Where most records change, planning them is the lesser part of the
    // work, and the writer would only add its handing over.
    if (blockChanges_ > kDense && writer_.joinable() && !alone_) {
      alone_ = true;
      if (!Idle()) {
        return false;
      }
    }
    if (alone_ || (!writer_.joinable() && (noWriter_ || !StartWriter()))) {
      return PutInOrder(number, after);
    }
    const bool newBlock = sentBlockFirst_ > handedBlockFirst_;
    RecordChange& change = outgoing_.emplace_back();
    change.number = number;
    std::memcpy(change.after.data(), after, kRecordSize);
    // The changes go to the writer a run at a time, or with one for a new
    // block, so that it may write the block before: handing over each, or
    // waking the writer for each, costs more than the writer's work.
    if (outgoing_.size() >= kRun || newBlock) {
      handedBlockFirst_ = sentBlockFirst_;
      Hand();
    }
    return !failed();
  }

  // The rest of the old file, then the new version in its place, the old one
  // kept at backupPath; false with error() when anything failed.
  bool Commit(const std::string& backupPath) {
    if (failed() || (!replacement_ && !Begin()) || !Idle()) {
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

  // Why it failed; read once the writer is idle.
  const std::string& error() const { return error_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  // The changes handed to the writer at a time, and the runs of them it
  // may have to do at the most.
  static constexpr std::size_t kRun = 256;
  static constexpr std::size_t kRuns = 16;
  // Changes of one block past which this thread puts the rest in itself.
  static constexpr int kDense = 128;

  bool Failed(std::string error) {
    error_ = std::move(error);
    failed_ = true;
    return false;
  }
  bool Begin() {
    std::optional<store::FileReplacement> begun =
        store::BeginFileReplacement(path_, &error_, &notes_);
    if (begun) {
      replacement_.emplace(std::move(*begun));
    } else {
      failed_ = true;
    }
    return replacement_.has_value();
  }

  bool StartWriter() {
    try {
      // The writer takes no signal to end; they reach the thread that reads
      // the input, or wait as it holds them.
      const store::EndingSignalsHeld held;
      writer_ = std::thread([this] { Write(); });
      return true;
    } catch (const std::system_error&) {
      noWriter_ = true;  // no thread to be had
      return false;
    }
  }
  // The writer's life: the runs of changes sent, in turn, until it is
  // stopped.
  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !sent_.empty(); });
      if (stopping_) {
        return;
      }
      std::vector<RecordChange> taken = std::move(sent_.front());
      sent_.pop_front();
      busy_ = true;
      lock.unlock();
      roomLeft_.notify_one();
      // Memory that runs out here is told on the front end's thread.
      try {
        for (const RecordChange& change : taken) {
          if (!failed() && !PutInOrder(change.number, change.after.data())) {
            break;
          }
        }
      } catch (const std::bad_alloc&) {
        outOfMemory_ = std::current_exception();
        failed_ = true;
      }
      taken.clear();
      lock.lock();
      spare_.push_back(std::move(taken));
      busy_ = false;
      idle_.notify_one();
      roomLeft_.notify_one();
    }
  }
  // Hands the run of changes put since the last time to the writer, once
  // it has room for it, and takes a spare one to fill next.
  void Hand() {
    if (outgoing_.empty()) {
      return;
    }
    {
      std::unique_lock lock(mutex_);
      // Once the writer is behind, the planning waits until it has caught
      // up half way, not for each run it does.
      if (sent_.size() >= kRuns) {
        roomLeft_.wait(lock, [&] { return sent_.size() <= kRuns / 2 || failed(); });
      }
      sent_.push_back(std::move(outgoing_));
      outgoing_.clear();
      if (!spare_.empty()) {
        outgoing_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (outgoing_.capacity() < kRun) {
      outgoing_.reserve(kRun);
    }
    changed_.notify_one();
  }
  // Waits until the writer has put in every change sent; from then on this
  // thread may write into the new version until it sends the next.
  bool Idle() {
    Hand();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return sent_.empty() && !busy_; });
    if (outOfMemory_) {
      std::rethrow_exception(std::exchange(outOfMemory_, nullptr));
    }
    return !failed();
  }

  // Puts record number in its place: into the block being put together or
  // one after it, or over what is written.
  bool PutInOrder(std::int64_t number, const unsigned char* after) {
    while (number >= blockFirst_ + store::kBlockRecords) {
      if (!WriteBlock()) {
        return false;
      }
    }
    const std::int64_t offset = (number - 1) * kRecordSize;
    if (number < blockFirst_) {
      const std::string_view bytes(reinterpret_cast<const char*>(after), kRecordSize);
      return replacement_->WriteOver(offset, bytes, &error_) || Failed(error_);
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
      return Failed(error_);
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
  // The block machine, the writer's while it is busy.
  std::vector<unsigned char> block_;
  std::int64_t blockFirst_ = 1;  // the record at the start of the block
  int held_ = 0;                 // bytes of the old file in the block
  bool loaded_ = false;
  bool ended_ = false;  // the old file's last block is written
  std::int64_t written_ = 0;
  std::string error_;
  // The front end's: the block of the last change sent.
  std::int64_t sentBlockFirst_ = 1;
  std::int64_t handedBlockFirst_ = 0;   // the block of the last change handed over
  std::vector<RecordChange> outgoing_;  // put since, to be handed over
  bool noWriter_ = false;
  bool alone_ = false;    // the batch is dense: this thread puts the rest in
  int blockChanges_ = 0;  // changes sent for the block of the last one
  std::vector<std::string> notes_;
  std::atomic<bool> failed_ = false;
  // Between the two threads.
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;               // a change sent, or stopping_
  std::condition_variable roomLeft_;              // sent_ has room again
  std::condition_variable idle_;                  // every change sent is put in
  std::deque<std::vector<RecordChange>> sent_;    // in the order handed over
  std::vector<std::vector<RecordChange>> spare_;  // runs done, to be filled again
  bool busy_ = false;                             // the writer is putting in changes it took
  bool stopping_ = false;
  std::exception_ptr outOfMemory_;
};

namespace {

// Changes held in a batch that is written as planned, for records behind
// the block being put together: held, they go in sorted, with their
// neighbours, at the end, and a few thousand are not worth more writes.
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

const std::vector<std::string>& Batch::notes() const {
  static const std::vector<std::string> kNone;
  return newVersion_ ? newVersion_->notes() : kNone;
}

bool Batch::failed() const {
  return newVersion_ && newVersion_->failed();
}

void Batch::Hold(RecordChange change) {
  items_ += change.items;
  ++records_;
  if (countOnly_) {
    return;
  }
  // A change in record order goes into the new version at once, so that
  // writing it goes on beside the reading of the input.
  if (newVersion_ && newVersion_->Ahead(change.number)) {
    newVersion_->Put(change.number, change.after.data());
    return;
  }
  if (!newVersion_ || changes_.size() < kHeldChanges) {
    changes_.push_back(change);
    return;
  }
  if (PutHeld(changes_, *newVersion_)) {
    newVersion_->Put(change.number, change.after.data());
  }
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
