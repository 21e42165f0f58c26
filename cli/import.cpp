// import and set: new values for items of whole records, checked all
// first, then written as one new version of the file.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/item_values.h"
#include "cli/output.h"
#include "cli/record_diff.h"
#include "cli/record_numbers.h"
#include "cli/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "roster/roster_file.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

struct RecordChange {
  std::int64_t number;
  std::vector<roster::FieldWrite> writes;
};

// Puts the changes (in record order) into a new version of the file: the
// old file's bytes, copied a block at a time, with the writes applied.
bool WriteNewVersion(const roster::RosterFile& file, const std::string& path,
                     const std::vector<RecordChange>& changes, const std::string& backupPath,
                     std::string* error) {
  std::optional<roster::FileReplacement> replacement = roster::BeginFileReplacement(path, error);
  if (!replacement) {
    return false;
  }
  const std::int64_t length = file.Length();
  constexpr int kBlockRecords = 512;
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
      unsigned char* record = block.data() + (change->number - firstRecord) * kRecordSize;
      for (const roster::FieldWrite& write : change->writes) {
        roster::ApplyWrite(record, write);
      }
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

// Writes the changes, or with dryRun prints them as diff does.
int ApplyChanges(const roster::RosterFile& file, const std::string& path,
                 std::vector<RecordChange>& changes, bool dryRun, roster::BackupControl backup,
                 const Streams& streams) {
  std::sort(changes.begin(), changes.end(),
            [](const RecordChange& a, const RecordChange& b) { return a.number < b.number; });
  if (dryRun) {
    DiffWriter diff(DiffFormat::kText);
    Output output(streams.out, "standard output");
    for (const RecordChange& change : changes) {
      unsigned char before[kRecordSize];
      unsigned char after[kRecordSize];
      if (!ReadWholeRecord(file, path, change.number, before, streams)) {
        return 1;
      }
      std::memcpy(after, before, kRecordSize);
      for (const roster::FieldWrite& write : change.writes) {
        roster::ApplyWrite(after, write);
      }
      diff.CompareRecords(change.number, before, after);
      output.text() += diff.TakeOutput();
      output.SendWhenFull();
    }
    output.text() += diff.Finish();
    if (!FinishOutput(output, streams)) {
      return 1;
    }
    return 0;
  }
  if (changes.empty()) {
    return 0;  // the file stays as it is, not even its time changes
  }
  std::string error;
  const std::string backupPath = roster::BackupPathFor(path, backup);
  if (!WriteNewVersion(file, path, changes, backupPath, &error)) {
    ReportError(streams, error);
    return 1;
  }
  return 0;
}

bool ReadInput(const ImportOptions& options, const Streams& streams, std::string* text) {
  const bool standardInput = options.input == "-";
  std::FILE* in = standardInput ? streams.in : std::fopen(options.input.c_str(), "rb");
  if (in == nullptr) {
    ReportError(streams, options.input + ": cannot be read: " + std::strerror(errno));
    return false;
  }
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    text->append(chunk, got);
  }
  const bool failed = std::ferror(in) != 0;
  const int savedErrno = errno;
  if (!standardInput) {
    std::fclose(in);
  }
  if (failed) {
    ReportError(streams, options.input + ": cannot be read: " + std::strerror(savedErrno));
    return false;
  }
  return true;
}

}  // namespace

int RunImport(const ImportOptions& options, const Streams& streams) {
  std::string text;
  if (!ReadInput(options, streams, &text)) {
    return 1;
  }
  std::optional<roster::RosterFile> file = options.dryRun ? OpenForReading(options.path, streams)
                                                          : OpenForChanging(options.path, streams);
  if (!file) {
    return 1;
  }
  const std::string source = options.input == "-" ? "standard input" : options.input;
  const std::int64_t count = roster::RecordCount(*file);
  // Keyed by the rows' records, not sized by the file: a sparse file of
  // terabytes holds billions of records.
  std::unordered_map<std::int64_t, int> lineOfRecord;
  std::set<std::string> unknownNames;
  std::vector<std::string> errors;  // with the source and line before them
  std::vector<std::string> rowErrors;
  std::vector<Assignment> assignments;
  std::vector<RecordChange> changes;
  std::vector<const roster::Item*> itemAt;
  std::string readFailure;
  const auto onRow = [&](const ImportRow& row) {
    if (!readFailure.empty()) {
      return;
    }
    const std::string where = source + ":" + std::to_string(row.line) + ": ";
    const std::optional<std::int64_t> number = ParseRecordNumber(row.record);
    if (!number) {
      errors.push_back(where + "record " + Quoted(row.record) + " is not a record number");
      return;
    }
    if (*number < 1 || *number > count) {
      errors.push_back(where + NoRecordMessage(*number, count));
      return;
    }
    int& firstLine = lineOfRecord[*number];
    if (firstLine != 0) {
      errors.push_back(where + "record " + std::to_string(*number) + " twice (first on line " +
                       std::to_string(firstLine) + ")");
      return;
    }
    firstLine = row.line;
    assignments.clear();
    bool known = true;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const ImportCell& cell = row.cells[i];
      // Rows mostly name the same columns in the same order: the item found
      // for this place last time is tried first.
      if (i >= itemAt.size()) {
        itemAt.resize(i + 1, nullptr);
      }
      const roster::Item* item = itemAt[i] != nullptr && cell.name == itemAt[i]->name
                                     ? itemAt[i]
                                     : roster::FindItem(cell.name);
      itemAt[i] = item;
      if (item == nullptr) {
        known = false;
        if (unknownNames.insert(cell.name).second) {
          errors.push_back(where + "unknown column " + Quoted(cell.name));
        }
        continue;
      }
      assignments.push_back({item, cell.value});
    }
    if (!known) {
      return;
    }
    unsigned char record[kRecordSize];
    if (file->ReadAt((*number - 1) * kRecordSize, record, kRecordSize, &readFailure) !=
        kRecordSize) {
      return;
    }
    RecordChange change{*number, {}};
    rowErrors.clear();
    PlanRecordWrites(*number, record, assignments, &change.writes, &rowErrors);
    for (const std::string& error : rowErrors) {
      errors.push_back(where + error);
    }
    if (!change.writes.empty()) {
      changes.push_back(std::move(change));
    }
  };
  std::vector<std::string> inputErrors;
  ParseImportRows(text, options.format, onRow, &inputErrors);
  if (ReportedReadFailure(options.path, readFailure, streams)) {
    return 1;
  }
  for (const std::string& error : inputErrors) {
    errors.push_back(source + ":" + error.substr(error.find(' ') + 1));
  }
  if (!errors.empty()) {
    for (const std::string& error : errors) {
      ReportError(streams, error);
    }
    return 1;
  }
  return ApplyChanges(*file, options.path, changes, options.dryRun, options.backup, streams);
}

int RunSet(const std::string& path, std::int64_t record,
           const std::vector<std::string>& assignmentTexts, roster::BackupControl backup,
           const Streams& streams) {
  std::optional<roster::RosterFile> file = OpenForChanging(path, streams);
  if (!file) {
    return 1;
  }
  unsigned char bytes[kRecordSize];
  if (!ReadWholeRecord(*file, path, record, bytes, streams)) {
    return 1;
  }
  std::vector<Assignment> assignments;
  bool understood = true;
  for (const std::string& text : assignmentTexts) {
    const std::size_t equals = text.find('=');
    const roster::Item* item =
        equals == std::string::npos ? nullptr : FindItemByName(text.substr(0, equals), true);
    if (item == nullptr) {
      ReportError(streams, path + ": " + Quoted(text) + " is not NAME=VALUE with an item's name");
      understood = false;
      continue;
    }
    for (const Assignment& earlier : assignments) {
      if (earlier.item == item) {
        ReportError(streams, path + ": " + item->name + " is given twice");
        understood = false;
      }
    }
    assignments.push_back({item, std::string_view(text).substr(equals + 1)});
  }
  if (!understood) {
    return 1;
  }
  std::vector<RecordChange> changes(1, RecordChange{record, {}});
  std::vector<std::string> errors;
  PlanRecordWrites(record, bytes, assignments, &changes.front().writes, &errors);
  if (!errors.empty()) {
    for (const std::string& error : errors) {
      ReportError(streams, path + ": " + error);
    }
    return 1;
  }
  if (changes.front().writes.empty()) {
    changes.clear();
  }
  return ApplyChanges(*file, path, changes, false, backup, streams);
}

}  // namespace cli
