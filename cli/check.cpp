// check: what in a roster the editors would refuse or the game may trip on.

#include <cstdio>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/item_values.h"
#include "cli/output.h"
#include "cli/record_blocks.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// Appends a line for each finding in one whole record; true if there was one.
bool CheckRecord(std::string& out, const std::string& path, std::int64_t number,
                 const unsigned char* record) {
  bool found = false;
  const auto report = [&](const roster::Item& item, const std::string& what) {
    out += path + ": record " + std::to_string(number) + ", " + item.name + ": " + what + "\n";
    found = true;
  };
  const roster::PlayerRecord loaded = roster::DecodePlayerRecord(record, kRecordSize);
  for (const roster::Item& item : roster::Items()) {
    if (roster::IsText(item)) {
      const std::string bytes = roster::ItemTextBytes(item, record, kRecordSize);
      if (bytes.size() > static_cast<std::size_t>(item.longest)) {
        report(item,
               "no zero byte ends it within its " + std::to_string(item.text.capacity) + " bytes");
      }
      for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          char what[40];
          std::snprintf(what, sizeof what, "holds the control byte 0x%02X", byte);
          report(item, what);
          break;
        }
      }
      continue;
    }
    // Compared as the editor compares an entry: the weight without its 100.
    const std::optional<std::int32_t> limit = roster::EntryLimit(item, loaded);
    const int offset = roster::ShownItemValue(item, 0);
    const int value = roster::ItemValue(item, record, kRecordSize);
    if (limit && value - offset > *limit) {
      report(item, std::to_string(value) + " is above " + std::to_string(*limit + offset) +
                       LimitNote(item));
    }
  }
  return found;
}

}  // namespace

int RunCheck(const std::string& path, const Streams& streams) {
  std::optional<roster::RosterFile> file = OpenForReading(path, streams);
  if (!file) {
    return kTrouble;
  }
  Output output(streams.out, "standard output");
  RecordBlocks blocks(*file);
  bool found = false;
  int held = 0;
  while (const unsigned char* record = blocks.Next(&held)) {
    if (held < kRecordSize) {
      output.text() += path + ": " + std::to_string(held) + " bytes after record " +
                       std::to_string(blocks.record() - 1) + " are not a whole record\n";
      found = true;
      break;
    }
    found = CheckRecord(output.text(), path, blocks.record(), record) || found;
    output.SendWhenFull();
  }
  if (!FinishOutput(output, streams)) {
    return kTrouble;
  }
  return found ? 1 : 0;
}

}  // namespace cli
