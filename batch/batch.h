// A batch of changes from any front end (import, set, the page): the new
// values of items of whole records, each record planned by the batch rule
// as it comes, then written all or nothing, as one new version of the file
// or in place. Nothing here prints: the calls return what happened, and the
// front end tells the user.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/plan.h"
#include "formats/import_rows.h"
#include "formats/output.h"
#include "roster/player_layout.h"
#include "store/roster_file.h"

namespace batch {

// A record as the batch leaves it, whole: the changes of a whole import
// need no more memory than the records they change.
struct RecordChange {
  std::int64_t number;
  std::array<unsigned char, roster::kRecordSize> after;
  int items;  // how many items the change gives new values
};

// What writing a batch did.
struct Written {
  std::int64_t items = 0;    // values changed...
  std::int64_t records = 0;  // ...in this many records
  std::string backupPath;    // where the old file is kept; empty for none
  std::string error;         // one line when it failed; the file is then as it was
  // Lines to tell whatever happened: earlier versions that a stopped run
  // had left and that are now kept as backups.
  std::vector<std::string> notes;
};

// New bytes for part of a record that no item shows, from offset on (a
// merge's conflict file names such bytes by their place).
struct RawBytes {
  int offset = 0;
  std::string bytes;
};

class NewVersion;

class Batch {
 public:
  // Keeps the first kept refusals in words; the others are only counted.
  explicit Batch(std::size_t kept = 20);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Makes the batch a new version of file at path (WriteNewVersion finishes
  // it): past a few thousand changed records, the changes go into the new
  // version as they are planned, so that memory stays flat whatever the
  // share of records changed. Call before the first Plan.
  void WriteAsPlanned(const store::RosterFile& file, const std::string& path);
  // Makes the batch a count only, for a preview: it keeps no change, so
  // that memory stays flat however many records it plans. Call before the
  // first Plan; such a batch is never written.
  void CountOnly() { countOnly_ = true; }
  // The changes could not be written into the new version (a full disk, a
  // signal to end): nothing will be, and the front end may stop reading.
  bool failed() const;

  // Plans the assignments of record number, whose bytes are record. Each
  // value the batch rule refuses becomes a refusal with where before it
  // ("players.csv:3: "). Once anything is refused the batch writes nothing,
  // so no more changes are kept.
  // Raw bytes go in after the assignments, each run one change; a run that
  // would change the value of an item is refused ("record 3, bytes 30-31:
  // part of gamesPlayed; give its value by name").
  void Plan(std::int64_t number, const unsigned char* record,
            std::span<const Assignment> assignments, std::string_view where,
            std::span<const RawBytes> raw = {});
  // The record as the last Plan left it, whether the change is held or
  // not (a batch written as planned or counting holds few): for a front end
  // that keeps what it changed, such as serve's undo history. Its items
  // is 0 when the last Plan changed nothing.
  const RecordChange& planned() const { return planned_; }
  // A refusal of the front end's own (an unknown column, a record named
  // twice), in its place among the others.
  void Refuse(std::string line) { refusals_.Add(std::move(line)); }

  bool refused() const { return !refusals_.empty(); }
  const formats::InputErrors& refusals() const { return refusals_; }
  // The changes held, in the order planned (all of them, unless written
  // as planned); WriteNewVersion puts them in record order.
  std::vector<RecordChange>& changes() { return changes_; }
  const std::vector<RecordChange>& changes() const { return changes_; }
  // Values changed, and the records they are in, so far.
  std::int64_t items() const { return items_; }
  std::int64_t records() const { return records_; }

 private:
  friend Written WriteNewVersion(Batch& batch, const store::RosterFile& file,
                                 const std::string& path, store::BackupControl backup);
  void Hold(RecordChange change);
  void PlanRawBytes(std::int64_t number, const RawBytes& run, RecordChange& change);

  formats::InputErrors refusals_;
  std::vector<RecordChange> changes_;
  std::unique_ptr<NewVersion> newVersion_;
  std::int64_t items_ = 0;
  std::int64_t records_ = 0;
  bool countOnly_ = false;
  RecordChange planned_{};
  std::vector<roster::FieldWrite> writes_;  // kept from one record to the next
  std::vector<std::string> errors_;
};

// Writes the batch (refused by nothing) as one new version of the file at
// path, the old one kept as backup says; a batch without a change leaves
// the file as it is, not even its time changes.
Written WriteNewVersion(Batch& batch, const store::RosterFile& file, const std::string& path,
                        store::BackupControl backup);

// What the batch would change, as diff writes it, into output; false with
// *error when a record can no longer be read.
bool DescribeChanges(Batch& batch, const store::RosterFile& file, const std::string& path,
                     formats::Output& output, std::string* error);

// Writes the batch into the file at path in place, record by record in the
// order planned, each as the bytes it changes against before(number), the
// record as the front end last read it; first a copy of the file goes to
// backupPath unless it is empty. The first write that fails stops the
// batch, and the records written before it get their old bytes back, so
// that the file holds all of the batch or none of it (error says which).
Written WriteInPlace(const Batch& batch, store::RosterFile& file, const std::string& path,
                     const std::string& backupPath,
                     const std::function<const unsigned char*(std::int64_t)>& before);

}  // namespace batch
