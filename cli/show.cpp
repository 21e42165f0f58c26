// list, show and get: the records of the file for people to read.

#include "cli/command_support.h"
#include "cli/commands.h"
#include "console/console.h"
#include "console/terminal.h"
#include "formats/item_values.h"
#include "formats/output.h"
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

int RunList(const std::string& path, const Streams& streams) {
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
  std::optional<store::RosterFile> file = OpenForReading(path, streams);
  if (!file) {
    return kNotDone;
  }
  unsigned char bytes[kRecordSize];
  if (!ReadWholeRecord(*file, path, record, bytes, streams)) {
    return kNotDone;
  }
  formats::Output output(streams.out, "standard output");
  for (const std::string& name : names) {
    const roster::Item* item = formats::FindItemByName(name, true);
    if (item == nullptr) {
      ReportError(streams, "halvorsquint-roster: get: no item " + formats::Quoted(name) +
                               "; the items: halvorsquint-roster items");
      return kNotDone;
    }
    formats::AppendItemValue(output.text(), *item, bytes);
    output.text() += '\n';
  }
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  return kDone;
}

}  // namespace cli
