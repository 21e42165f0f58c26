#include "store/record_blocks.h"

#include <algorithm>

#include "roster/player_layout.h"

namespace store {

RecordBlocks::RecordBlocks(const store::RosterFile& file, std::int64_t first)
    : file_(file),
      block_(static_cast<std::size_t>(kBlockRecords) * roster::kRecordSize),
      record_(first - 1),
      blockFirst_(first) {}

const unsigned char* RecordBlocks::Next(int* count) {
  if (next_ >= held_) {
    if (ended_) {
      return nullptr;
    }
    blockFirst_ = record_ + 1;
    held_ = file_.ReadAt((blockFirst_ - 1) * roster::kRecordSize, block_.data(),
                         static_cast<int>(block_.size()), &error_);
    if (!error_.empty()) {
      ended_ = true;
      return nullptr;
    }
    next_ = 0;
    // A short block is the last one: what follows it is not read again, so a
    // file that grows meanwhile ends where this read found its end.
    ended_ = held_ < static_cast<int>(block_.size());
    if (held_ <= 0) {
      return nullptr;
    }
  }
  const unsigned char* bytes = block_.data() + next_;
  *count = std::min(roster::kRecordSize, held_ - next_);
  next_ += *count;
  ++record_;
  return bytes;
}

}  // namespace store
