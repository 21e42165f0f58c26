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
#include "formats/formatted_batches.h"
#include "formats/output.h"
#include "formats/record_lines.h"
#include "formats/record_numbers.h"
#include "formats/record_text.h"
#include "roster/player_layout.h"
#include "store/named_files.h"

namespace cli {

int RunExport(const ExportOptions& options, const Streams& streams) {
  const std::optional<std::vector<batch::Condition>> where =
      ReadConditions(options.where, "export", streams);
  if (!where) {
    return kNotDone;
  }
  std::optional<store::RosterFile> file = OpenForReading(options.path, streams);
  if (!file) {
    return kNotDone;
  }
  const std::int64_t count = store::RecordCount(*file);
  formats::RecordRange range{1, count};
  if (options.records) {
    range = *options.records;
    if (range.last > count) {
      ReportError(streams, options.path + ": " + formats::NoRecordMessage(range.last, count));
      return kNotDone;
    }
  }

  const bool toFile = !options.output.empty() && options.output != "-";
  std::FILE* target = streams.out;
  if (toFile) {
    std::error_code ignored;
    if (std::filesystem::equivalent(store::FileSystemPath(options.output),
                                    store::FileSystemPath(options.path), ignored)) {
      ReportError(streams, options.output + ": is the roster itself; export to another file");
      return kNotDone;
    }
    target = store::OpenNamedFile(options.output, "wb");
    if (target == nullptr) {
      ReportError(streams, options.output + ": cannot be written: " + std::strerror(errno));
      return kNotDone;
    }
  }
  formats::Output output(target, toFile ? options.output : "standard output");
  std::string readError;
  formats::ExportStyle style{options.format, options.byteOrderMark, options.words};
  if (!where->empty()) {
    style.keep = [&where](const unsigned char* record) { return MeetsAll(*where, record); };
  }
  formats::WriteExport(*file, style, range, output, &readError);
  if (ReportedReadFailure(options.path, readError, streams)) {
    if (toFile) {
      std::fclose(target);
      std::error_code ignored;
      std::filesystem::remove(store::FileSystemPath(options.output), ignored);
    }
    return kNotDone;
  }
  std::string error;
  bool written = output.Finish(&error);
  if (toFile && std::fclose(target) != 0 && written) {
    error = options.output + ": cannot be written: " + std::strerror(errno);
    written = false;
  }
  if (!written) {
    ReportError(streams, error);
    return kNotDone;
  }
  return kDone;
}

}  // namespace cli
