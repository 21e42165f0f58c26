// check: what in a roster the editors would refuse or the game may trip on.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/formatted_batches.h"
#include "formats/output.h"
#include "roster/batch_rule.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// Appends a line for each finding in one whole record; true if there was one.
bool CheckRecord(std::string& out, const std::string& path, std::int64_t number,
                 const unsigned char* record) {
  bool found = false;
  const auto report = [&](const roster::Item& item, const std::string& what) {
    out += path + ": record " + std::to_string(number) + ", " + item.name + ": " + what + "\n";
    found = true;
  };
  // Every item counts as changed: a limit between two items is reported once,
  // on the item it limits (fgMade, not fgAttempted).
  static const std::vector<const roster::Item*> kEveryItem = [] {
    std::vector<const roster::Item*> items;
    for (const roster::Item& item : roster::Items()) {
      items.push_back(&item);
    }
    return items;
  }();
  for (const roster::Item& item : roster::Items()) {
    if (roster::IsText(item)) {
      const std::string bytes = roster::ItemTextBytes(item, record, kRecordSize);
      // The bytes are read up to the first zero byte or the field's end.
      if (bytes.size() == static_cast<std::size_t>(item.text.capacity)) {
        report(item,
               "no zero byte ends it within its " + std::to_string(item.text.capacity) + " bytes");
      }
      if (const std::optional<unsigned char> byte = roster::FirstControlByte(bytes)) {
        char what[40];
        std::snprintf(what, sizeof what, "holds the control byte 0x%02X", *byte);
        report(item, what);
      }
      continue;
    }
    const int value = roster::ItemValue(item, record, kRecordSize);
    const roster::BatchLimits limits = roster::BatchRule(item, record, kEveryItem);
    if (value >= limits.lowest && value <= limits.highest) {
      continue;  // nearly every value: no refusal to put in words
    }
    const std::string refusal = roster::BatchRefusal(item, limits, value);
    if (!refusal.empty()) {
      report(item, std::to_string(value) + " " + refusal);
    }
  }
  return found;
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
