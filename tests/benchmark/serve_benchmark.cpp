// What serve costs on a large roster, on 100,000 demo players: the whole
// roster as the page loads it, one cell's edit (checked, written, flushed
// and answered), a poll that finds nothing new, the changes panel and the
// download, each in the process; then the edit and the roster as the page
// gets them, over HTTP from the built program; then views of 1,000,000
// players, sorted, filtered and searched.
// Run build/.../serve_benchmark; it is no test, but an answer that is not
// 200 ends its benchmark with an error.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "serve/served_roster.h"
#include "serve/view.h"
#include "tests/support/serve_process.h"
#include "tests/support/temp_roster.h"
#include "tools/demo_roster.h"

namespace {

constexpr int kRecords = 100'000;

const std::string& DemoBytes() {
  static const std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, kRecords);
  return bytes;
}

// The edit of record 50,000's weight to pounds, when it shows shown.
std::string WeightEdit(int pounds, int shown) {
  return R"({"changes":[{"record":50000,"item":"weightPounds","value":")" + std::to_string(pounds) +
         R"(","expected":)" + std::to_string(shown) + "}]}";
}

// What record 50,000's weight shows in the demo roster.
int DemoWeight() {
  return static_cast<unsigned char>(DemoBytes()[49'999 * 191 + 35]) + 100;
}

// A roster served in the process, as serve --no-backup serves it.
struct Served {
  Served() {
    std::string error;
    roster =
        serve::ServedRoster::Open({file.path(), false, store::BackupControl::kNone, ""}, &error);
  }
  support::TempRoster file{DemoBytes()};
  std::optional<serve::ServedRoster> roster;
};

// settled: once the file's stamp has settled, as it has for a page that
// polls a roster nobody writes (before, every poll reads the whole file).
template <typename Call>
void Answers(benchmark::State& state, Call call, bool settled = false) {
  Served served;
  if (!served.roster) {
    state.SkipWithError("the roster cannot be served");
    return;
  }
  if (settled) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  for (auto _ : state) {
    const serve::ServeAnswer answer = call(*served.roster);
    if (answer.status != 200) {
      state.SkipWithError(answer.body.c_str());
      break;
    }
    benchmark::DoNotOptimize(answer.body.data());
  }
}

void WholeRoster(benchmark::State& state) {
  Answers(state, [](serve::ServedRoster& roster) { return roster.Roster(); });
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(WholeRoster)->Unit(benchmark::kMillisecond);

void PollWithNothingNew(benchmark::State& state) {
  Answers(
      state, [](serve::ServedRoster& roster) { return roster.Poll(1); }, true);
}
BENCHMARK(PollWithNothingNew)->Unit(benchmark::kMillisecond);

void ChangesPanel(benchmark::State& state) {
  Answers(state, [](serve::ServedRoster& roster) { return roster.Changes(); });
}
BENCHMARK(ChangesPanel)->Unit(benchmark::kMillisecond);

void DownloadCsv(benchmark::State& state) {
  Served served;
  if (!served.roster) {
    state.SkipWithError("the roster cannot be served");
    return;
  }
  for (auto _ : state) {
    std::size_t sent = 0;
    const serve::Download download = served.roster->Export(formats::ExportFormat::kCsv, false);
    if (download.refusal.status != 200 || !download.writeBytes([&sent](std::string_view bytes) {
          sent += bytes.size();
          return true;
        })) {
      state.SkipWithError("the download failed");
      break;
    }
    benchmark::DoNotOptimize(sent);
  }
}
BENCHMARK(DownloadCsv)->Unit(benchmark::kMillisecond);

// Each edit sets the weight the other way, so every one writes.
void CellEdit(benchmark::State& state) {
  int shown = DemoWeight();
  Answers(state, [&shown](serve::ServedRoster& roster) {
    const int pounds = shown == 200 ? 201 : 200;
    serve::ServeAnswer answer = roster.Edit(WeightEdit(pounds, shown));
    shown = pounds;
    return answer;
  });
}
BENCHMARK(CellEdit)->Unit(benchmark::kMillisecond);

// The same over HTTP from the built program, as the page sends it.
void CellEditOverHttp(benchmark::State& state) {
  const support::TempRoster file(DemoBytes());
  support::ServeProcess serve(file.directory(), {"--no-backup"});
  httplib::Client client("127.0.0.1", serve.port());
  const httplib::Headers headers = {{support::ServeProcess::kTokenHeader, serve.token()},
                                    {"Origin", serve.origin()}};
  int shown = DemoWeight();
  for (auto _ : state) {
    const int pounds = shown == 200 ? 201 : 200;
    const httplib::Result answer =
        client.Post("/api/edit", headers, WeightEdit(pounds, shown), "application/json");
    if (!answer || answer->status != 200) {
      state.SkipWithError(answer ? answer->body.c_str() : "no answer");
      break;
    }
    shown = pounds;
  }
}
BENCHMARK(CellEditOverHttp)->Unit(benchmark::kMillisecond);

void WholeRosterOverHttp(benchmark::State& state) {
  const support::TempRoster file(DemoBytes());
  support::ServeProcess serve(file.directory(), {"--no-backup"});
  httplib::Client client("127.0.0.1", serve.port());
  const httplib::Headers headers = {{support::ServeProcess::kTokenHeader, serve.token()}};
  for (auto _ : state) {
    const httplib::Result answer = client.Get("/api/roster", headers);
    if (!answer || answer->status != 200) {
      state.SkipWithError("no roster");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(WholeRosterOverHttp)->Unit(benchmark::kMillisecond);

// A view of 1,000,000 demo players, found again each time: sorted or
// filtered by serve, as the page asks for its first rows.
void ViewOfAMillion(benchmark::State& state, const char* text) {
  static const support::TempRoster file(tools::MakeDemoRoster(tools::kDefaultDemoSeed, 1'000'000));
  const store::RosterFile roster = file.Open();
  std::string error;
  const std::optional<serve::View> view = serve::ReadView(nlohmann::json::parse(text), &error);
  if (!view) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::int64_t> records;
  for (auto _ : state) {
    if (!serve::ViewRecords(roster, *view, &records, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["shown"] = static_cast<double>(records.size());
}
BENCHMARK_CAPTURE(ViewOfAMillion, sortedByLastName, R"({"sort":[{"item":"lastName"}]})")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewOfAMillion, sortedByPositionThenPointsAverage,
                  R"({"sort":[{"item":"position"},{"item":"avgPoints","dir":"desc"}]})")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewOfAMillion, filteredByWordAndNumber,
                  R"({"filter":{"position":{"filterType":"text","type":"equals","filter":"PG"},
                      "fgMade":{"filterType":"number","type":"greaterThan","filter":100}}})")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ViewOfAMillion, searchedAndSortedByLastName,
                  R"({"search":"an","sort":[{"item":"lastName","dir":"desc"}]})")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
