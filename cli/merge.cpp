// merge: two rosters made from one base, merged record by record into a new
// version of the output file, streamed a block of records at a time.

#include "batch/merge.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "roster/player_layout.h"
#include "store/named_files.h"
#include "store/record_blocks.h"
#include "store/roster_file.h"

namespace cli {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

// One of the three inputs, read front to back.
struct Input {
  const std::string& path;
  const store::RosterFile& file;
  std::int64_t length;
  store::RecordBlocks blocks;
  std::int64_t whole() const { return length / kRecordSize; }
};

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

}  // namespace

int RunMerge(const MergeOptions& options, const Streams& streams) {
  const std::string& outPath = options.output.empty() ? options.ours : options.output;
  std::error_code ignored;
  const bool outExists = std::filesystem::exists(store::FileSystemPath(outPath), ignored);

  std::optional<store::RosterFile> base = OpenForReading(options.base, streams);
  std::optional<store::RosterFile> theirs =
      base ? OpenForReading(options.theirs, streams) : std::nullopt;
  if (!theirs) {
    return kNotDone;
  }
  // The output is locked as import locks the roster; when it is ours, ours
  // is read through the same handle.
  std::optional<store::RosterFile> target;
  if (outExists) {
    target = OpenForChanging(outPath, streams);
    if (!target) {
      return kNotDone;
    }
  }
  std::optional<store::RosterFile> oursOwn;
  if (!target || !std::filesystem::equivalent(store::FileSystemPath(outPath),
                                              store::FileSystemPath(options.ours), ignored)) {
    oursOwn = OpenForReading(options.ours, streams);
    if (!oursOwn) {
      return kNotDone;
    }
  }
  const store::RosterFile& oursFile = oursOwn ? *oursOwn : *target;

  Input inputs[] = {{options.base, *base, base->Length(), store::RecordBlocks(*base)},
                    {options.ours, oursFile, oursFile.Length(), store::RecordBlocks(oursFile)},
                    {options.theirs, *theirs, theirs->Length(), store::RecordBlocks(*theirs)}};
  for (const Input& input : inputs) {
    if (input.length < 0) {
      ReportError(streams, input.path + ": its length cannot be read");
      return kNotDone;
    }
  }
  Input& baseIn = inputs[0];
  Input& oursIn = inputs[1];
  Input& theirsIn = inputs[2];

  std::optional<NewOutput> made;
  if (!outExists) {
    std::FILE* file = store::OpenNamedFile(outPath, "wb");
    if (file == nullptr || std::fclose(file) != 0) {
      ReportError(streams, outPath + ": cannot be written: " + std::strerror(errno));
      return kNotDone;
    }
    made.emplace(outPath);
  }
  std::string error;
  std::optional<store::FileReplacement> replacement = store::BeginFileReplacement(outPath, &error);
  if (!replacement) {
    ReportError(streams, error);
    return kNotDone;
  }

  std::string pending;  // merged bytes on their way to the new version
  bool writeFailed = false;
  const auto put = [&](const unsigned char* bytes, std::size_t count) {
    pending.append(reinterpret_cast<const char*>(bytes), count);
    if (pending.size() >= (1 << 16)) {
      writeFailed = writeFailed || !replacement->Write(pending, &error);
      pending.clear();
    }
  };
  const batch::MergeSide settle = options.settle;
  batch::MergeWriter writer(options.format);
  formats::Output output(streams.out, "standard output");
  int conflicts = 0;
  std::int64_t absentFrom = 0;  // the first record of a run the merge leaves out
  bool cutShort = false;        // the records left out end the merged file
  unsigned char merged[kRecordSize];
  const std::int64_t last = std::max({baseIn.whole(), oursIn.whole(), theirsIn.whole()});
  for (std::int64_t number = 1; number <= last; ++number) {
    const unsigned char* records[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (number > inputs[i].whole()) {
        continue;
      }
      int held = 0;
      records[i] = inputs[i].blocks.Next(&held);
      if (ReportedReadFailure(inputs[i].path, inputs[i].blocks.error(), streams)) {
        return kNotDone;
      }
      if (records[i] == nullptr || held < kRecordSize) {
        ReportError(streams, inputs[i].path + ": became shorter while it was read");
        return kNotDone;
      }
    }
    const unsigned char* b = records[0];
    const unsigned char* o = records[1];
    const unsigned char* t = records[2];
    const int before = conflicts;
    // What the merged file holds at this place: nullptr for nothing. Where
    // the sides disagree and nothing settles it, ours stands in, so that the
    // rest is still compared.
    const unsigned char* result = nullptr;
    if (b != nullptr && o != nullptr && t != nullptr) {
      conflicts += writer.MergeRecords(number, b, o, t, settle, merged);
      result = merged;
    } else if (b != nullptr && (o == nullptr) != (t == nullptr)) {
      // Deleted on one side: fine unless the other side changed it.
      const unsigned char* kept = o != nullptr ? o : t;
      if (std::memcmp(kept, b, kRecordSize) != 0) {
        writer.DeletedAndChanged(number, o == nullptr);
        ++conflicts;
        const bool keep = o != nullptr ? settle != batch::MergeSide::kTheirs
                                       : settle == batch::MergeSide::kTheirs;
        result = keep ? kept : nullptr;
      }
    } else if (b == nullptr && o != nullptr && t != nullptr) {
      result = o;
      if (std::memcmp(o, t, kRecordSize) != 0) {
        writer.AppendedDifferently(number);
        ++conflicts;
        result = settle == batch::MergeSide::kTheirs ? t : o;
      }
    } else if (b == nullptr) {
      result = o != nullptr ? o : t;  // appended by one side
    }

    if (result == nullptr) {
      absentFrom = absentFrom != 0 ? absentFrom : number;
    } else if (absentFrom != 0) {
      // Records come one after another: one side's file went on where the
      // other's ended. Only the side holding this record holds the gap.
      const bool fromOurs = o != nullptr;
      if (conflicts == before) {
        writer.AppendedBehindDeleted(number, fromOurs);
        ++conflicts;
      }
      const batch::MergeSide holder =
          fromOurs ? batch::MergeSide::kOurs : batch::MergeSide::kTheirs;
      if (settle != batch::MergeSide::kNone && settle != holder) {
        cutShort = true;
        break;
      }
      if (settle == holder) {
        const Input& from = fromOurs ? oursIn : theirsIn;
        unsigned char record[kRecordSize];
        for (std::int64_t gap = absentFrom; gap < number; ++gap) {
          std::string readError;
          const int held =
              from.file.ReadAt((gap - 1) * kRecordSize, record, kRecordSize, &readError);
          if (ReportedReadFailure(from.path, readError, streams)) {
            return kNotDone;
          }
          if (held != kRecordSize) {
            ReportError(streams, from.path + ": became shorter while it was read");
            return kNotDone;
          }
          put(record, kRecordSize);
        }
      }
      absentFrom = 0;
    }
    if (result != nullptr) {
      put(result, kRecordSize);
    }
    output.text() += writer.TakeOutput();
    output.SendWhenFull();
  }
  const std::int64_t mergedRecords = absentFrom != 0 ? absentFrom - 1 : last;
  output.text() += writer.Finish();
  if (!FinishOutput(output, streams)) {
    return kNotDone;
  }
  if (conflicts > 0 && settle == batch::MergeSide::kNone) {
    return 1;  // the new version is dropped unwritten
  }
  // A partial record at the end stays only where both sides hold the same
  // one right behind the merged records.
  const std::string oursTail = PartialRecordBytes(oursFile, oursIn.length);
  if (!cutShort && !oursTail.empty() && oursIn.whole() == mergedRecords &&
      theirsIn.whole() == mergedRecords &&
      PartialRecordBytes(*theirs, theirsIn.length) == oursTail) {
    put(reinterpret_cast<const unsigned char*>(oursTail.data()), oursTail.size());
  }
  if (!writeFailed && !pending.empty()) {
    writeFailed = !replacement->Write(pending, &error);
  }
  if (writeFailed || !replacement->Commit(
                         outExists ? store::BackupPathFor(outPath, options.backup) : "", &error)) {
    ReportError(streams, error);
    return kNotDone;
  }
  if (made) {
    made->Keep();
  }
  return 0;
}

}  // namespace cli
