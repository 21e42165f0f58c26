#include "cli/record_batches.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace cli {
namespace {

// Reads the batch that starts index batches into range; true when it holds
// every record asked for, false at the file's end or a failed read (then
// *error is set).
bool ReadBatch(const roster::RosterFile& file, RecordRange range, std::int64_t index,
               RecordBatch& batch, std::string* error) {
  batch.first = range.first + index * RecordBatch::kRecords;
  const int wanted =
      static_cast<int>(std::min<std::int64_t>(RecordBatch::kRecords, range.last - batch.first + 1));
  const int held = file.ReadAt((batch.first - 1) * roster::kRecordSize, batch.bytes.data(),
                               wanted * roster::kRecordSize, error);
  batch.records = held / roster::kRecordSize;
  return error->empty() && batch.records == wanted;
}

// Workers read and format batches into a ring of slots, each taking the next
// batch once the one before it in its slot has been sent; the calling thread
// sends the slots in record order. So writing a batch overlaps the reading
// and formatting of those after it.
class BatchRing {
 public:
  BatchRing(const roster::RosterFile& file, RecordRange range, std::int64_t batches,
            const std::function<void(RecordBatch&)>& format, std::size_t slots)
      : file_(file), range_(range), batches_(batches), format_(format), slots_(slots) {}

  // A worker's life: batches until every one is taken or Stop.
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      slotFree_.wait(lock, [&] { return stopped_ || next_ >= batches_ || next_ < sent_ + Size(); });
      if (stopped_ || next_ >= batches_) {
        return;
      }
      const std::int64_t index = next_++;
      Slot& slot = SlotOf(index);
      lock.unlock();
      slot.error.clear();
      slot.whole = ReadBatch(file_, range_, index, slot.batch, &slot.error);
      if (slot.error.empty()) {
        format_(slot.batch);
      }
      lock.lock();
      slot.ready = true;
      batchReady_.notify_one();  // only the sending thread waits for it
    }
  }

  // Sends the batches in order, to the end of the range or up to the first
  // that is not whole; a failed read sends nothing of its batch and sets
  // *error. Then lets every worker end once its batch is done.
  void Send(Output& output, std::string* error) {
    for (std::int64_t index = 0; index < batches_; ++index) {
      Slot& slot = SlotOf(index);
      {
        std::unique_lock lock(mutex_);
        batchReady_.wait(lock, [&] { return slot.ready; });
      }
      if (!slot.error.empty()) {
        *error = slot.error;
        break;
      }
      output.SendBytes(slot.batch.result);
      if (!slot.whole) {
        break;
      }
      std::lock_guard lock(mutex_);
      slot.ready = false;
      sent_ = index + 1;
      slotFree_.notify_one();  // the slot serves one more batch
    }
    std::lock_guard lock(mutex_);
    stopped_ = true;
    slotFree_.notify_all();
  }

 private:
  struct Slot {
    RecordBatch batch;
    std::string error;
    bool whole = false;
    bool ready = false;  // read and formatted, not yet sent
  };

  std::int64_t Size() const { return static_cast<std::int64_t>(slots_.size()); }
  Slot& SlotOf(std::int64_t index) { return slots_[static_cast<std::size_t>(index % Size())]; }

  const roster::RosterFile& file_;
  const RecordRange range_;
  const std::int64_t batches_;
  const std::function<void(RecordBatch&)>& format_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable slotFree_;
  std::condition_variable batchReady_;
  std::int64_t next_ = 0;  // the next batch a worker takes
  std::int64_t sent_ = 0;  // batches sent so far
  bool stopped_ = false;
};

}  // namespace

void FormatRecordBatches(const roster::RosterFile& file, RecordRange range,
                         const std::function<void(RecordBatch&)>& format, Output& output,
                         std::string* error) {
  const std::int64_t records = std::max<std::int64_t>(range.last - range.first + 1, 0);
  const std::int64_t batches = (records + RecordBatch::kRecords - 1) / RecordBatch::kRecords;
  if (batches > 1) {
    // Past a few workers the writes are what takes the time.
    const std::int64_t workers =
        std::min<std::int64_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u), batches);
    BatchRing ring(file, range, batches, format, static_cast<std::size_t>(2 * workers));
    std::vector<std::thread> threads;
    for (std::int64_t i = 0; i < workers; ++i) {
      try {
        threads.emplace_back([&ring] { ring.Work(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had
      }
    }
    if (!threads.empty()) {
      ring.Send(output, error);
      for (std::thread& thread : threads) {
        thread.join();
      }
      return;
    }
  }
  // One batch, or no thread to be had: every batch on this thread.
  RecordBatch batch;
  for (std::int64_t index = 0; index < batches; ++index) {
    const bool whole = ReadBatch(file, range, index, batch, error);
    if (!error->empty()) {
      return;
    }
    format(batch);
    output.SendBytes(batch.result);
    if (!whole) {
      return;
    }
  }
}

}  // namespace cli
