// list, show and get: the records of the file for people to read.

#include "cli/command_support.h"
#include "cli/commands.h"
#include "console/console.h"
#include "console/terminal.h"
#include "formats/item_values.h"
#include "formats/output.h"
#include "formats/record_numbers.h"
#include "formats/record_text.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "sheet/derived_stats.h"
#include "sheet/game_code_page.h"
#include "sheet/player_sheet.h"
#include "store/record_blocks.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// A terminal that only prints: the sheet goes to standard output, and
// nothing is ever read. The console in front of it sends the record's texts
// as UTF-8, like every other output of the tool.
class PrintingTerminal : public console::Terminal {
 public:
  explicit PrintingTerminal(formats::Output& output) : output_(output) {}
  void Write(std::string_view bytes) override { output_.text().append(bytes); }
  int ReadByte() override { return -1; }

 private:
  formats::Output& output_;
};

}  // namespace

int RunList(const std::string& path, const Streams& streams,
            const std::vector<std::string>& whereTexts) {
  const std::optional<std::vector<batch::Condition>> where =
      ReadConditions(whereTexts, "list", streams);
  if (!where) {
    return kNotDone;
  }
  std::optional<store::RosterFile> file = OpenForReading(path, streams);
  if (!file) {
    return kNotDone;
  }
  const roster::Item& firstName = *roster::FindItem("firstName");
  const roster::Item& lastName = *roster::FindItem("lastName");
  formats::Output output(streams.out, "standard output");
  store::RecordBlocks blocks(*file);
  int held = 0;
  while (const unsigned char* record = blocks.Next(&held)) {
    if (held < kRecordSize) {
      break;  // a partial record is no player
    }
    if (!MeetsAll(*where, record)) {
      continue;
    }
    std::string& text = output.text();
    text += std::to_string(blocks.record());
    text += ' ';
    text += formats::ItemText(firstName, record);
    text += ' ';
    text += formats::ItemText(lastName, record);
    text += '\n';
    output.SendWhenFull();
  }
  if (ReportedReadFailure(path, blocks.error(), streams) || !FinishOutput(output, streams)) {
    return kNotDone;
  }
  return kDone;
}

int RunShow(const std::string& path, std::int64_t number, const Streams& streams) {
  std::optional<store::RosterFile> file = OpenForReading(path, streams);
  if (!file) {
    return kNotDone;
  }
  unsigned char bytes[kRecordSize];
  if (!ReadWholeRecord(*file, path, number, bytes, streams)) {
    return kNotDone;
  }
  // The texts as the editor shows them: control bytes as "?", cut at the
  // width it reads.
  const roster::PlayerRecord record = roster::DecodePlayerRecord(bytes, kRecordSize);
  const sheet::DerivedStats stats = sheet::ComputeDerivedStats(record);
  formats::Output output(streams.out, "standard output");
  {
    PrintingTerminal terminal(output);
    console::Console console(terminal, &sheet::kGameCodePage);
    sheet::PrintMainSheet(console, record, stats);
  }
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  return kDone;
}

int RunGet(const std::string& path, std::int64_t record, const std::vector<std::string>& names,
           const Streams& streams) {
  return RunGet(GetOptions{path, record, std::nullopt, {}, names, false}, streams);
}

namespace {

// The items names name; nothing, after a message, for a name no item has.
std::optional<std::vector<const roster::Item*>> NamedItems(const std::vector<std::string>& names,
                                                           const Streams& streams) {
  std::vector<const roster::Item*> items;
  for (const std::string& name : names) {
    const roster::Item* item = formats::FindItemByName(name, true);
    if (item == nullptr) {
      ReportError(streams, "halvorsquint-roster: get: no item " + formats::Quoted(name) +
                               "; the items: halvorsquint-roster items");
      return std::nullopt;
    }
    items.push_back(item);
  }
  return items;
}

// The values of items of record number: "3 stamina 93 position C", or with
// alone one value a line.
void AppendValues(std::string& text, std::int64_t number, const unsigned char* record,
                  const std::vector<const roster::Item*>& items, bool alone,
                  const formats::RecordTextOptions& textOptions) {
  char value[formats::kLongestValueText];
  if (!alone) {
    text += std::to_string(number);
  }
  for (const roster::Item* item : items) {
    if (!alone) {
      text += ' ';
      text += item->name;
      text += ' ';
    }
    text.append(value,
                static_cast<std::size_t>(formats::ValueText(value, *item, record, textOptions)));
    if (alone) {
      text += '\n';
    }
  }
  if (!alone) {
    text += '\n';
  }
}

}  // namespace

int RunGet(const GetOptions& options, const Streams& streams) {
  const std::optional<std::vector<batch::Condition>> where =
      ReadConditions(options.where, "get", streams);
  if (!where) {
    return kNotDone;
  }
  const std::optional<std::vector<const roster::Item*>> items = NamedItems(options.names, streams);
  if (!items) {
    return kNotDone;
  }
  std::optional<store::RosterFile> file = OpenForReading(options.path, streams);
  if (!file) {
    return kNotDone;
  }
  const std::optional<formats::RecordRange> range =
      ChosenRecords(options.path, options.record, options.records, *file, streams);
  if (!range) {
    return kNotDone;
  }
  // One record by its number alone: a value a line, for scripts.
  const bool alone = options.record && options.where.empty();
  formats::Output output(streams.out, "standard output");
  store::RecordBlocks blocks(*file, range->first);
  int held = 0;
  while (const unsigned char* record = blocks.Next(&held)) {
    if (blocks.record() > range->last || held != kRecordSize) {
      break;
    }
    if (MeetsAll(*where, record)) {
      AppendValues(output.text(), blocks.record(), record, *items, alone, {options.words});
      output.SendWhenFull();
    }
  }
  if (ReportedReadFailure(options.path, blocks.error(), streams) ||
      !FinishOutput(output, streams)) {
    return kNotDone;
  }
  return kDone;
}

}  // namespace cli
