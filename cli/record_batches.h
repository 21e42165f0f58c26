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
#include <vector>

#include "cli/output.h"
#include "cli/record_numbers.h"
#include "roster/player_layout.h"
#include "roster/roster_file.h"

namespace cli {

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

  const unsigned char* Record(int i) const {
    return bytes.data() + static_cast<std::size_t>(i) * roster::kRecordSize;
  }
};

// Calls format on every batch of the whole records first to last of range,
// on up to eight worker threads (one batch alone, or when no thread is to
// be had, on the calling one), and sends each batch's result to output in
// record order from the calling thread, the write of one batch overlapping
// the formatting of those after it. format may run on several batches at
// once, each with a batch of its own. Stops early where the file ends (it
// may have become shorter meanwhile), or where a read fails, with *error
// set; nothing is sent of the failed batch or after it.
void FormatRecordBatches(const roster::RosterFile& file, RecordRange range,
                         const std::function<void(RecordBatch&)>& format, Output& output,
                         std::string* error);

}  // namespace cli
