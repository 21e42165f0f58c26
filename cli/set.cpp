// set: new values, or values changed by an amount, for items of one record,
// of a range, or of the records that meet conditions; checked all first by
// the batch, then written as one new version of the file.

#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/record_numbers.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "store/record_blocks.h"
#include "store/roster_file.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// The assignments; nothing, after a message for each, when any is wrong,
// gives a number nothing or names an item twice.
std::optional<std::vector<batch::SetAssignment>> ReadAssignments(const SetOptions& options,
                                                                 const Streams& streams) {
  std::vector<batch::SetAssignment> assignments;
  bool understood = true;
  for (const std::string& text : options.assignments) {
    std::string error;
    const std::optional<batch::SetAssignment> assignment = batch::ParseSetAssignment(text, &error);
    const std::string place = "halvorsquint-roster: set: ";
    if (!assignment) {
      ReportError(streams, place + error);
      understood = false;
      continue;
    }
    // A text may be emptied; a number left out is a slip of the command line.
    if (!roster::IsText(*assignment->item) && formats::TrimBlanks(assignment->value).empty()) {
      ReportError(streams, place + assignment->item->name + ": empty value");
      understood = false;
    }
    for (const batch::SetAssignment& earlier : assignments) {
      if (earlier.item == assignment->item) {
        ReportError(streams, place + assignment->item->name + " is given twice");
        understood = false;
      }
    }
    assignments.push_back(*assignment);
  }
  if (!understood) {
    return std::nullopt;
  }
  return assignments;
}

// Plans the assignments for every record of range that meets every
// condition; false with the reader's reason in *failure when the file
// could not be read.
bool PlanChosenRecords(const store::RosterFile& file, const std::string& path,
                       formats::RecordRange range, const std::vector<batch::Condition>& where,
                       const std::vector<batch::SetAssignment>& assignments, batch::Batch& batch,
                       std::string* failure) {
  std::vector<std::string> values(assignments.size());
  std::vector<batch::Assignment> planned(assignments.size());
  const std::string place = path + ": ";
  store::RecordBlocks blocks(file, range.first);
  int held = 0;
  while (const unsigned char* record = blocks.Next(&held)) {
    if (blocks.record() > range.last || held != kRecordSize) {
      break;
    }
    if (!MeetsAll(where, record)) {
      continue;
    }
    for (std::size_t i = 0; i < assignments.size(); ++i) {
      values[i] = batch::AssignedValue(assignments[i], record);
      planned[i] = {assignments[i].item, values[i]};
    }
    batch.Plan(blocks.record(), record, planned, place);
  }
  *failure = blocks.error();
  return failure->empty();
}

}  // namespace

int RunSet(const SetOptions& options, const Streams& streams) {
  const std::optional<std::vector<batch::Condition>> where =
      ReadConditions(options.where, "set", streams);
  if (!where) {
    return kNotDone;
  }
  const std::optional<std::vector<batch::SetAssignment>> assignments =
      ReadAssignments(options, streams);
  if (!assignments) {
    return kNotDone;
  }
  std::optional<store::RosterFile> file = options.dryRun ? OpenForReading(options.path, streams)
                                                         : OpenForChanging(options.path, streams);
  if (!file) {
    return kNotDone;
  }
  const std::optional<formats::RecordRange> range =
      ChosenRecords(options.path, options.record, options.records, *file, streams);
  if (!range) {
    return kNotDone;
  }
  batch::Batch batch;
  if (!options.dryRun) {
    batch.WriteAsPlanned(*file, options.path);
  }
  std::string failure;
  if (!PlanChosenRecords(*file, options.path, *range, *where, *assignments, batch, &failure)) {
    ReportNotes(batch, streams);
    ReportedReadFailure(options.path, failure, streams);
    return kNotDone;
  }
  if (batch.refused()) {
    ReportNotes(batch, streams);
    ReportBatchErrors(streams, options.path, batch.refusals(), formats::InputErrors());
    return kRefusedOrFound;
  }
  return FinishBatch(batch, *file, options.path, options.dryRun, options.backup, options.quiet,
                     streams);
}

int RunSet(const std::string& path, std::int64_t record,
           const std::vector<std::string>& assignments, store::BackupControl backup,
           const Streams& streams) {
  return RunSet({path, record, std::nullopt, {}, assignments, false, backup, true}, streams);
}

}  // namespace cli
