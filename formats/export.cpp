#include "formats/export.h"

#include <algorithm>
#include <vector>

#include "formats/formatted_batches.h"
#include "formats/record_lines.h"
#include "formats/record_text.h"
#include "roster/player_layout.h"

namespace formats {
namespace {

// What differs between the formats: what comes before the records, between
// them and after them. A new format is one more row.
struct ExportForm {
  ExportFormat format;
  void (*begin)(std::string& out);
  // Writes one record into out, which has room for kLongestRecordText bytes.
  char* (*record)(char* out, std::int64_t number, bool first, const unsigned char* record,
                  const RecordTextOptions& options);
  void (*end)(std::string& out, bool any);
  // The most worker threads that format: past them a quick format's
  // workers only wait for the writes and take memory and time from them.
  unsigned workers;
};

constexpr ExportForm kForms[] = {
    {ExportFormat::kCsv, AppendCsvHeader,
     [](char* out, std::int64_t number, bool, const unsigned char* record,
        const RecordTextOptions& options) { return WriteCsvRecord(out, number, record, options); },
     [](std::string&, bool) {}, 4},
    {ExportFormat::kJson, [](std::string& out) { out += '['; },
     [](char* out, std::int64_t number, bool first, const unsigned char* record,
        const RecordTextOptions& options) {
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
// With keep, only the records it keeps, none of them first: which is
// first is known only once the batches are in order.
void FormatBatch(RecordBatch& batch, const ExportForm& form, std::int64_t rangeFirst,
                 const RecordTextOptions& options,
                 const std::function<bool(const unsigned char*)>& keep) {
  char* const start = batch.Scratch(kLongestRecordText);
  char* end = start;
  for (int i = 0; i < batch.records; ++i) {
    const std::int64_t number = batch.first + i;
    if (keep && !keep(batch.Record(i))) {
      continue;
    }
    end = form.record(end, number, !keep && number == rangeFirst, batch.Record(i), options);
  }
  batch.result = std::string_view(start, static_cast<std::size_t>(end - start));
}

// Sends the batches on in order, the first record that JSON holds without
// the comma before it; whether any record was kept.
bool WriteKeptRecords(const store::RosterFile& file, RecordRange range,
                      const std::function<void(RecordBatch&)>& format, ExportFormat exportFormat,
                      Output& output, std::string* readError, unsigned workers) {
  FormattedBatches batches(file, range, format, workers);
  bool any = false;
  while (const RecordBatch* batch = output.failed() ? nullptr : batches.Next(readError)) {
    std::string_view result = batch->result;
    if (result.empty()) {
      continue;
    }
    if (!any && exportFormat == ExportFormat::kJson) {
      result.remove_prefix(1);  // the comma
    }
    any = true;
    output.text() += result;
    output.SendWhenFull();
  }
  return any;
}

}  // namespace

void WriteExport(const store::RosterFile& file, const ExportStyle& options, RecordRange range,
                 Output& output, std::string* readError) {
  std::string& text = output.text();
  const ExportForm& form = FormOf(options.format);
  if (options.byteOrderMark) {
    text += "\xEF\xBB\xBF";
  }
  form.begin(text);
  output.SendWhenFull();
  const RecordTextOptions textOptions{options.words};
  const auto format = [&](RecordBatch& batch) {
    FormatBatch(batch, form, range.first, textOptions, options.keep);
  };
  bool any = range.last >= range.first;
  if (options.keep) {
    any = WriteKeptRecords(file, range, format, options.format, output, readError, form.workers);
  } else {
    FormatRecordBatches(file, range, format, output, readError, form.workers);
  }
  if (readError->empty()) {
    form.end(text, any);
  }
  const std::int64_t whole = store::RecordCount(file);
  if (options.format == ExportFormat::kLines && readError->empty() && range.last >= whole) {
    unsigned char partial[roster::kRecordSize];
    const int count =
        file.ReadAt(whole * roster::kRecordSize, partial, roster::kRecordSize - 1, readError);
    if (count > 0 && readError->empty()) {
      AppendPartialRecordLine(text, whole + 1, partial, count);
    }
  }
}

}  // namespace formats
