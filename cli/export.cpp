// export: every record, or a range, as CSV or JSON, one record at a time.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/csv.h"
#include "cli/item_values.h"
#include "cli/output.h"
#include "cli/record_blocks.h"
#include "cli/text_form.h"
#include "roster/code_page.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

void AppendCsvRecord(std::string& out, std::int64_t number, const unsigned char* record) {
  AppendNumber(out, number);
  for (const roster::Item& item : roster::Items()) {
    out += ',';
    if (roster::IsText(item)) {
      AppendCsvField(out, ItemText(item, record));
    } else {
      AppendNumber(out, roster::ItemValue(item, record, roster::kRecordSize));
    }
  }
  out += "\r\n";
}

void AppendJsonRecord(std::string& out, std::int64_t number, const unsigned char* record) {
  out += "{\"record\":";
  AppendNumber(out, number);
  for (const roster::Item& item : roster::Items()) {
    out += ",\"";
    out += item.name;
    out += "\":";
    if (roster::IsText(item)) {
      AppendJsonString(out, ItemText(item, record));
    } else {
      AppendNumber(out, roster::ItemValue(item, record, roster::kRecordSize));
    }
  }
  out += '}';
}

}  // namespace

std::optional<RecordRange> ParseRecordRange(const std::string& text) {
  const char* const end = text.data() + text.size();
  RecordRange range;
  const auto first = std::from_chars(text.data(), end, range.first);
  if (first.ec != std::errc() || range.first < 1) {
    return std::nullopt;
  }
  if (first.ptr == end) {
    range.last = range.first;
    return range;
  }
  if (*first.ptr != '-') {
    return std::nullopt;
  }
  const auto last = std::from_chars(first.ptr + 1, end, range.last);
  if (last.ec != std::errc() || last.ptr != end || range.last < range.first) {
    return std::nullopt;
  }
  return range;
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
      ReportError(streams, options.path + ": no record " + std::to_string(range.last) +
                               ", the file holds " + std::to_string(count) +
                               (count == 1 ? " record" : " records"));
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
  std::string& text = output.text();
  const bool csv = options.format == ExportFormat::kCsv;
  if (csv) {
    text += "record";
    for (const roster::Item& item : roster::Items()) {
      text += ',';
      text += item.name;
    }
    text += "\r\n";
  } else {
    text += '[';
  }
  RecordBlocks blocks(*file, range.first);
  int held = 0;
  while (blocks.record() < range.last) {
    const unsigned char* record = blocks.Next(&held);
    if (record == nullptr || held < roster::kRecordSize) {
      break;  // the file became shorter meanwhile
    }
    if (csv) {
      AppendCsvRecord(text, blocks.record(), record);
    } else {
      text += blocks.record() == range.first ? "\n" : ",\n";
      AppendJsonRecord(text, blocks.record(), record);
    }
    output.SendWhenFull();
  }
  if (!csv) {
    text += range.last >= range.first ? "\n]\n" : "]\n";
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
