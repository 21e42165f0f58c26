// A roster file that diff or merge reads front to back: its name for
// messages, the open file and its length as the command found it; and the
// messages of a read that did not give a whole record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "roster/player_layout.h"
#include "store/roster_file.h"

namespace batch {

struct RosterInput {
  std::string name;  // as the user gave it
  const store::RosterFile& file;
  std::int64_t length;
  std::int64_t whole() const { return length / roster::kRecordSize; }
};

// The input for file, or nothing with *error ("b.dat: its length cannot be
// read") when the system cannot tell how long the file is.
std::optional<RosterInput> MeasureRoster(const std::string& name, const store::RosterFile& file,
                                         std::string* error);

// "b.dat: cannot be read: REASON" for a read's failure (as RecordBlocks::error
// or RosterFile::ReadAt give it); empty when reason is.
std::string ReadFailure(const RosterInput& input, const std::string& reason);
// "b.dat: became shorter while it was read" unless record holds a whole
// record (held bytes of it).
std::string ShortRead(const RosterInput& input, const unsigned char* record, int held);

// The bytes after the input's last whole record.
std::string PartialRecordBytes(const RosterInput& input);

}  // namespace batch
