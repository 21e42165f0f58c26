// serve's changes of many players at once, as the page asks for them over
// HTTP from the built program: bulk changes, find and replace, the undo
// history and the comparison with another roster, then the file's bytes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/serve_process.h"
#include "tests/support/temp_roster.h"

namespace {

using nlohmann::json;
using support::ServeProcess;
using support::TempRoster;

constexpr int kRecordSize = 191;
constexpr int kFgAttempted = 0;  // two bytes, low byte first
constexpr int kFgMade = 2;
constexpr int kPosition = 33;
constexpr int kStamina = 45;
constexpr int kWeight = 35;    // pounds minus 100
constexpr int kLastName = 72;  // 20 bytes, NULs after the text
constexpr int kFirstName = 92;

std::size_t At(int record, int offset) {
  return static_cast<std::size_t>(record - 1) * kRecordSize + static_cast<std::size_t>(offset);
}

void PutByte(std::string& bytes, int record, int offset, int value) {
  bytes[At(record, offset)] = static_cast<char>(value);
}

void PutWord(std::string& bytes, int record, int offset, int value) {
  PutByte(bytes, record, offset, value & 0xFF);
  PutByte(bytes, record, offset + 1, (value >> 8) & 0xFF);
}

void PutName(std::string& bytes, int record, int offset, std::string_view name) {
  support::Put(bytes, At(record, offset), std::string(name) + std::string(20 - name.size(), '\0'));
}

// Four players: stamina, field goals attempted and made, and names.
struct Player {
  int stamina;
  int attempted;
  int made;
  const char* first;
  const char* last;
};
constexpr Player kPlayers[] = {
    {250, 50, 45, "Dana", "Banks"},
    {100, 100, 0, "Ann", "Hanna"},
    {255, 0, 0, "Joan", "Mann"},
    {0, 5, 0, "Lee", "Oakes"},
};

std::string FourPlayers() {
  std::string bytes(4 * kRecordSize, '\0');
  for (int record = 1; record <= 4; ++record) {
    const Player& player = kPlayers[record - 1];
    PutByte(bytes, record, kStamina, player.stamina);
    PutWord(bytes, record, kFgAttempted, player.attempted);
    PutWord(bytes, record, kFgMade, player.made);
    PutName(bytes, record, kFirstName, player.first);
    PutName(bytes, record, kLastName, player.last);
  }
  return bytes;
}

httplib::Result Post(const ServeProcess& serve, const std::string& path, const std::string& body) {
  httplib::Client client("127.0.0.1", serve.port());
  client.set_read_timeout(60);
  return client.Post(path,
                     {{ServeProcess::kTokenHeader, serve.token()}, {"Origin", serve.origin()}},
                     body, "application/json");
}

httplib::Result Post(const ServeProcess& serve, const std::string& path, const json& body) {
  return Post(serve, path, body.dump());
}

// The answer's JSON when its status is status, else a failure naming both.
json Answered(const httplib::Result& result, int status) {
  if (!result) {
    ADD_FAILURE() << "no answer";
    return json();
  }
  EXPECT_EQ(result->status, status) << result->body;
  return json::parse(result->body, nullptr, false);
}

json History(const ServeProcess& serve) {
  httplib::Client client("127.0.0.1", serve.port());
  return Answered(client.Get("/api/history", {{ServeProcess::kTokenHeader, serve.token()}}), 200);
}

const json kAddTenClamped = {
    {"items", {"fgMade", "stamina"}}, {"op", "add"}, {"value", "10"}, {"clamp", true}};

// The four players after kAddTenClamped: stamina and made field goals up by
// ten, but stamina at most 255 and made at most attempted.
std::string FourPlayersAddedTen() {
  std::string bytes = FourPlayers();
  const int stamina[] = {255, 110, 255, 10};
  const int made[] = {50, 10, 0, 5};
  for (int record = 1; record <= 4; ++record) {
    PutByte(bytes, record, kStamina, stamina[record - 1]);
    PutWord(bytes, record, kFgMade, made[record - 1]);
  }
  return bytes;
}

TEST(ServeBulk, PreviewsThenAddsWithinEachRecordsLimitsWhenClamped) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  json preview = kAddTenClamped;
  preview["preview"] = true;
  const json counted = Answered(Post(serve, "/api/bulk", preview), 200);
  EXPECT_EQ(counted["summary"], "would change 6 values in 3 records");
  EXPECT_EQ(roster.Bytes(), roster.original());

  const json done = Answered(Post(serve, "/api/bulk", kAddTenClamped), 200);
  EXPECT_EQ(done["summary"], "changed 6 values in 3 records");
  EXPECT_EQ(done["values"], 6);
  EXPECT_EQ(done["records"], 3);
  EXPECT_EQ(roster.Bytes(), FourPlayersAddedTen());
  EXPECT_EQ(support::StateOf(roster.path() + ".bak").bytes, roster.original());
}

TEST(ServeBulk, SetsAWordOrANumberOverRowsOfTheViewAndRefusesWhatTheRuleRefuses) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  // Refused, each with the file untouched.
  const struct {
    json body;
    const char* error;
  } refusals[] = {
      {{{"items", {"fgMade", "stamina"}}, {"op", "add"}, {"value", 10}},
       "record 1, fgMade: 55 is above 50 (fgAttempted)"},
      {{{"items", {"stamina"}}, {"op", "set"}, {"value", "x"}},
       "stamina: \"x\" is not a whole number"},
      {{{"items", {"stamina"}}, {"op", "multiply"}, {"value", 2}},
       "op is not set, add or subtract"},
      {{{"items", {"stamina"}},
        {"op", "set"},
        {"value", 2},
        {"rows", {{"start", "first"}, {"end", 1}}}},
       "rows is not {\"start\": S, \"end\": E}"},
      {{{"items", {"firstName"}}, {"op", "add"}, {"value", 2}},
       "the selection holds no number to add"},
      {{{"items", {"weight"}}, {"op", "set"}, {"value", 2}},
       "items names an unknown item \"weight\""},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.error);
    const json answer = Answered(Post(serve, "/api/bulk", refusal.body), 400);
    EXPECT_EQ(answer["error"], refusal.error);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
  const json all = Answered(Post(serve, "/api/bulk", refusals[0].body), 400);
  EXPECT_EQ(all["refused"], 5);  // stamina of records 1 and 3, made of 1, 3 and 4
  EXPECT_EQ(all["errors"].size(), 5u);

  // Rows 1 and 2 of the view (records 2 and 3): a position by its word,
  // then a stamina by its number.
  json body = {{"view", json::object()},
               {"rows", {{"start", 1}, {"end", 3}}},
               {"items", {"position"}},
               {"op", "set"},
               {"value", "sf"}};
  Answered(Post(serve, "/api/bulk", body), 200);
  body["items"] = {"stamina"};
  body["value"] = 7;
  EXPECT_EQ(Answered(Post(serve, "/api/bulk", body), 200)["summary"],
            "changed 2 values in 2 records");
  std::string expected = roster.original();
  for (const int record : {2, 3}) {
    PutByte(expected, record, kPosition, 2);
    PutByte(expected, record, kStamina, 7);
  }
  EXPECT_EQ(roster.Bytes(), expected);
  // The first two rows of a sorted, filtered view: Oakes (4), then Mann (3)
  // of the three with a stamina below 200.
  body = {{"view",
           {{"sort", {{{"item", "lastName"}, {"dir", "desc"}}}},
            {"filter",
             {{"stamina", {{"filterType", "number"}, {"type", "lessThan"}, {"filter", 200}}}}}}},
          {"rows", {{"start", 0}, {"end", 2}}},
          {"items", {"stamina"}},
          {"op", "add"},
          {"value", "1"}};
  Answered(Post(serve, "/api/bulk", body), 200);
  PutByte(expected, 4, kStamina, 1);
  PutByte(expected, 3, kStamina, 8);
  EXPECT_EQ(roster.Bytes(), expected);
  body["view"] = {{"sort", "lastName"}};
  EXPECT_TRUE(Answered(Post(serve, "/api/bulk", body), 400).contains("error"));
  EXPECT_EQ(roster.Bytes(), expected);
}

TEST(ServeBulk, ReadOnlyCountsAndComparesButChangesNothing) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory(), {"--read-only"});
  json body = kAddTenClamped;
  EXPECT_EQ(Answered(Post(serve, "/api/bulk", body), 403)["error"],
            "the roster is served read-only");
  Answered(Post(serve, "/api/replace", {{"find", "a"}, {"replace", "b"}}), 403);
  body["preview"] = true;
  EXPECT_EQ(Answered(Post(serve, "/api/bulk", body), 200)["values"], 6);
  EXPECT_EQ(Answered(Post(serve, "/api/compare", json::object()), 200)["total"], 0);
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(ServeHistory, UndoesAndRedoesEachStepAndRefusesOneWhoseValuesChanged) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  Answered(Post(serve, "/api/bulk", kAddTenClamped), 200);
  const json edit = {
      {"changes",
       {{{"record", 2}, {"item", "stamina"}, {"value", "90"}, {"expected", 110}},
        {{"record", 3}, {"item", "firstName"}, {"value", "Jo"}, {"expected", "Joan"}}}}};
  Answered(Post(serve, "/api/edit", edit), 200);
  std::string edited = FourPlayersAddedTen();
  PutByte(edited, 2, kStamina, 90);
  PutName(edited, 3, kFirstName, "Jo");
  ASSERT_EQ(roster.Bytes(), edited);
  EXPECT_EQ(History(serve),
            (json{{"undo", {"changed 6 values in 3 records", "changed 2 values in 2 records"}},
                  {"redo", json::array()}}));

  EXPECT_EQ(Answered(Post(serve, "/api/undo", json::object()), 200)["summary"],
            "undid: changed 2 values in 2 records");
  EXPECT_EQ(roster.Bytes(), FourPlayersAddedTen());
  Answered(Post(serve, "/api/undo", json::object()), 200);
  EXPECT_EQ(roster.Bytes(), roster.original());
  EXPECT_EQ(Answered(Post(serve, "/api/undo", json::object()), 400)["error"], "nothing to undo");
  EXPECT_EQ(Answered(Post(serve, "/api/redo", json::object()), 200)["summary"],
            "redid: changed 6 values in 3 records");
  EXPECT_EQ(roster.Bytes(), FourPlayersAddedTen());
  EXPECT_EQ(History(serve), (json{{"undo", {"changed 6 values in 3 records"}},
                                  {"redo", {"changed 2 values in 2 records"}}}));

  // Another program changes a value the step left: its undo changes nothing.
  {
    std::fstream file(roster.path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(At(4, kStamina)));
    file.put(static_cast<char>(11));
  }
  std::string changed = FourPlayersAddedTen();
  PutByte(changed, 4, kStamina, 11);
  const json conflict = Answered(Post(serve, "/api/undo", json::object()), 409);
  EXPECT_EQ(conflict["error"], "record 4, stamina: changed meanwhile (now 11); nothing is changed");
  EXPECT_EQ(roster.Bytes(), changed);
  EXPECT_EQ(History(serve)["undo"].size(), 1u);
  // A new change leaves nothing to redo.
  Answered(Post(serve, "/api/bulk", {{"items", {"stamina"}}, {"op", "set"}, {"value", 1}}), 200);
  EXPECT_EQ(History(serve)["redo"], json::array());
  // Records renumbered: the steps, which name records by number, go.
  Answered(Post(serve, "/api/records", {{"op", "copy"}, {"record", 1}}), 200);
  EXPECT_EQ(History(serve), (json{{"undo", json::array()}, {"redo", json::array()}}));
}

TEST(ServeReplace, PreviewsACountThenReplacesPartsOrWholeTextsOfTheTextItems) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  // "an" ignoring case is in Dana, Banks, Ann, Hanna, Joan and Mann.
  json body = {{"find", "an"}, {"replace", "en"}, {"preview", true}};
  EXPECT_EQ(Answered(Post(serve, "/api/replace", body), 200)["summary"],
            "would change 6 values in 3 records");
  EXPECT_EQ(roster.Bytes(), roster.original());
  body["preview"] = false;
  body["matchCase"] = true;
  body["items"] = {"firstName", "lastName", "stamina"};
  EXPECT_EQ(Answered(Post(serve, "/api/replace", body), 200)["summary"],
            "changed 5 values in 3 records");
  std::string expected = roster.original();
  PutName(expected, 1, kFirstName, "Dena");
  PutName(expected, 1, kLastName, "Benks");
  PutName(expected, 2, kLastName, "Henna");
  PutName(expected, 3, kFirstName, "Joen");
  PutName(expected, 3, kLastName, "Menn");
  EXPECT_EQ(roster.Bytes(), expected);
  // A whole cell only, ignoring case.
  Answered(Post(serve, "/api/replace", {{"find", "ann"}, {"replace", "Anna"}, {"whole", true}}),
           200);
  PutName(expected, 2, kFirstName, "Anna");
  EXPECT_EQ(roster.Bytes(), expected);
  // Each replace is one step to undo.
  EXPECT_EQ(Answered(Post(serve, "/api/undo", json::object()), 200)["summary"],
            "undid: changed 1 value in 1 record");
  PutName(expected, 2, kFirstName, "Ann");
  EXPECT_EQ(roster.Bytes(), expected);
  // A text past what the field holds is refused, all of it.
  const json refused = Answered(
      Post(serve, "/api/replace", {{"find", "e"}, {"replace", std::string(20, 'x')}}), 400);
  EXPECT_EQ(refused["error"], "record 1, firstName: \"D" + std::string(20, 'x') +
                                  "na\" is longer than 19 characters");
  EXPECT_EQ(roster.Bytes(), expected);
}

// Past the records serve changes in place, a bulk change is a new version
// of the file, undone the same way.
TEST(ServeBulk, ChangesEveryRecordOfALargeRosterAsANewVersion) {
  constexpr int kRecords = 20000;
  std::string bytes(static_cast<std::size_t>(kRecords) * kRecordSize, '\0');
  for (int record = 1; record <= kRecords; ++record) {
    PutByte(bytes, record, kStamina, record % 256);
    PutByte(bytes, record, kWeight, record <= 10 ? 50 : 0);
  }
  TempRoster roster(bytes);
  ServeProcess serve(roster.directory());
  const json done = Answered(
      Post(serve, "/api/bulk",
           {{"items", {"stamina"}}, {"op", "subtract"}, {"value", "100"}, {"clamp", true}}),
      200);
  std::string expected = bytes;
  int changed = 0;
  for (int record = 1; record <= kRecords; ++record) {
    const int stamina = record % 256;
    PutByte(expected, record, kStamina, std::max(0, stamina - 100));
    changed += stamina > 0;
  }
  EXPECT_EQ(done["values"], changed);
  EXPECT_EQ(roster.Bytes(), expected);
  EXPECT_EQ(support::StateOf(roster.path() + ".bak").bytes, bytes);
  Answered(Post(serve, "/api/undo", json::object()), 200);
  EXPECT_EQ(roster.Bytes(), bytes);

  // A selection of every record that changes few of them is written in
  // place: the file stays the one it was. Every weight is the lowest, 100
  // pounds, but for ten of 150.
  struct stat before {};
  ASSERT_EQ(stat(roster.path().c_str(), &before), 0);
  const json few = Answered(
      Post(serve, "/api/bulk",
           {{"items", {"weightPounds"}}, {"op", "subtract"}, {"value", "5"}, {"clamp", true}}),
      200);
  struct stat after {};
  ASSERT_EQ(stat(roster.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(few["records"], 10);
  for (int record = 1; record <= 10; ++record) {
    PutByte(bytes, record, kWeight, 45);
  }
  EXPECT_EQ(roster.Bytes(), bytes);
}

TEST(ServeCompare, ListsChangedValuesAgainstTheBackupOrAnotherRosterEachRevertedByAnEdit) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  const json withBackup = {{"with", "backup"}};
  // Before any change: no backup, so the file as serve started.
  json compared = Answered(Post(serve, "/api/compare", json::object()), 200);
  EXPECT_EQ(compared["name"], "rosters.dat when serve started");
  EXPECT_EQ(compared["total"], 0);

  json first = {{"rows", {{"start", 0}, {"end", 1}}}, {"op", "set"}};
  first["items"] = {"position"};
  first["value"] = "PG";
  Answered(Post(serve, "/api/bulk", first), 200);
  first["items"] = {"stamina"};
  first["value"] = 9;
  Answered(Post(serve, "/api/bulk", first), 200);
  compared = Answered(Post(serve, "/api/compare", withBackup), 200);
  EXPECT_EQ(compared["name"], "rosters.dat.bak");
  EXPECT_EQ(compared["total"], 2);
  EXPECT_EQ(compared["changes"], (json{{{"record", 1},
                                        {"item", "position"},
                                        {"player", "Dana Banks"},
                                        {"before", "C"},
                                        {"now", "PG"}},
                                       {{"record", 1},
                                        {"item", "stamina"},
                                        {"player", "Dana Banks"},
                                        {"before", 250},
                                        {"now", 9}}}));
  EXPECT_EQ(
      Answered(Post(serve, "/api/compare", {{"with", "backup"}, {"limit", 1}}), 200)["changes"]
          .size(),
      1u);
  // A line reverts by an edit from now to before, codes as words.
  const json& line = compared["changes"][0];
  Answered(Post(serve, "/api/edit",
                {{"changes",
                  {{{"record", 1},
                    {"item", "position"},
                    {"expected", line["now"]},
                    {"value", line["before"]}}}}}),
           200);
  std::string expected = roster.original();
  PutByte(expected, 1, kStamina, 9);
  EXPECT_EQ(roster.Bytes(), expected);
  EXPECT_EQ(Answered(Post(serve, "/api/compare", {{"with", "file"}}), 404)["error"],
            "no roster to compare with; start serve with --compare FILE");
  EXPECT_EQ(Answered(Post(serve, "/api/compare", {{"with", "yesterday"}}), 400)["error"],
            "with is not backup or file");
}

TEST(ServeCompare, ComparesWithTheRosterGivenAtStartAndNeverWritesIt) {
  TempRoster roster(FourPlayers());
  std::string other = roster.original();
  PutName(other, 2, kLastName, "Hann");
  TempRoster otherRoster(other);
  ServeProcess serve(roster.directory(), {"--compare", otherRoster.path()});
  const json compared = Answered(Post(serve, "/api/compare", {{"with", "file"}}), 200);
  EXPECT_EQ(compared["name"], "rosters.dat");
  EXPECT_EQ(compared["changes"], (json{{{"record", 2},
                                        {"item", "lastName"},
                                        {"player", "Ann Hanna"},
                                        {"before", "Hann"},
                                        {"now", "Hanna"}}}));
  Answered(Post(serve, "/api/bulk", {{"items", {"lastName"}}, {"op", "set"}, {"value", "X"}}), 200);
  EXPECT_EQ(Answered(Post(serve, "/api/compare", {{"with", "file"}}), 200)["total"], 4);
  EXPECT_EQ(otherRoster.Bytes(), other);

  // A roster to compare with that cannot be read is told before serve
  // starts (beside a roster not served yet).
  const std::string broken = otherRoster.directory() + "/broken.dat";
  std::ofstream(broken) << "not a roster";
  for (const std::string& path : {otherRoster.directory() + "/missing.dat", broken}) {
    SCOPED_TRACE(path);
    const support::CliResult result = support::RunCliProgram(
        otherRoster.directory(), {"serve", "--no-browser", "--compare", path});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with(path + ": ")) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST(ServeLimits, TakesAnEditOfUpTo64MiBAndOtherBodiesOfUpTo1MiB) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  const struct {
    const char* path;
    std::uint64_t length;
    const char* refusal;
  } cases[] = {
      {"/api/edit", (64u << 20) + 1, "the body is larger than 64 MiB"},
      {"/api/bulk", (1u << 20) + 1, "the body is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const json answer = Answered(Post(serve, c.path, std::string(c.length, ' ')), 413);
    EXPECT_EQ(answer["error"], c.refusal);
  }
  // An edit past 1 MiB is taken.
  const json edit = {
      {"changes", {{{"record", 4}, {"item", "stamina"}, {"value", "3"}, {"expected", 0}}}}};
  Answered(Post(serve, "/api/edit", edit.dump() + std::string(2 << 20, ' ')), 200);
  std::string expected = roster.original();
  PutByte(expected, 4, kStamina, 3);
  EXPECT_EQ(roster.Bytes(), expected);
}

TEST(ServeEdit, ReadsTheChangesOfTheBodyAsItComesAndNothingBesideThem) {
  TempRoster roster(FourPlayers());
  ServeProcess serve(roster.directory());
  const std::string change = R"({"record":4,"item":"stamina","value":"3","expected":0})";
  const struct {
    const char* what;
    std::string body;
    const char* error;
  } refusals[] = {
      {"changes not a list", R"({"changes":)" + change + "}",
       "the body is not {\"changes\":[...]}"},
      {"a list, not an object", "[" + change + "]", "the body is not {\"changes\":[...]}"},
      {"a number among the changes", R"({"changes":[)" + change + ",7]}",
       "change 2: not an object"},
      {"a list among the changes", R"({"changes":[[],)" + change + "]}", "change 1: not an object"},
      {"no expected value", R"({"changes":[{"record":4,"item":"stamina","value":"3"}]})",
       "change 1: no expected value"},
      {"a record past the end",
       R"({"changes":[{"record":5,"item":"stamina","value":"3",)"
       R"("expected":0}]})",
       "no record 5, the file holds 4 records"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    EXPECT_EQ(Answered(Post(serve, "/api/edit", refusal.body), 400)["error"], refusal.error);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
  // Lists of objects beside the changes are no changes.
  Answered(Post(serve, "/api/edit",
                R"({"page":[{"record":1,"item":"stamina","value":"1","expected":250}],)"
                R"("changes":[)" +
                    change + "]}"),
           200);
  std::string expected = roster.original();
  PutByte(expected, 4, kStamina, 3);
  EXPECT_EQ(roster.Bytes(), expected);
}

// Ten ratings, one byte each.
struct Rating {
  const char* name;
  int offset;
};
constexpr Rating kRatings[] = {
    {"stamina", 45}, {"dunking", 49},   {"stealing", 50}, {"blocking", 51},  {"ballhandling", 54},
    {"speed", 57},   {"quickness", 58}, {"jumping", 59},  {"dribbling", 60}, {"strength", 61}};

// The body of an edit of the ten ratings of records 1 to records, each
// expected 0, and the bytes it makes of zeros.
std::string RatingsEdit(int records, std::string& expected) {
  std::string body = R"({"changes":[)";
  for (int record = 1; record <= records; ++record) {
    for (int k = 0; k < 10; ++k) {
      const int value = (record + k) % 100;
      body += R"({"record":)" + std::to_string(record) + R"(,"item":")" + kRatings[k].name +
              R"(","value":")" + std::to_string(value) + R"(","expected":0},)";
      PutByte(expected, record, kRatings[k].offset, value);
    }
  }
  body.back() = ']';
  return body + '}';
}

// An edit of many values in fewer records than serve writes in place is
// written in place: the file stays the one it was.
TEST(ServeEdit, WritesManyValuesOfFewRecordsInPlace) {
  const std::string zeros(2000 * kRecordSize, '\0');
  TempRoster roster(zeros);
  ServeProcess serve(roster.directory());
  struct stat before {};
  ASSERT_EQ(stat(roster.path().c_str(), &before), 0);
  std::string expected = zeros;
  Answered(Post(serve, "/api/edit", RatingsEdit(1700, expected)), 200);  // 17,000 values
  struct stat after {};
  ASSERT_EQ(stat(roster.path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(roster.Bytes() == expected);
}

// A paste of a million values, ten ratings of 100,000 players, is one edit,
// written as a new version and undone as one step.
TEST(ServeEdit, WritesAMillionValuesOfOneEditAndUndoesThem) {
  constexpr int kRecords = 100'000;
  const std::string zeros(static_cast<std::size_t>(kRecords) * kRecordSize, '\0');
  TempRoster roster(zeros);
  ServeProcess serve(roster.directory());
  std::string expected = zeros;
  const std::string body = RatingsEdit(kRecords, expected);
  ASSERT_LT(body.size(), std::size_t{64} << 20);
  const json answer = Answered(Post(serve, "/api/edit", body), 200);
  EXPECT_EQ(answer["reload"], true);
  EXPECT_TRUE(roster.Bytes() == expected);
  // The page's next poll from the version the answer gave brings the rows.
  httplib::Client client("127.0.0.1", serve.port());
  const json polled = Answered(client.Get("/api/poll?version=" + answer["version"].dump(),
                                          {{ServeProcess::kTokenHeader, serve.token()}}),
                               200);
  EXPECT_GT(polled["version"], answer["version"]);
  EXPECT_TRUE(polled["reload"] == true || polled["records"].size() == kRecords);
  const json history = History(serve);
  EXPECT_EQ(history["undo"], json{"changed 990000 values in 100000 records"});
  Answered(Post(serve, "/api/undo", json::object()), 200);
  EXPECT_TRUE(roster.Bytes() == zeros);
}

}  // namespace
