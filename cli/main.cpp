// halvorsquint-roster: the whole roster file from the command line. Each
// command is one row of kCommands: its name, its help, the options it
// declares and the function that runs it.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/version.h"
#include "console/system_terminal.h"
#include "formats/record_numbers.h"
#include "store/named_files.h"
#include "store/roster_path.h"

namespace {

using cli::kDone;
using cli::kNotDone;
using cli::kRefusedOrFound;

// Everything a command line can say; each command's options fill their part.
struct Arguments {
  std::string path = store::kRosterFileName;
  std::int64_t record = 0;
  std::string firstWord;  // set: the record number, or with a selection the first assignment
  std::vector<std::string> words;
  std::vector<std::string> where;
  std::string format;
  std::string recordsText;
  std::string output;
  std::string input;
  bool dryRun = false;
  bool noBackup = false;
  std::string backup;  // --backup's CONTROL, "true" for the flag alone
  bool quiet = false;
  bool byteOrderMark = false;
  bool codeWords = false;
  int port = 0;
  bool noBrowser = false;
  bool readOnly = false;
  std::string before;
  std::string after;
  std::string base;
  bool oursWins = false;
  bool theirsWins = false;
  // add, copy, move, swap, remove
  std::string from;
  std::int64_t count = 0;
  std::int64_t templateRecord = 0;
  std::int64_t to = 0;
  bool force = false;
};

struct Command {
  const char* name;
  const char* help;
  void (*declare)(CLI::App& command, Arguments& arguments);
  int (*run)(const Arguments& arguments, const cli::Streams& streams);
  int failedStatus;  // when the system fails the command (out of memory)
};

// JSON for --format json, or without --format for a file named ".json"; else CSV.
bool WantsJson(const std::string& format, const std::string& fileName) {
  if (format.empty()) {
    return fileName.size() >= 5 && fileName.compare(fileName.size() - 5, 5, ".json") == 0;
  }
  return format == "json";
}

void AddFileOption(CLI::App& command, Arguments& arguments) {
  command.add_option("-f,--file", arguments.path, "The roster file")->capture_default_str();
}

// Reads N as every record number of the tool is, not as CLI11 reads an
// integer (which takes "+1" and "0x1"). For set, whose N is left out before
// a selection, a word with "=" passes as the first assignment.
CLI::Validator RecordNumberValidator(bool orAssignment) {
  return CLI::Validator(
      [orAssignment](std::string& text) {
        const std::optional<std::int64_t> number = formats::ParseRecordNumber(text);
        if (!number) {
          return orAssignment && text.find('=') != std::string::npos
                     ? std::string()
                     : "\"" + text + "\" is not a record number";
        }
        text = std::to_string(*number);
        return std::string();
      },
      "", "record number");
}

void AddRecordOption(CLI::App& command, Arguments& arguments) {
  command.add_option("N", arguments.record, "Record number, from 1")
      ->required()
      ->transform(RecordNumberValidator(false));
}

void AddBackupOptions(CLI::App& command, Arguments& arguments) {
  CLI::Option* backup =
      command
          .add_flag("--backup", arguments.backup,
                    "Keep the old file as CONTROL says: simple (FILE.bak, also without this "
                    "option), numbered (FILE.~1~, FILE.~2~, ...), existing (numbered if FILE "
                    "has numbered backups, else simple) or none; without CONTROL as "
                    "VERSION_CONTROL says, else existing")
          ->option_text("[=CONTROL]");
  command.add_flag("--no-backup", arguments.noBackup, "Do not keep the old file (--backup=none)")
      ->excludes(backup);
}

// The backup the command line asks for, or nothing after a message.
std::optional<store::BackupControl> ChosenBackup(const Arguments& arguments,
                                                 const cli::Streams& streams) {
  if (arguments.noBackup) {
    return store::BackupControl::kNone;
  }
  std::string error;
  const std::optional<store::BackupControl> control =
      cli::ChooseBackupControl(arguments.backup, std::getenv("VERSION_CONTROL"), &error);
  if (!control) {
    cli::ReportError(streams, "halvorsquint-roster: " + error);
  }
  return control;
}

// The commands that take items by name say where the names are.
void AddItemsFooter(CLI::App& command) {
  command.footer("The items, their names, values and words: halvorsquint-roster items");
}

void ReportBadRange(const std::string& text, const cli::Streams& streams) {
  cli::ReportError(streams,
                   "halvorsquint-roster: --records: " + text + " is not A-B or N with 1 <= A <= B");
}

void AddWhereOption(CLI::App& command, Arguments& arguments) {
  command
      .add_option("--where", arguments.where,
                  "Only records where NAME=VALUE (or !=, <, <=, >, >=; for a text ~ contains, "
                  "in any case); codes as words (position=C); repeat it, and every one must hold")
      ->allow_extra_args(false);
}

void DeclareList(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  AddWhereOption(command, arguments);
}

int RunList(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunList(arguments.path, streams, arguments.where);
}

void DeclareShow(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  AddRecordOption(command, arguments);
}

int RunShow(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunShow(arguments.path, arguments.record, streams);
}

// get N NAME..., or get --records A-B / --where NAME=VALUE with the names
// alone: N is then the first name.
void DeclareGet(CLI::App& command, Arguments& arguments) {
  AddItemsFooter(command);
  AddFileOption(command, arguments);
  command.add_option("N", arguments.firstWord, "Record number, from 1; none with a selection")
      ->required();
  command.add_option("NAME", arguments.words, "Item names (as export names them) or numbers");
  command.add_option("--records", arguments.recordsText,
                     "Records A to B: A-B, or one: N; a line each");
  AddWhereOption(command, arguments);
  command.add_flag("--words", arguments.codeWords,
                   "Codes as the sheet's words (PG, White, Left) instead of numbers");
}

int RunGet(const Arguments& arguments, const cli::Streams& streams) {
  cli::GetOptions options{arguments.path,  std::nullopt,    std::nullopt,
                          arguments.where, arguments.words, arguments.codeWords};
  if (arguments.recordsText.empty() && arguments.where.empty()) {
    options.record = formats::ParseRecordNumber(arguments.firstWord);
    if (!options.record) {
      cli::ReportError(streams, "halvorsquint-roster: N: \"" + arguments.firstWord +
                                    "\" is not a record number (see --help)");
      return kNotDone;
    }
    if (arguments.words.empty()) {
      cli::ReportError(streams, "halvorsquint-roster: NAME is required (see --help)");
      return kNotDone;
    }
    return cli::RunGet(options, streams);
  }
  options.names.insert(options.names.begin(), arguments.firstWord);
  if (!arguments.recordsText.empty()) {
    options.records = formats::ParseRecordRange(arguments.recordsText);
    if (!options.records) {
      ReportBadRange(arguments.recordsText, streams);
      return kNotDone;
    }
  }
  return cli::RunGet(options, streams);
}

// set N NAME=VALUE..., or set --records A-B / --where NAME=VALUE with the
// assignments alone: N is then the first assignment, which RunSet sorts out.
void DeclareSet(CLI::App& command, Arguments& arguments) {
  AddItemsFooter(command);
  AddFileOption(command, arguments);
  command.add_option("N", arguments.firstWord, "Record number, from 1; none with a selection")
      ->required()
      ->transform(RecordNumberValidator(true));
  command.add_option("NAME=VALUE", arguments.words,
                     "Item name or number, then the new value; NAME+=N and NAME-=N add to or "
                     "take from the value a record holds");
  command.add_option("--records", arguments.recordsText, "Only records A to B: A-B, or one: N");
  AddWhereOption(command, arguments);
  command.add_flag("--dry-run", arguments.dryRun,
                   "Print what would change, as diff does; write nothing");
  AddBackupOptions(command, arguments);
  command.add_flag("-q,--quiet", arguments.quiet, "Do not say what changed");
}

int RunSet(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  cli::SetOptions options{arguments.path,  std::nullopt,     std::nullopt, arguments.where,
                          arguments.words, arguments.dryRun, *backup,      arguments.quiet};
  const std::optional<std::int64_t> number = formats::ParseRecordNumber(arguments.firstWord);
  if (arguments.recordsText.empty() && arguments.where.empty()) {
    if (!number) {
      std::fprintf(streams.err, "halvorsquint-roster: N is required (see --help)\n");
      return kNotDone;
    }
    if (arguments.words.empty()) {
      std::fprintf(streams.err, "halvorsquint-roster: NAME=VALUE is required (see --help)\n");
      return kNotDone;
    }
    options.record = number;
    return cli::RunSet(options, streams);
  }
  if (number) {
    std::fprintf(streams.err,
                 "halvorsquint-roster: set: record %s and --records or --where; give one "
                 "(see --help)\n",
                 arguments.firstWord.c_str());
    return kNotDone;
  }
  options.assignments.insert(options.assignments.begin(), arguments.firstWord);
  if (!arguments.recordsText.empty()) {
    options.records = formats::ParseRecordRange(arguments.recordsText);
    if (!options.records) {
      ReportBadRange(arguments.recordsText, streams);
      return kNotDone;
    }
  }
  return cli::RunSet(options, streams);
}

void DeclareExport(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  command
      .add_option("--format", arguments.format,
                  "csv, json, or lines: one line per field, for git (default: from OUT, else csv)")
      ->check(CLI::IsMember({"csv", "json", "lines"}));
  command.add_option("--records", arguments.recordsText, "Only records A to B: A-B, or one: N");
  AddWhereOption(command, arguments);
  command.add_option("-o,--output", arguments.output, "Write here instead of standard output");
  command.add_flag("--bom", arguments.byteOrderMark,
                   "Begin with the UTF-8 byte-order mark, which Excel needs for accented names");
  command.add_flag("--words", arguments.codeWords,
                   "Codes as the sheet's words (PG, White, Left) instead of numbers");
}

int RunExport(const Arguments& arguments, const cli::Streams& streams) {
  cli::ExportOptions options{arguments.path,
                             arguments.format == "lines" ? formats::ExportFormat::kLines
                             : WantsJson(arguments.format, arguments.output)
                                 ? formats::ExportFormat::kJson
                                 : formats::ExportFormat::kCsv,
                             std::nullopt,
                             arguments.output,
                             arguments.byteOrderMark,
                             arguments.codeWords,
                             arguments.where};
  if (!arguments.recordsText.empty()) {
    options.records = formats::ParseRecordRange(arguments.recordsText);
    if (!options.records) {
      ReportBadRange(arguments.recordsText, streams);
      return kNotDone;
    }
  }
  return cli::RunExport(options, streams);
}

void DeclareImport(CLI::App& command, Arguments& arguments) {
  AddItemsFooter(command);
  AddFileOption(command, arguments);
  command
      .add_option("--format", arguments.format,
                  "csv or json (default: from INPUT's name, else its content)")
      ->check(CLI::IsMember({"csv", "json"}));
  command.add_flag("--dry-run", arguments.dryRun,
                   "Print what would change, as diff does; write nothing");
  AddBackupOptions(command, arguments);
  command.add_flag("-q,--quiet", arguments.quiet, "Do not say what changed");
  command.add_option("INPUT", arguments.input, "The CSV or JSON file, - for standard input")
      ->required();
}

// As --format says, else as the input's name ends, else as its first
// character shows (JSON begins with "[" or "{").
formats::InputFormat InputFormatFor(const std::string& format, const std::string& fileName) {
  const auto endsWith = [&](std::string_view end) {
    return fileName.size() >= end.size() &&
           fileName.compare(fileName.size() - end.size(), end.size(), end) == 0;
  };
  if (format == "json" || (format.empty() && endsWith(".json"))) {
    return formats::InputFormat::kJson;
  }
  if (format == "csv" || endsWith(".csv")) {
    return formats::InputFormat::kCsv;
  }
  return formats::InputFormat::kDetect;
}

int RunImport(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  return cli::RunImport(
      {arguments.path, arguments.input, InputFormatFor(arguments.format, arguments.input),
       arguments.dryRun, *backup, arguments.quiet},
      streams);
}

// The options of the commands that change whole records, as set has them.
void AddRecordsChangeOptions(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  command.add_flag("--dry-run", arguments.dryRun,
                   "Print what would change, as diff does; write nothing");
  AddBackupOptions(command, arguments);
  command.add_flag("-q,--quiet", arguments.quiet, "Do not say what changed");
}

// The common options of those commands, or nothing after a message.
std::optional<cli::RecordsOptions> ChosenRecordsOptions(const Arguments& arguments,
                                                        const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return std::nullopt;
  }
  return cli::RecordsOptions{arguments.path, arguments.dryRun, *backup, arguments.quiet};
}

// The range A-B (or N) a record command names as an argument.
std::optional<formats::RecordRange> RangeArgument(const std::string& text,
                                                  const cli::Streams& streams) {
  std::optional<formats::RecordRange> range = formats::ParseRecordRange(text);
  if (!range) {
    cli::ReportError(streams, "halvorsquint-roster: " + text + " is not A-B or N with 1 <= A <= B");
  }
  return range;
}

void DeclareAdd(CLI::App& command, Arguments& arguments) {
  AddItemsFooter(command);
  AddRecordsChangeOptions(command, arguments);
  command.add_option("--from", arguments.from, "Copy records of this roster (default: FILE)");
  command.add_option("--records", arguments.recordsText,
                     "Copy records A to B: A-B, or one: N (default: all of --from)");
  command
      .add_option("--count", arguments.count, "Add N new players, at most 1,000,000 (default 1)")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000}));
  command
      .add_option("--template", arguments.templateRecord,
                  "New players start as a copy of record N, not as a blank record")
      ->transform(RecordNumberValidator(false));
  command
      .add_option("--format", arguments.format,
                  "csv or json (default: from INPUT's name, else its content)")
      ->check(CLI::IsMember({"csv", "json"}));
  command.add_option("INPUT", arguments.input,
                     "New players, one a row of CSV or JSON without a record column; - for "
                     "standard input");
}

int RunAdd(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<cli::RecordsOptions> common = ChosenRecordsOptions(arguments, streams);
  if (!common) {
    return kNotDone;
  }
  cli::AddOptions options;
  options.common = *common;
  options.from = arguments.from;
  const bool copies = !arguments.from.empty() || !arguments.recordsText.empty();
  if (copies && (!arguments.input.empty() || arguments.count > 0 || arguments.templateRecord > 0)) {
    cli::ReportError(streams,
                     "halvorsquint-roster: add: --from or --records copies records; INPUT, "
                     "--count and --template make new players; give one (see --help)");
    return kNotDone;
  }
  if (!arguments.input.empty() && arguments.count > 0) {
    cli::ReportError(streams, "halvorsquint-roster: add: INPUT or --count; give one (see --help)");
    return kNotDone;
  }
  if (!arguments.recordsText.empty()) {
    options.records = RangeArgument(arguments.recordsText, streams);
    if (!options.records) {
      return kNotDone;
    }
  }
  if (arguments.count > 0) {
    options.count = arguments.count;
  }
  if (arguments.templateRecord > 0) {
    options.templateRecord = arguments.templateRecord;
  }
  options.input = arguments.input;
  options.format = InputFormatFor(arguments.format, arguments.input);
  return cli::RunAdd(options, streams);
}

void DeclareCopy(CLI::App& command, Arguments& arguments) {
  AddItemsFooter(command);
  AddRecordsChangeOptions(command, arguments);
  command.add_option("--from", arguments.from, "The roster to copy from")->required();
  command.add_option("A-B", arguments.firstWord, "Records A to B of --from, or one: N")->required();
  command.add_option("--to", arguments.to, "Copy over the records from N on")
      ->required()
      ->transform(RecordNumberValidator(false));
  command
      .add_option("--items", arguments.words,
                  "Copy only these items (names or numbers, NAME,NAME...); the other bytes stay")
      ->delimiter(',');
}

int RunCopy(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<cli::RecordsOptions> common = ChosenRecordsOptions(arguments, streams);
  const std::optional<formats::RecordRange> range =
      common ? RangeArgument(arguments.firstWord, streams) : std::nullopt;
  if (!range) {
    return kNotDone;
  }
  return cli::RunCopy({*common, arguments.from, *range, arguments.to, arguments.words}, streams);
}

void DeclareMove(CLI::App& command, Arguments& arguments) {
  AddRecordsChangeOptions(command, arguments);
  command.add_option("A-B", arguments.firstWord, "Records A to B, or one: N")->required();
  command.add_option("--to", arguments.to, "Their new place: the first of them becomes record N")
      ->required()
      ->transform(RecordNumberValidator(false));
}

int RunMove(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<cli::RecordsOptions> common = ChosenRecordsOptions(arguments, streams);
  const std::optional<formats::RecordRange> range =
      common ? RangeArgument(arguments.firstWord, streams) : std::nullopt;
  if (!range) {
    return kNotDone;
  }
  return cli::RunMove(*common, *range, arguments.to, streams);
}

void DeclareSwap(CLI::App& command, Arguments& arguments) {
  AddRecordsChangeOptions(command, arguments);
  AddRecordOption(command, arguments);
  command.add_option("M", arguments.to, "The other record")
      ->required()
      ->transform(RecordNumberValidator(false));
}

int RunSwap(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<cli::RecordsOptions> common = ChosenRecordsOptions(arguments, streams);
  if (!common) {
    return kNotDone;
  }
  return cli::RunSwap(*common, arguments.record, arguments.to, streams);
}

void DeclareRemove(CLI::App& command, Arguments& arguments) {
  AddRecordsChangeOptions(command, arguments);
  command.add_option("A-B", arguments.firstWord, "Records A to B, or one: N")->required();
  command.add_flag("--force", arguments.force,
                   "Remove them even when fewer than 14 records, the editor's list, are left");
}

int RunRemove(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<cli::RecordsOptions> common = ChosenRecordsOptions(arguments, streams);
  const std::optional<formats::RecordRange> range =
      common ? RangeArgument(arguments.firstWord, streams) : std::nullopt;
  if (!range) {
    return kNotDone;
  }
  return cli::RunRemove(*common, *range, arguments.force, streams);
}

void DeclareUndo(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  command.add_flag("--dry-run", arguments.dryRun, "Print what would change; write nothing");
  command.add_flag("-q,--quiet", arguments.quiet, "Do not say what changed");
}

int RunUndo(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunUndo(
      {arguments.path, arguments.dryRun, store::BackupControl::kNone, arguments.quiet}, streams);
}

void DeclareDiff(CLI::App& command, Arguments& arguments) {
  command.add_option("A", arguments.before, "The first roster file")->required();
  command.add_option("B", arguments.after, "The second roster file")->required();
  command.add_option("--format", arguments.format, "text or json")
      ->check(CLI::IsMember({"text", "json"}));
}

int RunDiff(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunDiff(
      arguments.before, arguments.after,
      arguments.format == "json" ? formats::DiffFormat::kJson : formats::DiffFormat::kText,
      streams);
}

void DeclareMerge(CLI::App& command, Arguments& arguments) {
  command.add_option("BASE", arguments.base, "The roster both sides started from")->required();
  command.add_option("OURS", arguments.before, "Our roster, also the output unless -o")->required();
  command.add_option("THEIRS", arguments.after, "Their roster")->required();
  command.add_option("-o,--output", arguments.output,
                     "Write the merged roster here instead of OURS");
  CLI::Option* ours =
      command.add_flag("--ours", arguments.oursWins, "Settle every conflict with our value");
  command.add_flag("--theirs", arguments.theirsWins, "Settle every conflict with their value")
      ->excludes(ours);
  command.add_option("--format", arguments.format, "How conflicts are listed: text or json")
      ->check(CLI::IsMember({"text", "json"}));
  AddBackupOptions(command, arguments);
}

int RunMerge(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  const batch::MergeSide settle = arguments.oursWins     ? batch::MergeSide::kOurs
                                  : arguments.theirsWins ? batch::MergeSide::kTheirs
                                                         : batch::MergeSide::kNone;
  return cli::RunMerge(
      {arguments.base, arguments.before, arguments.after, arguments.output, settle,
       arguments.format == "json" ? formats::DiffFormat::kJson : formats::DiffFormat::kText,
       *backup},
      streams);
}

void DeclareServe(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  command
      .add_option("--port", arguments.port,
                  "Listen on this port of 127.0.0.1 (default: a free one)")
      ->check(CLI::Range(1, 65535));
  command.add_flag("--no-browser", arguments.noBrowser, "Print the address; start no browser");
  command.add_flag("--read-only", arguments.readOnly, "Show the roster; refuse every change");
  AddBackupOptions(command, arguments);
}

int RunServe(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  return cli::RunServe(
      {arguments.path, arguments.port, !arguments.noBrowser, arguments.readOnly, *backup}, streams);
}

void DeclareCheck(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
}

int RunCheck(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunCheck(arguments.path, streams);
}

void DeclareItems(CLI::App& command, Arguments& arguments) {
  command.add_option("--format", arguments.format, "text or json")
      ->check(CLI::IsMember({"text", "json"}));
}

int RunItems(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunItems(
      arguments.format == "json" ? cli::ItemsFormat::kJson : cli::ItemsFormat::kText, streams);
}

// In the order of --help.
const Command kCommands[] = {
    {"list", "Every record: its number, first and last name", DeclareList, RunList,
     kRefusedOrFound},
    {"show", "The sheet of record N as the editor shows it", DeclareShow, RunShow, kRefusedOrFound},
    {"get", "The values of items of record N, one a line", DeclareGet, RunGet, kRefusedOrFound},
    {"set",
     "New values for items of record N, or of the records --records and --where choose, "
     "checked as import checks them; all or nothing",
     DeclareSet, RunSet, kRefusedOrFound},
    {"export", "Every record (or a range) as CSV or JSON", DeclareExport, RunExport,
     kRefusedOrFound},
    {"import", "Rows keyed by record from CSV or JSON into the roster; all or nothing",
     DeclareImport, RunImport, kRefusedOrFound},
    {"add", "Records at the end: copies of records, or new players from CSV or JSON rows",
     DeclareAdd, RunAdd, kRefusedOrFound},
    {"copy", "Records of another roster over records N on, whole or only some items", DeclareCopy,
     RunCopy, kRefusedOrFound},
    {"move", "Records to a new place; the records between shift", DeclareMove, RunMove,
     kRefusedOrFound},
    {"swap", "Records N and M trade places", DeclareSwap, RunSwap, kRefusedOrFound},
    {"remove", "Records out of the roster; the records after them move up", DeclareRemove,
     RunRemove, kRefusedOrFound},
    {"undo", "The newest backup back in place; the roster becomes that backup", DeclareUndo,
     RunUndo, kRefusedOrFound},
    {"serve", "The whole roster in the browser, checked as import checks; until Ctrl-C",
     DeclareServe, RunServe, kRefusedOrFound},
    {"diff", "What differs between roster files A and B; exit 0 same, 1 different, 2 trouble",
     DeclareDiff, RunDiff, kNotDone},
    {"merge",
     "Field by field, what OURS and THEIRS changed in BASE, in one roster; exit 0 merged, 1 "
     "conflicts (nothing written), 2 trouble",
     DeclareMerge, RunMerge, kNotDone},
    {"check", "What the editors would refuse or the game may trip on; exit 1 if anything",
     DeclareCheck, RunCheck, kNotDone},
    {"items", "The 47 items: number, name, kind, what import and set accept, label, words",
     DeclareItems, RunItems, kRefusedOrFound},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) {
      return &command;
    }
  }
  return nullptr;
}

// The place of the first word of the command line that is no option of the
// tool itself (the value of a global -f is none): the command a person meant.
std::optional<int> CommandWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-f" || word == "--file") {
      ++i;
    } else if (word == "--") {
      return i + 1 < argc ? std::optional<int>(i + 1) : std::nullopt;
    } else if (!word.starts_with('-')) {
      return i;
    }
  }
  return std::nullopt;
}

// Whether word is -f in one of the forms CLI11 takes: -f X, -fX, --file X,
// --file=X.
bool IsFileOption(std::string_view word) {
  return word.starts_with("-f") || word == "--file" || word.starts_with("--file=");
}

// Whether -f follows the command at position command, before any --.
bool FileOptionAfter(int command, int argc, char** argv) {
  for (int i = command + 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (IsFileOption(argv[i])) {
      return true;
    }
  }
  return false;
}

// diff and merge name their rosters as arguments; items reads none.
int RefuseFileOption(const Command& command, const CLI::App& declared,
                     const cli::Streams& streams) {
  const bool namesRosters =
      !declared.get_options([](const CLI::Option* option) { return option->get_positional(); })
           .empty();
  cli::ReportError(streams,
                   std::string("halvorsquint-roster: ") + command.name + " takes no -f: " +
                       (namesRosters ? "it names its rosters itself" : "it reads no roster") +
                       " (see --help)");
  return kNotDone;
}

using DeclaredCommands = std::vector<std::pair<const Command*, CLI::App*>>;

// Every command of kCommands as a subcommand of app, its options filling arguments.
DeclaredCommands DeclareCommands(CLI::App& app, Arguments& arguments) {
  app.set_version_flag("--version", std::string(cli::kVersion));
  app.require_subcommand(1);
  // Before the command as well as after it: "-f x.dat export".
  AddFileOption(app, arguments);
  DeclaredCommands declared;
  for (const Command& command : kCommands) {
    CLI::App* subcommand = app.add_subcommand(command.name, command.help);
    command.declare(*subcommand, arguments);
    declared.emplace_back(&command, subcommand);
  }
  // One line, as every other message of the tool.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("halvorsquint-roster: ") + error.what() + " (see --help)\n";
  });
  return declared;
}

// What a command line CLI11 did not take ends with: the tool's own message
// for an unknown command or a -f the command has none of, else CLI11's
// text (--help and --version too).
int ReportParseError(const CLI::App& app, const CLI::ParseError& error,
                     const DeclaredCommands& declared, int argc, char** argv,
                     const cli::Streams& streams) {
  const std::optional<int> place = CommandWord(argc, argv);
  if (error.get_exit_code() != 0 && place) {
    const std::string_view word = argv[*place];
    const Command* meant = FindCommand(word);
    if (meant == nullptr) {
      cli::ReportError(streams, "halvorsquint-roster: unknown command \"" + std::string(word) +
                                    "\" (see --help)");
      return kNotDone;
    }
    // Else CLI11 takes the value of the -f for one of the command's
    // rosters and names whatever is left over.
    for (const auto& [command, subcommand] : declared) {
      if (command == meant && subcommand->get_option_no_throw("--file") == nullptr &&
          FileOptionAfter(*place, argc, argv)) {
        return RefuseFileOption(*command, *subcommand, streams);
      }
    }
  }
  // --help, --version and the message go out as every other text does.
  std::ostringstream out;
  std::ostringstream err;
  const int status = app.exit(error, out, err);
  console::WriteText(streams.out, out.str());
  console::WriteText(streams.err, err.str());
  return status == 0 ? kDone : kNotDone;
}

// Settles arguments.path for the command that was parsed; a status when
// the command must not run.
std::optional<int> SettleRosterPath(const CLI::App& app, const Command& chosen,
                                    const CLI::App& chosenApp, Arguments& arguments,
                                    const cli::Streams& streams) {
  const CLI::Option* commandFile = chosenApp.get_option_no_throw("--file");
  const bool fileBefore = app.get_option_no_throw("--file")->count() > 0;
  if (commandFile == nullptr && fileBefore) {
    return RefuseFileOption(chosen, chosenApp, streams);
  }
  // A roster left at its default may be spelled ROSTERS.DAT, as the game's
  // disks write it; diff names its files itself.
  if (commandFile != nullptr && commandFile->count() == 0 && !fileBefore) {
    std::string error;
    const std::optional<std::string> found = store::FindRosterFile(&error);
    if (!found) {
      cli::ReportError(streams, error + " (-f FILE)");
      return chosen.failedStatus;
    }
    arguments.path = *found;
  }
  return std::nullopt;
}

int RunTool(int argc, char** argv) {
  const cli::Streams streams;
  CLI::App app{
      "The whole roster file of the game from the command line: list, show, read and "
      "change players, export to CSV or JSON and import back, compare, merge and check "
      "files.",
      "halvorsquint-roster"};
  Arguments arguments;
  const DeclaredCommands declared = DeclareCommands(app, arguments);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return ReportParseError(app, error, declared, argc, argv, streams);
  }

  const Command* chosen = nullptr;
  const CLI::App* chosenApp = nullptr;
  for (const auto& [command, subcommand] : declared) {
    if (subcommand->parsed()) {
      chosen = command;
      chosenApp = subcommand;
    }
  }
  if (const std::optional<int> status =
          SettleRosterPath(app, *chosen, *chosenApp, arguments, streams)) {
    return *status;
  }
  // The commands report what they meet themselves; what is left is the
  // system running out of memory, which ends the command with one line too.
  try {
    return chosen->run(arguments, streams);
  } catch (const std::exception& error) {
    cli::ReportError(streams, std::string("halvorsquint-roster: ") + error.what());
    return chosen->failedStatus;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exports, imports and reports are the same bytes on every system.
  console::UseBinaryStandardStreams();
  store::Utf8Arguments arguments(argc, argv);
  const int status = RunTool(arguments.argc(), arguments.argv());
  console::WaitBeforeWindowCloses();
  return status;
}
