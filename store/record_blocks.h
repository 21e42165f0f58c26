// Reads a roster file front to back a block of records at a time, so that
// a command over the whole file needs the same memory for any length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/roster_file.h"

namespace store {

class RecordBlocks {
 public:
  // From record first (1 and up) to the end of the file.
  explicit RecordBlocks(const store::RosterFile& file, std::int64_t first = 1);

  // The bytes of the next record, or nullptr once the file has ended or a
  // read failed (error() then says why). *count is kRecordSize for a whole
  // record, fewer for a partial one at the end.
  const unsigned char* Next(int* count);
  // Empty, or the system's reason why the file could not be read.
  const std::string& error() const { return error_; }
  // The number of the record Next returned last.
  std::int64_t record() const { return record_; }

 private:
  static constexpr int kBlockRecords = 2048;
  const store::RosterFile& file_;
  std::vector<unsigned char> block_;
  std::int64_t record_;      // the record returned last
  std::int64_t blockFirst_;  // the record at the start of the block
  int held_ = 0;             // bytes of the block read from the file
  int next_ = 0;             // where the next record starts in the block
  bool ended_ = false;
  std::string error_;
};

}  // namespace store
