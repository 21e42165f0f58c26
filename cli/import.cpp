// import and set: new values for items of whole records, checked all
// first, then written as one new version of the file.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "batch/diff.h"
#include "batch/plan.h"
#include "batch/selection.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/formatted_batches.h"
#include "formats/item_values.h"
#include "formats/output.h"
#include "formats/record_numbers.h"
#include "formats/record_text.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "store/named_files.h"
#include "store/record_blocks.h"
#include "store/roster_file.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// A record as the change leaves it, whole: the changes of a whole import
// need no more memory than the records they change.
struct RecordChange {
  std::int64_t number;
  std::array<unsigned char, kRecordSize> after;
  int items;  // how many items the change gives new values
};

// The change of writes to record number, whose bytes are before.
RecordChange ChangeOf(std::int64_t number, const unsigned char* before,
                      const std::vector<roster::FieldWrite>& writes) {
  RecordChange change{number, {}, static_cast<int>(writes.size())};
  std::memcpy(change.after.data(), before, kRecordSize);
  for (const roster::FieldWrite& write : writes) {
    roster::ApplyWrite(change.after.data(), write);
  }
  return change;
}

// Puts the changes (in record order) into a new version of the file: the
// old file's bytes, copied a block at a time, with the changed records in
// their places.
bool WriteNewVersion(const store::RosterFile& file, const std::string& path,
                     const std::vector<RecordChange>& changes, const std::string& backupPath,
                     std::string* error) {
  std::optional<store::FileReplacement> replacement = store::BeginFileReplacement(path, error);
  if (!replacement) {
    return false;
  }
  const std::int64_t length = file.Length();
  constexpr int kBlockRecords = 2048;
  std::vector<unsigned char> block(static_cast<std::size_t>(kBlockRecords) * kRecordSize);
  std::int64_t offset = 0;
  auto change = changes.begin();
  for (;;) {
    std::string failure;
    const int held = file.ReadAt(offset, block.data(), static_cast<int>(block.size()), &failure);
    if (!failure.empty()) {
      *error = path + ": cannot be read: " + failure;
      return false;
    }
    if (held <= 0) {
      break;
    }
    const std::int64_t firstRecord = offset / kRecordSize + 1;
    const std::int64_t wholeRecords = held / kRecordSize;
    for (; change != changes.end() && change->number < firstRecord + wholeRecords; ++change) {
      std::memcpy(block.data() + (change->number - firstRecord) * kRecordSize, change->after.data(),
                  kRecordSize);
    }
    if (!replacement->Write(std::string_view(reinterpret_cast<const char*>(block.data()), held),
                            error)) {
      return false;
    }
    offset += held;
  }
  // A read that failed midway would cut the file short.
  if (offset != length || change != changes.end()) {
    *error = path + ": cannot be read whole; nothing is changed";
    return false;
  }
  return replacement->Commit(backupPath, error);
}

// Writes the changes, or with dryRun prints them as diff does. Unless quiet,
// a change that is written is told in one line (ReportChanges).
int ApplyChanges(const store::RosterFile& file, const std::string& path,
                 std::vector<RecordChange>& changes, bool dryRun, store::BackupControl backup,
                 bool quiet, const Streams& streams) {
  const auto byNumber = [](const RecordChange& a, const RecordChange& b) {
    return a.number < b.number;
  };
  // Rows mostly come in record order already.
  if (!std::is_sorted(changes.begin(), changes.end(), byNumber)) {
    std::sort(changes.begin(), changes.end(), byNumber);
  }
  if (dryRun) {
    batch::DiffWriter diff(formats::DiffFormat::kText);
    formats::Output output(streams.out, "standard output");
    for (const RecordChange& change : changes) {
      unsigned char before[kRecordSize];
      if (!ReadWholeRecord(file, path, change.number, before, streams)) {
        return 1;
      }
      diff.CompareRecords(change.number, before, change.after.data());
      output.text() += diff.TakeOutput();
      output.SendWhenFull();
    }
    output.text() += diff.Finish();
    if (!FinishOutput(output, streams)) {
      return 1;
    }
    return 0;
  }
  std::int64_t items = 0;
  for (const RecordChange& change : changes) {
    items += change.items;
  }
  if (changes.empty()) {
    // The file stays as it is, not even its time changes.
    if (!quiet) {
      ReportChanges(streams, 0, 0, "");
    }
    return 0;
  }
  std::string error;
  const std::string backupPath = store::BackupPathFor(path, backup);
  if (!WriteNewVersion(file, path, changes, backupPath, &error)) {
    ReportError(streams, error);
    return 1;
  }
  if (!quiet) {
    ReportChanges(streams, items, static_cast<std::int64_t>(changes.size()), backupPath);
  }
  return 0;
}

// The import's input, read a piece at a time; a failure ends it as its end
// would, and is told afterwards.
class InputFile {
 public:
  InputFile(const std::string& name, std::FILE* in) : name_(name), standard_(name == "-") {
    in_ = standard_ ? in : store::OpenNamedFile(name, "rb");
    if (in_ == nullptr) {
      failure_ = std::strerror(errno);
    }
  }
  ~InputFile() {
    if (in_ != nullptr && !standard_) {
      std::fclose(in_);
    }
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t Read(char* buffer, std::size_t size) {
    if (in_ == nullptr || !failure_.empty()) {
      return 0;
    }
    const std::size_t got = std::fread(buffer, 1, size, in_);
    if (got == 0 && std::ferror(in_)) {
      failure_ = std::strerror(errno);
    }
    return got;
  }
  // True, after a message, when the input could not be opened or read.
  bool ReportedFailure(const Streams& streams) const {
    if (failure_.empty()) {
      return false;
    }
    ReportError(streams, name_ + ": cannot be read: " + failure_);
    return true;
  }

 private:
  std::string name_;
  bool standard_;
  std::FILE* in_ = nullptr;
  std::string failure_;
};

// The records that rows name, read a block at a time: rows mostly come in
// record order, and one read serves a couple of thousand of them.
class RecordReader {
 public:
  explicit RecordReader(const store::RosterFile& file)
      : file_(file), block_(static_cast<std::size_t>(kBlockRecords) * kRecordSize) {}

  // The bytes of whole record number, or nullptr with *failure set.
  const unsigned char* Get(std::int64_t number, std::string* failure) {
    if (number < first_ || number >= first_ + held_) {
      first_ = number;
      held_ = file_.ReadAt((number - 1) * kRecordSize, block_.data(),
                           static_cast<int>(block_.size()), failure) /
              kRecordSize;
      if (!failure->empty() || held_ == 0) {
        held_ = 0;
        if (failure->empty()) {
          *failure = "the file became shorter";
        }
        return nullptr;
      }
    }
    return block_.data() + (number - first_) * kRecordSize;
  }

 private:
  static constexpr int kBlockRecords = 2048;
  const store::RosterFile& file_;
  std::vector<unsigned char> block_;
  std::int64_t first_ = 0;
  std::int64_t held_ = 0;
};

// What export writes for each record (a CSV row without its line end, or a
// JSON object), formatted ahead on other threads in record order, the order
// in which rows mostly come. A record asked for out of that order, or far
// ahead of it, is left to the caller.
class ExportTexts {
 public:
  explicit ExportTexts(const store::RosterFile& file) : file_(file) {}

  // The text of record number, which the file holds, in format; nullopt
  // when it is not at hand.
  std::optional<std::string_view> Of(formats::InputFormat format, std::int64_t number) {
    // A few rows are not worth the threads.
    if (++asked_ <= kFewRows) {
      return std::nullopt;
    }
    if (!batches_ && !stopped_) {
      // The texts start at the record asked for, in its format.
      csv_ = format == formats::InputFormat::kCsv;
      batches_.emplace(file_, formats::RecordRange{number, store::RecordCount(file_)},
                       [csv = csv_](formats::RecordBatch& batch) { FormatTexts(batch, csv); });
    }
    if (stopped_ || csv_ != (format == formats::InputFormat::kCsv)) {
      return std::nullopt;
    }
    // Rows a little ahead are waited for; the texts never go back.
    while (batch_ == nullptr || number >= batch_->first + batch_->records) {
      const std::int64_t reached = batch_ == nullptr ? 0 : batch_->first + batch_->records;
      if (batch_ != nullptr && number >= reached + kAhead) {
        return std::nullopt;
      }
      std::string ignored;  // the caller's own read tells
      batch_ = batches_->Next(&ignored);
      if (batch_ == nullptr) {
        stopped_ = true;
        return std::nullopt;
      }
    }
    if (number < batch_->first) {
      return std::nullopt;
    }
    const std::size_t i = static_cast<std::size_t>(number - batch_->first);
    const std::uint32_t start = i == 0 ? 0 : batch_->ends[i - 1];
    return batch_->result.substr(start, batch_->ends[i] - start - (csv_ ? 2 : 0));  // CR LF
  }

 private:
  static constexpr std::int64_t kFewRows = 256;
  static constexpr std::int64_t kAhead = 2 * formats::RecordBatch::kRecords;

  static void FormatTexts(formats::RecordBatch& batch, bool csv) {
    char* const start = batch.Scratch(formats::kLongestRecordText);
    char* end = start;
    batch.ends.resize(static_cast<std::size_t>(batch.records));
    for (int i = 0; i < batch.records; ++i) {
      end = csv ? formats::WriteCsvRecord(end, batch.first + i, batch.Record(i))
                : formats::WriteJsonRecord(end, batch.first + i, batch.Record(i));
      batch.ends[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(end - start);
    }
    batch.result = std::string_view(start, static_cast<std::size_t>(end - start));
  }

  const store::RosterFile& file_;
  std::optional<formats::FormattedBatches> batches_;
  const formats::RecordBatch* batch_ = nullptr;
  std::int64_t asked_ = 0;
  bool csv_ = true;
  bool stopped_ = false;  // the texts ended early: every record is left to the caller
};

// The line each record was first named on. Rows mostly come in record
// order, one a line, as export writes them: those are kept as runs of
// records on consecutive lines, a handful for a whole file; any others go
// into a table.
class FirstLines {
 public:
  // The line record was named on before, or 0 after noting line for it.
  int Note(std::int64_t record, int line) {
    if (runs_.empty() || record >= runs_.back().record + runs_.back().count) {
      Run& last = runs_.empty() ? runs_.emplace_back(Run{record, line, 0}) : runs_.back();
      if (record == last.record + last.count && line == last.line + last.count) {
        ++last.count;
      } else {
        runs_.push_back({record, line, 1});
      }
      return 0;
    }
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), record,
                         [](std::int64_t number, const Run& run) { return number < run.record; });
    if (after != runs_.begin() && record < std::prev(after)->record + std::prev(after)->count) {
      return std::prev(after)->line + static_cast<int>(record - std::prev(after)->record);
    }
    const auto [other, added] = others_.emplace(record, line);
    return added ? 0 : other->second;
  }

 private:
  struct Run {
    std::int64_t record;  // the first record of the run...
    int line;             // ...named on this line, the next one on the next line
    std::int64_t count;
  };
  std::vector<Run> runs_;
  std::unordered_map<std::int64_t, int> others_;
};

// Whether value holds the length bytes at text. Values are a few bytes
// long, where a loop costs less than a call of memcmp.
bool HoldsText(std::string_view value, const char* text, int length) {
  if (value.size() != static_cast<std::size_t>(length)) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    if (value[static_cast<std::size_t>(i)] != text[i]) {
      return false;
    }
  }
  return true;
}

// Whether every cell holds what export writes for the record: such a row
// changes nothing and needs no closer look.
bool ShowsTheRecord(std::span<const batch::Assignment> assignments, const unsigned char* record) {
  char text[formats::kLongestValueText];
  for (const batch::Assignment& assignment : assignments) {
    if (!HoldsText(assignment.value, text, formats::ValueText(text, *assignment.item, record))) {
      return false;
    }
  }
  return true;
}

// Whether columns are those of the header row export writes.
bool IsExportHeader(const std::vector<std::string>& columns) {
  const std::span<const roster::Item> items = roster::Items();
  if (columns.size() != items.size() + 1 || columns[0] != "record") {
    return false;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (columns[i + 1] != items[i].name) {
      return false;
    }
  }
  return true;
}

// The record number that line starts with after prefix, up to a comma, as
// export writes it: digits without a leading zero. nullopt otherwise.
std::optional<std::int64_t> LeadingRecordNumber(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  std::size_t i = prefix.size();
  constexpr std::size_t kLongest = 15;  // digits; no file holds more records
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && i - prefix.size() < kLongest; ++i) {
    number = number * 10 + (line[i] - '0');
  }
  if (i == prefix.size() || i == line.size() || line[i] != ',' || line[prefix.size()] == '0') {
    return std::nullopt;
  }
  return number;
}

// The errors of an import in the order they are told: those of rows, then
// those of the input's form; the first twenty, then how many more.
void ReportErrors(const Streams& streams, const std::string& source,
                  const formats::InputErrors& rows, const formats::InputErrors& input) {
  constexpr std::size_t kShown = 20;
  std::size_t shown = 0;
  for (const std::string& error : rows.kept()) {
    if (shown++ < kShown) {
      ReportError(streams, error);
    }
  }
  for (const std::string& error : input.kept()) {
    if (shown++ < kShown) {
      ReportError(streams, source + ":" + error.substr(error.find(' ') + 1));
    }
  }
  const std::size_t total = rows.count() + input.count();
  if (total > kShown) {
    ReportError(streams, "... and " + std::to_string(total - kShown) + " more");
  }
}

}  // namespace

int RunImport(const ImportOptions& options, const Streams& streams) {
  InputFile input(options.input, streams.in);
  if (input.ReportedFailure(streams)) {
    return 1;
  }
  std::optional<store::RosterFile> file = options.dryRun ? OpenForReading(options.path, streams)
                                                         : OpenForChanging(options.path, streams);
  if (!file) {
    return 1;
  }
  const std::string source = options.input == "-" ? "standard input" : options.input;
  const std::int64_t count = store::RecordCount(*file);
  // Names reported as unknown once; a few thousand at most are remembered,
  // beyond them each further one only counts as an error.
  constexpr std::size_t kRememberedNames = 4096;
  std::unordered_set<std::string> unknownNames;
  const auto unknown = [&](std::string_view name) {
    return unknownNames.size() >= kRememberedNames || unknownNames.emplace(name).second;
  };
  FirstLines firstLines;
  RecordReader records(*file);
  formats::InputErrors errors;  // with the source and line before them
  std::vector<std::string> rowErrors;
  std::vector<roster::FieldWrite> writes;
  std::vector<batch::Assignment> assignments;
  std::vector<RecordChange> changes;
  // The item found for each place of a row last time, and its name.
  std::vector<std::pair<std::string_view, const roster::Item*>> itemAt;
  std::string readFailure;

  const auto where = [&](const formats::ImportRow& row) {
    return source + ":" + std::to_string(row.line) + ": ";
  };
  // Notes the line a record is named on; false, after an error, when it
  // was named before.
  const auto notedFirst = [&](std::int64_t number, int line) {
    const int firstLine = firstLines.Note(number, line);
    if (firstLine != 0) {
      errors.Add(source + ":" + std::to_string(line) + ": record " + std::to_string(number) +
                 " twice (first on line " + std::to_string(firstLine) + ")");
    }
    return firstLine == 0;
  };
  // The items the cells of row name, into assignments; false, after an
  // error for each unknown name, when not every one is known. namesKnown:
  // assignments hold the items of the row handed on last.
  bool namesKnown = false;
  const auto findAssignments = [&](const formats::ImportRow& row) {
    assignments.clear();
    bool known = true;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const formats::ImportCell& cell = row.cells[i];
      // Rows mostly name the same columns in the same order: the item found
      // for this place last time is tried first.
      if (i >= itemAt.size()) {
        itemAt.resize(i + 1);
      }
      if (itemAt[i].second == nullptr || cell.name != itemAt[i].first) {
        const roster::Item* found = roster::FindItem(cell.name);
        itemAt[i] = {found != nullptr ? std::string_view(found->name) : "", found};
      }
      const roster::Item* item = itemAt[i].second;
      if (item == nullptr) {
        known = false;
        if (cell.name.empty()) {
          errors.Add(where(row) + formats::QuotedExcerpt(cell.value) +
                     " stands in a column without a name");
        } else if (unknown(cell.name)) {
          errors.Add(where(row) + "unknown column " + formats::QuotedExcerpt(cell.name));
        }
        continue;
      }
      assignments.push_back({item, cell.value});
    }
    namesKnown = known;
    return known;
  };
  formats::ImportReader reader;
  reader.read = [&](char* buffer, std::size_t size) { return input.Read(buffer, size); };
  reader.format = options.format;
  bool exportColumns = false;  // the CSV's header row is the one export writes
  reader.onHeader = [&](int line, const std::vector<std::string>& columns) {
    exportColumns = IsExportHeader(columns);
    for (const std::string& name : columns) {
      // A column without a name is left over from a spreadsheet; a value in
      // it is reported on its row.
      if (!name.empty() && name != "record" && roster::FindItem(name) == nullptr && unknown(name)) {
        errors.Add(source + ":" + std::to_string(line) + ": unknown column " +
                   formats::QuotedExcerpt(name));
      }
    }
  };
  reader.onRow = [&](const formats::ImportRow& row) {
    const bool namesAsBefore = row.namesAsBefore && namesKnown;
    namesKnown = false;
    if (!readFailure.empty()) {
      return;
    }
    const std::optional<std::int64_t> number = formats::ParseRecordNumber(row.record);
    if (!number) {
      errors.Add(where(row) + "record " + formats::QuotedExcerpt(row.record) +
                 " is not a record number");
      return;
    }
    if (*number < 1 || *number > count) {
      errors.Add(where(row) + formats::NoRecordMessage(*number, count));
      return;
    }
    if (!notedFirst(*number, row.line)) {
      return;
    }
    if (namesAsBefore) {
      // The items of the row before, in the same places.
      for (std::size_t i = 0; i < row.cells.size(); ++i) {
        assignments[i].value = row.cells[i].value;
      }
      namesKnown = true;
    } else if (!findAssignments(row)) {
      return;
    }
    const unsigned char* record = records.Get(*number, &readFailure);
    if (record == nullptr || ShowsTheRecord(assignments, record)) {
      return;
    }
    writes.clear();
    rowErrors.clear();
    batch::PlanRecordWrites(*number, record, assignments, &writes, &rowErrors);
    for (const std::string& error : rowErrors) {
      errors.Add(where(row) + error);
    }
    // Once anything is refused nothing is written: changes need not be kept.
    if (!writes.empty() && errors.empty()) {
      changes.push_back(ChangeOf(*number, record, writes));
    }
  };
  // A line that is what export writes for its record changes nothing; one
  // comparison tells it.
  std::optional<ExportTexts> exportTexts(std::in_place, *file);
  std::unique_ptr<char[]> expected(new char[formats::kLongestRecordText]);
  reader.takesLine = [&](formats::InputFormat format, std::string_view line, int lineNumber) {
    const bool csv = format == formats::InputFormat::kCsv;
    if (csv && !exportColumns) {
      return false;
    }
    const std::optional<std::int64_t> number =
        LeadingRecordNumber(line, csv ? "" : formats::kJsonRecordStart);
    if (!number || *number > count) {
      return false;
    }
    if (!readFailure.empty()) {
      return true;  // the import fails whatever the rows hold
    }
    std::optional<std::string_view> text = exportTexts->Of(format, *number);
    if (!text) {
      const unsigned char* record = records.Get(*number, &readFailure);
      if (record == nullptr) {
        return true;
      }
      const char* end =
          csv ? formats::WriteCsvRecord(expected.get(), *number, record) - 2  // its CR LF
              : formats::WriteJsonRecord(expected.get(), *number, record);
      text = std::string_view(expected.get(), static_cast<std::size_t>(end - expected.get()));
    }
    if (line != *text) {
      return false;
    }
    notedFirst(*number, lineNumber);
    return true;
  };
  formats::InputErrors inputErrors;
  formats::ReadImportRows(reader, &inputErrors);
  exportTexts.reset();  // its workers end before the new version is written
  if (input.ReportedFailure(streams) || ReportedReadFailure(options.path, readFailure, streams)) {
    return 1;
  }
  if (!errors.empty() || !inputErrors.empty()) {
    ReportErrors(streams, source, errors, inputErrors);
    return 1;
  }
  return ApplyChanges(*file, options.path, changes, options.dryRun, options.backup, options.quiet,
                      streams);
}

int RunSet(const SetOptions& options, const Streams& streams) {
  const std::string& path = options.path;
  std::vector<batch::Condition> where;
  for (const std::string& text : options.where) {
    std::string error;
    const std::optional<batch::Condition> condition = batch::ParseCondition(text, &error);
    if (!condition) {
      ReportError(streams, "halvorsquint-roster: --where " + error);
      return kWrongCommandLine;
    }
    where.push_back(*condition);
  }
  std::optional<store::RosterFile> file =
      options.dryRun ? OpenForReading(path, streams) : OpenForChanging(path, streams);
  if (!file) {
    return 1;
  }
  const std::int64_t count = store::RecordCount(*file);
  formats::RecordRange range{1, count};
  if (options.record) {
    unsigned char bytes[kRecordSize];
    if (!ReadWholeRecord(*file, path, *options.record, bytes, streams)) {
      return 1;
    }
    range = {*options.record, *options.record};
  } else if (options.records) {
    range = *options.records;
    if (range.last > count) {
      ReportError(streams, path + ": " + formats::NoRecordMessage(range.last, count));
      return 1;
    }
  }
  std::vector<batch::SetAssignment> assignments;
  bool understood = true;
  for (const std::string& text : options.assignments) {
    std::string error;
    const std::optional<batch::SetAssignment> assignment = batch::ParseSetAssignment(text, &error);
    if (!assignment) {
      ReportError(streams, path + ": " + error);
      understood = false;
      continue;
    }
    for (const batch::SetAssignment& earlier : assignments) {
      if (earlier.item == assignment->item) {
        ReportError(streams, path + ": " + assignment->item->name + " is given twice");
        understood = false;
      }
    }
    assignments.push_back(*assignment);
  }
  if (!understood) {
    return 1;
  }

  std::vector<RecordChange> changes;
  formats::InputErrors errors;
  std::vector<std::string> recordErrors;
  std::vector<roster::FieldWrite> writes;
  std::vector<std::string> values(assignments.size());
  std::vector<batch::Assignment> planned(assignments.size());
  store::RecordBlocks blocks(*file, range.first);
  int held = 0;
  while (const unsigned char* record = blocks.Next(&held)) {
    if (blocks.record() > range.last || held != kRecordSize) {
      break;
    }
    bool selected = true;
    for (const batch::Condition& condition : where) {
      selected = selected && batch::ConditionHolds(condition, record);
    }
    if (!selected) {
      continue;
    }
    for (std::size_t i = 0; i < assignments.size(); ++i) {
      values[i] = batch::AssignedValue(assignments[i], record);
      planned[i] = {assignments[i].item, values[i]};
    }
    writes.clear();
    recordErrors.clear();
    batch::PlanRecordWrites(blocks.record(), record, planned, &writes, &recordErrors);
    for (const std::string& error : recordErrors) {
      errors.Add(path + ": " + error);
    }
    // Once anything is refused nothing is written: changes need not be kept.
    if (!writes.empty() && errors.empty()) {
      changes.push_back(ChangeOf(blocks.record(), record, writes));
    }
  }
  if (ReportedReadFailure(path, blocks.error(), streams)) {
    return 1;
  }
  if (!errors.empty()) {
    ReportErrors(streams, path, errors, formats::InputErrors());
    return 1;
  }
  return ApplyChanges(*file, path, changes, options.dryRun, options.backup, options.quiet, streams);
}

int RunSet(const std::string& path, std::int64_t record,
           const std::vector<std::string>& assignments, store::BackupControl backup,
           const Streams& streams) {
  return RunSet({path, record, std::nullopt, {}, assignments, false, backup, true}, streams);
}

}  // namespace cli
