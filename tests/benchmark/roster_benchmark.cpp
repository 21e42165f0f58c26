// What the command-line tool costs on a large roster: records per second
// for export (CSV and JSON), import (CSV and JSON, unchanged, and with 1 %
// of the records changed, which writes a new version of the file), diff,
// merge and check, on 100,000 demo players.
// Run build/.../roster_benchmark; it is no test, but a command that fails
// ends its benchmark with an error.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"
#include "tools/demo_roster.h"

namespace {

constexpr int kRecords = 100'000;
constexpr int kRecordSize = 191;

const std::string& DemoBytes() {
  static const std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, kRecords);
  return bytes;
}

// Output that costs nothing to receive.
struct NullOutput {
  NullOutput() : file(std::fopen("/dev/null", "w")) {}
  ~NullOutput() { std::fclose(file); }
  std::FILE* file;
};

void Export(benchmark::State& state, formats::ExportFormat format) {
  const support::TempRoster roster(DemoBytes());
  NullOutput sink;
  cli::Streams streams;
  streams.out = sink.file;
  for (auto _ : state) {
    if (cli::RunExport({roster.path(), format, std::nullopt, ""}, streams) != 0) {
      state.SkipWithError("export failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void ExportCsv(benchmark::State& state) {
  Export(state, formats::ExportFormat::kCsv);
}
void ExportJson(benchmark::State& state) {
  Export(state, formats::ExportFormat::kJson);
}
BENCHMARK(ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportJson)->Unit(benchmark::kMillisecond);

// The export that the import of format reads back.
std::string ExportText(const support::TempRoster& roster, formats::InputFormat format) {
  const formats::ExportFormat exportFormat = format == formats::InputFormat::kJson
                                                 ? formats::ExportFormat::kJson
                                                 : formats::ExportFormat::kCsv;
  return support::RunCommand([&](const cli::Streams& streams) {
           return cli::RunExport({roster.path(), exportFormat, std::nullopt, ""}, streams);
         })
      .out;
}

// Rows that show every record, with one in changedEvery of them (none for 0)
// given a new stamina: a new version of the file each time then.
void Import(benchmark::State& state, formats::InputFormat format, int changedEvery) {
  const support::TempRoster roster(DemoBytes());
  std::string bytes = DemoBytes();
  for (int record = 0; changedEvery > 0 && record < kRecords; record += changedEvery) {
    char& stamina = bytes[static_cast<std::size_t>(record) * kRecordSize + 45];
    stamina = static_cast<char>((static_cast<unsigned char>(stamina) + 1) % 100);
  }
  const support::TempRoster edited(bytes);
  const std::string text = ExportText(edited, format);
  const std::string input =
      roster.directory() + (format == formats::InputFormat::kCsv ? "/in.csv" : "/in.json");
  std::FILE* file = std::fopen(input.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  NullOutput sink;
  cli::Streams streams;
  streams.out = sink.file;
  const cli::ImportOptions options{roster.path(), input, format, false, store::BackupControl::kNone,
                                   true};
  for (auto _ : state) {
    if (changedEvery > 0) {
      state.PauseTiming();
      std::FILE* fresh = std::fopen(roster.path().c_str(), "wb");
      std::fwrite(DemoBytes().data(), 1, DemoBytes().size(), fresh);
      std::fclose(fresh);
      state.ResumeTiming();
    }
    if (cli::RunImport(options, streams) != 0) {
      state.SkipWithError("import failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void ImportCsvUnchanged(benchmark::State& state) {
  Import(state, formats::InputFormat::kCsv, 0);
}
void ImportCsvOnePercentChanged(benchmark::State& state) {
  Import(state, formats::InputFormat::kCsv, 100);
}
void ImportJsonUnchanged(benchmark::State& state) {
  Import(state, formats::InputFormat::kJson, 0);
}
void ImportJsonOnePercentChanged(benchmark::State& state) {
  Import(state, formats::InputFormat::kJson, 100);
}
BENCHMARK(ImportCsvUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportCsvOnePercentChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportJsonUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportJsonOnePercentChanged)->Unit(benchmark::kMillisecond);

// The demo roster holds values the editors would refuse: check finds them.
void Check(benchmark::State& state) {
  const support::TempRoster roster(DemoBytes());
  NullOutput sink;
  cli::Streams streams;
  streams.out = sink.file;
  for (auto _ : state) {
    if (cli::RunCheck(roster.path(), streams) == 2) {
      state.SkipWithError("check could not read the roster");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(Check)->Unit(benchmark::kMillisecond);

// Two rosters that differ in one byte of every tenth record.
void Diff(benchmark::State& state) {
  const support::TempRoster a(DemoBytes());
  std::string bytes = DemoBytes();
  for (int record = 0; record < kRecords; record += 10) {
    bytes[static_cast<std::size_t>(record) * kRecordSize + 45] ^= 1;
  }
  const support::TempRoster b(bytes);
  NullOutput sink;
  cli::Streams streams;
  streams.out = sink.file;
  for (auto _ : state) {
    if (cli::RunDiff(a.path(), b.path(), formats::DiffFormat::kText, streams) != 1) {
      state.SkipWithError("diff did not find the differences");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(Diff)->Unit(benchmark::kMillisecond);

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Each side changes a rating of every tenth record, both of the same
// records (each field merged on its own) or each of other records (whole
// records taken from one side); the merge writes a new file each time.
// With four mods, the two more change other ratings of other records.
void Merge(benchmark::State& state, bool sameRecords, int mods) {
  const support::TempRoster base(DemoBytes());
  cli::MergeOptions options;
  options.base = base.path();
  options.output = base.directory() + "/merged.dat";
  options.backup = store::BackupControl::kNone;
  options.laterWins = true;
  for (int mod = 0; mod < mods; ++mod) {
    std::string bytes = DemoBytes();
    const int first = mod == 1 && !sameRecords ? 5 : mod * 2 % 10;
    for (int record = first; record < kRecords; record += 10) {
      bytes[static_cast<std::size_t>(record) * kRecordSize + 45 + mod] ^= 1;
    }
    const std::string path = base.directory() + "/mod" + std::to_string(mod) + ".dat";
    WriteBytes(path, bytes);
    (mod == 0 ? options.ours : mod == 1 ? options.theirs : options.more.emplace_back()) = path;
  }
  NullOutput sink;
  cli::Streams streams;
  streams.out = sink.file;
  streams.err = sink.file;
  for (auto _ : state) {
    if (cli::RunMerge(options, streams) != 0) {
      state.SkipWithError("merge failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
void MergeOtherRecords(benchmark::State& state) {
  Merge(state, false, 2);
}
void MergeSameRecords(benchmark::State& state) {
  Merge(state, true, 2);
}
void MergeFourMods(benchmark::State& state) {
  Merge(state, false, 4);
}
BENCHMARK(MergeOtherRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeSameRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeFourMods)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
