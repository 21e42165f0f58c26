#include "batch/roster_merge.h"

#include <algorithm>
#include <cstring>

#include "roster/player_layout.h"
#include "store/record_blocks.h"

namespace batch {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// Empty when a read of input gave a whole record, else why not.
std::string ReadProblem(const RosterInput& input, const std::string& reason,
                        const unsigned char* record, int held) {
  std::string problem = ReadFailure(input, reason);
  return problem.empty() ? ShortRead(input, record, held) : problem;
}

// The merge of whole rosters under way: where each input is read to, the
// merged bytes on their way to the new version, and the run of records the
// merge leaves out.
class RosterMerge {
 public:
  RosterMerge(const MergeInputs& inputs, MergeSide settle, MergeWriter& writer,
              store::FileReplacement& output)
      : inputs_{&inputs.base, &inputs.ours, &inputs.theirs},
        blocks_{store::RecordBlocks(inputs.base.file), store::RecordBlocks(inputs.ours.file),
                store::RecordBlocks(inputs.theirs.file)},
        settle_(settle),
        writer_(writer),
        output_(output) {}

  MergeOutcome Run(const formats::SendLines& send);

 private:
  enum Side { kBase, kOurs, kTheirs };
  enum class Next { kGoOn, kCutShort, kTrouble };

  bool ReadRecords(std::int64_t number, const unsigned char* records[3]);
  const unsigned char* MergePlace(std::int64_t number, const unsigned char* const records[3]);
  Next EndLeftOut(std::int64_t number, bool fromOurs, bool toldHere);
  bool PutLeftOut(const RosterInput& from, std::int64_t end);
  void PutPartialRecord(std::int64_t mergedRecords);
  void Put(const unsigned char* bytes, std::size_t count);
  void Flush();

  const RosterInput* inputs_[3];
  store::RecordBlocks blocks_[3];
  MergeSide settle_;
  MergeWriter& writer_;
  store::FileReplacement& output_;
  MergeOutcome outcome_;
  std::string pending_;          // merged bytes on their way to the new version
  std::int64_t absentFrom_ = 0;  // the first record of a run the merge leaves out
  unsigned char merged_[kRecordSize];
};

MergeOutcome RosterMerge::Run(const formats::SendLines& send) {
  const std::int64_t last =
      std::max({inputs_[kBase]->whole(), inputs_[kOurs]->whole(), inputs_[kTheirs]->whole()});
  bool cutShort = false;  // the records left out end the merged file
  for (std::int64_t number = 1; number <= last; ++number) {
    const unsigned char* records[3] = {};
    if (!ReadRecords(number, records)) {
      return outcome_;
    }
    const int before = outcome_.conflicts;
    const unsigned char* result = MergePlace(number, records);
    if (result == nullptr) {
      absentFrom_ = absentFrom_ != 0 ? absentFrom_ : number;
    } else if (absentFrom_ != 0) {
      const Next next = EndLeftOut(number, records[kOurs] != nullptr, outcome_.conflicts != before);
      if (next == Next::kTrouble) {
        return outcome_;
      }
      if (next == Next::kCutShort) {
        cutShort = true;
        break;
      }
    }
    if (result != nullptr) {
      Put(result, kRecordSize);
    }
    send(writer_.TakeOutput());
  }
  if (outcome_.conflicts > 0 && settle_ == MergeSide::kNone) {
    return outcome_;  // the new version is dropped unwritten
  }
  if (!cutShort) {
    PutPartialRecord(absentFrom_ != 0 ? absentFrom_ - 1 : last);
  }
  Flush();
  return outcome_;
}

// The next record of each input that holds one whole at number (nullptr
// for the others); false, with the read's problem, when one could not be read.
bool RosterMerge::ReadRecords(std::int64_t number, const unsigned char* records[3]) {
  for (int i = 0; i < 3; ++i) {
    if (number > inputs_[i]->whole()) {
      continue;
    }
    int held = 0;
    records[i] = blocks_[i].Next(&held);
    outcome_.readError = ReadProblem(*inputs_[i], blocks_[i].error(), records[i], held);
    if (!outcome_.readError.empty()) {
      return false;
    }
  }
  return true;
}

// What the merged file holds at this place: nullptr for nothing. Where the
// sides disagree and nothing settles it, ours stands in, so that the rest is
// still compared.
const unsigned char* RosterMerge::MergePlace(std::int64_t number,
                                             const unsigned char* const records[3]) {
  const unsigned char* b = records[kBase];
  const unsigned char* o = records[kOurs];
  const unsigned char* t = records[kTheirs];
  if (b != nullptr && o != nullptr && t != nullptr) {
    outcome_.conflicts += writer_.MergeRecords(number, b, o, t, settle_, merged_);
    return merged_;
  }
  if (b != nullptr && (o == nullptr) != (t == nullptr)) {
    // Deleted on one side: fine unless the other side changed it.
    const unsigned char* kept = o != nullptr ? o : t;
    if (std::memcmp(kept, b, kRecordSize) == 0) {
      return nullptr;
    }
    writer_.DeletedAndChanged(number, o == nullptr);
    ++outcome_.conflicts;
    const bool keep = o != nullptr ? settle_ != MergeSide::kTheirs : settle_ == MergeSide::kTheirs;
    return keep ? kept : nullptr;
  }
  if (b == nullptr && o != nullptr && t != nullptr) {
    if (std::memcmp(o, t, kRecordSize) == 0) {
      return o;
    }
    writer_.AppendedDifferently(number);
    ++outcome_.conflicts;
    return settle_ == MergeSide::kTheirs ? t : o;
  }
  if (b == nullptr) {
    return o != nullptr ? o : t;  // appended by one side
  }
  return nullptr;  // deleted on both sides
}

// A record behind records the merge left out. Records come one after
// another: one side's file went on where the other's ended, and only the
// side holding this record (ours when fromOurs) holds the gap. Unless a line
// was told for the record already (toldHere), that is a conflict of its own.
RosterMerge::Next RosterMerge::EndLeftOut(std::int64_t number, bool fromOurs, bool toldHere) {
  if (!toldHere) {
    writer_.AppendedBehindDeleted(number, fromOurs);
    ++outcome_.conflicts;
  }
  const MergeSide holder = fromOurs ? MergeSide::kOurs : MergeSide::kTheirs;
  if (settle_ != MergeSide::kNone && settle_ != holder) {
    return Next::kCutShort;
  }
  if (settle_ == holder && !PutLeftOut(fromOurs ? *inputs_[kOurs] : *inputs_[kTheirs], number)) {
    return Next::kTrouble;
  }
  absentFrom_ = 0;
  return Next::kGoOn;
}

// The records of from that the merge left out, up to record end.
bool RosterMerge::PutLeftOut(const RosterInput& from, std::int64_t end) {
  unsigned char record[kRecordSize];
  for (std::int64_t gap = absentFrom_; gap < end; ++gap) {
    std::string reason;
    const int held = from.file.ReadAt((gap - 1) * kRecordSize, record, kRecordSize, &reason);
    outcome_.readError = ReadProblem(from, reason, record, held);
    if (!outcome_.readError.empty()) {
      return false;
    }
    Put(record, kRecordSize);
  }
  return true;
}

// A partial record at the end stays only where both sides hold the same one
// right behind the merged records.
void RosterMerge::PutPartialRecord(std::int64_t mergedRecords) {
  const RosterInput& ours = *inputs_[kOurs];
  const RosterInput& theirs = *inputs_[kTheirs];
  const std::string oursTail = PartialRecordBytes(ours);
  if (!oursTail.empty() && ours.whole() == mergedRecords && theirs.whole() == mergedRecords &&
      PartialRecordBytes(theirs) == oursTail) {
    Put(reinterpret_cast<const unsigned char*>(oursTail.data()), oursTail.size());
  }
}

void RosterMerge::Put(const unsigned char* bytes, std::size_t count) {
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  if (pending_.size() >= (1 << 16)) {
    Flush();
  }
}

// After the first failed write nothing more is written; the failure is told.
void RosterMerge::Flush() {
  if (outcome_.writeError.empty() && !pending_.empty()) {
    output_.Write(pending_, &outcome_.writeError);
  }
  pending_.clear();
}

}  // namespace

MergeOutcome MergeRosters(const MergeInputs& inputs, MergeSide settle, MergeWriter& writer,
                          store::FileReplacement& output, const formats::SendLines& send) {
  return RosterMerge(inputs, settle, writer, output).Run(send);
}

}  // namespace batch
