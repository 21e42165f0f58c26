#include "store/record_blocks.h"

#include <algorithm>

#include "roster/player_layout.h"

namespace store {

constexpr int kRecordSize = roster::kRecordSize;

int ReadRecords(const RosterFile& file, std::int64_t first, int records, unsigned char* bytes,
                std::string* error) {
  return file.ReadAt((first - 1) * kRecordSize, bytes, records * kRecordSize, error);
}

RecordBlocks::RecordBlocks(const RosterFile& file, std::int64_t first)
    : file_(file),
      block_(static_cast<std::size_t>(kBlockRecords) * kRecordSize),
      record_(first - 1),
      blockFirst_(first) {}

bool RecordBlocks::Fill(std::int64_t first) {
  blockFirst_ = first;
  next_ = 0;
  held_ = ReadRecords(file_, first, kBlockRecords, block_.data(), &error_);
  if (!error_.empty()) {
    held_ = 0;
    ended_ = true;
    return false;
  }
  ended_ = held_ < static_cast<int>(block_.size());
  return held_ > 0;
}

const unsigned char* RecordBlocks::Next(int* count) {
  if (next_ >= held_ && (ended_ || !Fill(record_ + 1))) {
    return nullptr;
  }
  const unsigned char* bytes = block_.data() + next_;
  *count = std::min(kRecordSize, held_ - next_);
  next_ += *count;
  ++record_;
  return bytes;
}

std::span<unsigned char> RecordBlocks::NextBlock() {
  if (ended_ || !Fill(record_ + 1)) {
    return {};
  }
  next_ = held_;
  record_ = blockFirst_ + (held_ + kRecordSize - 1) / kRecordSize - 1;
  return {block_.data(), static_cast<std::size_t>(held_)};
}

const unsigned char* RecordBlocks::Record(std::int64_t number) {
  const std::int64_t whole = held_ / kRecordSize;
  if (number < blockFirst_ || number >= blockFirst_ + whole) {
    if (!error_.empty()) {
      return nullptr;
    }
    if (!Fill(number) || held_ < kRecordSize) {
      held_ = 0;
      if (error_.empty()) {
        shortened_ = true;
        error_ = "the file became shorter";
      }
      return nullptr;
    }
  }
  return block_.data() + (number - blockFirst_) * kRecordSize;
}

}  // namespace store
