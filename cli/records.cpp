// add, copy, move, swap and remove: whole records appended, copied over
// others, reordered or taken out, written as one new version of the file.
// The record's place is its number, so the line on standard error tells
// which numbers changed.

#include "batch/records.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "formats/record_numbers.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;
// The editor lists fourteen players; a roster with fewer has empty places.
constexpr std::int64_t kListedPlayers = 14;

// "5" or "5-7".
std::string Numbers(std::int64_t first, std::int64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// "record 5" or "records 5-7".
std::string RecordsText(std::int64_t first, std::int64_t last) {
  return (first == last ? "record " : "records ") + Numbers(first, last);
}

// The roster as a command changes it, or reads it for a dry run.
struct OpenRoster {
  std::optional<store::RosterFile> file;
  std::int64_t count = 0;
};

// The file at path opened as the command needs it, holding whole records
// only; nothing, after a message, otherwise.
std::optional<OpenRoster> OpenWholeRecords(const std::string& path, bool forChanging,
                                           const Streams& streams) {
  OpenRoster roster;
  roster.file = forChanging ? OpenForChanging(path, streams) : OpenForReading(path, streams);
  if (!roster.file) {
    return std::nullopt;
  }
  const std::int64_t length = roster.file->Length();
  roster.count = store::RecordCount(*roster.file);
  if (length < 0 || length % kRecordSize != 0) {
    ReportError(streams, path + ": " + std::to_string(length - roster.count * kRecordSize) +
                             " bytes after record " + std::to_string(roster.count) +
                             " are not a whole record; nothing is changed");
    return std::nullopt;
  }
  return roster;
}

// The end of every command here: with dryRun what the change would do, as
// diff prints it; else the change written and, unless quiet, what it did
// (summary) and where the old file is. The exit status.
int FinishRecordsChange(const batch::RecordsChange& change, const store::RosterFile& file,
                        const RecordsOptions& options, const std::string& summary,
                        const Streams& streams, bool tellMoved = true) {
  // A record moved to where it is, or no row to add: the file stays as it
  // is, not even its time changes.
  if (change.moved.empty() && change.added.last == 0 && change.removed.last == 0 &&
      change.replaced.last == 0) {
    if (!options.dryRun && !options.quiet) {
      ReportError(streams, "nothing changed");
    }
    return kDone;
  }
  if (options.dryRun) {
    formats::Output output(streams.out, "standard output");
    std::string error;
    if (!batch::DescribeRecordsChange(change, file, options.path, output, &error)) {
      ReportError(streams, error);
      return kNotDone;
    }
    return kDone;
  }
  const batch::Written written = batch::WriteRecordsChange(change, options.path, options.backup);
  if (!ReportWritten(written, streams)) {
    return kNotDone;
  }
  if (!options.quiet) {
    std::string line = summary;
    for (const batch::Renumbered& moved : change.moved) {
      // The main move is in the summary already.
      if (tellMoved &&
          summary.find(RecordsText(moved.first, moved.last) + " to") == std::string::npos) {
        line += "; " + RecordsText(moved.first, moved.last) +
                (moved.first == moved.last ? " is now " : " are now ") +
                Numbers(moved.newFirst, moved.newFirst + moved.last - moved.first);
      }
    }
    if (!written.backupPath.empty()) {
      line += "; the old file is " + written.backupPath;
    }
    ReportError(streams, line);
  }
  return kDone;
}

// The roster a command copies from: the roster itself when from is empty
// or names it, else that file, which must hold whole records too.
struct Source {
  std::optional<OpenRoster> other;
  const store::RosterFile* file = nullptr;
  std::int64_t count = 0;
  std::string name;
};

bool OpenSource(const std::string& from, const OpenRoster& roster, const std::string& path,
                Source& source, const Streams& streams) {
  if (from.empty()) {
    source.file = &*roster.file;
    source.count = roster.count;
    source.name = path;
    return true;
  }
  source.other = OpenWholeRecords(from, false, streams);
  if (!source.other) {
    return false;
  }
  source.file = &*source.other->file;
  source.count = source.other->count;
  source.name = from;
  return true;
}

// The reader of input that hands every row to players.
formats::ImportReader RowsReader(InputFile& input, formats::InputFormat format,
                                 batch::NewPlayers& players, const std::string& source) {
  formats::ImportReader reader;
  reader.read = [&input](char* buffer, std::size_t size) { return input.Read(buffer, size); };
  reader.format = format;
  reader.recordOptional = true;
  reader.onRow = [&players, source](const formats::ImportRow& row) { players.AddRow(row, source); };
  return reader;
}

// The record new players start from: all zero, or a copy of the template.
bool ReadStart(const AddOptions& options, const OpenRoster& roster, unsigned char* start,
               const Streams& streams) {
  if (!options.templateRecord) {
    std::fill(start, start + kRecordSize, 0);
    return true;
  }
  return ReadWholeRecord(*roster.file, options.common.path, *options.templateRecord, start,
                         streams);
}

// The new players of add, from rows or as many as count; their bytes into
// *bytes. False after the refusals.
bool PlanNewPlayers(const AddOptions& options, const OpenRoster& roster,
                    std::span<const unsigned char>* bytes, const Streams& streams,
                    std::optional<batch::NewPlayers>& players) {
  unsigned char start[kRecordSize];
  if (!ReadStart(options, roster, start, streams)) {
    return false;
  }
  const std::string source = options.input.empty()  ? options.common.path
                             : options.input == "-" ? "standard input"
                                                    : options.input;
  players.emplace(roster.count + 1, start);
  formats::InputErrors inputErrors;
  if (!options.input.empty()) {
    InputFile input(options.input, streams.in);
    if (input.ReportedFailure(streams)) {
      return false;
    }
    formats::ReadImportRows(RowsReader(input, options.format, *players, source), &inputErrors);
    if (input.ReportedFailure(streams)) {
      return false;
    }
  } else {
    for (std::int64_t i = 0; i < options.count.value_or(1); ++i) {
      players->Add({}, source + ": ");
    }
  }
  *bytes = players->Finish();
  batch::Batch& batch = players->batch();
  if (batch.refused() || !inputErrors.empty()) {
    ReportBatchErrors(streams, source, batch.refusals(), inputErrors);
    return false;
  }
  return true;
}

// The items of --items; nothing, after a message, for a name that is none.
std::optional<std::vector<const roster::Item*>> FindItems(const std::vector<std::string>& names,
                                                          const Streams& streams) {
  std::vector<const roster::Item*> items;
  for (const std::string& name : names) {
    const std::optional<std::int64_t> number = formats::ParseRecordNumber(name);
    const roster::Item* item =
        number ? roster::FindItem(static_cast<int>(*number)) : roster::FindItem(name);
    if (item == nullptr) {
      ReportError(streams, "halvorsquint-roster: --items: unknown item " + formats::Quoted(name) +
                               " (see halvorsquint-roster items)");
      return std::nullopt;
    }
    items.push_back(item);
  }
  return items;
}

// move, swap and remove: the roster opened, the change planned (or its
// message told), then finished as FinishRecordsChange does.
int PlanAndFinish(
    const RecordsOptions& options,
    const std::function<std::optional<batch::RecordsChange>(const OpenRoster&, std::string*)>& plan,
    const std::function<std::string(const batch::RecordsChange&)>& summary, bool tellMoved,
    const Streams& streams) {
  std::optional<OpenRoster> roster = OpenWholeRecords(options.path, !options.dryRun, streams);
  if (!roster) {
    return kNotDone;
  }
  std::string error;
  const std::optional<batch::RecordsChange> change = plan(*roster, &error);
  if (!change) {
    ReportError(streams, options.path + ": " + error);
    return kRefusedOrFound;
  }
  return FinishRecordsChange(*change, *roster->file, options, summary(*change), streams, tellMoved);
}

}  // namespace

int RunAdd(const AddOptions& options, const Streams& streams) {
  const RecordsOptions& common = options.common;
  std::optional<OpenRoster> roster = OpenWholeRecords(common.path, !common.dryRun, streams);
  if (!roster) {
    return kNotDone;
  }
  std::optional<batch::RecordsChange> change;
  std::string error;
  Source source;
  std::optional<batch::NewPlayers> players;
  if (!options.from.empty() || options.records) {
    if (!OpenSource(options.from, *roster, common.path, source, streams)) {
      return kNotDone;
    }
    const formats::RecordRange range =
        options.records.value_or(formats::RecordRange{1, source.count});
    change =
        batch::PlanAppend(*roster->file, roster->count, *source.file, source.count, range, &error);
    if (!change) {
      ReportError(streams, source.name + ": " + error);
      return kRefusedOrFound;
    }
  } else {
    std::span<const unsigned char> bytes;
    if (!PlanNewPlayers(options, *roster, &bytes, streams, players)) {
      return kRefusedOrFound;
    }
    change = batch::PlanAppendHeld(*roster->file, roster->count, bytes);
  }
  const std::string summary = change->added.last == 0
                                  ? "added no record"
                                  : "added " + RecordsText(change->added.first, change->added.last);
  return FinishRecordsChange(*change, *roster->file, common, summary, streams);
}

int RunCopy(const CopyOptions& options, const Streams& streams) {
  const RecordsOptions& common = options.common;
  const std::optional<std::vector<const roster::Item*>> items = FindItems(options.items, streams);
  if (!items) {
    return kNotDone;
  }
  std::optional<OpenRoster> roster = OpenWholeRecords(common.path, !common.dryRun, streams);
  Source source;
  if (!roster || !OpenSource(options.from, *roster, common.path, source, streams)) {
    return kNotDone;
  }
  const formats::RecordRange range = options.records;
  if (range.last > source.count) {
    ReportError(streams, source.name + ": " + formats::NoRecordMessage(range.last, source.count));
    return kRefusedOrFound;
  }
  std::string error;
  // The numbers are checked before any record is read.
  std::optional<batch::RecordsChange> change = batch::PlanCopy(
      *roster->file, roster->count, *source.file, source.count, range, options.to, {}, &error);
  std::vector<unsigned char> bytes;
  if (change && !items->empty()) {
    std::optional<std::vector<unsigned char>> copied =
        batch::CopyItems(*roster->file, options.to, *source.file, range, *items, &error);
    if (!copied) {
      ReportError(streams, common.path + ": " + error);
      return kRefusedOrFound;
    }
    bytes = std::move(*copied);
    change = batch::PlanCopy(*roster->file, roster->count, *source.file, source.count, range,
                             options.to, bytes, &error);
  }
  if (!change) {
    ReportError(streams, common.path + ": " + error);
    return kRefusedOrFound;
  }
  const std::string summary = "copied " + RecordsText(range.first, range.last) + " of " +
                              source.name + " over " +
                              RecordsText(change->replaced.first, change->replaced.last);
  return FinishRecordsChange(*change, *roster->file, common, summary, streams);
}

int RunMove(const RecordsOptions& options, formats::RecordRange records, std::int64_t to,
            const Streams& streams) {
  return PlanAndFinish(
      options,
      [&](const OpenRoster& roster, std::string* error) {
        return batch::PlanMove(*roster.file, roster.count, records, to, error);
      },
      [&](const batch::RecordsChange& change) {
        return change.moved.empty() ? std::string("moved no record")
                                    : "moved " + RecordsText(records.first, records.last) + " to " +
                                          Numbers(to, to + records.last - records.first);
      },
      true, streams);
}

int RunSwap(const RecordsOptions& options, std::int64_t a, std::int64_t b, const Streams& streams) {
  return PlanAndFinish(
      options,
      [&](const OpenRoster& roster, std::string* error) {
        return batch::PlanSwap(*roster.file, roster.count, a, b, error);
      },
      [&](const batch::RecordsChange&) {
        return "swapped records " + std::to_string(a) + " and " + std::to_string(b);
      },
      false, streams);
}

int RunRemove(const RecordsOptions& options, formats::RecordRange records, bool force,
              const Streams& streams) {
  return PlanAndFinish(
      options,
      [&](const OpenRoster& roster, std::string* error) {
        std::optional<batch::RecordsChange> change = batch::PlanRemove(
            *roster.file, roster.count, records, force ? 0 : kListedPlayers, error);
        if (!change && error->find("would leave") != std::string::npos) {
          *error += "; nothing is changed (--force removes them all the same)";
        }
        return change;
      },
      [&](const batch::RecordsChange&) {
        return "removed " + RecordsText(records.first, records.last);
      },
      true, streams);
}

}  // namespace cli
