// Whole records as the units of a change (add, copy, move, swap, remove,
// undo): the new version of the roster as runs of records, of the roster
// itself, of another roster or held in memory, written as one new version
// the way the runs are read, so that memory stays flat for any length. The
// record's place is its number, so each change also says which numbers it
// gave other records. Nothing here prints.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "formats/entry_lines.h"
#include "formats/import_rows.h"
#include "formats/output.h"
#include "formats/record_numbers.h"
#include "roster/items.h"
#include "store/roster_file.h"

namespace batch {

// Records of the new version, in order: count records of file from first
// on, or, with no file, the whole records that bytes holds.
struct RecordRun {
  const store::RosterFile* file = nullptr;
  std::int64_t first = 1;
  std::int64_t count = 0;
  std::span<const unsigned char> bytes;
};

// Records first to last that the change puts at newFirst on.
struct Renumbered {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t newFirst = 0;
};

// A change of whole records, as the functions below plan it.
struct RecordsChange {
  std::vector<RecordRun> runs;          // the new version
  std::vector<Renumbered> moved;        // records that keep their bytes under a new number
  formats::RecordRange added{1, 0};     // new numbers (last 0: none)
  formats::RecordRange removed{1, 0};   // numbers gone (last 0: none)
  formats::RecordRange replaced{1, 0};  // records whose bytes change in place
  std::int64_t count = 0;               // records of the new version
};

// The plans, each for a roster file that holds count whole records; with
// *error ("no record 30, the file holds 20 records") when the numbers do
// not fit. The runs name file and from, which must stay open until written.
//
// Appends records range of from (which may be file itself).
std::optional<RecordsChange> PlanAppend(const store::RosterFile& file, std::int64_t count,
                                        const store::RosterFile& from, std::int64_t fromCount,
                                        formats::RecordRange range, std::string* error);
// Appends the whole records that bytes holds.
RecordsChange PlanAppendHeld(const store::RosterFile& file, std::int64_t count,
                             std::span<const unsigned char> bytes);
// Puts records range of from over the records from to on; with bytes not
// empty, those bytes (the records as they become) in their place instead.
std::optional<RecordsChange> PlanCopy(const store::RosterFile& file, std::int64_t count,
                                      const store::RosterFile& from, std::int64_t fromCount,
                                      formats::RecordRange range, std::int64_t to,
                                      std::span<const unsigned char> bytes, std::string* error);
// Moves records range so that its first is number to; the records between shift.
std::optional<RecordsChange> PlanMove(const store::RosterFile& file, std::int64_t count,
                                      formats::RecordRange range, std::int64_t to,
                                      std::string* error);
std::optional<RecordsChange> PlanSwap(const store::RosterFile& file, std::int64_t count,
                                      std::int64_t a, std::int64_t b, std::string* error);
// Removes records range; the records after it move up. Refused when fewer
// than least records would be left.
std::optional<RecordsChange> PlanRemove(const store::RosterFile& file, std::int64_t count,
                                        formats::RecordRange range, std::int64_t least,
                                        std::string* error);

// The records to of file (the count of range, the file holds them), each
// with the items named taken from the record of range of from at its place;
// the bytes no item shows stay as file has them. Nothing, with *error, when
// a file cannot be read.
std::optional<std::vector<unsigned char>> CopyItems(const store::RosterFile& file, std::int64_t to,
                                                    const store::RosterFile& from,
                                                    formats::RecordRange range,
                                                    std::span<const roster::Item* const> items,
                                                    std::string* error);

// A finding of the check command in a whole record: the item and what is
// wrong with its value ("holds the control byte 0x07").
struct Finding {
  const roster::Item* item;
  std::string what;
};

// The findings in a whole record; none, and nothing allocated, for nearly
// every record.
std::vector<Finding> CheckRecord(const unsigned char* record);

// New players from rows of items: each starts from start (a whole record)
// and gets the row's values planned by the batch, numbered from first on.
// Rows the batch refuses, and new records that check finds fault with,
// become the batch's refusals.
class NewPlayers {
 public:
  NewPlayers(std::int64_t first, const unsigned char* start) : next_(first), start_(start) {}
  NewPlayers(const NewPlayers&) = delete;
  NewPlayers& operator=(const NewPlayers&) = delete;

  // Plans one row; where goes before each refusal ("players.csv:3: ").
  void Add(std::span<const Assignment> assignments, const std::string& where);
  // Plans one row of an input (formats/import_rows.h) read with
  // recordOptional: its record, when it has one, must be the next number,
  // and every column must name an item. source names the input in
  // refusals ("players.csv").
  void AddRow(const formats::ImportRow& row, const std::string& source);
  // After the last row: the new records' bytes, in order.
  std::span<const unsigned char> Finish();
  Batch& batch() { return batch_; }
  std::int64_t next() const { return next_; }

 private:
  Batch batch_;
  std::int64_t next_;
  const unsigned char* start_;
  std::vector<unsigned char> records_;
  std::vector<std::string> where_;       // of each row, for check's findings
  std::vector<Assignment> assignments_;  // kept from one row to the next
};

// Writes the change as one new version of the file at path, the old one
// kept as backup says, or at keepAt when it is not empty. beforeCommit,
// when given, runs once every record is written, before the new version
// takes the file's place: Windows renames nothing over a file still open,
// so undo closes the backup it read there.
Written WriteRecordsChange(const RecordsChange& change, const std::string& path,
                           store::BackupControl backup, const std::string& keepAt = "",
                           const std::function<void()>& beforeCommit = {});

// What the change would do, as diff writes it, into output: the moved
// records, the added and removed ones, and the items of replaced records;
// false with *error when a file can no longer be read.
bool DescribeRecordsChange(const RecordsChange& change, const store::RosterFile& file,
                           const std::string& path, formats::Output& output, std::string* error);

}  // namespace batch
