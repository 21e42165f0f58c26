// merge: two rosters made from one base, merged record by record into a new
// version of the output file, streamed a block of records at a time.

#include "batch/merge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "batch/roster_merge.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "store/named_files.h"
#include "store/roster_file.h"

namespace cli {
namespace {

// A file made for an output that did not exist, removed again unless the
// merge is put in its place.
class NewOutput {
 public:
  explicit NewOutput(std::string path) : path_(std::move(path)) {}
  ~NewOutput() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(store::FileSystemPath(path_), ignored);
    }
  }
  NewOutput(const NewOutput&) = delete;
  NewOutput& operator=(const NewOutput&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// The open files of a merge. The output is locked as import locks the
// roster; when it is ours, ours is read through the same handle.
struct MergeFiles {
  std::optional<store::RosterFile> base;
  std::optional<store::RosterFile> theirs;
  std::optional<store::RosterFile> target;   // the output, when it exists
  std::optional<store::RosterFile> oursOwn;  // ours, when it is not the output
  const store::RosterFile& ours() const { return oursOwn ? *oursOwn : *target; }
};

// Opens the inputs and an existing output; false after a message.
bool OpenMergeFiles(const MergeOptions& options, const std::string& outPath, bool outExists,
                    MergeFiles& files, const Streams& streams) {
  files.base = OpenForReading(options.base, streams);
  files.theirs = files.base ? OpenForReading(options.theirs, streams) : std::nullopt;
  if (!files.theirs) {
    return false;
  }
  if (outExists) {
    files.target = OpenForChanging(outPath, streams);
    if (!files.target) {
      return false;
    }
  }
  std::error_code ignored;
  if (!files.target || !std::filesystem::equivalent(store::FileSystemPath(outPath),
                                                    store::FileSystemPath(options.ours), ignored)) {
    files.oursOwn = OpenForReading(options.ours, streams);
    if (!files.oursOwn) {
      return false;
    }
  }
  return true;
}

// The new version of the output, made empty first when there is no output
// yet (made then removes it again unless kept); nothing after a message.
std::optional<store::FileReplacement> BeginOutput(const std::string& outPath, bool outExists,
                                                  std::optional<NewOutput>& made,
                                                  const Streams& streams) {
  if (!outExists) {
    std::FILE* file = store::OpenNamedFile(outPath, "wb");
    if (file == nullptr || std::fclose(file) != 0) {
      ReportError(streams, outPath + ": cannot be written: " + std::strerror(errno));
      return std::nullopt;
    }
    made.emplace(outPath);
  }
  std::string error;
  std::vector<std::string> kept;
  std::optional<store::FileReplacement> replacement =
      store::BeginFileReplacement(outPath, &error, &kept);
  for (const std::string& line : kept) {
    ReportError(streams, line);
  }
  if (!replacement) {
    ReportError(streams, error);
  }
  return replacement;
}

}  // namespace

int RunMerge(const MergeOptions& options, const Streams& streams) {
  const std::string& outPath = options.output.empty() ? options.ours : options.output;
  std::error_code ignored;
  const bool outExists = std::filesystem::exists(store::FileSystemPath(outPath), ignored);
  MergeFiles files;
  if (!OpenMergeFiles(options, outPath, outExists, files, streams)) {
    return kNotDone;
  }
  std::string error;
  std::optional<batch::RosterInput> base = batch::MeasureRoster(options.base, *files.base, &error);
  std::optional<batch::RosterInput> ours =
      base ? batch::MeasureRoster(options.ours, files.ours(), &error) : std::nullopt;
  std::optional<batch::RosterInput> theirs =
      ours ? batch::MeasureRoster(options.theirs, *files.theirs, &error) : std::nullopt;
  if (!theirs) {
    ReportError(streams, error);
    return kNotDone;
  }
  std::optional<NewOutput> made;
  std::optional<store::FileReplacement> replacement =
      BeginOutput(outPath, outExists, made, streams);
  if (!replacement) {
    return kNotDone;
  }

  batch::MergeWriter writer(options.format);
  formats::Output output(streams.out, "standard output");
  const auto send = [&](const std::string& lines) {
    output.text() += lines;
    output.SendWhenFull();
  };
  const batch::MergeOutcome outcome =
      batch::MergeRosters({*base, *ours, *theirs}, options.settle, writer, *replacement, send);
  if (!outcome.readError.empty()) {
    ReportError(streams, outcome.readError);
    return kNotDone;
  }
  output.text() += writer.Finish();
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  if (outcome.conflicts > 0 && options.settle == batch::MergeSide::kNone) {
    return 1;  // the new version is dropped unwritten
  }
  error = outcome.writeError;
  if (!error.empty() ||
      !replacement->Commit(outExists ? store::BackupPathFor(outPath, options.backup) : "",
                           &error)) {
    ReportError(streams, error);
    return kNotDone;
  }
  if (made) {
    made->Keep();
  }
  return 0;
}

}  // namespace cli
