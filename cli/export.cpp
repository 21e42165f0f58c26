// export: every record, or a range, as CSV or JSON, one record at a time.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/record_batches.h"
#include "cli/record_lines.h"
#include "cli/record_numbers.h"
#include "cli/record_text.h"
#include "roster/named_files.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

// What differs between the formats: what comes before the records, between
// them and after them. A new format is one more row.
struct ExportForm {
  ExportFormat format;
  // Called once, before any batch, so its text is written even when the range holds no record.
  void (*begin)(std::string& out);
  // Writes one record into out, which has room for kLongestRecordText bytes.
  char* (*record)(char* out, std::int64_t number, bool first, const unsigned char* record,
                  const RecordTextOptions& options);
  // The second argument tells whether the range held a record at all. It is not called after a
  // failed read.
  void (*end)(std::string& out, bool any);
  // The most worker threads that format: past them a quick format's
  // workers only wait for the writes and take memory and time from them.
  unsigned workers;
};

// FormOf falls back to the first row, so the order matters there: CSV has to stay first.
constexpr ExportForm kForms[] = {
    {ExportFormat::kCsv, AppendCsvHeader,
     [](char* out, std::int64_t number, bool, const unsigned char* record,
        const RecordTextOptions& options) { return WriteCsvRecord(out, number, record, options); },
     [](std::string&, bool) {}, 4},
    {ExportFormat::kJson, [](std::string& out) { out += '['; },
     [](char* out, std::int64_t number, bool first, const unsigned char* record,
        const RecordTextOptions& options) {
       // The comma goes before a record, not after it, so a batch can be formatted without knowing
       // whether another one follows.
       if (!first) {
         *out++ = ',';
       }
       *out++ = '\n';
       return WriteJsonRecord(out, number, record, options);
     },
     [](std::string& out, bool any) { out += any ? "\n]\n" : "]\n"; }, 4},
    {ExportFormat::kLines, [](std::string&) {},
     [](char* out, std::int64_t number, bool, const unsigned char* record,
        const RecordTextOptions&) {
       // Batches are formatted on several threads.
       thread_local std::string lines;
       // The string outlives the call on its thread. Without this, the lines of earlier records
       // would be written again.
       lines.clear();
       AppendRecordLines(lines, number, record);
       return std::copy(lines.begin(), lines.end(), out);
     },
     [](std::string&, bool) {}, 8},
};

const ExportForm& FormOf(ExportFormat format) {
  for (const ExportForm& form : kForms) {
    if (form.format == format) {
      return form;
    }
  }
  return kForms[0];
}

// Formats a batch into its scratch.
void FormatBatch(RecordBatch& batch, const ExportForm& form, std::int64_t rangeFirst,
                 const RecordTextOptions& options) {
  // The records are packed end to end: each call returns where its text stops, and the next record
  // starts there.
  char* const start = batch.Scratch(kLongestRecordText);
  char* end = start;
  for (int i = 0; i < batch.records; ++i) {
    const std::int64_t number = batch.first + i;
    // The comparison is with the start of the whole range, not of the batch, so the first record
    // of a later batch still gets its separator.
    end = form.record(end, number, number == rangeFirst, batch.Record(i), options);
  }
  // This is a view into the batch's scratch, not a copy, and holds only as long as the scratch is
  // left alone.
  batch.result = std::string_view(start, static_cast<std::size_t>(end - start));
}

}  // namespace

// A failed read is left in readError for the caller, and by then part of the text may already have
// been sent.
void WriteExport(const roster::RosterFile& file, const ExportOptions& options, RecordRange range,
                 Output& output, std::string* readError) {
  std::string& text = output.text();
  const ExportForm& form = FormOf(options.format);
  // The UTF-8 byte order mark counts only as the very first bytes, so it goes before the form's
  // own beginning.
  if (options.byteOrderMark) {
    text += "\xEF\xBB\xBF";
  }
  form.begin(text);
  output.SendWhenFull();
  const RecordTextOptions textOptions{options.words};
  FormatRecordBatches(
      file, range, [&](RecordBatch& batch) { FormatBatch(batch, form, range.first, textOptions); },
      output, readError, form.workers);
  if (readError->empty()) {
    // An empty roster gives the range 1 to 0, so any is false and JSON comes out as "[]" on one
    // line.
    form.end(text, range.last >= range.first);
  }
  const std::int64_t whole = roster::RecordCount(file);
  // Bytes after the last whole record are shown only by the lines format, and only when the range
  // reaches the file's end. With 3 whole records and 10 bytes more, those 10 are told as record 4;
  // a range of 1 to 2 leaves them out.
  if (options.format == ExportFormat::kLines && readError->empty() && range.last >= whole) {
    unsigned char partial[roster::kRecordSize];
    const int count =
        file.ReadAt(whole * roster::kRecordSize, partial, roster::kRecordSize - 1, readError);
    if (count > 0 && readError->empty()) {
      AppendPartialRecordLine(text, whole + 1, partial, count);
    }
  }
}

int RunExport(const ExportOptions& options, const Streams& streams) {
  std::optional<roster::RosterFile> file = OpenForReading(options.path, streams);
  if (!file) {
    return 1;
  }
  const std::int64_t count = roster::RecordCount(*file);
  // Both ends are included, so a file without a whole record gives 1 to 0, an empty range.
  RecordRange range{1, count};
  if (options.records) {
    range = *options.records;
    if (range.last > count) {
      ReportError(streams, options.path + ": " + NoRecordMessage(range.last, count));
      return 1;
    }
  }

  const bool toFile = !options.output.empty() && options.output != "-";
  std::FILE* target = streams.out;
  if (toFile) {
    std::error_code ignored;
    // This has to come before the output is opened, since "wb" would empty the roster. It compares
    // the files themselves, so another spelling of the path is caught too. An output that does not
    // exist yet compares as different.
    if (std::filesystem::equivalent(roster::FileSystemPath(options.output),
                                    roster::FileSystemPath(options.path), ignored)) {
      ReportError(streams, options.output + ": is the roster itself; export to another file");
      return 1;
    }
    target = roster::OpenNamedFile(options.output, "wb");
    if (target == nullptr) {
      ReportError(streams, options.output + ": cannot be written: " + std::strerror(errno));
      return 1;
    }
  }
  Output output(target, toFile ? options.output : "standard output");
  std::string readError;
  WriteExport(*file, options, range, output, &readError);
  // A partial export must not pass for a whole one, so the file is closed and then removed. What
  // went to standard output cannot be taken back.
  if (ReportedReadFailure(options.path, readError, streams)) {
    if (toFile) {
      std::fclose(target);
      std::error_code ignored;
      std::filesystem::remove(roster::FileSystemPath(options.output), ignored);
    }
    return 1;
  }
  std::string error;
  bool written = output.Finish(&error);
  // The file is closed even when Finish failed, and the earlier error is then kept. Closing can
  // itself fail, as buffered bytes may reach the disk only now.
  if (toFile && std::fclose(target) != 0 && written) {
    error = options.output + ": cannot be written: " + std::strerror(errno);
    written = false;
  }
  if (!written) {
    ReportError(streams, error);
    return 1;
  }
  return 0;
}

}  // namespace cli
