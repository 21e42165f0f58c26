// What the commands share: their messages on standard error, opening the
// roster, reading one whole record or the partial one at the end, and the
// export's text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/selection.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "formats/record_numbers.h"
#include "store/roster_file.h"

namespace cli {

// The input of import or add, read a piece at a time; a failure ends it
// as its end would, and is told afterwards.
class InputFile {
 public:
  // name "-": in, standard input.
  InputFile(const std::string& name, std::FILE* in);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size);
  // True, after a message, when the input could not be opened or read.
  bool ReportedFailure(const Streams& streams) const;

 private:
  std::string name_;
  bool standard_;
  std::FILE* in_ = nullptr;
  std::string failure_;
};

// One line on standard error.
void ReportError(const Streams& streams, const std::string& line);

// True, after the message "rosters.dat: cannot be read: REASON", when reason
// (a read's failure, as RecordBlocks::error gives it) is not empty.
bool ReportedReadFailure(const std::string& path, const std::string& reason,
                         const Streams& streams);

// The line on standard error that tells what a change did: "3 items changed
// in 3 records; the old file is rosters.dat.bak", without the backup when
// backupPath is empty, "nothing changed" for no item.
void ReportChanges(const Streams& streams, std::int64_t items, std::int64_t records,
                   const std::string& backupPath);

// Sends the rest of output; false, after a message, when any write failed.
bool FinishOutput(formats::Output& output, const Streams& streams);

// "rosters.dat: cannot be opened: No such file or directory", for a file
// that did not open for reading (or, with forWriting, for writing too).
std::string OpeningFailure(const std::string& path, bool forWriting);
// The conditions of command's --where; nothing, after a message naming the
// command, for one that is wrong.
std::optional<std::vector<batch::Condition>> ReadConditions(const std::vector<std::string>& texts,
                                                            const std::string& command,
                                                            const Streams& streams);

// Whether a whole record meets every condition.
bool MeetsAll(const std::vector<batch::Condition>& where, const unsigned char* record);

// The roster opened for reading, or nothing after a message.
std::optional<store::RosterFile> OpenForReading(const std::string& path, const Streams& streams);

// The roster opened for reading and writing with the lock that says it is
// being changed, or nothing after a message (also while another program,
// the editor for one, holds that lock).
std::optional<store::RosterFile> OpenForChanging(const std::string& path, const Streams& streams);

// The records a command works on: the one record, else the range, else
// every record; nothing, after a message, when the file does not hold them.
std::optional<formats::RecordRange> ChosenRecords(const std::string& path,
                                                  std::optional<std::int64_t> record,
                                                  std::optional<formats::RecordRange> records,
                                                  const store::RosterFile& file,
                                                  const Streams& streams);

// The bytes of whole record number (1-based) into record; false, after a
// message naming the file's records, when the file does not hold it whole.
bool ReadWholeRecord(const store::RosterFile& file, const std::string& path, std::int64_t number,
                     unsigned char* record, const Streams& streams);

// The backup of a command that replaces the roster, as GNU tools choose it:
// the CONTROL of --backup=CONTROL; --backup alone (option "true") as the
// environment's VERSION_CONTROL says (versionControl, null when unset), else
// existing; neither given (option empty), simple. Nothing, after one line
// in *error naming the word and the words there are, for an unknown word.
std::optional<store::BackupControl> ChooseBackupControl(const std::string& option,
                                                        const char* versionControl,
                                                        std::string* error);

// The refusals of a batch, then the errors of its input's form (each
// "line N: what", told as "source:N: what"): the first twenty, then how
// many more.
void ReportBatchErrors(const Streams& streams, const std::string& source,
                       const formats::InputErrors& refusals, const formats::InputErrors& input);

// Tells the notes of a batch that ends unwritten (refused, or its input
// or roster unreadable): what starting its new version did.
void ReportNotes(const batch::Batch& batch, const Streams& streams);

// Tells the notes of a written new version, then its error; false when
// there was one.
bool ReportWritten(const batch::Written& written, const Streams& streams);

// The end of a batch that nothing refused: with dryRun what it would change,
// as diff prints it; else the batch written as one new version of the roster
// at path and, unless quiet, one line telling what changed. The exit status.
int FinishBatch(batch::Batch& batch, const store::RosterFile& file, const std::string& path,
                bool dryRun, store::BackupControl backup, bool quiet, const Streams& streams);

}  // namespace cli
