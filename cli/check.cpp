// check: what in a roster the editors would refuse or the game may trip on.

#include <algorithm>
#include <atomic>
#include <vector>

#include "batch/records.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/formatted_batches.h"
#include "formats/output.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// Appends a line for each finding in one whole record; true if there was one.
bool CheckRecord(std::string& out, const std::string& path, std::int64_t number,
                 const unsigned char* record) {
  const std::vector<batch::Finding> findings = batch::CheckRecord(record);
  for (const batch::Finding& finding : findings) {
    out += path + ": record " + std::to_string(number) + ", " + finding.item->name + ": " +
           finding.what + "\n";
  }
  return !findings.empty();
}

}  // namespace

int RunCheck(const std::string& path, const Streams& streams) {
  std::optional<store::RosterFile> file = OpenForReading(path, streams);
  if (!file) {
    return kNotDone;
  }
  formats::Output output(streams.out, "standard output");
  const std::int64_t length = std::max<std::int64_t>(file->Length(), 0);
  const std::int64_t whole = length / kRecordSize;
  std::atomic<bool> found = false;
  std::string failure;
  formats::FormatRecordBatches(
      *file, {1, whole},
      [&](formats::RecordBatch& batch) {
        batch.text.clear();
        for (int i = 0; i < batch.records; ++i) {
          if (CheckRecord(batch.text, path, batch.first + i, batch.Record(i))) {
            found = true;
          }
        }
        batch.result = batch.text;
      },
      output, &failure);
  if (ReportedReadFailure(path, failure, streams)) {
    return kNotDone;
  }
  if (const std::int64_t partial = length - whole * kRecordSize; partial > 0) {
    output.text() += path + ": " + std::to_string(partial) + " bytes after record " +
                     std::to_string(whole) + " are not a whole record\n";
    found = true;
  } else if (whole == 0) {
    output.text() += path + ": holds no record\n";  // the game finds no player in it
    found = true;
  }
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  return found ? kRefusedOrFound : kDone;
}

}  // namespace cli
