// undo: the newest backup put back in the roster's place, the roster taking
// the backup's place, so that a second undo puts it back again. What it
// changes is shown first, as diff shows it.

#include <optional>
#include <string>

#include "batch/diff.h"
#include "batch/records.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

// Prints what the roster would become with backup in its place; false
// after a message when a file could not be read.
bool ShowUndo(const std::string& path, const store::RosterFile& file, const std::string& backupPath,
              const store::RosterFile& backup, const Streams& streams) {
  std::string error;
  const std::optional<batch::RosterInput> now = batch::MeasureRoster(path, file, &error);
  const std::optional<batch::RosterInput> then =
      now ? batch::MeasureRoster(backupPath, backup, &error) : std::nullopt;
  if (!then) {
    ReportError(streams, error);
    return false;
  }
  batch::DiffWriter diff(formats::DiffFormat::kText);
  formats::Output output(streams.out, "standard output");
  const auto send = [&](const std::string& lines) {
    output.text() += lines;
    output.SendWhenFull();
  };
  if (!diff.CompareRosters(*now, *then, send, &error)) {
    ReportError(streams, error);
    return false;
  }
  output.text() += diff.Finish();
  return FinishOutput(output, streams);
}

}  // namespace

int RunUndo(const RecordsOptions& options, const Streams& streams) {
  std::optional<store::RosterFile> file = options.dryRun ? OpenForReading(options.path, streams)
                                                         : OpenForChanging(options.path, streams);
  if (!file) {
    return kRefusedOrFound;
  }
  const std::string backupPath = store::NewestBackupPath(options.path);
  if (backupPath.empty()) {
    ReportError(streams, options.path + ": has no backup (" + options.path + ".bak or " +
                             options.path + ".~N~) to put back; nothing is changed");
    return kRefusedOrFound;
  }
  std::optional<store::RosterFile> backup = OpenForReading(backupPath, streams);
  if (!backup) {
    return kRefusedOrFound;
  }
  const std::int64_t length = backup->Length();
  if (length < 0 || length % roster::kRecordSize != 0) {
    ReportError(streams, backupPath + ": its " + std::to_string(length) +
                             " bytes are not whole records of 191; nothing is changed");
    return kRefusedOrFound;
  }
  if (!ShowUndo(options.path, *file, backupPath, *backup, streams)) {
    return kRefusedOrFound;
  }
  if (options.dryRun) {
    return kDone;
  }
  batch::RecordsChange change;
  change.count = length / roster::kRecordSize;
  change.runs.push_back({&*backup, 1, change.count, {}});
  const batch::Written written =
      batch::WriteRecordsChange(change, options.path, options.backup, backupPath);
  for (const std::string& note : written.notes) {
    ReportError(streams, note);
  }
  if (!written.error.empty()) {
    ReportError(streams, written.error);
    return kRefusedOrFound;
  }
  if (!options.quiet) {
    ReportError(streams, "put " + backupPath + " back; the file it replaced is now " + backupPath);
  }
  return kDone;
}

}  // namespace cli
