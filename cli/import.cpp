// import: new values for items of whole records from CSV or JSON rows,
// checked all first by the batch, then written as one new version of the
// file.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/formatted_batches.h"
#include "formats/item_values.h"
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

using formats::ImportCell;
using formats::ImportRow;
using formats::InputFormat;

// What export writes for each record (a CSV row without its line end, or a
// JSON object), formatted ahead on other threads in record order, the order
// in which rows mostly come. A record asked for out of that order, or far
// ahead of it, is left to the caller.
class ExportTexts {
 public:
  explicit ExportTexts(const store::RosterFile& file) : file_(file) {}

  // The text of record number, which the file holds, in format; nullopt
  // when it is not at hand.
  std::optional<std::string_view> TextOf(formats::InputFormat format, std::int64_t number) {
    // A few rows are not worth the threads.
    if (++asked_ <= kFewRows) {
      return std::nullopt;
    }
    if (!batches_ && !stopped_) {
      // The texts start at the record asked for, in its format. The rows
      // are compared about as fast as four workers make their texts; more
      // only cost their start, their memory and their waking.
      csv_ = format == formats::InputFormat::kCsv;
      batches_.emplace(
          file_, formats::RecordRange{number, store::RecordCount(file_)},
          [csv = csv_](formats::RecordBatch& batch) { FormatTexts(batch, csv); }, kWorkers);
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

  // The bytes of record number when the texts at hand were made of them,
  // else nullptr: a row that changes its record needs no read of its own.
  const unsigned char* Held(std::int64_t number) const {
    if (batch_ == nullptr || number < batch_->first || number >= batch_->first + batch_->records) {
      return nullptr;
    }
    return batch_->Record(static_cast<int>(number - batch_->first));
  }

 private:
  static constexpr std::int64_t kFewRows = 256;
  static constexpr unsigned kWorkers = 4;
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

// A file's next pieces read on a thread of their own while the rows of the
// one before are compared: copying the text out of the system's cache is
// about a third of the work on a line that changes nothing. Only for a
// regular file, whose reads end: a thread waiting on a pipe could not be
// ended once the rest of the input is no longer wanted.
class ReadAhead {
 public:
  explicit ReadAhead(InputFile& input) : input_(input), thread_([this] { Fill(); }) {}
  ~ReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // As InputFile::Read.
  std::size_t Read(char* buffer, std::size_t size) {
    std::size_t copied = 0;
    while (copied < size) {
      if (taken_ == current_.size && !NextPiece()) {
        break;
      }
      const std::size_t count = std::min(size - copied, current_.size - taken_);
      std::memcpy(buffer + copied, current_.bytes.get() + taken_, count);
      copied += count;
      taken_ += count;
    }
    return copied;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;
  static constexpr std::size_t kPiecesAhead = 2;

  struct Piece {
    std::unique_ptr<char[]> bytes;  // kPiece of them...
    std::size_t size = 0;           // ...of which this many are read
  };

  // The next piece read into current_; false at the end of the input.
  bool NextPiece() {
    std::unique_lock lock(mutex_);
    if (current_.bytes) {
      spare_.push_back(std::move(current_));
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    taken_ = 0;
    if (ready_.empty()) {
      current_ = {};
      return false;
    }
    current_ = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return true;
  }

  void Fill() {
    for (;;) {
      Piece piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || ready_.size() < kPiecesAhead; });
        if (stopped_) {
          return;
        }
        if (!spare_.empty()) {
          piece = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (!piece.bytes) {
        piece.bytes = std::make_unique_for_overwrite<char[]>(kPiece);
      }
      piece.size = input_.Read(piece.bytes.get(), kPiece);
      const std::lock_guard lock(mutex_);
      if (piece.size == 0) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      ready_.push_back(std::move(piece));
      changed_.notify_all();
    }
  }

  InputFile& input_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> ready_;  // read, in input order
  std::vector<Piece> spare_;  // handed back, to be read into again
  bool ended_ = false;        // the input ended, or could not be read further
  bool stopped_ = false;      // no more is wanted
  Piece current_;             // the piece being handed out...
  std::size_t taken_ = 0;     // ...up to here
  std::thread thread_;        // last: it starts once all else is there
};

// The line each record was first named on. Rows mostly come in record
// order, one a line, as export writes them: those are kept as runs of
// records on consecutive lines, a handful for a whole file; any others go
// into a table.
class FirstLines {
 public:
  // The line record was named on before, or 0 after noting line for it.
  int NoteFirstLine(std::int64_t record, int line) {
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

// Whether a and b are the same but for the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The item a column or key names: its name as export writes it, in any
// letter case, as spreadsheets like to capitalise a header.
const roster::Item* FindColumnItem(std::string_view name) {
  if (const roster::Item* item = roster::FindItem(name)) {
    return item;
  }
  for (const roster::Item& item : roster::Items()) {
    if (SameIgnoringCase(name, item.name)) {
      return &item;
    }
  }
  return nullptr;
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

// One import's reading of rows into a batch: the items each row names, its
// record, and what export wrote for that record, which a row that changes
// nothing matches in one comparison.
class ImportRun {
 public:
  ImportRun(const store::RosterFile& file, std::string source)
      : source_(std::move(source)),
        count_(store::RecordCount(file)),
        records_(file),
        exportTexts_(std::in_place, file),
        expected_(new char[formats::kLongestRecordText]) {}

  // The reader of input in format that hands every row to this run.
  // The reader of input in format that hands every row to this run; ahead,
  // when given, reads input.
  formats::ImportReader Reader(InputFile& input, ReadAhead* ahead, InputFormat format);
  // Ends the workers that make export's texts, before anything is written.
  void StopExportTexts() { exportTexts_.reset(); }

  batch::Batch& batch() { return batch_; }
  // Empty, or why the roster could not be read.
  const std::string& readFailure() const { return records_.error(); }

 private:
  std::string Where(int line) const { return source_ + ":" + std::to_string(line) + ": "; }
  bool Unknown(std::string_view name);
  bool NotedFirst(std::int64_t number, int line);
  bool FindAssignments(const ImportRow& row);
  void OnHeader(int line, const std::vector<std::string>& columns);
  void OnRow(const ImportRow& row);
  bool TakesLine(InputFormat format, std::string_view line, int lineNumber);

  std::string source_;
  std::int64_t count_;
  store::RecordBlocks records_;
  batch::Batch batch_;  // its refusals also hold the rows' other errors, in order
  FirstLines firstLines_;
  // Names reported as unknown once; a few thousand at most are remembered,
  // beyond them each further one only counts as an error.
  std::unordered_set<std::string> unknownNames_;
  std::vector<batch::Assignment> assignments_;
  // The item found for each place of a row last time, and its name.
  std::vector<std::pair<std::string_view, const roster::Item*>> itemAt_;
  // assignments_ hold the items of the row handed on last.
  bool namesKnown_ = false;
  bool exportColumns_ = false;  // the CSV's header row is the one export writes
  std::optional<ExportTexts> exportTexts_;
  std::unique_ptr<char[]> expected_;
};

bool ImportRun::Unknown(std::string_view name) {
  constexpr std::size_t kRememberedNames = 4096;
  return unknownNames_.size() >= kRememberedNames || unknownNames_.emplace(name).second;
}

// Notes the line a record is named on; false, after an error, when it was
// named before.
bool ImportRun::NotedFirst(std::int64_t number, int line) {
  const int firstLine = firstLines_.NoteFirstLine(number, line);
  if (firstLine != 0) {
    batch_.Refuse(Where(line) + "record " + std::to_string(number) + " twice (first on line " +
                  std::to_string(firstLine) + ")");
  }
  return firstLine == 0;
}

// The items the cells of row name, into assignments_; false, after an error
// for each unknown name, when not every one is known.
bool ImportRun::FindAssignments(const ImportRow& row) {
  assignments_.clear();
  bool known = true;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    const ImportCell& cell = row.cells[i];
    // Rows mostly name the same columns in the same order: the item found
    // for this place last time is tried first.
    if (i >= itemAt_.size()) {
      itemAt_.resize(i + 1);
    }
    if (itemAt_[i].second == nullptr || cell.name != itemAt_[i].first) {
      const roster::Item* found = FindColumnItem(cell.name);
      itemAt_[i] = {found != nullptr ? std::string_view(found->name) : "", found};
    }
    const roster::Item* item = itemAt_[i].second;
    if (item == nullptr) {
      known = false;
      if (cell.name.empty()) {
        batch_.Refuse(Where(row.line) + formats::QuotedExcerpt(cell.value) +
                      " stands in a column without a name");
      } else if (Unknown(cell.name)) {
        batch_.Refuse(Where(row.line) + "unknown column " + formats::QuotedExcerpt(cell.name));
      }
      continue;
    }
    assignments_.push_back({item, cell.value});
  }
  namesKnown_ = known;
  return known;
}

void ImportRun::OnHeader(int line, const std::vector<std::string>& columns) {
  exportColumns_ = IsExportHeader(columns);
  for (const std::string& name : columns) {
    // A column without a name is left over from a spreadsheet; a value in
    // it is reported on its row.
    if (!name.empty() && !SameIgnoringCase(name, "record") && FindColumnItem(name) == nullptr &&
        Unknown(name)) {
      batch_.Refuse(Where(line) + "unknown column " + formats::QuotedExcerpt(name));
    }
  }
}

void ImportRun::OnRow(const ImportRow& row) {
  const bool namesAsBefore = row.namesAsBefore && namesKnown_;
  namesKnown_ = false;
  if (!readFailure().empty()) {
    return;
  }
  const std::optional<std::int64_t> number = formats::ParseRecordNumber(row.record);
  if (!number) {
    batch_.Refuse(Where(row.line) + "record " + formats::QuotedExcerpt(row.record) +
                  " is not a record number");
    return;
  }
  if (*number < 1 || *number > count_) {
    batch_.Refuse(Where(row.line) + formats::NoRecordMessage(*number, count_));
    return;
  }
  if (!NotedFirst(*number, row.line)) {
    return;
  }
  if (namesAsBefore) {
    // The items of the row before, in the same places.
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      assignments_[i].value = row.cells[i].value;
    }
    namesKnown_ = true;
  } else if (!FindAssignments(row)) {
    return;
  }
  const unsigned char* record = exportTexts_ ? exportTexts_->Held(*number) : nullptr;
  if (record == nullptr) {
    record = records_.Record(*number);
  }
  if (record == nullptr || ShowsTheRecord(assignments_, record)) {
    return;
  }
  batch_.Plan(*number, record, assignments_, Where(row.line));
}

// A line that is what export writes for its record changes nothing; one
// comparison tells it.
bool ImportRun::TakesLine(InputFormat format, std::string_view line, int lineNumber) {
  const bool csv = format == InputFormat::kCsv;
  if (csv && !exportColumns_) {
    return false;
  }
  const std::optional<std::int64_t> number =
      LeadingRecordNumber(line, csv ? "" : formats::kJsonRecordStart);
  if (!number || *number > count_) {
    return false;
  }
  if (!readFailure().empty()) {
    return true;  // the import fails whatever the rows hold
  }
  std::optional<std::string_view> text = exportTexts_->TextOf(format, *number);
  if (!text) {
    const unsigned char* record = records_.Record(*number);
    if (record == nullptr) {
      return true;
    }
    char* const expected = expected_.get();
    const char* end = csv ? formats::WriteCsvRecord(expected, *number, record) - 2  // its CR LF
                          : formats::WriteJsonRecord(expected, *number, record);
    text = std::string_view(expected, static_cast<std::size_t>(end - expected));
  }
  if (line != *text) {
    return false;
  }
  NotedFirst(*number, lineNumber);
  return true;
}

formats::ImportReader ImportRun::Reader(InputFile& input, ReadAhead* ahead, InputFormat format) {
  formats::ImportReader reader;
  // Once the new version cannot be written, the rest of the input need not be read.
  reader.read = [this, &input, ahead](char* buffer, std::size_t size) {
    if (batch_.failed()) {
      return std::size_t{0};
    }
    return ahead != nullptr ? ahead->Read(buffer, size) : input.Read(buffer, size);
  };
  reader.format = format;
  reader.onHeader = [this](int line, const std::vector<std::string>& columns) {
    OnHeader(line, columns);
  };
  reader.onRow = [this](const ImportRow& row) { OnRow(row); };
  reader.takesLine = [this](InputFormat rowFormat, std::string_view line, int number) {
    return TakesLine(rowFormat, line, number);
  };
  return reader;
}

}  // namespace

int RunImport(const ImportOptions& options, const Streams& streams) {
  InputFile input(options.input, streams.in);
  if (input.ReportedFailure(streams)) {
    return kNotDone;
  }
  std::optional<store::RosterFile> file = options.dryRun ? OpenForReading(options.path, streams)
                                                         : OpenForChanging(options.path, streams);
  if (!file) {
    return kNotDone;
  }
  const std::string source = options.input == "-" ? "standard input" : options.input;
  ImportRun run(*file, source);
  if (!options.dryRun) {
    run.batch().WriteAsPlanned(*file, options.path);
  }
  formats::InputErrors inputErrors;
  {
    std::error_code ignored;
    std::optional<ReadAhead> ahead;
    if (options.input != "-" &&
        std::filesystem::is_regular_file(store::FileSystemPath(options.input), ignored)) {
      ahead.emplace(input);
    }
    formats::ImportReader reader = run.Reader(input, ahead ? &*ahead : nullptr, options.format);
    reader.encoding = options.encoding;
    formats::ReadImportRows(reader, &inputErrors);
    run.StopExportTexts();
  }  // the input's reads have ended before its failure is looked at
  if (input.ReportedFailure(streams) ||
      ReportedReadFailure(options.path, run.readFailure(), streams)) {
    ReportNotes(run.batch(), streams);
    return kNotDone;
  }
  // A new version that cannot be written ends the reading early: what the
  // rows it cut short would say is no refusal, and the failure is told.
  if (!run.batch().failed() && (run.batch().refused() || !inputErrors.empty())) {
    ReportNotes(run.batch(), streams);
    ReportBatchErrors(streams, source, run.batch().refusals(), inputErrors);
    return kRefusedOrFound;
  }
  return FinishBatch(run.batch(), *file, options.path, options.dryRun, options.backup,
                     options.quiet, streams);
}

}  // namespace cli
