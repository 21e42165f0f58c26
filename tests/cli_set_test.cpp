// set over many records: --records and --where choose them, assignments may
// be relative, and every chosen record is checked before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::RunCliProgram;
using support::RunCommand;
using support::StateOf;
using support::TempRoster;

// Stride of the test file: record n, counted from 1, starts at byte (n - 1) * 191. SixPlayers
// builds with it and the expectations index with it, so the two must agree.
constexpr int kRecordSize = 191;

// Values are kept as the file stores them, and each number must fit one byte (0 to 255) because
// SixPlayers casts it to a char.
struct Player {
  int position;             // item 24, offset 33: 0 C, 1 PF, 2 SF, 3 SG, 4 PG
  int offensiveRebounding;  // item 38, offset 52
  // Record 1 has 100 here, so a condition on weightPounds sees 200.
  int weightCode;           // item 26, offset 35: pounds minus 100
  const char* lastName;     // item 2, offset 72
};

// The order fixes the record numbers used in all tests: the first entry is record 1. Three centres
// (1, 3, 5), two of them sharing a last name, let conditions on name and position pick different
// sets, and the 250 in record 3 sits close to the one-byte limit of 255. Changing a value here
// means working out the expected lists again.
constexpr Player kPlayers[] = {
    {0, 10, 100, "Brink"}, {1, 20, 90, "Olsen"}, {0, 250, 120, "Brink"},
    {4, 30, 60, "Varga"},  {0, 40, 80, "Marsh"}, {2, 50, 110, "Pell"},
};

// Six records of those players; every other byte is 0.
std::string SixPlayers() {
  std::string bytes;
  for (const Player& player : kPlayers) {
    // Starting from zero bytes is what makes stamina read 0 in the expected "0 -> 7" and "0 -> 1"
    // lines.
    std::string record(kRecordSize, '\0');
    record[33] = static_cast<char>(player.position);
    record[52] = static_cast<char>(player.offensiveRebounding);
    record[35] = static_cast<char>(player.weightCode);
    // Replaces exactly as many bytes as the name has, so the record stays 191 long and later
    // records keep their offsets; the zero bytes after the name remain.
    record.replace(72, std::string_view(player.lastName).size(), player.lastName);
    bytes += record;
  }
  return bytes;
}

// Takes the record number counted from 1, as the command line does: record 4, offset 52 is byte 3
// * 191 + 52 = 625. The cast to unsigned char keeps bytes above 127 from coming out negative, and
// at() throws if the file is too short.
int ByteOf(const std::string& bytes, int record, int offset) {
  return static_cast<unsigned char>(
      bytes.at(static_cast<std::size_t>((record - 1) * kRecordSize + offset)));
}

// "every centre +5 offensive rebounding" is one command.
TEST(SetSelection, RelativeAssignmentChangesEveryChosenRecordAndNoOther) {
  TempRoster roster(SixPlayers());
  const CliResult run =
      RunCliProgram(roster.directory(), {"set", "--where", "position=C", "offensiveRebounding+=5"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "3 items changed in 3 records; the old file is rosters.dat.bak\n");
  // Starting from the original bytes makes the comparison below cover the whole file, so a stray
  // change in any other record or item fails too.
  std::string expected = roster.original();
  expected[0 * kRecordSize + 52] = 15;
  // 250 + 5 is exactly 255, the largest value accepted; the refusal test below goes one further.
  expected[2 * kRecordSize + 52] = static_cast<char>(255);
  expected[4 * kRecordSize + 52] = 45;
  EXPECT_EQ(roster.Bytes(), expected);
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
}

// Record 1 comes first and could take the change (10 + 6 = 16), so an unchanged file shows that
// the check of record 3 came before any write, not just before its own.
TEST(SetSelection, OneRefusedRecordWritesNothingAndIsNamed) {
  TempRoster roster(SixPlayers());
  const support::FileState before = StateOf(roster.path());
  // Record 3 holds 250: 6 more is 256, which one byte does not hold.
  const CliResult run = RunCliProgram(
      roster.directory(), {"set", "--where", "position=C", "offensiveRebounding+=6", "stamina=9"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "rosters.dat: record 3, offensiveRebounding: 256 is above 255\n");
  EXPECT_EQ(StateOf(roster.path()), before);
  // A backup would mean that the write had already begun.
  EXPECT_FALSE(std::filesystem::exists(roster.path() + ".bak"));
}

TEST(SetSelection, DryRunPrintsTheDiffLinesAndWritesNothing) {
  TempRoster roster(SixPlayers());
  const support::FileState before = StateOf(roster.path());
  const CliResult run = RunCliProgram(roster.directory(), {"set", "--records", "2-5", "--dry-run",
                                                           "offensiveRebounding-=10", "stamina=7"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The range includes both ends. Within a record stamina comes before offensiveRebounding
  // although it was typed second, so the lines don't follow the order of the arguments.
  EXPECT_EQ(run.out,
            "record 2 stamina: 0 -> 7\nrecord 2 offensiveRebounding: 20 -> 10\n"
            "record 3 stamina: 0 -> 7\nrecord 3 offensiveRebounding: 250 -> 240\n"
            "record 4 stamina: 0 -> 7\nrecord 4 offensiveRebounding: 30 -> 20\n"
            "record 5 stamina: 0 -> 7\nrecord 5 offensiveRebounding: 40 -> 30\n");
  EXPECT_EQ(StateOf(roster.path()), before);
}

TEST(SetSelection, ConditionsChooseTheRecordsWhereEveryOneHolds) {
  struct Case {
    std::vector<std::string> where;
    std::optional<formats::RecordRange> records;
    std::vector<int> chosen;
  };
  const Case cases[] = {
      {{"position=C"}, std::nullopt, {1, 3, 5}},
      {{"position=c"}, std::nullopt, {1, 3, 5}},  // a code's word in any case
      {{"24=PG"}, std::nullopt, {4}},             // an item by its number
      {{"position!=C"}, std::nullopt, {2, 4, 6}},
      {{"position=1"}, std::nullopt, {2}},
      {{"offensiveRebounding<30"}, std::nullopt, {1, 2}},
      {{"offensiveRebounding<=30"}, std::nullopt, {1, 2, 4}},
      {{"offensiveRebounding>40"}, std::nullopt, {3, 6}},
      {{"offensiveRebounding>=40"}, std::nullopt, {3, 5, 6}},
      {{"weightPounds>=200"}, std::nullopt, {1, 3, 6}},  // in pounds, not the stored byte
      {{"lastName=Brink"}, std::nullopt, {1, 3}},
      {{"lastName!=Brink", "position=C"}, std::nullopt, {5}},
      {{"position=C", "offensiveRebounding>=40"}, std::nullopt, {3, 5}},
      {{"position=C"}, formats::RecordRange{2, 4}, {3}},
      {{}, formats::RecordRange{5, 5}, {5}},
      {{}, std::nullopt, {1, 2, 3, 4, 5, 6}},
      {{"offensiveRebounding>250"}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.where));
    TempRoster roster(SixPlayers());
    const CliResult run = RunCommand([&](const cli::Streams& streams) {
      return cli::RunSet({roster.path(), std::nullopt, c.records, c.where, {"stamina+=1"}, true},
                         streams);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::string expected;
    for (const int record : c.chosen) {
      expected += "record " + std::to_string(record) + " stamina: 0 -> 1\n";
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(SetSelection, WrongConditionsAndAssignmentsAreRefusedBeforeAnyWrite) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"set", "--where", "position=Q", "stamina=1"},
       2,
       "halvorsquint-roster: set: --where \"position=Q\": \"Q\" is neither a number nor one of C, "
       "PF, SF, SG, PG\n"},
      {{"set", "--where", "bogus=1", "stamina=1"},
       2,
       "halvorsquint-roster: set: --where \"bogus=1\": no item \"bogus\"\n"},
      {{"set", "--where", "stamina", "stamina=1"},
       2,
       "halvorsquint-roster: set: --where \"stamina\" is not NAME=VALUE (or !=, <, <=, >, >=, ~) "
       "with an item's name\n"},
      {{"set", "--where", "lastName<Brink", "stamina=1"},
       2,
       "halvorsquint-roster: set: --where \"lastName<Brink\": lastName is a text, compared with =, "
       "!= or ~ only\n"},
      {{"set", "--records", "2-1", "stamina=1"},
       2,
       "halvorsquint-roster: set: --records: 2-1 is not A-B or N with 1 <= A <= B\n"},
      {{"set", "3", "--where", "position=C", "stamina=1"},
       2,
       "halvorsquint-roster: set: record 3 and --records or --where; give one (see --help)\n"},
      // The assignment forgotten, with a selection and without.
      {{"set", "--where", "position=C", "--dry-run"},
       2,
       "halvorsquint-roster: set: the assignment NAME=VALUE is missing (see --help)\n"},
      {{"set", "3"},
       2,
       "halvorsquint-roster: set: the assignment NAME=VALUE is missing (see --help)\n"},
      {{"set", "stamina=1"}, 2, "halvorsquint-roster: set: N is missing (see --help)\n"},
      {{"set", "--records", "5-7", "stamina=1"},
       2,
       "rosters.dat: no record 7, the file holds 6 records\n"},
      {{"set", "--records", "1-6", "lastName+=1"},
       2,
       "halvorsquint-roster: set: \"lastName+=1\": lastName is a text; += takes numeric items "
       "only\n"},
      {{"set", "--records", "1-6", "stamina-=x"},
       2,
       "halvorsquint-roster: set: \"stamina-=x\": -= takes a whole number, as in stamina-=5\n"},
      {{"set", "--records", "1-6", "stamina+=-3"},
       2,
       "halvorsquint-roster: set: \"stamina+=-3\": += takes a whole number, as in stamina+=5\n"},
      {{"set", "--records", "1-6", "stamina+=1", "31=2"},
       2,
       "halvorsquint-roster: set: stamina is given twice\n"},
      {{"set", "2", "stamina="}, 2, "halvorsquint-roster: set: stamina: empty value\n"},
      // One record keeps working as before, relative assignments included.
      {{"set", "4", "offensiveRebounding+=300"},
       1,
       "rosters.dat: record 4, offensiveRebounding: 330 is above 255\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    TempRoster roster(SixPlayers());
    const support::FileState before = StateOf(roster.path());
    const CliResult run = RunCliProgram(roster.directory(), c.arguments);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(StateOf(roster.path()), before);
  }
}

TEST(SetSelection, OneRecordTakesRelativeAssignmentsToo) {
  TempRoster roster(SixPlayers());
  const CliResult run = RunCliProgram(
      roster.directory(), {"set", "-q", "4", "offensiveRebounding-=30", "weightPounds+=15"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");  // -q
  // 30 - 30 reaches 0, the lowest value a byte holds, and is accepted.
  EXPECT_EQ(ByteOf(roster.Bytes(), 4, 52), 0);
  EXPECT_EQ(ByteOf(roster.Bytes(), 4, 35), 75);  // 160 + 15 pounds, stored minus 100
}

}  // namespace
