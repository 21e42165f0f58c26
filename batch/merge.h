// The three-way merge of records: each item of a record taken from the side
// that changed it against the common base, the bytes no item shows byte by
// byte, and a line for each place where the two sides disagree, written as
// text or as JSON in the manner of the diff.
#pragma once

#include <cstdint>
#include <string>

#include "formats/entry_lines.h"

namespace batch {

// Which side a disagreement goes to: none (the merge fails), ours, theirs.
enum class MergeSide { kNone, kOurs, kTheirs };

class MergeWriter : public formats::EntryLines {
 public:
  explicit MergeWriter(formats::DiffFormat format) : formats::EntryLines(format) {}

  // Merges whole record number from its base and the two sides into merged
  // (kRecordSize bytes; it may be none of the three). An item one side
  // changed takes that side's value, an item both changed alike that value.
  // A text is taken whole with the NUL that ends it; the bytes behind it
  // and the bytes outside every item merge one by one. A disagreement gets a
  // line ("record 3 weightPounds: base 215, ours 220, theirs 225", "record 3
  // bytes 62-63: base 1111, ours 2222, theirs 3333"), and so does an item
  // clean on both sides whose limit names a field the other side changed
  // when the merged record breaks it; each goes to settle's side (to ours
  // when settle is kNone). Returns the number of such lines.
  int MergeRecords(std::int64_t number, const unsigned char* base, const unsigned char* ours,
                   const unsigned char* theirs, MergeSide settle, unsigned char* merged);

  // A record one side deleted (its file ends before it) and the other changed.
  void DeletedAndChanged(std::int64_t number, bool deletedInOurs);
  // A record past the base's end that both sides appended, differently.
  void AppendedDifferently(std::int64_t number);
  // A record one side appended behind records that the other side deleted.
  void AppendedBehindDeleted(std::int64_t number, bool appendedInOurs);

 private:
  void RecordLine(std::int64_t number, const std::string& what);
};

}  // namespace batch
