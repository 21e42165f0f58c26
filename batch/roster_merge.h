// The three-way merge of whole rosters: the records front to back, each
// merged as MergeWriter::MergeRecords does, records that one side deleted or
// appended, and a partial record at the end; written as a new version.
#pragma once

#include <cstdint>
#include <span>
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

// How the merge settles what the sides disagree on.
struct MergeRules {
  MergeSide settle = MergeSide::kNone;  // kNone: ours stands in, the conflict is kept
  // Records appended on both sides: ours' stay, theirs' follow them.
  bool appendBoth = false;
};

// What a merge of rosters came to.
struct MergeOutcome {
  int conflicts = 0;       // the lines the writer got
  std::string readError;   // an input that could not be read whole: the merge stopped there
  std::string writeError;  // the new version could not be written whole
  // The merged file differs from the first side's (ours): there is something to write.
  bool changed = false;
  // With appendBoth, theirs' appended records from movedFrom on now start at movedTo (0: none).
  std::int64_t movedFrom = 0;
  std::int64_t movedLast = 0;
  std::int64_t movedTo = 0;
};

// Merges the inputs into output, a new version to be committed by the
// caller. A record both sides deleted is left out, and so is one deleted on
// one side and unchanged on the other; the records behind it then come one
// after another, as the side holding them holds them, unless settle goes to
// the other side: then the merged file ends there. Each disagreement gets a
// line (and a conflict row) in writer and goes to settle's side, to ours
// when settle is kNone: so the output always holds every change that does
// not conflict. Records both sides appended differently are one
// disagreement, unless rules.appendBoth. send gets the lines every 1,024
// records and at the end; tally counts the changes taken, its sides ours and theirs. A
// partial record at the end stays where both sides hold the same one right
// behind the merged records; one that a side changed is a disagreement.
MergeOutcome MergeRosters(const MergeInputs& inputs, const MergeRules& rules, MergeWriter& writer,
                          ChangeTally& tally, store::FileReplacement& output,
                          const formats::SendLines& send);

// The merge of many mods, each made from base: record by record, an item
// one mod changed takes its value; mods that changed it differently
// disagree (a line, the earlier mod's value) unless laterWins, when the
// last of them wins. A record past base's end comes from the mods that
// hold it, one that some mods lack is kept when the others left it as base
// has it. tally's sides are the mods.
MergeOutcome MergeManyRosters(const RosterInput& base, std::span<const RosterInput* const> mods,
                              bool laterWins, MergeWriter& writer, ChangeTally& tally,
                              store::FileReplacement& output, const formats::SendLines& send);

}  // namespace batch
