// undo: the newest backup put back in the roster's place, the roster taking
// the backup's place, so that a second undo puts it back again. What it
// changes is shown first, as diff shows it.

#include <optional>
#include <string>

#include "batch/records.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "roster/player_layout.h"

namespace cli {

int RunUndo(const RecordsOptions& options, const Streams& streams) {
  // Held open for its lock until the backup is in its place.
  const std::optional<store::RosterFile> file = options.dryRun
                                                    ? OpenForReading(options.path, streams)
                                                    : OpenForChanging(options.path, streams);
  if (!file) {
    return kNotDone;
  }
  const std::string backupPath = store::NewestBackupPath(options.path);
  if (backupPath.empty()) {
    ReportError(streams, options.path + ": has no backup (" + options.path + ".bak or " +
                             options.path + ".~N~) to put back; nothing is changed");
    return kRefusedOrFound;
  }
  std::optional<store::RosterFile> backup = OpenForReading(backupPath, streams);
  if (!backup) {
    return kNotDone;
  }
  const std::int64_t length = backup->Length();
  if (length < 0 || length % roster::kRecordSize != 0) {
    ReportError(streams, backupPath + ": its " + std::to_string(length) +
                             " bytes are not whole records of 191; nothing is changed");
    return kRefusedOrFound;
  }
  // What the roster would become is what diff tells between the two.
  if (RunDiff(options.path, backupPath, formats::DiffFormat::kText, streams) == kNotDone) {
    return kNotDone;
  }
  if (options.dryRun) {
    return kDone;
  }
  batch::RecordsChange change;
  change.count = length / roster::kRecordSize;
  change.runs.push_back({&*backup, 1, change.count, {}});
  const batch::Written written = batch::WriteRecordsChange(
      change, options.path, options.backup, backupPath, [&backup] { backup->Close(); });
  if (!ReportWritten(written, streams)) {
    return kNotDone;
  }
  if (!options.quiet) {
    ReportError(streams, "put " + backupPath + " back; the file it replaced is now " + backupPath);
  }
  return kDone;
}

}  // namespace cli
