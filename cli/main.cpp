// halvorsquint-roster: the whole roster file from the command line.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/version.h"

namespace {

// The format a file name suggests: JSON for ".json", else CSV.
cli::InputFormat FormatFor(const std::string& format, const std::string& fileName) {
  if (format.empty()) {
    const bool json =
        fileName.size() >= 5 && fileName.compare(fileName.size() - 5, 5, ".json") == 0;
    return json ? cli::InputFormat::kJson : cli::InputFormat::kCsv;
  }
  return format == "json" ? cli::InputFormat::kJson : cli::InputFormat::kCsv;
}

void AddFileOption(CLI::App& command, std::string& path) {
  command.add_option("-f,--file", path, "The roster file")->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The whole roster file of the game from the command line: list, show, read and "
      "change players, export to CSV or JSON and import back, compare and check files.",
      "halvorsquint-roster"};
  app.set_version_flag("--version", std::string(cli::kVersion));
  app.require_subcommand(1);

  std::string path = "rosters.dat";
  std::int64_t record = 0;
  std::vector<std::string> words;
  std::string format;
  std::string recordsText;
  std::string output;
  std::string input;
  bool dryRun = false;
  bool noBackup = false;
  std::string before;
  std::string after;

  CLI::App* list = app.add_subcommand("list", "Every record: its number, first and last name");
  AddFileOption(*list, path);

  CLI::App* show = app.add_subcommand("show", "The sheet of record N as the editor shows it");
  AddFileOption(*show, path);
  show->add_option("N", record, "Record number, from 1")->required();

  CLI::App* get = app.add_subcommand("get", "The values of items of record N, one a line");
  AddFileOption(*get, path);
  get->add_option("N", record, "Record number, from 1")->required();
  get->add_option("NAME", words, "Item names (as export names them) or numbers")->required();

  CLI::App* set = app.add_subcommand(
      "set", "New values for items of record N, checked as import checks them; all or nothing");
  AddFileOption(*set, path);
  set->add_option("N", record, "Record number, from 1")->required();
  set->add_option("NAME=VALUE", words, "Item name or number, then the new value")->required();
  set->add_flag("--no-backup", noBackup, "Do not keep the old file as FILE.bak");

  CLI::App* exportCommand =
      app.add_subcommand("export", "Every record (or a range) as CSV or JSON");
  AddFileOption(*exportCommand, path);
  exportCommand->add_option("--format", format, "csv or json (default: from OUT, else csv)")
      ->check(CLI::IsMember({"csv", "json"}));
  exportCommand->add_option("--records", recordsText, "Only records A to B: A-B, or one: N");
  exportCommand->add_option("-o,--output", output, "Write here instead of standard output");

  CLI::App* importCommand = app.add_subcommand(
      "import", "Rows keyed by record from CSV or JSON into the roster; all or nothing");
  AddFileOption(*importCommand, path);
  importCommand->add_option("--format", format, "csv or json (default: from INPUT, else csv)")
      ->check(CLI::IsMember({"csv", "json"}));
  importCommand->add_flag("--dry-run", dryRun,
                          "Print what would change, as diff does; write nothing");
  importCommand->add_flag("--no-backup", noBackup, "Do not keep the old file as FILE.bak");
  importCommand->add_option("INPUT", input, "The CSV or JSON file, - for standard input")
      ->required();

  CLI::App* diff = app.add_subcommand(
      "diff", "What differs between roster files A and B; exit 0 same, 1 different, 2 trouble");
  diff->add_option("A", before, "The first roster file")->required();
  diff->add_option("B", after, "The second roster file")->required();
  diff->add_option("--format", format, "text or json")->check(CLI::IsMember({"text", "json"}));

  CLI::App* check = app.add_subcommand(
      "check", "What the editors would refuse or the game may trip on; exit 1 if anything");
  AddFileOption(*check, path);

  // One line, as every other message of the tool.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("halvorsquint-roster: ") + error.what() + " (see --help)\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }

  // The commands report what they meet themselves; what is left is the
  // system running out of memory, which ends the command with one line too.
  try {
    const cli::Streams streams;
    if (list->parsed()) {
      return cli::RunList(path, streams);
    }
    if (show->parsed()) {
      return cli::RunShow(path, record, streams);
    }
    if (get->parsed()) {
      return cli::RunGet(path, record, words, streams);
    }
    if (set->parsed()) {
      return cli::RunSet(path, record, words, !noBackup, streams);
    }
    if (exportCommand->parsed()) {
      cli::ExportOptions options{path, FormatFor(format, output), std::nullopt, output};
      if (!recordsText.empty()) {
        options.records = cli::ParseRecordRange(recordsText);
        if (!options.records) {
          std::fprintf(stderr,
                       "halvorsquint-roster: --records: %s is not A-B or N with 1 <= A <= B\n",
                       recordsText.c_str());
          return 2;
        }
      }
      return cli::RunExport(options, streams);
    }
    if (importCommand->parsed()) {
      return cli::RunImport({path, input, FormatFor(format, input), dryRun, !noBackup}, streams);
    }
    if (diff->parsed()) {
      return cli::RunDiff(before, after,
                          format == "json" ? cli::DiffFormat::kJson : cli::DiffFormat::kText,
                          streams);
    }
    return cli::RunCheck(path, streams);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "halvorsquint-roster: %s\n", error.what());
    return diff->parsed() || check->parsed() ? 2 : 1;
  }
}
