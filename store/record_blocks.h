// The one reader of a roster's records a block at a time: front to back,
// record by record or block by block, or at the records a caller names (in
// mostly rising order), so that work over the whole file needs the same
// memory for any length and one read serves a couple of thousand records.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "roster/player_layout.h"
#include "store/roster_file.h"

namespace store {

// The records of one block, and so of one read.
inline constexpr int kBlockRecords = 2048;

// Up to records records from record first (1 and up) into bytes, with one
// positioned read: the bytes the file held there (whole records, then at its
// end perhaps part of one). A failed read sets *error to the system's reason.
int ReadRecords(const RosterFile& file, std::int64_t first, int records, unsigned char* bytes,
                std::string* error);

class RecordBlocks {
 public:
  // From record first (1 and up) to the end of the file.
  explicit RecordBlocks(const RosterFile& file, std::int64_t first = 1);

  // The bytes of the next record, or nullptr once the file has ended or a
  // read failed (error() then says why). *count is kRecordSize for a whole
  // record, fewer for a partial one at the end.
  const unsigned char* Next(int* count);
  // The bytes of the next block, whole records and at the file's end perhaps
  // part of one; empty once the file has ended or a read failed (error()).
  // A short block is the last one: a file that grows meanwhile ends there.
  // The bytes are the reader's copy, which the caller may change.
  std::span<unsigned char> NextBlock();
  // The bytes of whole record number, read again with the block from it on
  // when the block held does not have it; nullptr when the file no longer
  // holds it whole or a read failed (error() says why either way).
  const unsigned char* Record(std::int64_t number);
  // The bytes of whole record number when the block held has them, else
  // nullptr; reads nothing.
  const unsigned char* Held(std::int64_t number) const {
    return number >= blockFirst_ && number < blockFirst_ + held_ / roster::kRecordSize
               ? block_.data() + (number - blockFirst_) * roster::kRecordSize
               : nullptr;
  }
  // Empty, or the system's reason why the file could not be read ("the file
  // became shorter" when Record found it shorter than the record asked for).
  const std::string& error() const { return error_; }
  // Whether Record found the file shorter than a record it was asked for.
  bool shortened() const { return shortened_; }
  // The number of the record Next returned last.
  std::int64_t record() const { return record_; }

 private:
  bool Fill(std::int64_t first);  // reads the block from record first on

  const RosterFile& file_;
  std::vector<unsigned char> block_;
  std::int64_t record_;      // the record returned last
  std::int64_t blockFirst_;  // the record at the start of the block
  int held_ = 0;             // bytes of the block read from the file
  int next_ = 0;             // where the next record starts in the block
  bool ended_ = false;
  bool shortened_ = false;
  std::string error_;
};

}  // namespace store
