// What the commands share: their messages on standard error, opening the
// roster, and reading one whole record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "roster/roster_file.h"

namespace cli {

// One line on standard error.
void ReportError(const Streams& streams, const std::string& line);

// True, after the message "rosters.dat: cannot be read: REASON", when reason
// (a read's failure, as RecordBlocks::error gives it) is not empty.
bool ReportedReadFailure(const std::string& path, const std::string& reason,
                         const Streams& streams);

// Sends the rest of output; false, after a message, when any write failed.
bool FinishOutput(Output& output, const Streams& streams);

// The roster opened for reading, or nothing after a message.
std::optional<roster::RosterFile> OpenForReading(const std::string& path, const Streams& streams);

// The bytes of whole record number (1-based) into record; false, after a
// message naming the file's records, when the file does not hold it whole.
bool ReadWholeRecord(const roster::RosterFile& file, const std::string& path, std::int64_t number,
                     unsigned char* record, const Streams& streams);

}  // namespace cli
