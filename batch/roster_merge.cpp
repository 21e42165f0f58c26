#include "batch/roster_merge.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "roster/player_layout.h"
#include "store/record_blocks.h"

namespace batch {
namespace {

constexpr int kRecordSize = roster::kRecordSize;
// The lines found go on after this many records.
constexpr std::int64_t kSendEvery = 1024;

// Empty when a read of input gave a whole record, else why not.
std::string ReadProblem(const RosterInput& input, const std::string& reason,
                        const unsigned char* record, int held) {
  std::string problem = ReadFailure(input, reason);
  return problem.empty() ? ShortRead(input, record, held) : problem;
}

// The merged bytes on their way to the new version, a stretch at a time,
// written by a thread of their own while the merge goes on (by the merging
// thread where no thread is to be had). After the first failed write
// nothing more is written; *error tells it once Flush has returned.
class MergedBytes {
 public:
  MergedBytes(store::FileReplacement& output, std::string* error)
      : output_(output), error_(error) {}
  // Without Flush, what is not written yet never is.
  ~MergedBytes() {
    if (writer_.joinable()) {
      Written();
      {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      sent_.notify_one();
      writer_.join();
    }
  }
  MergedBytes(const MergedBytes&) = delete;
  MergedBytes& operator=(const MergedBytes&) = delete;

  void Put(const unsigned char* bytes, std::size_t count) {
    records_ += count == kRecordSize ? 1 : 0;
    pending_.append(reinterpret_cast<const char*>(bytes), count);
    if (pending_.size() >= kStretch) {
      Send();
    }
  }
  // Writes everything put so far.
  void Flush() {
    Send();
    Written();
    if (error_->empty()) {
      *error_ = writeError_;
    }
  }
  // Whole records put so far.
  std::int64_t records() const { return records_; }

 private:
  static constexpr std::size_t kStretch = 1 << 20;

  // Hands what is pending to the writer, once it has written what it had.
  void Send() {
    if (pending_.empty()) {
      return;
    }
    if (!writer_.joinable() && !noWriter_) {
      try {
        // The writer takes no signal to end; they reach the merging thread.
        const store::EndingSignalsHeld held;
        writer_ = std::thread([this] { Write(); });
      } catch (const std::system_error&) {
        noWriter_ = true;  // no thread to be had
      }
    }
    if (!writer_.joinable()) {
      if (writeError_.empty()) {
        output_.Write(pending_, &writeError_);
      }
      pending_.clear();
      return;
    }
    Written();
    {
      const std::lock_guard lock(mutex_);
      sending_.swap(pending_);
      busy_ = true;
    }
    sent_.notify_one();
  }
  // Waits until the writer has written what it was sent.
  void Written() {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return !busy_; });
  }
  // The writer's life: each stretch sent, until it is stopped.
  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      sent_.wait(lock, [&] { return stopping_ || busy_; });
      if (!busy_) {
        return;
      }
      lock.unlock();
      if (writeError_.empty()) {
        output_.Write(sending_, &writeError_);
      }
      sending_.clear();
      lock.lock();
      busy_ = false;
      written_.notify_one();
    }
  }

  store::FileReplacement& output_;
  std::string* error_;
  std::string pending_;
  std::int64_t records_ = 0;
  bool noWriter_ = false;
  // Between the two threads: the stretch being written and its outcome.
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable sent_;
  std::condition_variable written_;
  std::string sending_;
  std::string writeError_;
  bool busy_ = false;  // sending_ is the writer's
  bool stopping_ = false;
};

// The merge of whole rosters under way: where each input is read to, the
// merged bytes on their way to the new version, and the run of records the
// merge leaves out.
class RosterMerge {
 public:
  RosterMerge(const MergeInputs& inputs, const MergeRules& rules, MergeWriter& writer,
              ChangeTally& tally, store::FileReplacement& output)
      : inputs_{&inputs.base, &inputs.ours, &inputs.theirs},
        blocks_{store::RecordBlocks(inputs.base.file), store::RecordBlocks(inputs.ours.file),
                store::RecordBlocks(inputs.theirs.file)},
        // A conflict kept goes to ours, as one settled for ours does.
        settle_(rules.settle == MergeSide::kNone ? MergeSide::kOurs : rules.settle),
        appendBoth_(rules.appendBoth && inputs.ours.whole() > inputs.base.whole() &&
                    inputs.theirs.whole() > inputs.base.whole()),
        writer_(writer),
        tally_(tally),
        out_(output, &outcome_.writeError) {}

  MergeOutcome Run(const formats::SendLines& send);

 private:
  enum Side { kBase, kOurs, kTheirs };
  enum class Next { kGoOn, kCutShort, kTrouble };

  bool ReadRecords(std::int64_t number, const unsigned char* records[3]);
  const unsigned char* MergePlace(std::int64_t number, const unsigned char* const records[3]);
  const unsigned char* MergeAppended(std::int64_t number, const unsigned char* ours,
                                     const unsigned char* theirs);
  void Count(std::int64_t number, const unsigned char* const records[3],
             const unsigned char* result);
  Next EndLeftOut(std::int64_t number, bool fromOurs, bool toldHere);
  bool PutLeftOut(const RosterInput& from, std::int64_t first, std::int64_t end);
  bool PutTheirsAppended(std::int64_t mergedRecords);
  void PutPartialRecord(std::int64_t mergedRecords);

  const RosterInput* inputs_[3];
  store::RecordBlocks blocks_[3];
  MergeSide settle_;
  bool appendBoth_;  // both sides appended and both keep their records
  MergeWriter& writer_;
  ChangeTally& tally_;
  MergeOutcome outcome_;
  MergedBytes out_;
  std::int64_t absentFrom_ = 0;  // the first record of a run the merge leaves out
  bool appendedTold_ = false;    // the line for records both sides appended is written
  bool appendedAlike_ = true;    // what both sides appended is the same so far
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
    const unsigned char* ours = records[kOurs];
    if (result == nullptr) {
      const bool theirsFollow = appendBoth_ && number > inputs_[kBase]->whole();
      absentFrom_ = absentFrom_ != 0 || theirsFollow ? absentFrom_ : number;
    } else if (absentFrom_ != 0) {
      const Next next = EndLeftOut(number, ours != nullptr, outcome_.conflicts != before);
      if (next == Next::kTrouble) {
        return outcome_;
      }
      if (next == Next::kCutShort) {
        cutShort = true;
        break;
      }
    }
    // Records stay in ours' places as long as every one ours holds is taken.
    outcome_.changed =
        outcome_.changed || (result == nullptr) != (ours == nullptr) ||
        (result != nullptr && result != ours && std::memcmp(result, ours, kRecordSize) != 0);
    if (result != nullptr) {
      Count(number, records, result);
      out_.Put(result, kRecordSize);
    }
    if (number % kSendEvery == 0) {
      send(writer_.TakeOutput());
    }
  }
  if (!cutShort && appendBoth_ && !PutTheirsAppended(out_.records())) {
    return outcome_;
  }
  // Where records stood in ours' places, as many of them say the rest.
  outcome_.changed = outcome_.changed || out_.records() != inputs_[kOurs]->whole();
  PutPartialRecord(out_.records());
  send(writer_.TakeOutput());
  out_.Flush();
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
    if (records[i] == nullptr || held != kRecordSize || !blocks_[i].error().empty()) {
      outcome_.readError = ReadProblem(*inputs_[i], blocks_[i].error(), records[i], held);
      if (!outcome_.readError.empty()) {
        return false;
      }
    }
  }
  return true;
}

// What the merged file holds at this place: nullptr for nothing. Where the
// sides disagree, the settling side's record stands.
const unsigned char* RosterMerge::MergePlace(std::int64_t number,
                                             const unsigned char* const records[3]) {
  const unsigned char* b = records[kBase];
  const unsigned char* o = records[kOurs];
  const unsigned char* t = records[kTheirs];
  if (b != nullptr && o != nullptr && t != nullptr) {
    if (const unsigned char* side = ChangedOnOneSide(b, o, t)) {
      return side;  // as it is in its block, without a copy
    }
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
  if (b == nullptr) {
    return MergeAppended(number, o, t);
  }
  return nullptr;  // deleted on both sides
}

// A record past the base's end. Records both sides appended differently
// are one disagreement, told once for the whole run of them; with
// appendBoth ours' stay in their places and theirs' follow at the end.
const unsigned char* RosterMerge::MergeAppended(std::int64_t number, const unsigned char* o,
                                                const unsigned char* t) {
  if (appendBoth_) {
    appendedAlike_ =
        appendedAlike_ && o != nullptr && t != nullptr && std::memcmp(o, t, kRecordSize) == 0;
    return o;
  }
  if (o == nullptr || t == nullptr) {
    // Appended by one side, or the rest of the settling side's block.
    return appendedTold_ ? (settle_ == MergeSide::kTheirs ? t : o) : o != nullptr ? o : t;
  }
  if (std::memcmp(o, t, kRecordSize) == 0) {
    return o;
  }
  if (!appendedTold_) {
    writer_.AppendedBlocks(number, std::max(inputs_[kOurs]->whole(), inputs_[kTheirs]->whole()));
    ++outcome_.conflicts;
    appendedTold_ = true;
  }
  return settle_ == MergeSide::kTheirs ? t : o;
}

// The changes that the record taken at number brings, for the tally.
void RosterMerge::Count(std::int64_t number, const unsigned char* const records[3],
                        const unsigned char* result) {
  if (records[kBase] != nullptr) {
    const unsigned char* const sides[] = {records[kOurs], records[kTheirs]};
    tally_.Count(number, records[kBase], sides, result, false);
  } else {
    tally_.CountAppended(number, result == records[kOurs] ? 0 : 1);
  }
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
  if (settle_ != holder) {
    return Next::kCutShort;
  }
  if (!PutLeftOut(fromOurs ? *inputs_[kOurs] : *inputs_[kTheirs], absentFrom_, number)) {
    return Next::kTrouble;
  }
  absentFrom_ = 0;
  return Next::kGoOn;
}

// The records of from, first up to record end.
bool RosterMerge::PutLeftOut(const RosterInput& from, std::int64_t first, std::int64_t end) {
  unsigned char record[kRecordSize];
  for (std::int64_t gap = first; gap < end; ++gap) {
    std::string reason;
    const int held = from.file.ReadAt((gap - 1) * kRecordSize, record, kRecordSize, &reason);
    outcome_.readError = ReadProblem(from, reason, record, held);
    if (!outcome_.readError.empty()) {
      return false;
    }
    out_.Put(record, kRecordSize);
  }
  return true;
}

// With appendBoth, theirs' appended records behind ours' (once, when both
// appended the same).
bool RosterMerge::PutTheirsAppended(std::int64_t mergedRecords) {
  const RosterInput& theirs = *inputs_[kTheirs];
  const std::int64_t first = inputs_[kBase]->whole() + 1;
  if (appendedAlike_ && theirs.whole() == inputs_[kOurs]->whole()) {
    return true;
  }
  outcome_.movedFrom = first;
  outcome_.movedLast = theirs.whole();
  outcome_.movedTo = mergedRecords + 1;
  outcome_.changed = true;
  for (std::int64_t number = first; number <= theirs.whole(); ++number) {
    tally_.CountAppended(mergedRecords + 1 + (number - first), 1);
  }
  return PutLeftOut(theirs, first, theirs.whole() + 1);
}

// A partial record at the end stays where both sides hold the same one
// right behind the merged records; when the sides' differ, the settling
// side's stays (where that side holds it there).
void RosterMerge::PutPartialRecord(std::int64_t mergedRecords) {
  const RosterInput& ours = *inputs_[kOurs];
  const RosterInput& theirs = *inputs_[kTheirs];
  const std::string oursTail = PartialRecordBytes(ours);
  const std::string theirsTail = PartialRecordBytes(theirs);
  const RosterInput* kept = &ours;
  const std::string* tail = &oursTail;
  if (oursTail != theirsTail) {
    writer_.PartialRecordChanged(mergedRecords);
    ++outcome_.conflicts;
    if (settle_ == MergeSide::kTheirs) {
      kept = &theirs;
      tail = &theirsTail;
    }
  }
  const bool keep = !tail->empty() && kept->whole() == mergedRecords &&
                    (oursTail != theirsTail || ours.whole() == theirs.whole());
  outcome_.changed = outcome_.changed || (keep ? *tail != oursTail || ours.whole() != mergedRecords
                                               : !oursTail.empty());
  if (keep) {
    out_.Put(reinterpret_cast<const unsigned char*>(tail->data()), tail->size());
  }
}

// The merge of many mods under way, record by record: the mods' records
// folded into one, each mod merged with what the mods before it give.
class ManyMerge {
 public:
  ManyMerge(const RosterInput& base, std::span<const RosterInput* const> mods, bool laterWins,
            MergeWriter& writer, ChangeTally& tally, store::FileReplacement& output)
      : base_(base),
        mods_(mods),
        laterWins_(laterWins),
        writer_(writer),
        tally_(tally),
        out_(output, &outcome_.writeError),
        baseBlocks_(base.file),
        records_(mods.size()) {
    for (const RosterInput* mod : mods) {
      blocks_.emplace_back(mod->file);
    }
  }

  MergeOutcome Run(const formats::SendLines& send);

 private:
  bool Read(std::int64_t number, const unsigned char** base);
  const unsigned char* Fold(std::int64_t number, const unsigned char* base);
  const unsigned char* Appended(std::int64_t number);
  void PutPartialRecord(std::int64_t mergedRecords);

  const RosterInput& base_;
  std::span<const RosterInput* const> mods_;
  bool laterWins_;
  MergeWriter& writer_;
  ChangeTally& tally_;
  MergeOutcome outcome_;
  MergedBytes out_;
  store::RecordBlocks baseBlocks_;
  std::vector<store::RecordBlocks> blocks_;
  std::vector<const unsigned char*> records_;  // each mod's record at the place, or nullptr
  unsigned char folded_[2][kRecordSize];
};

MergeOutcome ManyMerge::Run(const formats::SendLines& send) {
  std::int64_t last = base_.whole();
  for (const RosterInput* mod : mods_) {
    last = std::max(last, mod->whole());
  }
  outcome_.changed = true;  // a new file, never one of the mods
  for (std::int64_t number = 1; number <= last; ++number) {
    const unsigned char* base = nullptr;
    if (!Read(number, &base)) {
      return outcome_;
    }
    const unsigned char* result = base != nullptr ? Fold(number, base) : Appended(number);
    if (result != nullptr) {
      out_.Put(result, kRecordSize);
    }
    if (number % kSendEvery == 0) {
      send(writer_.TakeOutput());
    }
  }
  PutPartialRecord(out_.records());
  send(writer_.TakeOutput());
  out_.Flush();
  return outcome_;
}

bool ManyMerge::Read(std::int64_t number, const unsigned char** base) {
  const auto next = [&](const RosterInput& input, store::RecordBlocks& blocks) {
    int held = 0;
    const unsigned char* record = blocks.Next(&held);
    outcome_.readError = ReadProblem(input, blocks.error(), record, held);
    return record;
  };
  *base = number <= base_.whole() ? next(base_, baseBlocks_) : nullptr;
  for (std::size_t i = 0; i < mods_.size() && outcome_.readError.empty(); ++i) {
    records_[i] = number <= mods_[i]->whole() ? next(*mods_[i], blocks_[i]) : nullptr;
  }
  return outcome_.readError.empty();
}

// The mods that hold the record, merged one after another against base. A
// mod that lacks it deleted it: it goes when no mod changed it, else the
// changed record stays and the deletion is a disagreement.
const unsigned char* ManyMerge::Fold(std::int64_t number, const unsigned char* base) {
  const MergeSide settle = laterWins_ ? MergeSide::kTheirs : MergeSide::kOurs;
  const unsigned char* folded = nullptr;
  std::size_t first = 0;  // the first mod that holds the record
  int held = 0;           // how many mods hold it so far
  bool deleted = false;
  bool changed = false;
  for (std::size_t i = 0; i < mods_.size(); ++i) {
    const unsigned char* record = records_[i];
    if (record == nullptr) {
      deleted = true;
      continue;
    }
    changed = changed || std::memcmp(record, base, kRecordSize) != 0;
    ++held;
    if (folded == nullptr) {
      folded = record;
      first = i;
      continue;
    }
    unsigned char* into = folded_[folded == folded_[0] ? 1 : 0];
    writer_.NameSides(held == 2 ? mods_[first]->name : std::string_view("earlier mods"),
                      mods_[i]->name);
    outcome_.conflicts += writer_.MergeRecords(number, base, folded, record, settle, into);
    folded = into;
  }
  if (deleted && !changed) {
    return nullptr;
  }
  if (deleted) {
    writer_.RecordConflict(number, "deleted in some mods, changed in others");
    ++outcome_.conflicts;
  }
  tally_.Count(number, base, records_, folded, laterWins_);
  return folded;
}

// A record past base's end: the mods that appended it agree, or the first
// of them (the last, with laterWins) gives it and the others disagree.
const unsigned char* ManyMerge::Appended(std::int64_t number) {
  int from = -1;
  bool differ = false;
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) {
    if (records_[i] == nullptr) {
      continue;
    }
    differ = differ || (from >= 0 && std::memcmp(records_[i], records_[from], kRecordSize) != 0);
    from = from < 0 || laterWins_ ? i : from;
  }
  if (differ && !laterWins_) {
    writer_.RecordConflict(number, "appended by mods, differently");
    ++outcome_.conflicts;
  }
  tally_.CountAppended(number, from);
  return records_[static_cast<std::size_t>(from)];
}

// A partial record at the end stays when every mod holds the same one right
// behind the merged records; else the first mod's (the last's, with
// laterWins) stays where it holds one there, and the mods disagree unless
// laterWins.
void ManyMerge::PutPartialRecord(std::int64_t mergedRecords) {
  std::vector<std::string> tails;
  for (const RosterInput* mod : mods_) {
    tails.push_back(PartialRecordBytes(*mod));
  }
  const bool alike = std::all_of(tails.begin(), tails.end(),
                                 [&](const std::string& tail) { return tail == tails.front(); });
  if (!alike && !laterWins_) {
    writer_.PartialRecordChanged(mergedRecords);
    ++outcome_.conflicts;
  }
  const std::size_t from = laterWins_ ? mods_.size() - 1 : 0;
  if (!tails[from].empty() && mods_[from]->whole() == mergedRecords) {
    out_.Put(reinterpret_cast<const unsigned char*>(tails[from].data()), tails[from].size());
  }
}

}  // namespace

MergeOutcome MergeManyRosters(const RosterInput& base, std::span<const RosterInput* const> mods,
                              bool laterWins, MergeWriter& writer, ChangeTally& tally,
                              store::FileReplacement& output, const formats::SendLines& send) {
  return ManyMerge(base, mods, laterWins, writer, tally, output).Run(send);
}

MergeOutcome MergeRosters(const MergeInputs& inputs, const MergeRules& rules, MergeWriter& writer,
                          ChangeTally& tally, store::FileReplacement& output,
                          const formats::SendLines& send) {
  return RosterMerge(inputs, rules, writer, tally, output).Run(send);
}

}  // namespace batch
