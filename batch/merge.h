// The three-way merge of records: each item of a record taken from the side
// that changed it against the common base, the bytes no item shows byte by
// byte, and a line for each place where the two sides disagree, written as
// text or as JSON in the manner of the diff.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/entry_lines.h"
#include "roster/items.h"

namespace batch {

// Which side a disagreement goes to: none (the merge fails), ours, theirs.
enum class MergeSide { kNone, kOurs, kTheirs };

// Most records are changed on one side at most: that side's record (ours
// when both changed it alike or neither did), or nullptr when its items
// must be merged one by one.
const unsigned char* ChangedOnOneSide(const unsigned char* base, const unsigned char* ours,
                                      const unsigned char* theirs);

class MergeWriter : public formats::EntryLines {
 public:
  explicit MergeWriter(formats::DiffFormat format) : formats::EntryLines(format) {}

  // A disagreement: its line, and its row of the conflict file.
  void Conflict(const formats::Entry& entry);
  // The names of the two sides in the lines from now on (empty: ours,
  // theirs); they must outlive the writer's use of them.
  void NameSides(std::string_view ours, std::string_view theirs);
  // A whole record's disagreement in words ("deleted in some mods, changed in others").
  void RecordConflict(std::int64_t number, const std::string& what) { RecordLine(number, what); }
  // The conflict file's rows written so far, its header row first.
  std::string TakeConflictRows() { return rows_.TakeOutput(); }

  // Merges whole record number from its base and the two sides into merged
  // (kRecordSize bytes; it may be none of the three). An item one side
  // changed takes that side's value, an item both changed alike that value.
  // A text is taken whole with the NUL that ends it; the bytes behind it
  // and the bytes outside every item merge one by one. A disagreement gets a
  // line ("record 3 weightPounds: base 215, ours 220, theirs 225", "record 3
  // bytes 62-63: base 1111, ours 2222, theirs 3333"), and so does an item
  // clean on both sides whose limit names a field the other side changed
  // when the merged record breaks it; each goes to settle's side (to ours
  // when settle is kNone). A limit's conflict takes the limit's two items
  // from settle's side, and its other items only where that side changed
  // them. Returns the number of such lines.
  int MergeRecords(std::int64_t number, const unsigned char* base, const unsigned char* ours,
                   const unsigned char* theirs, MergeSide settle, unsigned char* merged);

  // A record one side deleted (its file ends before it) and the other changed.
  void DeletedAndChanged(std::int64_t number, bool deletedInOurs);
  // A record past the base's end that both sides appended, differently.
  void AppendedDifferently(std::int64_t number);
  // A record one side appended behind records that the other side deleted.
  void AppendedBehindDeleted(std::int64_t number, bool appendedInOurs);
  // Records first to last that each side appended, differently.
  void AppendedBlocks(std::int64_t first, std::int64_t last);
  // A partial record at the end, behind record number, that a side changed.
  void PartialRecordChanged(std::int64_t number);

 private:
  void RecordLine(std::int64_t number, const std::string& what);

  formats::EntryLines rows_{formats::DiffFormat::kCsv};
  std::string_view oursName_;
  std::string_view theirsName_;
};

// Where the changes a merge took came from: counted for each side, and for
// a report one row each, "record,item,base,value,from" ("from" the side
// whose value it is and, after a colon, the sides it overrode, apart by ";").
class ChangeTally {
 public:
  // names: the sides in the order of MergeInputs' sides; report: rows wanted.
  ChangeTally(std::vector<std::string> names, bool report);

  // Merged record number against base: every item (and every run of bytes
  // outside the items) whose value changed counts for the side that holds
  // that value, the first such side, or with laterWins the last. sides[i]
  // is nullptr for a side without the record.
  void Count(std::int64_t number, const unsigned char* base,
             std::span<const unsigned char* const> sides, const unsigned char* merged,
             bool laterWins);
  // A record that side appended, taken whole.
  void CountAppended(std::int64_t number, int side);

  std::int64_t total() const;
  const std::vector<std::int64_t>& counts() const { return counts_; }
  // The report's rows so far, its header row first.
  std::string TakeRows();

 private:
  // The record being counted.
  struct Compared {
    std::int64_t number;
    const unsigned char* base;
    std::span<const unsigned char* const> sides;
    const unsigned char* merged;
    bool laterWins;
  };
  // The side whose value bytes offset to offset + width - 1 of the merged
  // record hold, -1 for none (or bytes that did not change); the sides that
  // changed them otherwise go into overridden_.
  int Winner(const Compared& record, int offset, int width);
  void TellItem(const Compared& record, const roster::Item& item);
  void TellLooseBytes(const Compared& record, int first, int last);
  void Row(std::int64_t number, std::string_view item, const std::string& base,
           const std::string& value, int winner, const std::vector<int>& overridden);

  std::vector<std::string> names_;
  std::vector<int> overridden_;
  std::vector<std::int64_t> counts_;
  bool report_;
  bool headed_ = false;
  std::string rows_;
};

}  // namespace batch
