// The export's text: records as CSV, JSON or the lines form, written in
// record order on a few worker threads, for the export command and serve's
// downloads alike.
#pragma once

#include <functional>
#include <string>

#include "formats/output.h"
#include "formats/record_numbers.h"
#include "store/roster_file.h"

namespace formats {

// kLines: one line per field, the text git compares (formats/record_lines.h).
enum class ExportFormat { kCsv, kJson, kLines };

// How an export spells its records.
struct ExportStyle {
  ExportFormat format = ExportFormat::kCsv;
  bool byteOrderMark = false;  // the UTF-8 byte-order mark first, as Excel needs it
  bool words = false;          // codes as the sheet's words, not numbers
  // When set, only the records it keeps (it runs on several threads at once).
  std::function<bool(const unsigned char* record)> keep = nullptr;
};

// Records range.first to range.last (each within the file) as export
// writes them in style, into output. A read that fails stops it, with
// *readError set.
void WriteExport(const store::RosterFile& file, const ExportStyle& style, RecordRange range,
                 Output& output, std::string* readError);

}  // namespace formats
