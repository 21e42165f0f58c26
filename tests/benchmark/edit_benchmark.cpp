// What an edit costs: one edit cycle (load the record, derive its statistics,
// format the main sheet, write one field) and one whole scripted session
// through RunProgram, both on a real temporary roster file and an in-memory
// terminal. Run build/.../edit_benchmark; it is no test, but a scripted
// session that fails or leaves the file other than its script intends ends
// its benchmark with an error.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "roster/player_layout.h"
#include "sheet/derived_stats.h"
#include "sheet/player_sheet.h"
#include "store/roster_file.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_roster.h"
#include "tools/demo_roster.h"

namespace {

// Opens the demo roster as the program does; when it cannot, the benchmark
// ends with an error and nothing is returned.
std::optional<store::RosterFile> OpenForBenchmark(const support::TempRoster& demo,
                                                  benchmark::State& state) {
  std::optional<store::RosterFile> file = store::OpenRosterFile(demo.path(), nullptr);
  if (!file) {
    state.SkipWithError("the roster cannot be opened");
  }
  return file;
}

// The main sheet on a cleared screen of an in-memory terminal, with the item
// number typed at its prompt.
void ShowSheetOnce(const roster::PlayerRecord& record, const sheet::DerivedStats& stats) {
  console::MemoryTerminal terminal("26\n");
  {
    console::Console console(terminal);
    console::ClearScreen(console);
    benchmark::DoNotOptimize(sheet::ShowMainSheet(console, record, stats));
  }
  benchmark::DoNotOptimize(terminal.output().data());
}

void EditCycle(benchmark::State& state) {
  const support::TempRoster demo(20);
  std::optional<store::RosterFile> file = OpenForBenchmark(demo, state);
  if (!file) {
    return;
  }
  int weightCode = 0;
  for (auto _ : state) {
    const roster::PlayerRecord record = store::LoadPlayerRecord(*file, 3);
    const sheet::DerivedStats stats = sheet::ComputeDerivedStats(record);
    ShowSheetOnce(record, stats);
    weightCode = (weightCode + 1) & 0xFF;
    store::WriteFieldBytes(*file, 3, roster::EncodeField(roster::layout::weightCode, weightCode));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EditCycle);

// The parts of the edit cycle on their own, to see where its time goes.
void LoadRecord(benchmark::State& state) {
  const support::TempRoster demo(20);
  std::optional<store::RosterFile> file = OpenForBenchmark(demo, state);
  if (!file) {
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(store::LoadPlayerRecord(*file, 3));
  }
}
BENCHMARK(LoadRecord);

void FormatMainSheet(benchmark::State& state) {
  const support::TempRoster demo(20);
  std::optional<store::RosterFile> file = OpenForBenchmark(demo, state);
  if (!file) {
    return;
  }
  const roster::PlayerRecord record = store::LoadPlayerRecord(*file, 3);
  for (auto _ : state) {
    const sheet::DerivedStats stats = sheet::ComputeDerivedStats(record);
    ShowSheetOnce(record, stats);
  }
}
BENCHMARK(FormatMainSheet);

void WriteOneField(benchmark::State& state) {
  const support::TempRoster demo(20);
  std::optional<store::RosterFile> file = OpenForBenchmark(demo, state);
  if (!file) {
    return;
  }
  int weightCode = 0;
  for (auto _ : state) {
    weightCode = (weightCode + 1) & 0xFF;
    store::WriteFieldBytes(*file, 3, roster::EncodeField(roster::layout::weightCode, weightCode));
  }
}
BENCHMARK(WriteOneField);

// Title, then four edits on two players (weight, stamina, field goals
// attempted, a first name), back to the list between them, and the end.
constexpr char kSession[] = "\n3\n26\n215\n31\n80\n9\n1200\n0\n5\n1\nAlvin\n0\n0\n";
constexpr int kEditsInSession = 4;

// Twenty demo players, with the fields kSession writes holding other values:
// record 3 has no field goals attempted, weighs 280 pounds (code 180) and has
// stamina 50; record 5's first name fills all 20 bytes of its field.
std::string RosterBeforeSession() {
  std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  bytes[382 + 0] = 0;
  bytes[382 + 1] = 0;
  bytes[382 + 35] = static_cast<char>(180);
  bytes[382 + 45] = 50;
  bytes.replace(4 * 191 + 92, 20, "Maximilianovichskixx");
  return bytes;
}

// The file as kSession leaves it, however often it runs.
std::string RosterAfterSession() {
  std::string bytes = RosterBeforeSession();
  bytes[382 + 0] = static_cast<char>(0xB0);  // 1200, low byte first
  bytes[382 + 1] = 0x04;
  bytes[382 + 35] = 115;
  bytes[382 + 45] = 80;
  bytes.replace(4 * 191 + 92, 20, std::string("Alvin") + std::string(15, '\0'));
  return bytes;
}

// A session that goes wrong marks the benchmark with an error, which
// tools/run_tests.sh looks for.
void ScriptedSession(benchmark::State& state) {
  support::TempRoster roster(RosterBeforeSession());
  for (auto _ : state) {
    const support::ProgramRun run = support::RunProgramWithInput(roster.path(), kSession);
    benchmark::DoNotOptimize(run.status);
    if (run.status != 0) {
      state.SkipWithError("the session did not end with status 0");
      break;
    }
  }
  if (!state.error_occurred() && roster.Bytes() != RosterAfterSession()) {
    state.SkipWithError("the session did not leave the file as its script writes it");
  }
  state.SetItemsProcessed(state.iterations() * kEditsInSession);
}
BENCHMARK(ScriptedSession);

}  // namespace

BENCHMARK_MAIN();
