// diff: what differs between two roster files, record by record.

#include "batch/diff.h"

#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"

namespace cli {

int RunDiff(const std::string& before, const std::string& after, formats::DiffFormat format,
            const Streams& streams) {
  std::optional<store::RosterFile> a = OpenForReading(before, streams);
  std::optional<store::RosterFile> b = a ? OpenForReading(after, streams) : std::nullopt;
  if (!a || !b) {
    return kNotDone;
  }
  std::string error;
  std::optional<batch::RosterInput> inputA = batch::MeasureRoster(before, *a, &error);
  std::optional<batch::RosterInput> inputB =
      inputA ? batch::MeasureRoster(after, *b, &error) : std::nullopt;
  if (!inputB) {
    ReportError(streams, error);
    return kNotDone;
  }

  batch::DiffWriter diff(format);
  formats::Output output(streams.out, "standard output");
  const auto send = [&](const std::string& lines) {
    output.text() += lines;
    output.SendWhenFull();
  };
  if (!diff.CompareRosters(*inputA, *inputB, send, &error)) {
    ReportError(streams, error);
    return kNotDone;
  }
  output.text() += diff.Finish();
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  return diff.differs() ? 1 : 0;
}

}  // namespace cli
