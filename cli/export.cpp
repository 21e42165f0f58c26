// export: every record, or a range, as CSV or JSON, one record at a time.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/record_blocks.h"
#include "cli/record_lines.h"
#include "cli/record_numbers.h"
#include "cli/record_text.h"
#include "roster/player_layout.h"

namespace cli {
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
};

constexpr ExportForm kForms[] = {
    {ExportFormat::kCsv, AppendCsvHeader,
     [](char* out, std::int64_t number, bool, const unsigned char* record,
        const RecordTextOptions& options) { return WriteCsvRecord(out, number, record, options); },
     [](std::string&, bool) {}},
    {ExportFormat::kJson, [](std::string& out) { out += '['; },
     [](char* out, std::int64_t number, bool first, const unsigned char* record,
        const RecordTextOptions& options) {
       if (!first) {
         *out++ = ',';
       }
       *out++ = '\n';
       return WriteJsonRecord(out, number, record, options);
     },
     [](std::string& out, bool any) { out += any ? "\n]\n" : "]\n"; }},
    {ExportFormat::kLines, [](std::string&) {},
     [](char* out, std::int64_t number, bool, const unsigned char* record,
        const RecordTextOptions&) {
       // Batches are formatted on several threads.
       thread_local std::string lines;
       lines.clear();
       AppendRecordLines(lines, number, record);
       return std::copy(lines.begin(), lines.end(), out);
     },
     [](std::string&, bool) {}},
};

const ExportForm& FormOf(ExportFormat format) {
  for (const ExportForm& form : kForms) {
    if (form.format == format) {
      return form;
    }
  }
  return kForms[0];
}

// A run of records read with one read and formatted by one thread.
struct Batch {
  static constexpr int kRecords = 1024;
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kRecords * roster::kRecordSize);
  // Room for the longest text of every record; only what is written is ever touched.
  std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(
      static_cast<std::size_t>(kRecords) * kLongestRecordText);
  std::size_t length = 0;
  std::int64_t first = 0;
  int records = 0;
};

void FormatBatch(Batch& batch, const ExportForm& form, std::int64_t rangeFirst,
                 const RecordTextOptions& options) {
  char* end = batch.text.get();
  for (int i = 0; i < batch.records; ++i) {
    const std::int64_t number = batch.first + i;
    end = form.record(end, number, number == rangeFirst,
                      batch.bytes.data() + static_cast<std::size_t>(i) * roster::kRecordSize,
                      options);
  }
  batch.length = static_cast<std::size_t>(end - batch.text.get());
}

// Sends the whole records of range, formatted a batch at a time on several
// threads and sent in order. Stops early where the file ends (it may have
// become shorter meanwhile), or where a read fails, with *error set.
void ExportRecords(const roster::RosterFile& file, RecordRange range, const ExportForm& form,
                   const RecordTextOptions& options, Output& output, std::string* error) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<Batch> batches(range.last - range.first + 1 > Batch::kRecords ? threads : 1);
  std::int64_t next = range.first;
  bool more = next <= range.last;
  while (more) {
    std::size_t used = 0;
    for (; used < batches.size() && more; ++used) {
      Batch& batch = batches[used];
      const int wanted =
          static_cast<int>(std::min<std::int64_t>(Batch::kRecords, range.last - next + 1));
      const int held = file.ReadAt((next - 1) * roster::kRecordSize, batch.bytes.data(),
                                   wanted * roster::kRecordSize, error);
      batch.first = next;
      batch.records = held / roster::kRecordSize;
      next += batch.records;
      more = error->empty() && batch.records == wanted && next <= range.last;
    }
    if (!error->empty()) {
      return;
    }
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < used; ++i) {
      try {
        workers.emplace_back(FormatBatch, std::ref(batches[i]), std::cref(form), range.first,
                             std::cref(options));
      } catch (const std::system_error&) {
        FormatBatch(batches[i], form, range.first, options);  // no thread to be had
      }
    }
    FormatBatch(batches[0], form, range.first, options);
    for (std::thread& worker : workers) {
      worker.join();
    }
    for (std::size_t i = 0; i < used; ++i) {
      output.SendBytes(std::string_view(batches[i].text.get(), batches[i].length));
    }
  }
}

}  // namespace

void WriteExport(const roster::RosterFile& file, const ExportOptions& options, RecordRange range,
                 Output& output, std::string* readError) {
  std::string& text = output.text();
  const ExportForm& form = FormOf(options.format);
  if (options.byteOrderMark) {
    text += "\xEF\xBB\xBF";
  }
  form.begin(text);
  output.SendWhenFull();
  ExportRecords(file, range, form, RecordTextOptions{options.words}, output, readError);
  if (readError->empty()) {
    form.end(text, range.last >= range.first);
  }
}

int RunExport(const ExportOptions& options, const Streams& streams) {
  std::optional<roster::RosterFile> file = OpenForReading(options.path, streams);
  if (!file) {
    return 1;
  }
  const std::int64_t count = roster::RecordCount(*file);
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
    if (std::filesystem::equivalent(options.output, options.path, ignored)) {
      ReportError(streams, options.output + ": is the roster itself; export to another file");
      return 1;
    }
    target = std::fopen(options.output.c_str(), "wb");
    if (target == nullptr) {
      ReportError(streams, options.output + ": cannot be written: " + std::strerror(errno));
      return 1;
    }
  }
  Output output(target, toFile ? options.output : "standard output");
  std::string readError;
  WriteExport(*file, options, range, output, &readError);
  if (ReportedReadFailure(options.path, readError, streams)) {
    if (toFile) {
      std::fclose(target);
      std::remove(options.output.c_str());
    }
    return 1;
  }
  std::string error;
  bool written = output.Finish(&error);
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
