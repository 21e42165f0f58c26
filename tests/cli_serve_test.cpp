// halvorsquint-roster serve as the browser page and other programs meet it:
// plain HTTP requests to the built program on a temporary roster, then the
// file's bytes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/roster_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/pipe_run.h"
#include "tests/support/serve_process.h"
#include "tests/support/temp_roster.h"

namespace {

using nlohmann::json;
using support::ServeProcess;
using support::TempRoster;

constexpr int kRecordSize = 191;
constexpr int kWeightOffset = 35;  // pounds minus 100

std::int64_t WeightAt(int record) {
  return static_cast<std::int64_t>(record - 1) * kRecordSize + kWeightOffset;
}

// What the page sends: the cookie the address gave it, and its own Origin.
httplib::Headers PageHeaders(const ServeProcess& serve) {
  return {{"Cookie", serve.cookie()}, {"Origin", serve.origin()}};
}

httplib::Client ClientOf(const ServeProcess& serve) {
  httplib::Client client("127.0.0.1", serve.port());
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  return client;
}

std::string EditBody(int record, const std::string& item, const std::string& value,
                     const json& expected) {
  return json{
      {"changes", {{{"record", record}, {"item", item}, {"value", value}, {"expected", expected}}}}}
      .dump();
}

httplib::Result Edit(const ServeProcess& serve, const std::string& body) {
  return ClientOf(serve).Post("/api/edit", PageHeaders(serve), body, "application/json");
}

json RosterOf(const ServeProcess& serve) {
  const httplib::Result answer = ClientOf(serve).Get("/api/roster", PageHeaders(serve));
  if (!answer || answer->status != 200) {
    return json();
  }
  return json::parse(answer->body);
}

// The value a row shows for an item: rows are the record, the 47 items, then
// the derived statistics.
json RowValue(const json& row, int item) {
  return row.at(static_cast<std::size_t>(item));
}

// Bytes compared where a difference shows as its first offset, not as two
// whole files.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
    ++at;
  }
  return testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                     << ", first difference at offset " << at;
}

TEST(ServeAddress, GivesTheCookieForTheTokenAndThePageWithIt) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  EXPECT_TRUE(serve.line().starts_with("Serving rosters.dat at http://127.0.0.1:")) << serve.line();
  ASSERT_EQ(serve.token().size(), 32u);
  EXPECT_EQ(serve.token().find_first_not_of("0123456789abcdef"), std::string::npos);

  httplib::Client client = ClientOf(serve);
  const httplib::Result login = client.Get("/?token=" + serve.token());
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 302);
  EXPECT_EQ(login->get_header_value("Location"), "/");
  const std::string cookieName = "hq_token_" + std::to_string(serve.port());
  EXPECT_EQ(login->get_header_value("Set-Cookie"),
            cookieName + "=" + serve.token() + "; HttpOnly; SameSite=Strict; Path=/");

  const httplib::Result page = client.Get("/", {{"Cookie", serve.cookie()}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);

  // A second server at once has a token of its own, under a cookie of its
  // own: a browser keeps one cookie of a name for 127.0.0.1 on every port.
  ServeProcess other(roster.directory());
  EXPECT_NE(other.token(), serve.token());
  const httplib::Result otherLogin = ClientOf(other).Get("/?token=" + other.token());
  ASSERT_TRUE(otherLogin);
  const std::string otherCookie = otherLogin->get_header_value("Set-Cookie");
  EXPECT_NE(otherCookie.substr(0, otherCookie.find('=')), cookieName);
}

// Every request below would change record 3 if it got through; each must be
// refused with an error line, the file untouched.
TEST(ServeSecurity, RefusesEveryRequestThatFailsACheckAndLeavesTheFileAlone) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const std::string port = std::to_string(serve.port());
  const std::string cookie = serve.cookie();
  const std::string wrongToken = std::string(32, 'a');
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const std::string edit = EditBody(3, "weightPounds", std::to_string(weight + 1), weight);

  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string path;
    std::string body;
    const char* contentType;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", {{"Origin", serve.origin()}}, "/api/edit", edit, "application/json", 403},
      {"a wrong token",
       {{"Cookie", "hq_token_" + port + "=" + wrongToken}, {"Origin", serve.origin()}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"the token cut short",
       {{"Cookie", cookie.substr(0, cookie.size() - 1)}, {"Origin", serve.origin()}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"a foreign Host",
       {{"Cookie", cookie}, {"Origin", serve.origin()}, {"Host", "attacker.example:" + port}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"a foreign Origin",
       {{"Cookie", cookie}, {"Origin", "http://attacker.example"}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"no Origin", {{"Cookie", cookie}}, "/api/edit", edit, "application/json", 403},
      {"a form instead of JSON",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       edit,
       "text/plain",
       415},
      {"a body over 1 MiB",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       edit + std::string(1 << 20, ' '),
       "application/json",
       413},
      {"bad JSON",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       edit.substr(0, edit.size() - 2),
       "application/json",
       400},
      {"an unknown item",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       EditBody(3, "weight", "200", weight),
       "application/json",
       400},
      {"record 0",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       EditBody(0, "weightPounds", "200", weight),
       "application/json",
       400},
      {"a record past the end",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       EditBody(21, "weightPounds", "200", weight),
       "application/json",
       400},
      {"a change without the value it expects",
       {{"Cookie", cookie}, {"Origin", serve.origin()}},
       "/api/edit",
       R"({"changes":[{"record":3,"item":"weightPounds","value":"200"}]})",
       "application/json",
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result answer =
        ClientOf(serve).Post(c.path.c_str(), c.headers, c.body, c.contentType);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    const json error = json::parse(answer->body, nullptr, false);
    ASSERT_TRUE(error.is_object()) << answer->body;
    EXPECT_TRUE(error["error"].is_string()) << answer->body;
    EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  }

  // Reading needs the token and the Host as well, the page itself included.
  const std::vector<std::pair<std::string, httplib::Headers>> reads = {
      {"/", {}},
      {"/?token=" + wrongToken, {}},
      {"/api/roster", {}},
      {"/api/export?format=csv", {{"Cookie", "hq_token_" + port + "=" + wrongToken}}},
      {"/api/roster", {{"Cookie", cookie}, {"Host", "localhost.attacker.example:" + port}}},
      {"/api/roster", {{"Cookie", cookie}, {"Host", "127.0.0.1"}}},
      {"/api/roster", {{"Cookie", cookie}, {"Origin", "http://attacker.example"}}},
  };
  for (const auto& [path, headers] : reads) {
    SCOPED_TRACE(path);
    const httplib::Result answer = ClientOf(serve).Get(path.c_str(), headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(answer->body.find("records"), std::string::npos);
  }
  // localhost with the port is the other name the page may be opened under.
  const httplib::Result local =
      ClientOf(serve).Get("/api/roster", {{"Cookie", cookie}, {"Host", "localhost:" + port}});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
  // Nothing of the disk is served, not even beside the roster.
  const httplib::Result file = ClientOf(serve).Get("/rosters.dat", {{"Cookie", cookie}});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 404);
}

TEST(ServeReadOnly, ShowsTheRosterAndRefusesEveryEdit) {
  TempRoster roster;
  ServeProcess serve(roster.directory(), {"--read-only"});
  const json shown = RosterOf(serve);
  EXPECT_EQ(shown["readOnly"], true);
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const httplib::Result answer = Edit(serve, EditBody(3, "weightPounds", "200", weight));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  EXPECT_FALSE(support::StateOf(roster.path() + ".bak").exists);
}

TEST(ServeRoster, GivesEveryRecordWithItsItemsAndDerivedStatistics) {
  TempRoster roster(30);
  ServeProcess serve(roster.directory());
  const json shown = RosterOf(serve);
  ASSERT_EQ(shown["items"].size(), 47u);
  EXPECT_EQ(shown["items"][25]["name"], "weightPounds");
  EXPECT_EQ(shown["items"][25]["label"], "WEIGHT");
  EXPECT_EQ(shown["items"][25]["lowest"], 100);
  EXPECT_EQ(shown["items"][25]["highest"], 355);
  EXPECT_EQ(shown["items"][23]["kind"], "code");
  EXPECT_EQ(shown["items"][23]["words"], json({"C", "PF", "SF", "SG", "PG"}));
  EXPECT_EQ(shown["items"][9]["highest"], nullptr);  // item 10: at most item 9
  ASSERT_EQ(shown["derived"].size(), 9u);
  ASSERT_EQ(shown["records"].size(), 30u);
  const json& row = shown["records"][29];
  ASSERT_EQ(row.size(), 1u + 47u + 9u);
  EXPECT_EQ(row[0], 30);
  EXPECT_EQ(RowValue(row, 26), roster.ByteAt(WeightAt(30)) + 100);
}

TEST(ServeEdit, WritesExactlyTheFieldsOfAnAcceptedEditAndKeepsTheBackup) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  struct Case {
    int item;
    const char* name;
    const char* value;
    int offset;         // in the record
    std::string bytes;  // what the field then holds
  };
  // The weight as pounds minus 100, a position by its word in any case, a
  // name's é as its code page byte and NULs to the field's end.
  const Case cases[] = {
      {26, "weightPounds", "220", 35, "\x78"},
      {24, "position", "pg", 33, "\x04"},
      {1, "firstName", "Ren\u00e9", 92, std::string("Ren\x82") + std::string(16, '\0')},
  };
  std::string expected = roster.original();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json shown = RowValue(RosterOf(serve)["records"][2], c.item);
    const httplib::Result answer = Edit(serve, EditBody(3, c.name, c.value, shown));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    expected.replace(2 * kRecordSize + c.offset, c.bytes.size(), c.bytes);
    EXPECT_TRUE(SameBytes(roster.Bytes(), expected));
    // The answer is the row as the file now holds it.
    const json row = json::parse(answer->body)["records"][0];
    EXPECT_EQ(row, RosterOf(serve)["records"][2]);
  }
  const json row = RosterOf(serve)["records"][2];
  EXPECT_EQ(RowValue(row, 26), 220);
  EXPECT_EQ(RowValue(row, 24), 4);
  EXPECT_EQ(RowValue(row, 1), "Ren\u00e9");
  // The backup is the file as it was before the first change.
  EXPECT_EQ(support::StateOf(roster.path() + ".bak").bytes, roster.original());
}

// Item 9 (attempted field goals) at offset 0, item 10 (made) at 2, both
// words, low byte first.
std::string WithFieldGoals(std::string bytes, int record, int attempted, int made) {
  const char fields[] = {static_cast<char>(attempted & 0xFF), static_cast<char>(attempted >> 8),
                         static_cast<char>(made & 0xFF), static_cast<char>(made >> 8)};
  support::Put(bytes, static_cast<std::size_t>(record - 1) * kRecordSize,
               std::string_view(fields, sizeof fields));
  return bytes;
}

// The bytes with record's weight byte set to pounds.
std::string WithWeight(std::string bytes, int record, int pounds) {
  support::Put(bytes, static_cast<std::size_t>(WeightAt(record)),
               std::string(1, static_cast<char>(pounds - 100)));
  return bytes;
}

json Change(int record, const char* item, const std::string& value, const json& expected) {
  return {{"record", record}, {"item", item}, {"value", value}, {"expected", expected}};
}

TEST(ServeEdit, ChecksABlockWholeWithLimitsThatNameAnotherItem) {
  TempRoster roster;
  roster.Rewrite(WithFieldGoals(roster.original(), 2, 100, 40));
  ServeProcess serve(roster.directory());

  // Made above attempted is refused with the limit named, and so is the
  // whole block it came in: record 4's weight stays as it was.
  const int weight4 = roster.ByteAt(WeightAt(4)) + 100;
  json block = {
      {"changes", {Change(4, "weightPounds", "200", weight4), Change(2, "fgMade", "101", 40)}}};
  httplib::Result answer = Edit(serve, block.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  const json refused = json::parse(answer->body);
  EXPECT_EQ(refused["error"], "record 2, fgMade: 101 is above 100 (fgAttempted)");
  EXPECT_EQ(refused["errors"].size(), 1u);
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));

  // A value above what the field holds, and one that is no number at all:
  // every refusal is listed.
  block = {{"changes",
            {Change(4, "weightPounds", "400", weight4), Change(2, "gamesPlayed", "x", nullptr)}}};
  block["changes"][1]["expected"] = RowValue(RosterOf(serve)["records"][1], 7);
  answer = Edit(serve, block.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(json::parse(answer->body)["errors"],
            json({"record 4, weightPounds: 400 is above 355",
                  "record 2, gamesPlayed: \"x\" is not a whole number"}));
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));

  // Raising attempted in the same block lets made follow it.
  block = {{"changes",
            {Change(2, "fgAttempted", "150", 100), Change(2, "fgMade", "120", 40),
             Change(4, "weightPounds", "200", weight4)}}};
  answer = Edit(serve, block.dump());
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(),
                        WithWeight(WithFieldGoals(roster.original(), 2, 150, 120), 4, 200)));
  EXPECT_EQ(json::parse(answer->body)["records"].size(), 2u);
}

TEST(ServeEdit, RefusesAValueChangedOnDiskMeanwhile) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const int shown = roster.ByteAt(WeightAt(3)) + 100;
  // Another program (the editor beside serve) writes the weight in place.
  roster.Open().WriteWithin(WeightAt(3), std::string(1, static_cast<char>(130)));
  const std::string onDisk = roster.Bytes();

  const httplib::Result answer = Edit(serve, EditBody(3, "weightPounds", "200", shown));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 409);
  const json conflict = json::parse(answer->body);
  EXPECT_EQ(conflict["error"], "record 3, weightPounds: changed on disk meanwhile (now 230)");
  EXPECT_EQ(RowValue(conflict["records"][0], 26), 230);
  EXPECT_TRUE(SameBytes(roster.Bytes(), onDisk));

  // Sent again with what the file now shows, it goes through.
  const httplib::Result again = Edit(serve, EditBody(3, "weightPounds", "200", 230));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(roster.ByteAt(WeightAt(3)), 100);
}

TEST(ServeChanges, ListsWhatDiffPrintsAgainstTheFileAtStart) {
  TempRoster roster;
  ServeProcess serve(roster.directory(), {"--no-backup"});
  const json rows = RosterOf(serve)["records"];
  json block = {{"changes",
                 {Change(3, "weightPounds", "221", RowValue(rows[2], 26)),
                  Change(7, "lastName", "Ol\u00e9", RowValue(rows[6], 2))}}};
  ASSERT_EQ(Edit(serve, block.dump())->status, 200);
  // Changed and changed back: no line.
  block = {{"changes", {Change(5, "stamina", "1", RowValue(rows[4], 31))}}};
  ASSERT_EQ(Edit(serve, block.dump())->status, 200);
  block = {{"changes", {Change(5, "stamina", RowValue(rows[4], 31).dump(), 1)}}};
  ASSERT_EQ(Edit(serve, block.dump())->status, 200);

  const httplib::Result answer = ClientOf(serve).Get("/api/changes", PageHeaders(serve));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  const json lines = json::parse(answer->body)["lines"];
  ASSERT_EQ(lines.size(), 2u) << answer->body;
  EXPECT_EQ(lines[0], "record 3 weightPounds: " + RowValue(rows[2], 26).dump() + " -> 221");

  // The same lines as the diff command prints for a copy of the file at start.
  TempRoster start(roster.original());
  const support::CliResult diff =
      support::RunCliProgram(roster.directory(), {"diff", start.path(), "rosters.dat"});
  std::string joined;
  for (const json& line : lines) {
    joined += line.get<std::string>() + "\n";
  }
  EXPECT_EQ(joined, diff.out);
}

TEST(ServePoll, NoticesWhatAnotherProgramWrites) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const std::int64_t version = RosterOf(serve)["version"];
  httplib::Client client = ClientOf(serve);
  const std::string poll = "/api/poll?version=" + std::to_string(version);

  httplib::Result answer = client.Get(poll.c_str(), PageHeaders(serve));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body), json::parse(R"({"version":)" + std::to_string(version) +
                                                   R"(,"records":[],"reload":false})"));

  // The editor, beside serve, sets record 5's weight (item 26) to 190.
  const support::PipeRun editor = support::RunOnPipes(roster.directory(), "\n5\n26\n190\n0\n0\n");
  ASSERT_TRUE(editor.finished);
  ASSERT_EQ(roster.ByteAt(WeightAt(5)), 90);
  answer = client.Get(poll.c_str(), PageHeaders(serve));
  ASSERT_TRUE(answer);
  json seen = json::parse(answer->body);
  EXPECT_GT(seen["version"], version);
  ASSERT_EQ(seen["records"].size(), 1u);
  EXPECT_EQ(seen["records"][0][0], 5);
  EXPECT_EQ(RowValue(seen["records"][0], 26), 190);
  EXPECT_EQ(seen["reload"], false);

  // A record more: the page loads the whole roster again.
  {
    std::ofstream grow(roster.path(), std::ios::binary | std::ios::app);
    grow << std::string(kRecordSize, '\0');
  }
  answer = client.Get(("/api/poll?version=" + seen["version"].dump()).c_str(), PageHeaders(serve));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body)["reload"], true);
  EXPECT_EQ(RosterOf(serve)["records"].size(), 21u);
}

TEST(ServeExport, DownloadsTheExportsBytes) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const httplib::Result answer = ClientOf(serve).Get(
        (std::string("/api/export?format=") + format).c_str(), PageHeaders(serve));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Disposition"),
              std::string("attachment; filename=\"rosters.") + format + "\"");
    const support::CliResult exported =
        support::RunCliProgram(roster.directory(), {"export", "--format", format});
    EXPECT_EQ(answer->body, exported.out);
  }
}

TEST(ServeFile, KeepsSetOutRefusesASecondServerOnItsPortAndEndsOnCtrlC) {
  TempRoster roster;
  auto serve = std::make_unique<ServeProcess>(roster.directory());
  const support::CliResult set =
      support::RunCliProgram(roster.directory(), {"set", "3", "weightPounds=200"});
  EXPECT_EQ(set.exitStatus, 1);
  EXPECT_NE(set.err.find("another program"), std::string::npos) << set.err;
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));

  // What keeps a second serve from starting: one line and status 1, or 2
  // for a wrong command line.
  struct Refusal {
    std::vector<std::string> arguments;
    int status;
  };
  const Refusal refusals[] = {
      {{"serve", "--no-browser", "--port", std::to_string(serve->port())}, 1},
      {{"serve", "--no-browser", "-f", "missing.dat"}, 1},
      {{"serve", "--no-browser", "--port", "0"}, 2},
      {{"serve", "--no-browser", "--port", "http"}, 2},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.arguments.back());
    const support::CliResult run = support::RunCliProgram(roster.directory(), refusal.arguments);
    EXPECT_EQ(run.exitStatus, refusal.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }

  serve->Signal(SIGINT);
  ASSERT_TRUE(serve->WaitForExit());
  EXPECT_EQ(serve->exitStatus(), 0);
  serve.reset();
  EXPECT_EQ(support::RunCliProgram(roster.directory(), {"set", "3", "weightPounds=200"}).exitStatus,
            0);
}

// A stream of edits, one at a time, and SIGKILL while one is on its way:
// every edit answered as saved is in the file, the one on its way is in or
// out whole, and no other byte has changed.
TEST(ServeKill, LosesNothingReportedAsSaved) {
  std::mt19937 random(21);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempRoster roster;
    auto serve =
        std::make_unique<ServeProcess>(roster.directory(), std::vector<std::string>{"--no-backup"});
    std::vector<int> saved(21, -1);  // per record: the weight last answered as saved
    std::vector<int> shown(21);
    for (int record = 1; record <= 20; ++record) {
      shown[static_cast<std::size_t>(record)] = roster.ByteAt(WeightAt(record)) + 100;
    }
    const int killAfter = 10 + static_cast<int>(random() % 40);
    int pendingRecord = 0;
    int pendingWeight = 0;
    for (int edit = 0;; ++edit) {
      const int record = 1 + edit % 20;
      const int weight = 100 + static_cast<int>(random() % 256);
      const std::string body = EditBody(record, "weightPounds", std::to_string(weight),
                                        shown[static_cast<std::size_t>(record)]);
      if (edit == killAfter) {
        pendingRecord = record;
        pendingWeight = weight;
        std::thread sender([&] { Edit(*serve, body); });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        serve->Signal(SIGKILL);
        sender.join();
        break;
      }
      const httplib::Result answer = Edit(*serve, body);
      ASSERT_TRUE(answer);
      ASSERT_EQ(answer->status, 200) << answer->body;
      saved[static_cast<std::size_t>(record)] = weight;
      shown[static_cast<std::size_t>(record)] = weight;
    }
    ASSERT_TRUE(serve->WaitForExit());
    const std::string bytes = roster.Bytes();
    std::string expected = roster.original();
    for (int record = 1; record <= 20; ++record) {
      const int weight = saved[static_cast<std::size_t>(record)];
      if (weight >= 0) {
        expected = WithWeight(expected, record, weight);
      }
    }
    const std::string withPending = WithWeight(expected, pendingRecord, pendingWeight);
    EXPECT_TRUE(SameBytes(bytes, bytes == withPending ? withPending : expected));
  }
}

httplib::Result ChangeRecords(const ServeProcess& serve, const json& body) {
  return ClientOf(serve).Post("/api/records", PageHeaders(serve), body.dump(), "application/json");
}

std::string RecordOf(const std::string& bytes, int number) {
  return bytes.substr(static_cast<std::size_t>(number - 1) * kRecordSize, kRecordSize);
}

// The page's row menu: a copy at the end, a removal, a move, each a new
// version of the file with its backup, which the page then shows.
TEST(ServeRecords, CopiesRemovesAndMovesRecordsAsNewVersions) {
  TempRoster roster(20);
  const std::string original = roster.original();
  ServeProcess serve(roster.directory());

  httplib::Result answer = ChangeRecords(serve, {{"op", "copy"}, {"record", 2}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(), original + RecordOf(original, 2)));
  EXPECT_TRUE(SameBytes(support::StateOf(roster.path() + ".bak").bytes, original));
  EXPECT_EQ(RosterOf(serve)["records"].size(), 21u);

  answer = ChangeRecords(serve, {{"op", "move"}, {"record", 1}, {"to", 21}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["moved"],
            json::parse(R"([{"records":[1,1],"movedTo":[21,21]},)"
                        R"({"records":[2,21],"movedTo":[1,20]}])"));
  EXPECT_TRUE(SameBytes(roster.Bytes(),
                        original.substr(kRecordSize) + RecordOf(original, 2) +
                            RecordOf(original, 1)));
  // The changes panel tells the moves, one line a run.
  answer = ClientOf(serve).Get("/api/changes", PageHeaders(serve));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body)["lines"],
            json::parse(R"(["records 2-20 moved to 1-19", "record 1 moved to 21",)"
                        R"( "record 20 only in the file now"])"));

  answer = ChangeRecords(serve, {{"op", "remove"}, {"record", 21}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(), original.substr(kRecordSize) + RecordOf(original, 2)));
  // Edits go on in the new version.
  answer =
      Edit(serve, EditBody(1, "weightPounds", "201", RowValue(RosterOf(serve)["records"][0], 26)));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(roster.ByteAt(WeightAt(1)), 101);
}

TEST(ServeRecords, RefusesWhileAnEditorHasTheFileOpenAndWhatTheNumbersDoNotAllow) {
  TempRoster roster(14);
  ServeProcess serve(roster.directory());
  struct Case {
    json body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {{{"op", "remove"}, {"record", 3}},
       400,
       "removing 1 would leave 13 records, fewer than the 14 the editor lists"},
      {{{"op", "copy"}, {"record", 15}}, 400, "no record 15, the file holds 14 records"},
      {{{"op", "move"}, {"record", 1}}, 400, "a move needs \"to\", a record number"},
      {{{"op", "swap"}, {"record", 1}}, 400, "op is not copy, remove or move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const httplib::Result answer = ChangeRecords(serve, c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(json::parse(answer->body)["error"], c.error);
  }
  {
    // The editor holds the shared lock as it runs.
    std::string error;
    const std::optional<store::RosterFile> editor =
        store::OpenRosterFileInPlace(roster.path(), &error);
    ASSERT_TRUE(editor) << error;
    const httplib::Result answer = ChangeRecords(serve, {{"op", "copy"}, {"record", 1}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 409);
    EXPECT_NE(json::parse(answer->body)["error"].get<std::string>().find(
                  "another program (the editor?) has it open"),
              std::string::npos);
  }
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  EXPECT_FALSE(support::StateOf(roster.path() + ".bak").exists);
  // Once the editor has ended, the same request goes through.
  const httplib::Result answer = ChangeRecords(serve, {{"op", "copy"}, {"record", 1}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(roster.Bytes().size(), 15u * kRecordSize);
}

TEST(ServeRecords, AddsCheckedNewPlayersOrARostersRecords) {
  TempRoster roster(14);
  const std::string original = roster.original();
  ServeProcess serve(roster.directory());
  const auto add = [&](const json& body) {
    return ClientOf(serve).Post("/api/add", PageHeaders(serve), body.dump(), "application/json");
  };
  httplib::Result answer = add({{"name", "new.csv"}, {"text", "lastName,stamina\nBee,300\n"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(json::parse(answer->body)["errors"],
            json::array({"new.csv:2: record 15, stamina: 300 is above 255"}));
  answer = add({{"name", "x.dat"}, {"hex", "00ff"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_TRUE(SameBytes(roster.Bytes(), original));

  answer = add({{"name", "new.json"}, {"text", R"([{"lastName":"Bee"},{"stamina":9}])"}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["added"], json::array({15, 16}));
  std::string blank(kRecordSize, '\0');
  std::string bee = blank;
  bee.replace(72, 3, "Bee");  // lastName, item 2
  std::string nine = blank;
  nine[45] = 9;  // stamina, item 34
  EXPECT_TRUE(SameBytes(roster.Bytes(), original + bee + nine));
  EXPECT_TRUE(SameBytes(support::StateOf(roster.path() + ".bak").bytes, original));

  std::string hex;
  for (const unsigned char byte : RecordOf(original, 3)) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  answer = add({{"name", "other.dat"}, {"hex", hex}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(), original + bee + nine + RecordOf(original, 3)));
}

}  // namespace

// Without --no-browser on a machine with no browser: xdg-open's own lines,
// which hold the token, are held back; the user gets one line, and the
// server runs on.
TEST(ServeBrowser, HoldsBackAFailedOpenersOutputAndRunsOn) {
  TempRoster roster;
  const std::string directory = roster.directory();
  const std::string bin = directory + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  {
    std::ofstream opener(bin + "/xdg-open");
    opener << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
              "echo \"$1\"\nexit 3\n";
  }
  ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
  const std::string script =
      "cd '" + directory + "' || exit 1; PATH='" + bin + "':\"$PATH\" " +
      support::RosterProgramPath() +
      " serve >out.txt 2>err.txt & pid=$!; for i in $(seq 100); do [ -s err.txt ] && break; "
      "sleep 0.1; done; sleep 0.3; kill -0 $pid && echo running; kill -TERM $pid; wait $pid";
  std::FILE* shell = popen(script.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string said;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, shell) != nullptr) {
    said += chunk;
  }
  EXPECT_EQ(pclose(shell), 0);
  EXPECT_EQ(said, "running\n");
  std::ifstream errors(directory + "/err.txt");
  const std::string err{std::istreambuf_iterator<char>(errors), {}};
  EXPECT_EQ(err, "halvorsquint-roster: no browser could be started; open the address above\n");
  std::ifstream output(directory + "/out.txt");
  const std::string out{std::istreambuf_iterator<char>(output), {}};
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}
