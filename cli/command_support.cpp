/*
 * Turns what can go wrong while a command opens, reads or writes a roster into one line on
 * streams.err and a result the command can branch on. Once an opener, ReadWholeRecord or
 * FinishOutput gives back nothing or false, the message is out and the caller only picks its exit
 * status. ChooseBackupControl and PartialRecordBytes take no streams: the first leaves its message
 * in *error, the second reports nothing.
 */
#include "cli/command_support.h"

#include <algorithm>

#include "cli/record_numbers.h"
#include "cli/text_form.h"
#include "console/system_terminal.h"
#include "roster/player_layout.h"

namespace cli {

void ReportError(const Streams& streams, const std::string& line) {
  console::WriteText(streams.err, line + "\n");
}

bool ReportedReadFailure(const std::string& path, const std::string& reason,
                         const Streams& streams) {
  if (reason.empty()) {
    return false;
  }
  ReportError(streams, path + ": cannot be read: " + reason);
  return true;
}

void ReportChanges(const Streams& streams, std::int64_t items, std::int64_t records,
                   const std::string& backupPath) {
  if (items == 0) {
    ReportError(streams, "nothing changed");
    return;
  }
  std::string line = std::to_string(items) + (items == 1 ? " item" : " items") + " changed in " +
                     std::to_string(records) + (records == 1 ? " record" : " records");
  if (!backupPath.empty()) {
    line += "; the old file is " + backupPath;
  }
  ReportError(streams, line);
}

bool FinishOutput(Output& output, const Streams& streams) {
  std::string error;
  if (!output.Finish(&error)) {
    ReportError(streams, error);
    return false;
  }
  return true;
}

std::optional<roster::RosterFile> OpenForReading(const std::string& path, const Streams& streams) {
  std::string error;
  std::optional<roster::RosterFile> file = roster::OpenRosterFileForReading(path, &error);
  if (!file) {
    ReportError(streams, error);
  }
  return file;
}

std::optional<roster::RosterFile> OpenForChanging(const std::string& path, const Streams& streams) {
  std::string error;
  std::optional<roster::RosterFile> file = roster::OpenRosterFile(path, &error);
  if (!file) {
    ReportError(streams, error);
    return std::nullopt;
  }
  // The lock comes before the file is handed out, so no caller gets a file to change without
  // holding it.
  if (!file->TryLock(roster::LockKind::kExclusive)) {
    ReportError(streams, path +
                             ": another program (the editor?) is changing it; nothing is "
                             "changed, try again once it has ended");
    return std::nullopt;
  }
  return file;
}

bool ReadWholeRecord(const roster::RosterFile& file, const std::string& path, std::int64_t number,
                     unsigned char* record, const Streams& streams) {
  const std::int64_t count = roster::RecordCount(file);
  std::string failure;
  // The range test must stand first: it keeps number 0 from becoming a negative offset. Record 1
  // starts at byte 0, record 3 at 2 * kRecordSize. When the test fails nothing is read and failure
  // stays empty, so the message below names the records there are.
  if (number >= 1 && number <= count &&
      file.ReadAt((number - 1) * roster::kRecordSize, record, roster::kRecordSize, &failure) ==
          roster::kRecordSize) {
    return true;
  }
  if (!ReportedReadFailure(path, failure, streams)) {
    ReportError(streams, path + ": " + NoRecordMessage(number, count));
  }
  return false;
}

std::string PartialRecordBytes(const roster::RosterFile& file, std::int64_t length) {
  // length must not be negative, or size would be too. With 2 * kRecordSize + 10 bytes, size is 10
  // and the read starts at 2 * kRecordSize.
  const int size = static_cast<int>(length % roster::kRecordSize);
  std::string tail(static_cast<std::size_t>(size), '\0');
  const int held = file.ReadAt(length - size, reinterpret_cast<unsigned char*>(tail.data()), size);
  // Cuts off the zero bytes that the read did not fill; a negative count leaves an empty string.
  tail.resize(static_cast<std::size_t>(std::max(held, 0)));
  return tail;
}

std::optional<roster::BackupControl> ChooseBackupControl(const std::string& option,
                                                         const char* versionControl,
                                                         std::string* error) {
  if (option.empty()) {
    return roster::BackupControl::kSimple;
  }
  std::string word = option;
  std::string source = "--backup";
  if (option == "true") {  // the flag without a value
    // A variable that is set but empty counts as unset.
    if (versionControl == nullptr || *versionControl == '\0') {
      return roster::BackupControl::kExisting;
    }
    word = versionControl;
    // The message below then blames the variable, not an option the user gave no value.
    source = "VERSION_CONTROL";
  }
  const std::optional<roster::BackupControl> control = roster::ParseBackupControl(word);
  if (!control) {
    *error = source + ": " + Quoted(word) + " is not a backup control; give one of " +
             roster::BackupControlWords();
  }
  return control;
}

}  // namespace cli
