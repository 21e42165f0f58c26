// --where for the commands that read: list, export and get choose records
// as set does, texts also by "contains, ignoring case" (~); get prints a
// line per chosen record.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::RunCliProgram;
using support::TempRoster;

constexpr int kRecordSize = 191;

struct Player {
  int position;          // item 24, offset 33: 0 C, 1 PF, 2 SF, 3 SG, 4 PG
  int stamina;           // item 34, offset 45
  const char* lastName;  // item 2, offset 72
};

constexpr Player kPlayers[] = {
    {0, 10, "Brink"}, {1, 20, "Olsen"}, {0, 30, "Hanson"}, {4, 40, "Varga"}, {2, 50, "SONNE"},
};

// Five records of those players; every other byte is 0.
std::string FivePlayers() {
  std::string bytes;
  for (const Player& player : kPlayers) {
    std::string record(kRecordSize, '\0');
    record[33] = static_cast<char>(player.position);
    record[45] = static_cast<char>(player.stamina);
    record.replace(72, std::string_view(player.lastName).size(), player.lastName);
    bytes += record;
  }
  return bytes;
}

struct WhereCase {
  std::vector<std::string> arguments;
  int exitStatus;
  const char* out;
  const char* err;
};

TEST(Where, ListExportAndGetChooseTheRecordsThatMeetEveryCondition) {
  const WhereCase cases[] = {
      {{"list", "--where", "lastName~son"}, 0, "3  Hanson\n5  SONNE\n", ""},
      {{"list", "--where", "lastName~son", "--where", "position=C"}, 0, "3  Hanson\n", ""},
      {{"list", "--where", "lastName~xyz"}, 0, "", ""},
      {{"list", "--where", "lastName=hanson"}, 0, "", ""},  // = is exact
      {{"get", "--where", "position=C", "stamina", "position", "--words"},
       0,
       "1 stamina 10 position C\n3 stamina 30 position C\n",
       ""},
      {{"get", "--records", "4-5", "stamina"}, 0, "4 stamina 40\n5 stamina 50\n", ""},
      {{"get", "--records", "4-6", "stamina"},
       2,
       "",
       "rosters.dat: no record 6, the file holds 5 records\n"},
      {{"get", "2", "stamina", "position"}, 0, "20\n1\n", ""},
      {{"get", "2", "position", "--words"}, 0, "PF\n", ""},
      {{"export", "--format", "lines", "--where", "stamina>=50"}, 0, "", ""},
      {{"list", "--where", "stamina~5"},
       2,
       "",
       "halvorsquint-roster: list: --where \"stamina~5\": stamina is a number; ~ compares texts "
       "only\n"},
  };
  for (const WhereCase& row : cases) {
    std::string line;
    for (const std::string& argument : row.arguments) {
      line += argument + " ";
    }
    SCOPED_TRACE(line);
    TempRoster roster(FivePlayers());
    const CliResult run = RunCliProgram(roster.directory(), row.arguments);
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_EQ(run.err, row.err);
    if (row.arguments[0] != "export") {
      EXPECT_EQ(run.out, row.out);
    } else {
      // Record 5 alone, a line per field.
      ASSERT_FALSE(run.out.empty());
      for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
        EXPECT_EQ(run.out.substr(at, 2), "5 ");
      }
    }
  }
}

// The records are chosen on several threads; JSON still has its commas
// only between the records kept, and CSV its header.
TEST(Where, ExportKeepsItsFormWithRecordsLeftOut) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) {
    std::string record(kRecordSize, '\0');
    record[45] = static_cast<char>(i % 7);
    bytes += record;
  }
  TempRoster roster(bytes);
  const CliResult json =
      RunCliProgram(roster.directory(), {"export", "--format", "json", "--where", "stamina=6"});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_EQ(json.out.substr(0, 13), "[\n{\"record\":7");
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
  EXPECT_EQ(json.out.find("[,"), std::string::npos);
  EXPECT_NE(json.out.find("},\n{\"record\":2051,"), std::string::npos);  // across a batch
  const CliResult none =
      RunCliProgram(roster.directory(), {"export", "--format", "json", "--where", "stamina=99"});
  EXPECT_EQ(none.out, "[]\n");
  const CliResult csv =
      RunCliProgram(roster.directory(), {"export", "--format", "csv", "--where", "stamina=99"});
  EXPECT_EQ(csv.out.find("record,firstName,"), 0u);
  EXPECT_EQ(csv.out.find('\n'), csv.out.size() - 1);
}

}  // namespace
