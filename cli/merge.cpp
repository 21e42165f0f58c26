// merge: rosters made from one base, merged record by record into a new
// version of the output file, streamed a block of records at a time, with
// the conflict file and the report beside it.

#include "batch/merge.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "batch/roster_merge.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "store/named_files.h"
#include "store/roster_file.h"

namespace cli {
namespace {

// The open files of a merge. The output is locked as import locks the
// roster; when it is ours, ours is read through the same handle.
struct MergeFiles {
  std::optional<store::RosterFile> base;
  std::vector<store::RosterFile> others;     // theirs and the mods after it
  std::optional<store::RosterFile> target;   // the output, when it exists
  std::optional<store::RosterFile> oursOwn;  // ours, when it is not the output
  const store::RosterFile& ours() const { return oursOwn ? *oursOwn : *target; }
  bool oursIsOutput() const { return !oursOwn; }
};

// Whether path names a file; nothing, after a message, when the system
// cannot tell (then nothing may be made or removed there).
std::optional<bool> Exists(const std::string& path, const Streams& streams) {
  std::error_code error;
  const bool exists = std::filesystem::exists(store::FileSystemPath(path), error);
  if (error) {
    ReportError(streams,
                path + ": cannot be looked at: " + error.message() + "; nothing is changed");
    return std::nullopt;
  }
  return exists;
}

// Opens the inputs and an existing output; false after a message.
bool OpenMergeFiles(const MergeOptions& options, const std::string& outPath, bool outExists,
                    MergeFiles& files, const Streams& streams) {
  files.base = OpenForReading(options.base, streams);
  if (!files.base) {
    return false;
  }
  std::vector<std::string> others = {options.theirs};
  others.insert(others.end(), options.more.begin(), options.more.end());
  for (const std::string& other : others) {
    std::optional<store::RosterFile> file = OpenForReading(other, streams);
    if (!file) {
      return false;
    }
    files.others.push_back(std::move(*file));
  }
  if (outExists) {
    files.target = OpenForChanging(outPath, streams);
    if (!files.target) {
      return false;
    }
    std::error_code error;
    const bool same = std::filesystem::equivalent(store::FileSystemPath(outPath),
                                                  store::FileSystemPath(options.ours), error);
    if (error) {
      ReportError(streams, options.ours + ": cannot be looked at: " + error.message() +
                               "; nothing is changed");
      return false;
    }
    if (same) {
      return true;
    }
  }
  files.oursOwn = OpenForReading(options.ours, streams);
  return files.oursOwn.has_value();
}

// A new file beside the merge (the output, the conflict file, the report):
// written as a new version and named only once whole; nothing after a
// message.
std::optional<store::FileReplacement> BeginFile(const std::string& path, bool exists,
                                                const std::string& like, const Streams& streams) {
  std::string error;
  std::vector<std::string> kept;
  std::optional<store::FileReplacement> replacement =
      exists ? store::BeginFileReplacement(path, &error, &kept)
             : store::BeginNewFile(path, like, &error);
  for (const std::string& line : kept) {
    ReportError(streams, line);
  }
  if (!replacement) {
    ReportError(streams, error);
  }
  return replacement;
}

// A file the merge writes as it goes (the conflict file, the report),
// begun at its first bytes and named at Commit.
class SideFile {
 public:
  SideFile(std::string path, std::string like) : path_(std::move(path)), like_(std::move(like)) {}
  void Write(const std::string& bytes) {
    if (bytes.empty() || !error_.empty()) {
      return;
    }
    if (!file_) {
      std::optional<store::FileReplacement> begun = store::BeginNewFile(path_, like_, &error_);
      if (!begun) {
        return;
      }
      file_.emplace(std::move(*begun));
    }
    file_->Write(bytes, &error_);
  }
  bool begun() const { return file_.has_value(); }
  const std::string& path() const { return path_; }
  // False after a message when anything failed.
  bool Commit(const Streams& streams) {
    if (error_.empty() && file_) {
      file_->Commit("", &error_);
    }
    if (!error_.empty()) {
      ReportError(streams, error_);
    }
    return error_.empty();
  }

 private:
  std::string path_;
  std::string like_;
  std::optional<store::FileReplacement> file_;
  std::string error_;
};

// 1207 as "1,207".
std::string Counted(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// "merged 1,207 changes (ours 299, theirs 908); 3 conflicts kept as ours,
// see rosters.dat.conflicts.csv"
std::string Summary(const MergeOptions& options, const std::vector<std::string>& names,
                    const batch::ChangeTally& tally, const batch::MergeOutcome& outcome,
                    const std::string& conflictsPath) {
  std::string line = "merged " + Counted(tally.total()) + " changes (";
  for (std::size_t i = 0; i < names.size(); ++i) {
    line += (i == 0 ? "" : ", ") + names[i] + " " + Counted(tally.counts()[i]);
  }
  line += ")";
  if (outcome.movedTo != 0) {
    line += "; theirs' records " + Counted(outcome.movedFrom) + "-" + Counted(outcome.movedLast) +
            " are now " + Counted(outcome.movedTo) + "-" +
            Counted(outcome.movedTo + outcome.movedLast - outcome.movedFrom);
  }
  if (outcome.conflicts > 0) {
    const std::string conflicts =
        Counted(outcome.conflicts) + (outcome.conflicts == 1 ? " conflict" : " conflicts");
    if (options.settle == batch::MergeSide::kNone && !options.laterWins) {
      line += "; " + conflicts + " kept as " + names.front() + ", see " + conflictsPath;
    } else {
      line += "; " + conflicts + " settled as " +
              (options.laterWins                           ? "the later mod"
               : options.settle == batch::MergeSide::kOurs ? "ours"
                                                           : "theirs");
    }
  }
  return line;
}

// The inputs measured, base first; nothing after a message.
std::optional<std::vector<batch::RosterInput>> MeasureInputs(const MergeOptions& options,
                                                             const MergeFiles& files,
                                                             const Streams& streams) {
  std::vector<std::string> names = {options.base, options.ours, options.theirs};
  names.insert(names.end(), options.more.begin(), options.more.end());
  std::vector<const store::RosterFile*> opened = {&*files.base, &files.ours()};
  for (const store::RosterFile& other : files.others) {
    opened.push_back(&other);
  }
  std::vector<batch::RosterInput> inputs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string error;
    std::optional<batch::RosterInput> input = batch::MeasureRoster(names[i], *opened[i], &error);
    if (!input) {
      ReportError(streams, error);
      return std::nullopt;
    }
    inputs.push_back(*input);
  }
  return inputs;
}

// The options as the merge takes them: of two mods the later is theirs;
// nothing, after a message, for options that do not go together.
std::optional<MergeOptions> SettleOptions(const MergeOptions& given, const Streams& streams) {
  MergeOptions options = given;
  const bool many = !options.more.empty();
  if (!many && options.laterWins) {
    options.settle = batch::MergeSide::kTheirs;
    options.laterWins = false;
  }
  if (many && options.output.empty()) {
    ReportError(streams, "merge: more than two mods are merged into a new file; give -o OUT");
    return std::nullopt;
  }
  if (many && (options.settle != batch::MergeSide::kNone || options.appendBoth)) {
    ReportError(streams,
                "merge: --ours, --theirs and --append are for two mods; for more, --later-wins");
    return std::nullopt;
  }
  return options;
}

// The merge of the measured inputs (base first) into replacement.
batch::MergeOutcome MergeInputs(const MergeOptions& options,
                                const std::vector<batch::RosterInput>& inputs,
                                batch::MergeWriter& writer, batch::ChangeTally& tally,
                                store::FileReplacement& replacement,
                                const formats::SendLines& send) {
  if (options.more.empty()) {
    return batch::MergeRosters({inputs[0], inputs[1], inputs[2]},
                               {options.settle, options.appendBoth}, writer, tally, replacement,
                               send);
  }
  std::vector<const batch::RosterInput*> mods;
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    mods.push_back(&inputs[i]);
  }
  return batch::MergeManyRosters(inputs.front(), mods, options.laterWins, writer, tally,
                                 replacement, send);
}

// The sides as the summary and the report name them: ours and theirs, or
// the mods' files.
std::vector<std::string> SideNames(const MergeOptions& options) {
  if (options.more.empty()) {
    return {"ours", "theirs"};
  }
  std::vector<std::string> names = {options.ours, options.theirs};
  names.insert(names.end(), options.more.begin(), options.more.end());
  return names;
}

}  // namespace

int RunMerge(const MergeOptions& given, const Streams& streams) {
  const std::optional<MergeOptions> settled = SettleOptions(given, streams);
  if (!settled) {
    return kNotDone;
  }
  const MergeOptions& options = *settled;
  const std::string& outPath = options.output.empty() ? options.ours : options.output;
  const std::optional<bool> outExists = Exists(outPath, streams);
  MergeFiles files;
  if (!outExists || !OpenMergeFiles(options, outPath, *outExists, files, streams)) {
    return kNotDone;
  }
  const std::optional<std::vector<batch::RosterInput>> inputs =
      MeasureInputs(options, files, streams);
  if (!inputs) {
    return kNotDone;
  }
  std::optional<store::FileReplacement> replacement =
      BeginFile(outPath, *outExists, options.ours, streams);
  if (!replacement) {
    return kNotDone;
  }

  const std::string conflictsPath =
      options.conflicts.empty() ? outPath + ".conflicts.csv" : options.conflicts;
  SideFile conflictFile(conflictsPath, options.ours);
  SideFile reportFile(options.report, options.ours);
  const std::vector<std::string> names = SideNames(options);
  batch::MergeWriter writer(options.format);
  batch::ChangeTally tally(names, !options.report.empty());
  const bool keepsConflicts = options.settle == batch::MergeSide::kNone && !options.laterWins;
  formats::Output output(streams.out, "standard output");
  const auto send = [&](const std::string& lines) {
    output.text() += lines;
    output.SendWhenFull();
    const std::string rows = writer.TakeConflictRows();
    if (keepsConflicts) {
      conflictFile.Write(rows);
    }
    reportFile.Write(tally.TakeRows());
  };
  const batch::MergeOutcome outcome =
      MergeInputs(options, *inputs, writer, tally, *replacement, send);
  if (!outcome.readError.empty()) {
    ReportError(streams, outcome.readError);
    return kNotDone;
  }
  send("");
  output.text() += writer.Finish();
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  // A signal to end that comes while the output is replaced waits until the
  // summary below has said what the merge did.
  const store::EndingSignalsHeld held;
  std::string error = outcome.writeError;
  // A merge that changes nothing leaves the output and its backup alone.
  const bool write = outcome.changed || !files.oursIsOutput();
  if (!error.empty() ||
      (write && !replacement->Commit(
                    *outExists ? store::BackupPathFor(outPath, options.backup) : "", &error))) {
    ReportError(streams, error);
    return kNotDone;
  }
  if (!conflictFile.Commit(streams) || !reportFile.Commit(streams)) {
    return kNotDone;
  }
  ReportError(streams, Summary(options, names, tally, outcome, conflictsPath));
  return outcome.conflicts > 0 && keepsConflicts ? kRefusedOrFound : kDone;
}

}  // namespace cli
