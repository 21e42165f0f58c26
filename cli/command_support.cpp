#include "cli/command_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "console/system_terminal.h"
#include "formats/record_numbers.h"
#include "formats/text_form.h"
#include "roster/player_layout.h"
#include "store/named_files.h"
#include "store/roster_path.h"

namespace cli {

InputFile::InputFile(const std::string& name, std::FILE* in) : name_(name), standard_(name == "-") {
  in_ = standard_ ? in : store::OpenNamedFile(name, "rb");
  if (in_ == nullptr) {
    failure_ = std::strerror(errno);
  }
}

InputFile::~InputFile() {
  if (in_ != nullptr && !standard_) {
    std::fclose(in_);
  }
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  if (in_ == nullptr || !failure_.empty()) {
    return 0;
  }
  const std::size_t got = std::fread(buffer, 1, size, in_);
  if (got == 0 && std::ferror(in_)) {
    failure_ = std::strerror(errno);
  }
  return got;
}

bool InputFile::ReportedFailure(const Streams& streams) const {
  if (failure_.empty()) {
    return false;
  }
  ReportError(streams, name_ + ": cannot be read: " + failure_);
  return true;
}

void ReportError(const Streams& streams, const std::string& line) {
  console::WriteText(streams.err, line + "\n");
}

bool ReportedReadFailure(const std::string& path, const std::string& reason,
                         const Streams& streams) {
  if (reason.empty()) {
    return false;
  }
  ReportError(streams, path + ": cannot be read: " + reason);
  return true;
}

void ReportChanges(const Streams& streams, std::int64_t items, std::int64_t records,
                   const std::string& backupPath) {
  if (items == 0) {
    ReportError(streams, "nothing changed");
    return;
  }
  std::string line = std::to_string(items) + (items == 1 ? " item" : " items") + " changed in " +
                     std::to_string(records) + (records == 1 ? " record" : " records");
  if (!backupPath.empty()) {
    line += "; the old file is " + backupPath;
  }
  ReportError(streams, line);
}

bool FinishOutput(formats::Output& output, const Streams& streams) {
  std::string error;
  if (!output.Finish(&error)) {
    ReportError(streams, error);
    return false;
  }
  return true;
}

std::string OpeningFailure(const std::string& path, bool forWriting) {
  std::string reason = store::DescribeOpeningFailure(path);
  if (reason.starts_with(path + ": ")) {
    reason.erase(0, path.size() + 2);
  }
  // Asked again now, the file may have become readable: the first opening's
  // reason is gone, and the line says no more than that it failed.
  if (!forWriting && reason == "is read-only") {
    return path + ": cannot be opened";
  }
  return path + (forWriting ? ": cannot be opened for writing: " : ": cannot be opened: ") + reason;
}

namespace {

// Who holds a lock on file that refuses the exclusive one, as far as the
// lock tells: the shared one is held only by programs that write single
// fields in place, the editor and serve; the exclusive one by a command
// that replaces the file.
// The port that a serve which may change the roster at path wrote into its
// own lock file beside it, or "" when there is none.
std::string ServingPort(const std::string& path) {
  std::ifstream lock(store::FileSystemPath(path + ".serve"), std::ios::binary);
  std::string address;
  std::getline(lock, address);
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon + 1 >= address.size()) {
    return "";
  }
  const std::string port = address.substr(colon + 1);
  return port.find_first_not_of("0123456789") == std::string::npos ? port : "";
}

std::string LockHolder(store::RosterFile& file, const std::string& path) {
  if (file.TryLock(store::LockKind::kShared)) {
    // The shared lock: the editor, or serve, which also says where it is.
    const std::string port = ServingPort(path);
    if (!port.empty()) {
      return path + ": serve (port " + port +
             ") is editing it; nothing is changed, stop it or use the page";
    }
    return path +
           ": the editor or serve has it open; nothing is changed, end the editor or use "
           "serve's page (or stop serve) and try again";
  }
  return path +
         ": another command is replacing it; nothing is changed, try again once it has ended";
}

}  // namespace

namespace {

// The line for a roster that did not open: the store's own when the file
// opened but could not tell its length, else as every other line says it.
std::string NotOpened(const std::string& path, bool forWriting, const std::string& storeLine) {
  return storeLine.starts_with(path + ": cannot be read: ") ? storeLine
                                                            : OpeningFailure(path, forWriting);
}

}  // namespace

std::optional<std::vector<batch::Condition>> ReadConditions(const std::vector<std::string>& texts,
                                                            const std::string& command,
                                                            const Streams& streams) {
  std::vector<batch::Condition> where;
  for (const std::string& text : texts) {
    std::string error;
    const std::optional<batch::Condition> condition = batch::ParseCondition(text, &error);
    if (!condition) {
      ReportError(streams, "halvorsquint-roster: " + command + ": --where " + error);
      return std::nullopt;
    }
    where.push_back(*condition);
  }
  return where;
}

bool MeetsAll(const std::vector<batch::Condition>& where, const unsigned char* record) {
  return std::all_of(where.begin(), where.end(), [record](const batch::Condition& condition) {
    return batch::ConditionHolds(condition, record);
  });
}

std::optional<store::RosterFile> OpenForReading(const std::string& path, const Streams& streams) {
  std::string error;
  std::optional<store::RosterFile> file = store::OpenRosterFileForReading(path, &error);
  if (!file) {
    ReportError(streams, NotOpened(path, false, error));
  }
  return file;
}

std::optional<store::RosterFile> OpenForChanging(const std::string& path, const Streams& streams) {
  std::string error;
  std::optional<store::RosterFile> file = store::OpenRosterFile(path, &error);
  if (!file) {
    ReportError(streams, NotOpened(path, true, error));
    return std::nullopt;
  }
  if (!file->TryLock(store::LockKind::kExclusive)) {
    ReportError(streams, LockHolder(*file, path));
    return std::nullopt;
  }
  return file;
}

std::optional<formats::RecordRange> ChosenRecords(const std::string& path,
                                                  std::optional<std::int64_t> record,
                                                  std::optional<formats::RecordRange> records,
                                                  const store::RosterFile& file,
                                                  const Streams& streams) {
  const std::int64_t count = store::RecordCount(file);
  if (record) {
    unsigned char bytes[roster::kRecordSize];
    if (!ReadWholeRecord(file, path, *record, bytes, streams)) {
      return std::nullopt;
    }
    return formats::RecordRange{*record, *record};
  }
  if (records && records->last > count) {
    ReportError(streams, path + ": " + formats::NoRecordMessage(records->last, count));
    return std::nullopt;
  }
  return records.value_or(formats::RecordRange{1, count});
}

bool ReadWholeRecord(const store::RosterFile& file, const std::string& path, std::int64_t number,
                     unsigned char* record, const Streams& streams) {
  const std::int64_t count = store::RecordCount(file);
  std::string failure;
  if (number >= 1 && number <= count &&
      file.ReadAt((number - 1) * roster::kRecordSize, record, roster::kRecordSize, &failure) ==
          roster::kRecordSize) {
    return true;
  }
  if (!ReportedReadFailure(path, failure, streams)) {
    ReportError(streams, path + ": " + formats::NoRecordMessage(number, count));
  }
  return false;
}

std::optional<store::BackupControl> ChooseBackupControl(const std::string& option,
                                                        const char* versionControl,
                                                        std::string* error) {
  if (option.empty()) {
    return store::BackupControl::kSimple;
  }
  std::string word = option;
  std::string source = "--backup";
  if (option == "true") {  // the flag without a value
    if (versionControl == nullptr || *versionControl == '\0') {
      return store::BackupControl::kExisting;
    }
    word = versionControl;
    source = "VERSION_CONTROL";
  }
  const std::optional<store::BackupControl> control = store::ParseBackupControl(word);
  if (!control) {
    *error = source + ": " + formats::Quoted(word) + " is not a backup control; give one of " +
             store::BackupControlWords();
  }
  return control;
}

void ReportBatchErrors(const Streams& streams, const std::string& source,
                       const formats::InputErrors& refusals, const formats::InputErrors& input) {
  constexpr std::size_t kShown = 20;
  std::size_t shown = 0;
  for (const std::string& error : refusals.kept()) {
    if (shown++ < kShown) {
      ReportError(streams, error);
    }
  }
  for (const std::string& error : input.kept()) {
    if (shown++ < kShown) {
      ReportError(streams, source + ":" + error.substr(error.find(' ') + 1));
    }
  }
  const std::size_t total = refusals.count() + input.count();
  if (total > kShown) {
    ReportError(streams, "... and " + std::to_string(total - kShown) + " more");
  }
}

void ReportNotes(const batch::Batch& batch, const Streams& streams) {
  for (const std::string& note : batch.notes()) {
    ReportError(streams, note);
  }
}

bool ReportWritten(const batch::Written& written, const Streams& streams) {
  for (const std::string& note : written.notes) {
    ReportError(streams, note);
  }
  if (!written.error.empty()) {
    ReportError(streams, written.error);
    return false;
  }
  return true;
}

int FinishBatch(batch::Batch& batch, const store::RosterFile& file, const std::string& path,
                bool dryRun, store::BackupControl backup, bool quiet, const Streams& streams) {
  if (dryRun) {
    formats::Output output(streams.out, "standard output");
    std::string error;
    if (!batch::DescribeChanges(batch, file, path, output, &error)) {
      ReportError(streams, error);
      return kNotDone;
    }
    return kDone;
  }
  // A signal to end that comes while the file is replaced waits until the
  // line below has said what changed: a retried "+=" must not apply twice.
  const store::EndingSignalsHeld held;
  const batch::Written written = batch::WriteNewVersion(batch, file, path, backup);
  if (!ReportWritten(written, streams)) {
    return kNotDone;
  }
  if (!quiet) {
    ReportChanges(streams, written.items, written.records, written.backupPath);
  }
  return kDone;
}

}  // namespace cli
