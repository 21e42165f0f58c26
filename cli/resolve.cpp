// resolve: the rows of a merge's conflict file, each settled as its take
// column says, planned as one batch (the checks of import) and written as
// one new version of the roster; the rows left without a take stay in the
// conflict file, which goes once none is left.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "batch/batch.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/csv.h"
#include "formats/entry_lines.h"
#include "formats/import_rows.h"
#include "formats/item_values.h"
#include "formats/record_numbers.h"
#include "store/named_files.h"
#include "store/roster_file.h"

namespace cli {
namespace {

constexpr std::string_view kConflictsEnd = ".conflicts.csv";

// A row of the conflict file, as written.
struct ConflictRow {
  int line = 0;
  std::string record, item, base, ours, theirs, take;
};

// What a row asks of its record.
struct Settling {
  std::vector<std::string> values;  // kept for the assignments' views
  std::vector<batch::Assignment> assignments;
  std::vector<batch::RawBytes> raw;
  int line = 0;  // the first row's
};

// The whole file; nothing after a message.
std::optional<std::string> ReadWholeFile(const std::string& path, const Streams& streams) {
  std::FILE* file = store::OpenNamedFile(path, "rb");
  if (file == nullptr) {
    ReportError(streams, path + ": cannot be read: " + std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 14];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    ReportError(streams, path + ": cannot be read");
    return std::nullopt;
  }
  return text;
}

// The rows of the conflict file; false with the errors of its form.
bool ReadRows(const std::string& text, std::vector<ConflictRow>& rows,
              std::vector<std::string>& errors) {
  return formats::ParseImportRows(
      text, formats::InputFormat::kCsv,
      [&](const formats::ImportRow& row) {
        ConflictRow kept;
        kept.line = row.line;
        kept.record = row.record;
        std::string* const columns[] = {&kept.item, &kept.base, &kept.ours, &kept.theirs,
                                        &kept.take};
        const char* const names[] = {"item", "base", "ours", "theirs", "take"};
        for (const formats::ImportCell& cell : row.cells) {
          for (int i = 0; i < 5; ++i) {
            if (cell.name == names[i]) {
              *columns[i] = cell.value;
            }
          }
        }
        rows.push_back(std::move(kept));
      },
      &errors);
}

// "bytes 62-63" or "byte 62" as first and last; false for anything else.
bool ParseByteRange(const std::string& item, int* first, int* last) {
  const std::string_view text = item;
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos ||
      (text.substr(0, space) != "bytes" && text.substr(0, space) != "byte")) {
    return false;
  }
  const std::string_view range = text.substr(space + 1);
  const std::size_t dash = range.find('-');
  const std::optional<std::int64_t> a = formats::ParseRecordNumber(range.substr(0, dash));
  const std::optional<std::int64_t> b =
      dash == std::string_view::npos ? a : formats::ParseRecordNumber(range.substr(dash + 1));
  const bool zero = range.substr(0, dash) == "0";
  if ((!a && !zero) || !b || (a && *b < *a)) {
    return false;
  }
  *first = a ? static_cast<int>(*a) : 0;
  *last = static_cast<int>(*b);
  return true;
}

// Hexadecimal digits as bytes; nothing for anything else.
std::optional<std::string> ParseHex(std::string_view hex) {
  const auto digit = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// The value a take stands for.
const std::string& TakenValue(const ConflictRow& row) {
  return row.take == "ours"     ? row.ours
         : row.take == "theirs" ? row.theirs
         : row.take == "base"   ? row.base
                                : row.take;
}

// Adds what row asks to settlings, or a refusal to batch.
void SettleRow(const ConflictRow& row, const std::string& source,
               std::map<std::int64_t, Settling>& settlings, batch::Batch& batch) {
  const std::string where = source + ":" + std::to_string(row.line) + ": ";
  const std::optional<std::int64_t> number = formats::ParseRecordNumber(row.record);
  const roster::Item* item = formats::FindItemByName(row.item, false);
  int first = 0;
  int last = 0;
  if (!number || (item == nullptr && !ParseByteRange(row.item, &first, &last))) {
    // A whole record's conflict: ours is in the roster already.
    if (row.take != "ours") {
      batch.Refuse(where + "record " + row.record + ": " + row.item +
                   "; take ours here, or merge again with --theirs or --append both");
    }
    return;
  }
  Settling& settling = settlings[*number];
  settling.line = settling.line != 0 ? settling.line : row.line;
  if (item != nullptr) {
    settling.values.push_back(TakenValue(row));
    return;
  }
  const std::optional<std::string> bytes = ParseHex(TakenValue(row));
  if (!bytes || static_cast<int>(bytes->size()) != last - first + 1) {
    batch.Refuse(where + "record " + row.record + ", " + row.item + ": \"" + TakenValue(row) +
                 "\" is not " + std::to_string(last - first + 1) + " bytes in hexadecimal");
    return;
  }
  settling.raw.push_back({first, *bytes});
}

// The assignments of the item rows of one record, in row order.
void Assign(const std::vector<const ConflictRow*>& rows, Settling& settling) {
  std::size_t value = 0;
  for (const ConflictRow* row : rows) {
    if (const roster::Item* item = formats::FindItemByName(row->item, false)) {
      settling.assignments.push_back({item, settling.values[value++]});
    }
  }
}

// The rows left, as the conflict file holds them; empty for none.
std::string LeftRows(const std::vector<ConflictRow>& rows) {
  std::string text;
  for (const ConflictRow& row : rows) {
    if (!row.take.empty()) {
      continue;
    }
    text += text.empty() ? std::string(formats::kConflictHeader) : "";
    for (const std::string* cell : {&row.record, &row.item, &row.base, &row.ours, &row.theirs}) {
      formats::AppendCsvField(text, *cell);
      text += ',';
    }
    text += '\n';
  }
  return text;
}

// Puts the rows left in the conflict file, or removes it; false after a message.
bool KeepLeftRows(const std::string& path, const std::string& left, const Streams& streams) {
  std::string error;
  if (left.empty()) {
    std::error_code removeError;
    std::filesystem::remove(store::FileSystemPath(path), removeError);
    if (removeError) {
      ReportError(streams, path + ": cannot be removed: " + removeError.message());
    }
    return !removeError;
  }
  std::optional<store::FileReplacement> file = store::BeginFileReplacement(path, &error);
  if (!file || !file->Write(left, &error) || !file->Commit("", &error)) {
    ReportError(streams, error);
    return false;
  }
  return true;
}

// The roster a conflict file belongs to; empty after a message.
std::string RosterOf(const ResolveOptions& options, const Streams& streams) {
  if (!options.path.empty()) {
    return options.path;
  }
  if (!options.conflicts.ends_with(kConflictsEnd)) {
    ReportError(streams, "resolve: " + options.conflicts +
                             " does not end in .conflicts.csv; name the roster with -f ROSTER");
    return "";
  }
  return options.conflicts.substr(0, options.conflicts.size() - kConflictsEnd.size());
}

}  // namespace

int RunResolve(const ResolveOptions& options, const Streams& streams) {
  const std::string path = RosterOf(options, streams);
  const std::optional<std::string> text =
      path.empty() ? std::nullopt : ReadWholeFile(options.conflicts, streams);
  if (!text) {
    return kNotDone;
  }
  std::vector<ConflictRow> rows;
  std::vector<std::string> formErrors;
  formats::InputErrors inputErrors;
  if (!ReadRows(*text, rows, formErrors)) {
    for (std::string& error : formErrors) {
      inputErrors.Add(std::move(error));
    }
  }
  std::optional<store::RosterFile> file = OpenForChanging(path, streams);
  if (!file) {
    return kNotDone;
  }
  batch::Batch batch;
  std::map<std::int64_t, Settling> settlings;
  std::map<std::int64_t, std::vector<const ConflictRow*>> byRecord;
  for (const ConflictRow& row : rows) {
    if (!row.take.empty()) {
      SettleRow(row, options.conflicts, settlings, batch);
      byRecord[formats::ParseRecordNumber(row.record).value_or(0)].push_back(&row);
    }
  }
  for (auto& [number, settling] : settlings) {
    Assign(byRecord[number], settling);
    unsigned char record[roster::kRecordSize];
    if (!ReadWholeRecord(*file, path, number, record, streams)) {
      return kRefusedOrFound;
    }
    batch.Plan(number, record, settling.assignments,
               options.conflicts + ":" + std::to_string(settling.line) + ": ", settling.raw);
  }
  if (batch.refused() || !inputErrors.empty()) {
    ReportBatchErrors(streams, options.conflicts, batch.refusals(), inputErrors);
    return kRefusedOrFound;
  }
  const batch::Written written = batch::WriteNewVersion(batch, *file, path, options.backup);
  for (const std::string& note : written.notes) {
    ReportError(streams, note);
  }
  if (!written.error.empty()) {
    ReportError(streams, written.error);
    return kNotDone;
  }
  ReportChanges(streams, written.items, written.records, written.backupPath);
  const std::string left = LeftRows(rows);
  if (!KeepLeftRows(options.conflicts, left, streams)) {
    return kNotDone;
  }
  if (!left.empty()) {
    const auto count = std::count(left.begin(), left.end(), '\n') - 1;
    ReportError(streams, std::to_string(count) + (count == 1 ? " conflict" : " conflicts") +
                             " left in " + options.conflicts + ": fill in take");
    return kRefusedOrFound;
  }
  return kDone;
}

}  // namespace cli
