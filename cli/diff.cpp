// diff: what differs between two roster files, record by record.

#include "batch/diff.h"

#include <cstring>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "roster/player_layout.h"
#include "store/record_blocks.h"

namespace cli {

constexpr int kRecordSize = roster::kRecordSize;

int RunDiff(const std::string& before, const std::string& after, formats::DiffFormat format,
            const Streams& streams) {
  std::optional<store::RosterFile> a = OpenForReading(before, streams);
  std::optional<store::RosterFile> b = a ? OpenForReading(after, streams) : std::nullopt;
  if (!a || !b) {
    return kNotDone;
  }
  const std::int64_t lengthA = a->Length();
  const std::int64_t lengthB = b->Length();
  if (lengthA < 0 || lengthB < 0) {
    ReportError(streams, (lengthA < 0 ? before : after) + ": its length cannot be read");
    return kNotDone;
  }
  const std::int64_t wholeA = lengthA / kRecordSize;
  const std::int64_t wholeB = lengthB / kRecordSize;
  const std::int64_t common = std::min(wholeA, wholeB);

  batch::DiffWriter diff(format);
  formats::Output output(streams.out, "standard output");
  store::RecordBlocks blocksA(*a);
  store::RecordBlocks blocksB(*b);
  for (std::int64_t number = 1; number <= common; ++number) {
    int heldA = 0;
    int heldB = 0;
    const unsigned char* recordA = blocksA.Next(&heldA);
    const unsigned char* recordB = blocksB.Next(&heldB);
    if (ReportedReadFailure(before, blocksA.error(), streams) ||
        ReportedReadFailure(after, blocksB.error(), streams)) {
      return kNotDone;
    }
    if (recordA == nullptr || recordB == nullptr || heldA < kRecordSize || heldB < kRecordSize) {
      ReportError(streams, (recordA == nullptr || heldA < kRecordSize ? before : after) +
                               ": became shorter while it was read");
      return kNotDone;
    }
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
  const bool sameTails = wholeA == wholeB && tailA == tailB;
  if (!tailA.empty() && !sameTails) {
    diff.Partial(wholeA + 1, static_cast<int>(tailA.size()), before);
  }
  if (!tailB.empty() && !sameTails) {
    diff.Partial(wholeB + 1, static_cast<int>(tailB.size()), after);
  }
  output.text() += diff.Finish();
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  return diff.differs() ? 1 : 0;
}

}  // namespace cli
