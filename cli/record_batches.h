// A command over many records, such as export and check, a batch of records
// at a time: each batch read with one read, turned into text on one of
// several threads, and the texts sent on in record order.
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
// up to eight batches at a time on threads of their own, and sends each
// batch's result to output in order. Stops early where the file ends (it may
// have become shorter meanwhile), or where a read fails, with *error set.
void FormatRecordBatches(const roster::RosterFile& file, RecordRange range,
                         const std::function<void(RecordBatch&)>& format, Output& output,
                         std::string* error);

}  // namespace cli
