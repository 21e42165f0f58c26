#include "formats/formatted_batches.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "store/processors.h"
#include "store/record_blocks.h"

namespace formats {
namespace {

// Reads the batch that starts index batches into range; true when it holds
// every record asked for, false at the file's end or a failed read (then
// *error is set).
bool ReadBatch(const store::RosterFile& file, RecordRange range, std::int64_t index,
               RecordBatch& batch, std::string* error) {
  batch.first = range.first + index * RecordBatch::kRecords;
  const int wanted =
      static_cast<int>(std::min<std::int64_t>(RecordBatch::kRecords, range.last - batch.first + 1));
  const int held = store::ReadRecords(file, batch.first, wanted, batch.bytes.data(), error);
  batch.records = held / roster::kRecordSize;
  return error->empty() && batch.records == wanted;
}

}  // namespace

// Workers read and format batches into a ring of slots, each taking the next
// batch once the one before it in its slot has been handed out and given
// back; the calling thread takes the slots in record order. So what it does
// with a batch overlaps the reading and formatting of those after it.
class FormattedBatches::WorkerSlots {
 public:
  WorkerSlots(const store::RosterFile& file, RecordRange range, std::int64_t batches,
              const std::function<void(RecordBatch&)>& format, std::size_t slots)
      : file_(file), range_(range), batches_(batches), format_(format), slots_(slots) {}

  // A worker's life: batches until every one is taken or Stop.
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      slotFree_.wait(lock,
                     [&] { return stopped_ || next_ >= batches_ || next_ < given_ + Size(); });
      if (stopped_ || next_ >= batches_) {
        return;
      }
      const std::int64_t index = next_++;
      Slot& slot = SlotOf(index);
      lock.unlock();
      slot.error.clear();
      slot.outOfMemory = nullptr;
      // Memory that runs out on a worker is told on the calling thread,
      // where the batch is taken.
      try {
        slot.whole = ReadBatch(file_, range_, index, slot.batch, &slot.error);
        if (slot.error.empty()) {
          format_(slot.batch);
        }
      } catch (const std::bad_alloc&) {
        slot.outOfMemory = std::current_exception();
      }
      lock.lock();
      slot.ready = true;
      batchReady_.notify_one();  // only the calling thread waits for it
    }
  }

  // Batch index once it is read and formatted; *whole tells whether it
  // holds every record asked for. nullptr after a failed read, with *error.
  RecordBatch* Take(std::int64_t index, bool* whole, std::string* error) {
    Slot& slot = SlotOf(index);
    std::unique_lock lock(mutex_);
    batchReady_.wait(lock, [&] { return slot.ready; });
    if (slot.outOfMemory) {
      std::rethrow_exception(slot.outOfMemory);
    }
    if (!slot.error.empty()) {
      *error = slot.error;
      return nullptr;
    }
    *whole = slot.whole;
    return &slot.batch;
  }
  // Batch index, taken before, is done with: its slot serves one more.
  void GiveBack(std::int64_t index) {
    std::lock_guard lock(mutex_);
    SlotOf(index).ready = false;
    given_ = index + 1;
    slotFree_.notify_one();
  }
  // Lets every worker end once its batch is done.
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    slotFree_.notify_all();
  }

 private:
  struct Slot {
    RecordBatch batch;
    std::string error;
    std::exception_ptr outOfMemory;
    bool whole = false;
    bool ready = false;  // read and formatted, not yet given back
  };

  std::int64_t Size() const { return static_cast<std::int64_t>(slots_.size()); }
  Slot& SlotOf(std::int64_t index) { return slots_[static_cast<std::size_t>(index % Size())]; }

  const store::RosterFile& file_;
  const RecordRange range_;
  const std::int64_t batches_;
  const std::function<void(RecordBatch&)>& format_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable slotFree_;
  std::condition_variable batchReady_;
  std::int64_t next_ = 0;   // the next batch a worker takes
  std::int64_t given_ = 0;  // batches given back so far
  bool stopped_ = false;
};

FormattedBatches::FormattedBatches(const store::RosterFile& file, RecordRange range,
                                   std::function<void(RecordBatch&)> format, unsigned mostWorkers)
    : file_(file), range_(range), format_(std::move(format)) {
  const std::int64_t records = std::max<std::int64_t>(range.last - range.first + 1, 0);
  batches_ = (records + RecordBatch::kRecords - 1) / RecordBatch::kRecords;
  if (batches_ > 1) {
    // Past a few workers the writes are what takes the time.
    const std::int64_t workers = std::min<std::int64_t>(
        std::clamp(store::UsableProcessors(), 1u, std::max(mostWorkers, 1u)), batches_);
    slots_ = std::make_unique<WorkerSlots>(file_, range_, batches_, format_,
                                           static_cast<std::size_t>(2 * workers));
    for (std::int64_t i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([slots = slots_.get()] { slots->Work(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had
      }
    }
    if (threads_.empty()) {
      slots_.reset();
    }
  }
}

FormattedBatches::~FormattedBatches() {
  if (slots_) {
    slots_->Stop();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }
}

const RecordBatch* FormattedBatches::Next(std::string* error) {
  if (ended_ || next_ >= batches_) {
    ended_ = true;
    return nullptr;
  }
  const std::int64_t index = next_++;
  bool whole = false;
  const RecordBatch* batch = nullptr;
  if (slots_) {
    if (index > 0) {
      slots_->GiveBack(index - 1);
    }
    batch = slots_->Take(index, &whole, error);
  } else {
    // One batch, or no thread to be had: every batch on this thread.
    if (!alone_) {
      alone_ = std::make_unique<RecordBatch>();
    }
    whole = ReadBatch(file_, range_, index, *alone_, error);
    if (error->empty()) {
      format_(*alone_);
      batch = alone_.get();
    }
  }
  // A batch that is not whole is the last there is.
  ended_ = batch == nullptr || !whole;
  return batch;
}

void FormatRecordBatches(const store::RosterFile& file, RecordRange range,
                         const std::function<void(RecordBatch&)>& format, Output& output,
                         std::string* error, unsigned mostWorkers) {
  FormattedBatches batches(file, range, format, mostWorkers);
  // A receiver that is gone takes nothing more: the rest is not formatted.
  while (!output.failed()) {
    const RecordBatch* batch = batches.Next(error);
    if (batch == nullptr) {
      break;
    }
    output.SendBytes(batch->result);
  }
}

}  // namespace formats
