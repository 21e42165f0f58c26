// halvorsquint-roster: the whole roster file from the command line. Each
// command is one row of kCommands: its name, its help, the options it
// declares and the function that runs it.

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <new>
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
  std::string command;  // the command's name, for the messages
  std::string path = store::kRosterFileName;
  std::int64_t record = 0;
  std::string firstWord;  // set: the record number, or with a selection the first assignment
  std::vector<std::string> words;
  std::vector<std::string> where;
  std::string format;
  std::string recordsText;
  std::string output;
  std::string input;
  std::string encoding;
  bool dryRun = false;
  bool noBackup = false;
  std::string backup;  // --backup's CONTROL, "true" for the flag alone
  bool quiet = false;
  bool byteOrderMark = false;
  bool codeWords = false;
  int port = 0;
  bool noBrowser = false;
  bool readOnly = false;
  std::string compare;  // serve: another roster the page compares with
  std::string before;
  std::string after;
  std::string base;
  bool oursWins = false;
  bool theirsWins = false;
  std::string conflicts;
  std::string append;
  bool laterWins = false;
  std::string report;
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
};

// The start of a message about the command line of the command: "halvorsquint-roster: set: ".
std::string CommandPlace(const Arguments& arguments) {
  return "halvorsquint-roster: " + arguments.command + ": ";
}

// JSON for --format json, or without --format for a file named ".json"; else CSV.
bool WantsJson(const std::string& format, const std::string& fileName) {
  if (format.empty()) {
    // The length is tested first because size() - 5 would wrap around for a shorter name. The
    // comparison is case-sensitive, and an empty name, as when export writes to standard output,
    // gives CSV.
    return fileName.size() >= 5 && fileName.compare(fileName.size() - 5, 5, ".json") == 0;
  }
  return format == "json";
}

// Called for the tool itself and for each subcommand that reads a roster. All these options write
// to the same path, so RunTool has to ask each option's count() to learn where, or whether, -f was
// given.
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

// One of words, as --format takes it; the message lists them.
CLI::Validator OneOf(std::vector<std::string> words) {
  return CLI::Validator(
      [words](std::string& text) {
        for (const std::string& word : words) {
          if (text == word) {
            return std::string();
          }
        }
        std::string list;
        for (const std::string& word : words) {
          list += (list.empty() ? "" : word == words.back() ? " or " : ", ") + word;
        }
        return "\"" + text + "\" is not " + list;
      },
      "", "one of");
}

// A port of 127.0.0.1: digits, 1 to 65535.
CLI::Validator PortValidator() {
  return CLI::Validator(
      [](std::string& text) {
        const std::optional<std::int64_t> number = formats::ParseRecordNumber(text);
        if (!number || *number < 1 || *number > 65535) {
          return "\"" + text + "\" is not a port, 1 to 65535";
        }
        text = std::to_string(*number);
        return std::string();
      },
      "", "port");
}

void AddRecordOption(CLI::App& command, Arguments& arguments) {
  // Uses transform and not check, because the validator rewrites the text and the rewritten text
  // is what must be converted to the integer.
  command.add_option("N", arguments.record, "Record number, from 1")
      ->required()
      ->transform(RecordNumberValidator(false));
}

void AddBackupOptions(CLI::App& command, Arguments& arguments) {
  command
      .add_flag("--backup", arguments.backup,
                "Keep the old file as CONTROL says: simple (FILE.bak, also without this "
                "option), numbered (FILE.~1~, FILE.~2~, ...), existing (numbered if FILE "
                "has numbered backups, else simple) or none; without CONTROL as "
                "VERSION_CONTROL says, else existing")
      ->option_text("[=CONTROL]");
  // Not CLI11's excludes(), which --help would show as a column of its own.
  command.add_flag("--no-backup", arguments.noBackup, "Do not keep the old file (--backup=none)");
}

// The backup the command line asks for, or nothing after a message.
std::optional<store::BackupControl> ChosenBackup(const Arguments& arguments,
                                                 const cli::Streams& streams) {
  if (arguments.noBackup && !arguments.backup.empty()) {
    cli::ReportError(streams,
                     CommandPlace(arguments) + "--backup and --no-backup: give one (see --help)");
    return std::nullopt;
  }
  if (arguments.noBackup) {
    return store::BackupControl::kNone;
  }
  std::string error;
  const std::optional<store::BackupControl> control =
      cli::ChooseBackupControl(arguments.backup, std::getenv("VERSION_CONTROL"), &error);
  if (!control) {
    cli::ReportError(streams, CommandPlace(arguments) + error);
  }
  return control;
}

// The commands that take items by name say where the names are.
void AddItemsFooter(CLI::App& command) {
  command.footer("The items, their names, values and words: halvorsquint-roster items");
}

void ReportBadRange(const Arguments& arguments, const cli::Streams& streams) {
  cli::ReportError(streams, CommandPlace(arguments) + "--records: " + arguments.recordsText +
                                " is not A-B or N with 1 <= A <= B");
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
      cli::ReportError(streams, CommandPlace(arguments) + "N: \"" + arguments.firstWord +
                                    "\" is not a record number (see --help)");
      return kNotDone;
    }
    if (arguments.words.empty()) {
      cli::ReportError(streams, CommandPlace(arguments) + "NAME is missing (see --help)");
      return kNotDone;
    }
    return cli::RunGet(options, streams);
  }
  options.names.insert(options.names.begin(), arguments.firstWord);
  if (!arguments.recordsText.empty()) {
    options.records = formats::ParseRecordRange(arguments.recordsText);
    if (!options.records) {
      ReportBadRange(arguments, streams);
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
  // Not required(): --help would call it REQUIRED, which it is not with a
  // selection; RunSet tells what is missing.
  command.add_option("N", arguments.firstWord, "Record number, from 1; none with a selection")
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
  const bool selection = !arguments.recordsText.empty() || !arguments.where.empty();
  if (!selection && !number) {
    cli::ReportError(streams, CommandPlace(arguments) + "N is missing (see --help)");
    return kNotDone;
  }
  if (selection && number) {
    cli::ReportError(streams, CommandPlace(arguments) + "record " + arguments.firstWord +
                                  " and --records or --where; give one (see --help)");
    return kNotDone;
  }
  if ((number && arguments.words.empty()) || arguments.firstWord.empty()) {
    cli::ReportError(streams,
                     CommandPlace(arguments) + "the assignment NAME=VALUE is missing (see --help)");
    return kNotDone;
  }
  if (number) {
    options.record = number;
    return cli::RunSet(options, streams);
  }
  options.assignments.insert(options.assignments.begin(), arguments.firstWord);
  if (!arguments.recordsText.empty()) {
    options.records = formats::ParseRecordRange(arguments.recordsText);
    if (!options.records) {
      ReportBadRange(arguments, streams);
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
      ->check(OneOf({"csv", "json", "lines"}));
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
      ReportBadRange(arguments, streams);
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
      ->check(OneOf({"csv", "json"}));
  command.add_flag("--dry-run", arguments.dryRun,
                   "Print what would change, as diff does; write nothing");
  AddBackupOptions(command, arguments);
  command.add_flag("-q,--quiet", arguments.quiet, "Do not say what changed");
  command
      .add_option("--encoding", arguments.encoding,
                  "How INPUT's bytes are read: utf-8 (the default), cp1252 (a spreadsheet's "
                  "plain CSV on Windows) or cp437 (the game's own)")
      ->check(OneOf({"utf-8", "cp1252", "cp437"}));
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
       arguments.dryRun, *backup, arguments.quiet,
       formats::ParseInputEncoding(arguments.encoding).value_or(formats::InputEncoding::kUtf8)},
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
  command.add_option("--format", arguments.format, "text or json")->check(OneOf({"text", "json"}));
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
  command.add_option("MORE", arguments.words, "More mods made from BASE (then -o OUT)");
  command.add_option("-o,--output", arguments.output,
                     "Write the merged roster here instead of OURS");
  command.add_option("--conflicts", arguments.conflicts,
                     "The conflict file (default: OUT.conflicts.csv)");
  command
      .add_option("--append", arguments.append,
                  "both: records both sides appended stay, ours' then theirs'")
      ->check(OneOf({"both"}));
  command.add_flag("--later-wins", arguments.laterWins,
                   "Mods that changed one field differently: the one named last wins");
  command.add_option("--report", arguments.report,
                     "Write every changed field and the mod it came from here (CSV)");
  command.add_flag("--ours", arguments.oursWins, "Settle every conflict with our value");
  command.add_flag("--theirs", arguments.theirsWins, "Settle every conflict with their value");
  command.add_option("--format", arguments.format, "How conflicts are listed: text or json")
      ->check(OneOf({"text", "json"}));
  AddBackupOptions(command, arguments);
}

int RunMerge(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  if (arguments.oursWins && arguments.theirsWins) {
    cli::ReportError(streams,
                     CommandPlace(arguments) + "--ours and --theirs: give one (see --help)");
    return kNotDone;
  }
  const batch::MergeSide settle = arguments.oursWins     ? batch::MergeSide::kOurs
                                  : arguments.theirsWins ? batch::MergeSide::kTheirs
                                                         : batch::MergeSide::kNone;
  return cli::RunMerge(
      {arguments.base, arguments.before, arguments.after, arguments.output, settle,
       arguments.format == "json" ? formats::DiffFormat::kJson : formats::DiffFormat::kText,
       *backup, arguments.conflicts, arguments.append == "both", arguments.words,
       arguments.laterWins, arguments.report},
      streams);
}

void DeclareResolve(CLI::App& command, Arguments& arguments) {
  command.add_option("CONFLICTS", arguments.input, "The merge's conflict file, take filled in")
      ->required();
  // Not --file: the roster's default comes from CONFLICTS, not from a look-up.
  command.add_option("-f,--roster", arguments.output,
                     "The roster (default: CONFLICTS without .conflicts.csv)");
  AddBackupOptions(command, arguments);
}

int RunResolve(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  return cli::RunResolve({arguments.input, arguments.output, *backup}, streams);
}

void DeclareServe(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
  command
      .add_option("--port", arguments.port,
                  "Listen on this port of 127.0.0.1 (default: a free one)")
      ->transform(PortValidator());
  command.add_flag("--no-browser", arguments.noBrowser, "Print the address; start no browser");
  command.add_flag("--read-only", arguments.readOnly, "Show the roster; refuse every change");
  command
      .add_option("--compare", arguments.compare,
                  "Another roster FILE the page compares with (read, never written)")
      ->option_text("FILE");
  AddBackupOptions(command, arguments);
}

int RunServe(const Arguments& arguments, const cli::Streams& streams) {
  const std::optional<store::BackupControl> backup = ChosenBackup(arguments, streams);
  if (!backup) {
    return kNotDone;
  }
  return cli::RunServe({arguments.path, arguments.port, !arguments.noBrowser, arguments.readOnly,
                        *backup, arguments.compare},
                       streams);
}

void DeclareCheck(CLI::App& command, Arguments& arguments) {
  AddFileOption(command, arguments);
}

int RunCheck(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunCheck(arguments.path, streams);
}

void DeclareItems(CLI::App& command, Arguments& arguments) {
  command.add_option("--format", arguments.format, "text or json")->check(OneOf({"text", "json"}));
}

int RunItems(const Arguments& arguments, const cli::Streams& streams) {
  return cli::RunItems(
      arguments.format == "json" ? cli::ItemsFormat::kJson : cli::ItemsFormat::kText, streams);
}

// In the order of --help.
const Command kCommands[] = {
    {"list", "Every record: its number, first and last name", DeclareList, RunList},
    {"show", "The sheet of record N as the editor shows it", DeclareShow, RunShow},
    {"get", "The values of items of record N, one a line", DeclareGet, RunGet},
    {"set",
     "New values for items of record N, or of the records --records and --where choose, "
     "checked as import checks them; all or nothing",
     DeclareSet, RunSet},
    {"export", "Every record (or a range) as CSV or JSON", DeclareExport, RunExport},
    {"import", "Rows keyed by record from CSV or JSON into the roster; all or nothing",
     DeclareImport, RunImport},
    {"add", "Records at the end: copies of records, or new players from CSV or JSON rows",
     DeclareAdd, RunAdd},
    {"copy", "Records of another roster over records N on, whole or only some items", DeclareCopy,
     RunCopy},
    {"move", "Records to a new place; the records between shift", DeclareMove, RunMove},
    {"swap", "Records N and M trade places", DeclareSwap, RunSwap},
    {"remove", "Records out of the roster; the records after them move up", DeclareRemove,
     RunRemove},
    {"undo", "The newest backup back in place; the roster becomes that backup", DeclareUndo,
     RunUndo},
    {"serve", "The whole roster in the browser, checked as import checks; until Ctrl-C",
     DeclareServe, RunServe},
    {"diff", "What differs between roster files A and B; exit 0 same, 1 different, 2 not done",
     DeclareDiff, RunDiff},
    {"merge",
     "Field by field, what OURS and THEIRS (and more mods) changed in BASE, in one roster; "
     "exit 0 merged, 1 conflicts (kept as ours, listed in OUT.conflicts.csv), 2 not done",
     DeclareMerge, RunMerge},
    {"resolve", "Settle a merge's conflicts as the conflict file's take column says",
     DeclareResolve, RunResolve},
    {"check", "What the editors would refuse or the game may trip on; exit 1 if anything",
     DeclareCheck, RunCheck},
    {"items", "The 47 items: number, name, kind, what import and set accept, label, words",
     DeclareItems, RunItems},
};

// The match is exact and case-sensitive. The result points into kCommands, so it stays valid for
// the whole run; it is null for an unknown name.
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
  // Starts at 1 to pass over the program's own name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-f" || word == "--file") {
      // Skips the value, so "-f x.dat export" gives place 3, the word export, and not 2. The forms
      // -fx.dat and --file=x.dat hold their value in the same word and are passed over as ordinary
      // options.
      ++i;
    } else if (word == "--") {
      // After "--" the next word counts even if it begins with a dash.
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
  // The first test covers both -f and -fX. It does not match the long forms, whose second
  // character is a dash, so these are tested on their own.
  return word.starts_with("-f") || word == "--file" || word.starts_with("--file=");
}

// Whether -f follows the command at position command, before any --.
bool FileOptionAfter(int command, int argc, char** argv) {
  // Begins behind the command, so a -f in front of it is not counted; RunTool finds that one
  // through the tool's own option. It stops at "--" because the words after that are plain
  // arguments, even one spelled -f.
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

// Every command of kCommands as a subcommand of app, its options filling
// arguments. Words that no option takes are left for ReportUnexpectedWord to
// tell, so that no text of CLI11 reaches the user.
DeclaredCommands DeclareCommands(CLI::App& app, Arguments& arguments) {
  app.set_version_flag("--version", std::string("halvorsquint-roster ") + cli::kVersion);
  app.require_subcommand(1);
  app.allow_extras();
  // Before the command as well as after it: "-f x.dat export".
  AddFileOption(app, arguments);
  DeclaredCommands declared;
  for (const Command& command : kCommands) {
    CLI::App* subcommand = app.add_subcommand(command.name, command.help);
    subcommand->allow_extras();
    command.declare(*subcommand, arguments);
    declared.emplace_back(&command, subcommand);
  }
  return declared;
}

// The words of the command names, for the message that none is given.
std::string CommandNames() {
  std::string names;
  for (const Command& command : kCommands) {
    names += names.empty() ? "" : ", ";
    names += command.name;
  }
  return names;
}

// The tool's own words for what CLI11 refused, after place ("halvorsquint-roster:
// set: "). CLI11's texts begin with the option's name and a colon, or end
// in a fixed phrase; only the name is taken from them.
std::string ParseErrorLine(const CLI::ParseError& error, const std::string& place) {
  const std::string text = error.what();
  const std::size_t colon = text.find(": ");
  const std::string name = colon == std::string::npos ? std::string() : text.substr(0, colon);
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    constexpr std::string_view kRequired = " is required";
    if (text.ends_with(kRequired) && text.find(' ') == text.size() - kRequired.size()) {
      return place + text.substr(0, text.size() - kRequired.size()) + " is missing";
    }
  } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr && !name.empty()) {
    return place + text;  // the name and the words of the tool's own validators
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !name.empty()) {
    return place + name +
           (text.find("At Most") != std::string::npos ? " is given more than once"
                                                      : " needs a value");
  } else if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr && !name.empty() &&
             name.starts_with('-')) {
    return place + name + " takes no value";  // a flag given one: --dry-run=yes
  }
  return place + "the command line is not understood";
}

// What a command line CLI11 did not take ends with: --help and --version
// as CLI11 prints them, else one line of the tool's own.
int ReportParseError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv,
                     const cli::Streams& streams) {
  if (error.get_exit_code() == 0) {
    std::ostringstream out;
    std::ostringstream err;
    app.exit(error, out, err);
    console::WriteText(streams.out, out.str());
    console::WriteText(streams.err, err.str());
    return kDone;
  }
  const std::optional<int> place = CommandWord(argc, argv);
  if (!place) {
    cli::ReportError(streams, "halvorsquint-roster: no command; give one of " + CommandNames() +
                                  " (see --help)");
    return kNotDone;
  }
  cli::ReportError(
      streams, ParseErrorLine(error, "halvorsquint-roster: " + std::string(argv[*place]) + ": ") +
                   " (see --help)");
  return kNotDone;
}

// The first word of the command line that nothing took, told in the tool's
// own line; nothing when every word was taken.
std::optional<int> ReportUnexpectedWord(const CLI::App& app, const CLI::App& chosenApp,
                                        const Command& chosen, const cli::Streams& streams) {
  std::vector<std::string> left = app.remaining();
  const std::vector<std::string> leftByCommand = chosenApp.remaining();
  left.insert(left.end(), leftByCommand.begin(), leftByCommand.end());
  // CLI11 keeps the "--" that ends the options among the words left.
  std::erase(left, "--");
  if (left.empty()) {
    return std::nullopt;
  }
  const std::string& word = left.front();
  const std::string place = std::string("halvorsquint-roster: ") + chosen.name + ": ";
  if (word.size() > 1 && word.starts_with('-')) {
    cli::ReportError(streams, place + "no option " +
                                  (word.starts_with("--") ? word.substr(0, word.find('=')) : word) +
                                  " (see --help)");
  } else {
    cli::ReportError(streams, place + "\"" + word + "\" is one argument too many (see --help)");
  }
  return kNotDone;
}

// The command a person meant, when the command line names none of kCommands
// or gives -f to one that has none: a status after the message.
std::optional<int> ReportWrongCommand(const DeclaredCommands& declared, int argc, char** argv,
                                      const cli::Streams& streams) {
  const std::optional<int> place = CommandWord(argc, argv);
  if (!place) {
    return std::nullopt;
  }
  const std::string_view word = argv[*place];
  const Command* meant = FindCommand(word);
  if (meant == nullptr) {
    cli::ReportError(
        streams, "halvorsquint-roster: unknown command \"" + std::string(word) + "\" (see --help)");
    return kNotDone;
  }
  for (const auto& [command, subcommand] : declared) {
    if (command == meant && subcommand->get_option_no_throw("--file") == nullptr &&
        FileOptionAfter(*place, argc, argv)) {
      return RefuseFileOption(*command, *subcommand, streams);
    }
  }
  return std::nullopt;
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
      return kNotDone;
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
    if (error.get_exit_code() != 0) {
      if (const std::optional<int> status = ReportWrongCommand(declared, argc, argv, streams)) {
        return *status;
      }
    }
    return ReportParseError(app, error, argc, argv, streams);
  }
  if (const std::optional<int> status = ReportWrongCommand(declared, argc, argv, streams)) {
    return *status;
  }

  const Command* chosen = nullptr;
  const CLI::App* chosenApp = nullptr;
  for (const auto& [command, subcommand] : declared) {
    if (subcommand->parsed()) {
      chosen = command;
      chosenApp = subcommand;
    }
  }
  arguments.command = chosen->name;
  if (const std::optional<int> status = ReportUnexpectedWord(app, *chosenApp, *chosen, streams)) {
    return *status;
  }
  if (const std::optional<int> status =
          SettleRosterPath(app, *chosen, *chosenApp, arguments, streams)) {
    return *status;
  }
  // The commands report what they meet themselves; what is left is the
  // system running out of memory, which ends the command with one line too.
  // A new version not yet in place is dropped on the way out, so the roster
  // stays as it was.
  try {
    return chosen->run(arguments, streams);
  } catch (const std::bad_alloc&) {
    cli::ReportError(streams, "halvorsquint-roster: out of memory; nothing is changed");
    return kNotDone;
  } catch (const std::exception& error) {
    cli::ReportError(streams, std::string("halvorsquint-roster: ") + error.what());
    return kNotDone;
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
