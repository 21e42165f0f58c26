// diff: what differs between two roster files, record by record.

#include <cstring>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/record_blocks.h"
#include "cli/record_diff.h"
#include "roster/player_layout.h"

namespace cli {

constexpr int kRecordSize = roster::kRecordSize;

int RunDiff(const std::string& before, const std::string& after, DiffFormat format,
            const Streams& streams) {
  std::optional<roster::RosterFile> a = OpenForReading(before, streams);
  // The second file is opened only if the first was, so a run prints one message even when both
  // are bad.
  std::optional<roster::RosterFile> b = a ? OpenForReading(after, streams) : std::nullopt;
  if (!a || !b) {
    return kTrouble;
  }
  const std::int64_t lengthA = a->Length();
  const std::int64_t lengthB = b->Length();
  // Must come before the divisions and PartialRecordBytes, which need lengths of zero or more.
  if (lengthA < 0 || lengthB < 0) {
    ReportError(streams, (lengthA < 0 ? before : after) + ": its length cannot be read");
    return kTrouble;
  }
  const std::int64_t wholeA = lengthA / kRecordSize;
  const std::int64_t wholeB = lengthB / kRecordSize;
  // With 5 and 3 whole records, common is 3: the loop compares 1 to 3, and OnlyIn gets 4 to 5 of
  // the longer file.
  const std::int64_t common = std::min(wholeA, wholeB);

  DiffWriter diff(format);
  Output output(streams.out, "standard output");
  RecordBlocks blocksA(*a);
  RecordBlocks blocksB(*b);
  for (std::int64_t number = 1; number <= common; ++number) {
    int heldA = 0;
    int heldB = 0;
    // Both readers move on once per turn, which keeps the two records and number in step.
    const unsigned char* recordA = blocksA.Next(&heldA);
    const unsigned char* recordB = blocksB.Next(&heldB);
    if (ReportedReadFailure(before, blocksA.error(), streams) ||
        ReportedReadFailure(after, blocksB.error(), streams)) {
      return kTrouble;
    }
    // The lengths were taken before the loop, so a missing or short record up to common means that
    // the file has shrunk since.
    if (recordA == nullptr || recordB == nullptr || heldA < kRecordSize || heldB < kRecordSize) {
      ReportError(streams, (recordA == nullptr || heldA < kRecordSize ? before : after) +
                               ": became shorter while it was read");
      return kTrouble;
    }
    // Equal records never reach the writer.
    if (std::memcmp(recordA, recordB, kRecordSize) != 0) {
      diff.CompareRecords(number, recordA, recordB);
      output.text() += diff.TakeOutput();
      output.SendWhenFull();
    }
  }
  if (wholeA > common) {
    diff.OnlyIn(common + 1, wholeA, before);
  }
  if (wholeB > common) {
    diff.OnlyIn(common + 1, wholeB, after);
  }
  const std::string tailA = PartialRecordBytes(*a, lengthA);
  const std::string tailB = PartialRecordBytes(*b, lengthB);
  // Equal leftover bytes match only after the same number of whole records; after record 3 in one
  // file and record 5 in the other, both are reported.
  const bool sameTails = wholeA == wholeB && tailA == tailB;
  if (!tailA.empty() && !sameTails) {
    diff.Partial(wholeA + 1, static_cast<int>(tailA.size()), before);
  }
  if (!tailB.empty() && !sameTails) {
    diff.Partial(wholeB + 1, static_cast<int>(tailB.size()), after);
  }
  // Finish adds the writer's last text, so it has to run before the output is closed off.
  output.text() += diff.Finish();
  if (!FinishOutput(output, streams)) {
    return kTrouble;
  }
  return diff.differs() ? 1 : 0;
}

}  // namespace cli
