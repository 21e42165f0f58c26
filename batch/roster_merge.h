// The three-way merge of whole rosters: the records front to back, each
// merged as MergeWriter::MergeRecords does, records that one side deleted or
// appended, and a partial record at the end; written as a new version.
#pragma once

#include <cstdint>
#include <string>

#include "batch/merge.h"
#include "batch/roster_input.h"
#include "store/roster_file.h"

namespace batch {

struct MergeInputs {
  const RosterInput& base;
  const RosterInput& ours;
  const RosterInput& theirs;
};

// What a merge of rosters came to.
struct MergeOutcome {
  int conflicts = 0;       // the lines the writer got
  std::string readError;   // an input that could not be read whole: the merge stopped there
  std::string writeError;  // the new version could not be written whole
};

// Merges the inputs into output, a new version to be committed by the
// caller. A record both sides deleted is left out, and so is one deleted on
// one side and unchanged on the other; the records behind it then come one
// after another, as the side holding them holds them, unless settle goes to
// the other side: then the merged file ends there. Each disagreement gets a
// line in writer and goes to settle's side (to ours when settle is kNone, so
// that the rest is still compared); send gets the lines after every record.
// A partial record at the end stays only where both sides hold the same one
// right behind the merged records. With conflicts and settle kNone, what
// output holds is incomplete, to be dropped.
MergeOutcome MergeRosters(const MergeInputs& inputs, MergeSide settle, MergeWriter& writer,
                          store::FileReplacement& output, const formats::SendLines& send);

}  // namespace batch
