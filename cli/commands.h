// The commands of halvorsquint-roster, each a function that returns the
// exit status of the one table below, with one line on err for each error.
// main.cpp reads the command line into these; tests call them directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "batch/diff.h"
#include "batch/merge.h"
#include "formats/export.h"
#include "formats/import_rows.h"
#include "formats/record_numbers.h"
#include "serve/server.h"
#include "store/roster_file.h"

namespace cli {

struct Streams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// The exit statuses of every command.
inline constexpr int kDone = 0;  // done; diff: the same; check: nothing found
// Refused or found: a value or row that the rule or the input's form
// refuses, with nothing written; diff's differences, merge's conflicts,
// check's findings.
inline constexpr int kRefusedOrFound = 1;
// Not done: a wrong command line (also an item or record it names that is
// not there), or work that could not be done: a file that cannot be opened,
// read or written, a lock another program holds.
inline constexpr int kNotDone = 2;

// Only the records that meet every condition of where, when given.
int RunList(const std::string& path, const Streams& streams,
            const std::vector<std::string>& where = {});
int RunShow(const std::string& path, std::int64_t record, const Streams& streams);
int RunGet(const std::string& path, std::int64_t record, const std::vector<std::string>& names,
           const Streams& streams);
// get over many records: those of records (every record when neither it
// nor record is given) that meet every condition of where, one line each,
// "3 stamina 93 speed 50"; one record alone prints its values one a line.
struct GetOptions {
  std::string path;
  std::optional<std::int64_t> record;
  std::optional<formats::RecordRange> records;
  std::vector<std::string> where;
  std::vector<std::string> names;
  bool words = false;  // codes as the sheet's words, not numbers
};
int RunGet(const GetOptions& options, const Streams& streams);
// Each assignment is "NAME=VALUE", the name as in the item table or a number.
int RunSet(const std::string& path, std::int64_t record,
           const std::vector<std::string>& assignments, store::BackupControl backup,
           const Streams& streams);

// set in full: one record, or the records of records (every record when
// neither is given) that meet every condition of where ("position=C",
// "speed<50"); assignments may be relative ("stamina+=5"). Every chosen
// record is checked as import checks a row, all or nothing; dryRun prints
// what would change, as diff does. A wrong condition is a wrong command
// line (kNotDone).
struct SetOptions {
  std::string path;
  std::optional<std::int64_t> record;
  std::optional<formats::RecordRange> records;
  std::vector<std::string> where;
  std::vector<std::string> assignments;
  bool dryRun = false;
  store::BackupControl backup = store::BackupControl::kSimple;
  bool quiet = false;  // no line telling what changed
};
int RunSet(const SetOptions& options, const Streams& streams);

struct ExportOptions {
  std::string path;
  formats::ExportFormat format = formats::ExportFormat::kCsv;
  std::optional<formats::RecordRange> records;
  std::string output;                   // empty or "-": standard output
  bool byteOrderMark = false;           // the UTF-8 byte-order mark first, as Excel needs it
  bool words = false;                   // codes as the sheet's words, not numbers
  std::vector<std::string> where = {};  // only records that meet every condition
};
int RunExport(const ExportOptions& options, const Streams& streams);

struct ImportOptions {
  std::string path;
  std::string input;  // "-": standard input
  formats::InputFormat format = formats::InputFormat::kCsv;
  bool dryRun = false;
  store::BackupControl backup = store::BackupControl::kSimple;
  bool quiet = false;  // no line telling what changed
  formats::InputEncoding encoding = formats::InputEncoding::kUtf8;
};
int RunImport(const ImportOptions& options, const Streams& streams);

// What serve is told: the roster, the port, the browser, read-only, the backup.
using ServeOptions = serve::Options;
// Serves the roster to the browser until the user stops it (serve.cpp).
int RunServe(const ServeOptions& options, const Streams& streams);

int RunDiff(const std::string& before, const std::string& after, formats::DiffFormat format,
            const Streams& streams);
// The three-way merge of two rosters made from base, into output (by
// default ours): exit 0 merged, 1 when the sides disagree and settle does
// not say which side wins (every other change is merged all the same, ours'
// value stands at each disagreement, and the conflict file lists them), 2
// for trouble. With more mods, every mod against base, into output.
struct MergeOptions {
  std::string base;
  std::string ours;
  std::string theirs;
  std::string output;  // empty: ours
  batch::MergeSide settle = batch::MergeSide::kNone;
  formats::DiffFormat format = formats::DiffFormat::kText;
  store::BackupControl backup = store::BackupControl::kSimple;  // of an output that exists
  std::string conflicts;          // the conflict file; empty: OUTPUT.conflicts.csv
  bool appendBoth = false;        // records both appended: ours', then theirs'
  std::vector<std::string> more;  // mods after ours and theirs
  bool laterWins = false;         // mods disagreeing: the one named last wins
  std::string report;             // a file of every field changed and its mod; empty: none
};
int RunMerge(const MergeOptions& options, const Streams& streams);

// Settles the rows of a merge's conflict file in roster: each row's take
// (ours, theirs, base, both for records both sides appended, or a value)
// checked as import checks a value, all or nothing, written as one new
// version with its backup. The conflict file goes once every row is
// settled; rows without a take stay in it. Exit 0 all settled, 1 refused
// or rows left, 2 trouble.
struct ResolveOptions {
  std::string conflicts;
  std::string path;  // empty: the conflict file's name without ".conflicts.csv"
  store::BackupControl backup = store::BackupControl::kSimple;
};
int RunResolve(const ResolveOptions& options, const Streams& streams);

int RunCheck(const std::string& path, const Streams& streams);

// What the commands that change whole records share: the roster, and how
// the change is written, as set writes its batch.
struct RecordsOptions {
  std::string path;
  bool dryRun = false;  // print what would change, as diff does
  store::BackupControl backup = store::BackupControl::kSimple;
  bool quiet = false;  // no line telling what changed
};

// add: records appended at the end of the roster. Copies of records of
// from (default: the roster itself), whole; or new players, one for each
// row of input (CSV or JSON, without a record or with the next number past
// the end) or count of them, each a blank record (all zero) or a copy of
// record templateRecord with the row's values set. Every new player must
// pass check.
struct AddOptions {
  RecordsOptions common;
  std::string from;
  std::optional<formats::RecordRange> records;
  std::optional<std::int64_t> count;
  std::optional<std::int64_t> templateRecord;
  std::string input;  // "-": standard input
  formats::InputFormat format = formats::InputFormat::kDetect;
};
int RunAdd(const AddOptions& options, const Streams& streams);

// copy: records of from over the records from to on, whole, or only the
// items named.
struct CopyOptions {
  RecordsOptions common;
  std::string from;
  formats::RecordRange records;
  std::int64_t to = 0;
  std::vector<std::string> items;
};
int RunCopy(const CopyOptions& options, const Streams& streams);

// move: records to a new place, the records between shift.
int RunMove(const RecordsOptions& options, formats::RecordRange records, std::int64_t to,
            const Streams& streams);
int RunSwap(const RecordsOptions& options, std::int64_t a, std::int64_t b, const Streams& streams);
// remove: the records after those removed move up; refused when fewer
// than fourteen would be left, unless force.
int RunRemove(const RecordsOptions& options, formats::RecordRange records, bool force,
              const Streams& streams);
// undo: the newest backup back in the roster's place, after what it
// changes is shown as diff shows it; the roster becomes that backup.
int RunUndo(const RecordsOptions& options, const Streams& streams);

enum class ItemsFormat { kText, kJson };
// The table of items: number, name, kind, what import and set accept, the
// sheet's label and the words of the codes.
int RunItems(ItemsFormat format, const Streams& streams);

}  // namespace cli
