// A roster file in a fresh temporary directory, removed again afterwards.
// By default it holds twenty demo players (seed 1996); tests may pass their
// own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/roster_file.h"

namespace support {

class TempRoster {
 public:
  explicit TempRoster(int records = 20);
  explicit TempRoster(const std::string& bytes);
  ~TempRoster();
  TempRoster(const TempRoster&) = delete;
  TempRoster& operator=(const TempRoster&) = delete;

  const std::string& directory() const { return directory_; }
  std::string path() const { return directory_ + "/rosters.dat"; }
  const std::string& original() const { return original_; }  // the bytes first written

  std::string Bytes() const;  // as the file holds them now
  int ByteAt(std::int64_t offset) const;
  void Rewrite(const std::string& bytes);
  // The file opened for reading and writing; one that cannot be opened
  // throws, which GoogleTest reports as the test's failure.
  store::RosterFile Open() const;

 private:
  std::string directory_;
  std::string original_;
};

// Writes part over the bytes from offset on; bytes must reach that far.
void Put(std::string& bytes, std::size_t offset, std::string_view part);

// Offsets (from the start of a record) of the bytes some editor may write:
// every field but the five opaque ranges.
bool IsEditableOffset(int offsetInRecord);

}  // namespace support
