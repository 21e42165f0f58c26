#include "cli/record_batches.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace cli {

void FormatRecordBatches(const roster::RosterFile& file, RecordRange range,
                         const std::function<void(RecordBatch&)>& format, Output& output,
                         std::string* error) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<RecordBatch> batches(range.last - range.first + 1 > RecordBatch::kRecords ? threads
                                                                                        : 1);
  std::int64_t next = range.first;
  bool more = next <= range.last;
  while (more) {
    std::size_t used = 0;
    for (; used < batches.size() && more; ++used) {
      RecordBatch& batch = batches[used];
      const int wanted =
          static_cast<int>(std::min<std::int64_t>(RecordBatch::kRecords, range.last - next + 1));
      const int held = file.ReadAt((next - 1) * roster::kRecordSize, batch.bytes.data(),
                                   wanted * roster::kRecordSize, error);
      batch.first = next;
      batch.records = held / roster::kRecordSize;
      next += batch.records;
      more = error->empty() && batch.records == wanted && next <= range.last;
    }
    if (!error->empty()) {
      return;
    }
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < used; ++i) {
      try {
        workers.emplace_back(format, std::ref(batches[i]));
      } catch (const std::system_error&) {
        format(batches[i]);  // no thread to be had
      }
    }
    format(batches[0]);
    for (std::thread& worker : workers) {
      worker.join();
    }
    for (std::size_t i = 0; i < used; ++i) {
      output.SendBytes(batches[i].result);
    }
  }
}

}  // namespace cli
