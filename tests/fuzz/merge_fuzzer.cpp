// libFuzzer target: the merge of three rosters made up from the input. The
// base is up to six demo players with bytes overwritten anywhere; ours and
// theirs are the base cut short or grown, with bytes of their own
// overwritten. Aborts when the merge breaks its promises: the files read,
// it ends with 0 or 1, never with trouble; its JSON is an array; the
// written output holds every change of either side that no conflict names;
// a side merged with an unchanged base is that side's records; and the
// merge is the same with the sides swapped (and --ours swapped for
// --theirs): the same exit status, the same roster once settled.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "roster/items.h"
#include "tools/demo_roster.h"

namespace {

constexpr std::size_t kRecordSize = 191;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "merge_fuzzer: %s\n", what.c_str());
  std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    // In memory where there is such a folder: every merge flushes its output.
    char name[] = "/dev/shm/merge_fuzzer.XXXXXX";
    char fallback[] = "/tmp/merge_fuzzer.XXXXXX";
    const char* made = mkdtemp(name);
    made = made != nullptr ? made : mkdtemp(fallback);
    if (made == nullptr) {
      Fail("no temporary folder");
    }
    return std::string(made);
  }();
  return folder;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites up to 32 bytes of bytes with bytes the input chooses.
void Patch(FuzzedDataProvider& input, std::string& bytes) {
  const int patches = input.ConsumeIntegralInRange<int>(0, 32);
  for (int i = 0; i < patches && !bytes.empty(); ++i) {
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    bytes[at] = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
  }
}

// A side: the base cut to a length, or with demo records and a partial one
// after it, then patched.
std::string Side(FuzzedDataProvider& input, const std::string& base, const std::string& demo) {
  std::string side = base;
  if (input.ConsumeBool()) {
    side.resize(input.ConsumeIntegralInRange<std::size_t>(0, base.size()));
  } else {
    side += demo.substr(0, input.ConsumeIntegralInRange<std::size_t>(0, 2 * kRecordSize + 10));
  }
  Patch(input, side);
  return side;
}

struct Outcome {
  int status;
  std::string out;
  std::string merged;
};

// Merges into a file of its own, which starts as a copy of ours.
Outcome Merge(const std::string& base, const std::string& ours, const std::string& theirs,
              batch::MergeSide settle, formats::DiffFormat format) {
  const std::string folder = Folder();
  WriteFile(folder + "/base.dat", base);
  WriteFile(folder + "/ours.dat", ours);
  WriteFile(folder + "/theirs.dat", theirs);
  char* text = nullptr;
  std::size_t size = 0;
  cli::Streams streams;
  streams.out = open_memstream(&text, &size);
  streams.err = std::fopen("/dev/null", "w");
  Outcome outcome;
  cli::MergeOptions options;
  options.base = folder + "/base.dat";
  options.ours = folder + "/ours.dat";
  options.theirs = folder + "/theirs.dat";
  options.settle = settle;
  options.format = format;
  options.backup = store::BackupControl::kNone;
  options.conflicts = folder + "/conflicts.csv";
  outcome.status = cli::RunMerge(options, streams);
  std::fclose(streams.out);
  std::fclose(streams.err);
  outcome.out.assign(text, size);
  free(text);
  outcome.merged = ReadFile(folder + "/ours.dat");
  return outcome;
}

// The value of item in record number of bytes, as the merge compares it.
std::string ValueOf(const roster::Item& item, const std::string& bytes, std::size_t number) {
  const auto* record =
      reinterpret_cast<const unsigned char*>(bytes.data()) + (number - 1) * kRecordSize;
  if (roster::IsText(item)) {
    return roster::ItemTextBytes(item, record, static_cast<int>(kRecordSize));
  }
  return bytes.substr((number - 1) * kRecordSize + static_cast<std::size_t>(item.field.offset),
                      static_cast<std::size_t>(item.field.width));
}

// Every item that one side alone changed, in the records all three hold
// (those stand in their places in the output), has that side's value in
// the output, unless a conflict names the item or the record has a
// limit's conflict (which settles the items of the limit together).
void CheckEveryChangeKept(const std::string& base, const std::string& ours,
                          const std::string& theirs, const Outcome& merged) {
  std::set<std::pair<std::size_t, std::string>> named;
  std::set<std::size_t> limited;
  for (const nlohmann::json& line : nlohmann::json::parse(merged.out)) {
    if (!line.contains("record") || !line.contains("item")) {
      continue;
    }
    const std::size_t number = line["record"].get<std::size_t>();
    named.emplace(number, line["item"].get<std::string>());
    if (line.contains("limit")) {
      limited.insert(number);
    }
  }
  const std::size_t common =
      std::min({base.size(), ours.size(), theirs.size(), merged.merged.size()}) / kRecordSize;
  for (std::size_t number = 1; number <= common; ++number) {
    for (const roster::Item& item : roster::Items()) {
      const bool inALimit =
          item.rule.per != 0 ||
          std::any_of(roster::Items().begin(), roster::Items().end(),
                      [&](const roster::Item& other) { return other.rule.per == item.number; });
      if (named.count({number, item.name}) != 0 || (limited.count(number) != 0 && inALimit)) {
        continue;
      }
      const std::string was = ValueOf(item, base, number);
      const std::string mine = ValueOf(item, ours, number);
      const std::string yours = ValueOf(item, theirs, number);
      const std::string now = ValueOf(item, merged.merged, number);
      if ((mine != was && yours == was && now != mine) ||
          (yours != was && mine == was && now != yours)) {
        Fail("record " + std::to_string(number) + " " + item.name +
             ": a change no conflict names is not in the output");
      }
    }
  }
}

std::string WholeRecords(const std::string& bytes) {
  return bytes.substr(0, bytes.size() / kRecordSize * kRecordSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kDemo = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 6);
  FuzzedDataProvider input(data, size);
  std::string base = kDemo.substr(0, input.ConsumeIntegralInRange<std::size_t>(0, kDemo.size()));
  Patch(input, base);
  const std::string ours = Side(input, base, kDemo);
  const std::string theirs = Side(input, base, kDemo);
  const auto settle = static_cast<batch::MergeSide>(input.ConsumeIntegralInRange<int>(0, 2));
  const batch::MergeSide swapped = settle == batch::MergeSide::kOurs     ? batch::MergeSide::kTheirs
                                   : settle == batch::MergeSide::kTheirs ? batch::MergeSide::kOurs
                                                                         : settle;

  const Outcome merged = Merge(base, ours, theirs, settle, formats::DiffFormat::kJson);
  if (merged.status != 0 && merged.status != 1) {
    Fail("the merge ended with " + std::to_string(merged.status));
  }
  if (!nlohmann::json::accept(merged.out) || !nlohmann::json::parse(merged.out).is_array()) {
    Fail("the JSON is no array: " + merged.out);
  }
  CheckEveryChangeKept(base, ours, theirs, merged);
  const Outcome other = Merge(base, theirs, ours, swapped, formats::DiffFormat::kText);
  if (other.status != merged.status || (merged.status == 0 && other.merged != merged.merged)) {
    Fail("the merge differs with the sides swapped: exit " + std::to_string(merged.status) +
         ", " + std::to_string(other.status) + "; " + merged.out + other.out);
  }
  // Only a partial record the side changed can conflict with an unchanged base.
  const Outcome alone =
      Merge(base, ours, base, batch::MergeSide::kNone, formats::DiffFormat::kText);
  const bool onlyTheTail = alone.status == 1 &&
                           alone.out.find("the partial record at the end") != std::string::npos &&
                           std::count(alone.out.begin(), alone.out.end(), '\n') == 1;
  if ((alone.status != 0 && !onlyTheTail) || WholeRecords(alone.merged) != WholeRecords(ours)) {
    Fail("a side merged with its unchanged base is not that side");
  }
  return 0;
}
