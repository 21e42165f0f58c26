// A command over many records, such as export and check, a batch of records
// at a time: each batch read with one read and turned into text on one of a
// few worker threads, while the calling thread sends the texts on in record
// order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "formats/output.h"
#include "formats/record_numbers.h"
#include "roster/player_layout.h"
#include "store/roster_file.h"

namespace formats {

struct RecordBatch {
  static constexpr int kRecords = 1024;
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kRecords * roster::kRecordSize);
  std::int64_t first = 0;  // the number of the batch's first record
  int records = 0;         // whole records in bytes
  // What the batch becomes: text, or a part of scratch, which each batch
  // keeps from one use to the next for the format's own purposes.
  std::string text;
  std::unique_ptr<char[]> scratch;
  std::string_view result;
  // Where each record's text ends in result, for a format that tells.
  std::vector<std::uint32_t> ends;

  const unsigned char* Record(int i) const {
    return bytes.data() + static_cast<std::size_t>(i) * roster::kRecordSize;
  }
  // scratch, with room for perRecord bytes of every record; only what is
  // written is ever touched.
  char* Scratch(std::size_t perRecord) {
    if (!scratch) {
      scratch = std::make_unique_for_overwrite<char[]>(kRecords * perRecord);
    }
    return scratch.get();
  }
};

// The batches of the whole records first to last of range, each read and
// formatted ahead on one of up to mostWorkers worker threads (one batch
// alone, or when no thread is to be had, on the calling one when it is
// asked for), and handed out in record order. format may run on several
// batches at once, each with a batch of its own.
class FormattedBatches {
 public:
  FormattedBatches(const store::RosterFile& file, RecordRange range,
                   std::function<void(RecordBatch&)> format, unsigned mostWorkers = 8);
  // Lets the workers end once their batches are done, and waits for them.
  ~FormattedBatches();
  FormattedBatches(const FormattedBatches&) = delete;
  FormattedBatches& operator=(const FormattedBatches&) = delete;

  // The next batch, valid until the next call; nullptr after the last one
  // of the range or where the file ends (it may have become shorter
  // meanwhile), and at a failed read, with *error set: nothing is handed
  // out of the failed batch or after it.
  const RecordBatch* Next(std::string* error);

 private:
  class WorkerSlots;
  const store::RosterFile& file_;
  RecordRange range_;
  std::function<void(RecordBatch&)> format_;
  std::int64_t batches_;
  std::int64_t next_ = 0;  // the batch handed out next
  bool ended_ = false;
  std::unique_ptr<WorkerSlots> slots_;  // none: every batch on the calling thread
  std::vector<std::thread> threads_;
  std::unique_ptr<RecordBatch> alone_;  // the batch without workers
};

// Sends the result of every batch of FormattedBatches, formatted on up to
// mostWorkers workers, to output in record order from the calling thread,
// the write of one batch overlapping the formatting of those after it.
// Stops early where the file ends, where a read fails (with *error set) or
// once a write to output failed; nothing is sent of the failed batch or
// after it.
void FormatRecordBatches(const store::RosterFile& file, RecordRange range,
                         const std::function<void(RecordBatch&)>& format, Output& output,
                         std::string* error, unsigned mostWorkers = 8);

}  // namespace formats
