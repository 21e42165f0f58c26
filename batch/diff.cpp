#include "batch/diff.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "roster/items.h"
#include "roster/player_layout.h"
#include "store/record_blocks.h"

namespace batch {
namespace {

using formats::Entry;
using formats::EntryPart;

constexpr int kRecordSize = roster::kRecordSize;

bool SameShown(const roster::Item& item, const unsigned char* a, const unsigned char* b) {
  if (roster::IsText(item)) {
    return roster::ItemTextBytes(item, a, kRecordSize) ==
           roster::ItemTextBytes(item, b, kRecordSize);
  }
  return roster::ItemValue(item, a, kRecordSize) == roster::ItemValue(item, b, kRecordSize);
}

}  // namespace

void DiffWriter::CompareRecords(std::int64_t number, const unsigned char* before,
                                const unsigned char* after) {
  if (std::memcmp(before, after, kRecordSize) == 0) {
    return;
  }
  bool shown[kRecordSize] = {};  // bytes an item line already accounts for
  CompareItems(number, before, after, shown);
  CompareOtherBytes(number, before, after, shown);
}

void DiffWriter::CompareItems(std::int64_t number, const unsigned char* before,
                              const unsigned char* after, bool* shown) {
  for (const roster::Item& item : roster::Items()) {
    if (SameShown(item, before, after)) {
      continue;
    }
    const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
    const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
    std::fill(shown + offset, shown + offset + width, true);
    Write(Entry::Item(number, item.name)
              .AddShown(EntryPart::kFrom, item, before)
              .AddShown(EntryPart::kTo, item, after));
  }
}

void DiffWriter::CompareOtherBytes(std::int64_t number, const unsigned char* before,
                                   const unsigned char* after, const bool* shown) {
  const auto differs = [&](int i) { return !shown[i] && before[i] != after[i]; };
  for (int first = 0; first < kRecordSize; ++first) {
    if (!differs(first)) {
      continue;
    }
    int last = first;
    while (last + 1 < kRecordSize && differs(last + 1)) {
      ++last;
    }
    Write(Entry::Bytes(number, first, last)
              .AddNote(first == last ? EntryPart::kDiffers : EntryPart::kDiffer));
    first = last;
  }
}

void DiffWriter::OnlyIn(std::int64_t first, std::int64_t last, const std::string& name) {
  Write(Entry::Records(first, last).AddWords(EntryPart::kOnlyIn, name));
}

void DiffWriter::Partial(std::int64_t number, int length, const std::string& name) {
  Write(Entry::Record(number)
            .AddWords(EntryPart::kPartialIn, name)
            .AddNumber(EntryPart::kLength, length));
}

namespace {

// Records of one file, at the numbers asked for, mostly rising: one reader
// walks the records, the other looks a little ahead of it. A record the walk
// reaches that the look ahead holds already is taken from there, the two
// readers trading places, so that the file is read about once.
class RecordsOf {
 public:
  explicit RecordsOf(const RosterInput& input)
      : input_(input), readers_{store::RecordBlocks(input.file), store::RecordBlocks(input.file)} {}

  // Record number, or nullptr once the file cannot give it (problem() says why).
  // What Ahead gave before may no longer be valid.
  const unsigned char* At(std::int64_t number) {
    if (Walk().Held(number) == nullptr && Look().Held(number) != nullptr) {
      walk_ = 1 - walk_;
    }
    return Checked(Walk().Record(number), Walk());
  }
  // A record a little ahead; what At gave stays valid.
  const unsigned char* Ahead(std::int64_t number) {
    const unsigned char* held = Walk().Held(number);
    return held != nullptr ? held : Checked(Look().Record(number), Look());
  }
  std::int64_t count() const { return input_.whole(); }
  const std::string& name() const { return input_.name; }
  const std::string& problem() const { return problem_; }

 private:
  store::RecordBlocks& Walk() { return readers_[walk_]; }
  store::RecordBlocks& Look() { return readers_[1 - walk_]; }
  const unsigned char* Checked(const unsigned char* record, const store::RecordBlocks& blocks) {
    if (record == nullptr && problem_.empty()) {
      problem_ = blocks.shortened() ? input_.name + ": became shorter while it was read"
                                    : ReadFailure(input_, blocks.error());
    }
    return record;
  }

  const RosterInput& input_;
  store::RecordBlocks readers_[2];
  int walk_ = 0;  // the reader of the walk; the other looks ahead
  std::string problem_;
};

// Whole records held in memory, as RecordsOf gives a file's.
class HeldRecordsOf {
 public:
  explicit HeldRecordsOf(const HeldRecords& held) : held_(held) {}

  const unsigned char* At(std::int64_t number) const {
    return held_.bytes.data() + (number - 1) * kRecordSize;
  }
  const unsigned char* Ahead(std::int64_t number) const { return At(number); }
  std::int64_t count() const { return static_cast<std::int64_t>(held_.bytes.size()) / kRecordSize; }
  const std::string& name() const { return held_.name; }
  const std::string& problem() const { return problem_; }  // memory is always read

 private:
  const HeldRecords& held_;
  std::string problem_;
};

// Records first to last of one file that the other does not hold there.
struct Unmatched {
  std::int64_t first;
  std::int64_t last;
};

// Two rosters record by record, where whole records that shifted (removed,
// added or moved ones before them) are found by comparing whole records a
// few places ahead: each run of them is one line, "records 12-20 moved to
// 11-19". Records that only one file holds wait until the end, where a run
// of them that the other file holds as a run too is a move as well.
template <class RecordsA, class RecordsB>
class RecordAligner {
 public:
  template <class InputA, class InputB>
  RecordAligner(DiffWriter& diff, const InputA& before, const InputB& after)
      : diff_(diff), a_(before), b_(after) {}

  bool Compare(const formats::SendLines& send, std::string* error) {
    std::int64_t i = 1;
    std::int64_t j = 1;
    while (i <= a_.count() && j <= b_.count()) {
      const unsigned char* recordA = a_.At(i);
      const unsigned char* recordB = b_.At(j);
      if (recordA == nullptr || recordB == nullptr) {
        return Failed(error);
      }
      if (std::memcmp(recordA, recordB, kRecordSize) == 0) {
        const std::int64_t run = SameRun(i, j);
        if (i != j) {
          diff_.Write(Entry::Records(i, i + run - 1).AddRange(EntryPart::kMovedTo, j, j + run - 1));
        }
        i += run;
        j += run;
      } else if (ChangedInPlace(i, j)) {
        ComparePair(i, j, recordA, recordB);
        ++i;
        ++j;
      } else if (const std::int64_t gone = Resumes(a_, i, b_, j); gone > 0) {
        Note(onlyA_, i, i + gone - 1);
        i += gone;
      } else if (const std::int64_t added = Resumes(b_, j, a_, i); added > 0) {
        Note(onlyB_, j, j + added - 1);
        j += added;
      } else {
        ComparePair(i, j, recordA, recordB);
        ++i;
        ++j;
      }
      if (!a_.problem().empty() || !b_.problem().empty()) {
        return Failed(error);
      }
      send(diff_.TakeOutput());
    }
    if (i <= a_.count()) {
      Note(onlyA_, i, a_.count());
    }
    if (j <= b_.count()) {
      Note(onlyB_, j, b_.count());
    }
    if (!TellUnmatched()) {
      return Failed(error);
    }
    send(diff_.TakeOutput());
    return true;
  }

 private:
  // How far ahead the records are compared: a shift by more records than
  // this shows record by record.
  static constexpr std::int64_t kLookAhead = 32;
  // Unmatched runs kept for the end; past them each is told at once.
  static constexpr std::size_t kMostUnmatched = 4096;

  bool Failed(std::string* error) {
    *error = !a_.problem().empty() ? a_.problem() : b_.problem();
    return false;
  }

  // A record that changed where it is: the records after it are alike, or
  // it is the last of both files.
  bool ChangedInPlace(std::int64_t i, std::int64_t j) {
    if (i == a_.count() && j == b_.count()) {
      return true;
    }
    return i < a_.count() && j < b_.count() && Same(a_, i + 1, b_, j + 1);
  }

  // Record i of a that is record j of b, changed.
  void ComparePair(std::int64_t i, std::int64_t j, const unsigned char* recordA,
                   const unsigned char* recordB) {
    if (i != j) {
      diff_.Write(Entry::Records(i, i).AddRange(EntryPart::kMovedTo, j, j));
    }
    diff_.CompareRecords(j, recordA, recordB);
  }

  template <class X, class Y>
  bool Same(X& x, std::int64_t m, Y& y, std::int64_t n) {
    const unsigned char* first = x.Ahead(m);
    const unsigned char* second = first == nullptr ? nullptr : y.Ahead(n);
    return second != nullptr && std::memcmp(first, second, kRecordSize) == 0;
  }

  // How many records from i on equal those from j on (at least 1).
  std::int64_t SameRun(std::int64_t i, std::int64_t j) {
    std::int64_t run = 1;
    while (i + run <= a_.count() && j + run <= b_.count() && Same(a_, i + run, b_, j + run)) {
      ++run;
    }
    return run;
  }

  // The fewest records of x from i on that, skipped, let x go on as y does
  // from j on, for two records or to an end; 0 for none within the look-ahead
  // or the difference in length.
  template <class X, class Y>
  std::int64_t Resumes(X& x, std::int64_t i, Y& y, std::int64_t j) {
    const auto resumesAfter = [&](std::int64_t skipped) {
      const std::int64_t m = i + skipped;
      return m <= x.count() && Same(x, m, y, j) &&
             (m + 1 > x.count() || j + 1 > y.count() || Same(x, m + 1, y, j + 1));
    };
    for (std::int64_t skipped = 1; skipped <= kLookAhead; ++skipped) {
      if (resumesAfter(skipped)) {
        return skipped;
      }
    }
    const std::int64_t longer = x.count() - y.count();
    return longer > kLookAhead && resumesAfter(longer) ? longer : 0;
  }

  void Note(std::vector<Unmatched>& runs, std::int64_t first, std::int64_t last) {
    if (!runs.empty() && runs.back().last + 1 == first) {
      runs.back().last = last;
    } else if (runs.size() < kMostUnmatched) {
      runs.push_back({first, last});
    } else {
      diff_.OnlyIn(first, last, &runs == &onlyA_ ? a_.name() : b_.name());
    }
  }

  // Whether records of the run in a equal those of the run in b, as many.
  bool SameRecords(const Unmatched& inA, const Unmatched& inB) {
    if (inA.last - inA.first != inB.last - inB.first) {
      return false;
    }
    for (std::int64_t k = 0; k <= inA.last - inA.first; ++k) {
      if (!Same(a_, inA.first + k, b_, inB.first + k)) {
        return false;
      }
    }
    return true;
  }

  // Where in the run inB, no more than the look-ahead longer than inA, the
  // records of inA stand; nothing when they do not.
  std::optional<std::int64_t> FindWithin(const Unmatched& inA, const Unmatched& inB) {
    const std::int64_t spare = (inB.last - inB.first) - (inA.last - inA.first);
    for (std::int64_t offset = 0; offset <= spare && spare <= kLookAhead; ++offset) {
      const std::int64_t first = inB.first + offset;
      if (SameRecords(inA, {first, first + inA.last - inA.first})) {
        return first;
      }
    }
    return std::nullopt;
  }

  // The records only one file holds: a run the other holds as well moved
  // (what is left of the other's run around it stays unmatched); false
  // when a file could not be read.
  bool TellUnmatched() {
    std::vector<bool> movedB(onlyB_.size(), false);
    for (const Unmatched& inA : onlyA_) {
      bool moved = false;
      for (std::size_t k = 0; k < onlyB_.size() && !moved; ++k) {
        const Unmatched inB = onlyB_[k];
        const std::optional<std::int64_t> at = movedB[k] ? std::nullopt : FindWithin(inA, inB);
        if (!at) {
          continue;
        }
        movedB[k] = moved = true;
        const std::int64_t last = *at + inA.last - inA.first;
        diff_.Write(Entry::Records(inA.first, inA.last).AddRange(EntryPart::kMovedTo, *at, last));
        for (const Unmatched rest :
             {Unmatched{inB.first, *at - 1}, Unmatched{last + 1, inB.last}}) {
          if (rest.last >= rest.first) {
            onlyB_.push_back(rest);
            movedB.push_back(false);
          }
        }
      }
      if (!moved) {
        diff_.OnlyIn(inA.first, inA.last, a_.name());
      }
    }
    for (std::size_t k = 0; k < onlyB_.size(); ++k) {
      if (!movedB[k]) {
        diff_.OnlyIn(onlyB_[k].first, onlyB_[k].last, b_.name());
      }
    }
    return a_.problem().empty() && b_.problem().empty();
  }

  DiffWriter& diff_;
  RecordsA a_;
  RecordsB b_;
  std::vector<Unmatched> onlyA_;
  std::vector<Unmatched> onlyB_;
};

}  // namespace

bool DiffWriter::CompareRosters(const RosterInput& before, const RosterInput& after,
                                const formats::SendLines& send, std::string* error) {
  RecordAligner<RecordsOf, RecordsOf> aligner(*this, before, after);
  if (!aligner.Compare(send, error)) {
    return false;
  }
  TellPartial(before, after);
  return true;
}

bool DiffWriter::CompareHeldWithRoster(const HeldRecords& before, const RosterInput& after,
                                       const formats::SendLines& send, std::string* error) {
  return RecordAligner<HeldRecordsOf, RecordsOf>(*this, before, after).Compare(send, error);
}

void DiffWriter::TellPartial(const RosterInput& before, const RosterInput& after) {
  const std::string tailA = PartialRecordBytes(before);
  const std::string tailB = PartialRecordBytes(after);
  const bool sameTails = before.whole() == after.whole() && tailA == tailB;
  if (!tailA.empty() && !sameTails) {
    Partial(before.whole() + 1, static_cast<int>(tailA.size()), before.name);
  }
  if (!tailB.empty() && !sameTails) {
    Partial(after.whole() + 1, static_cast<int>(tailB.size()), after.name);
  }
}

}  // namespace batch
