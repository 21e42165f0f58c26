#include "editor/stat_editors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/memory_terminal.h"
#include "console/sequences.h"
#include "editor/edit_menu.h"
#include "store/roster_file.h"
#include "tests/support/editor_prompts.h"
#include "tests/support/editor_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::Clear;
using support::Count;
using support::Differences;
using support::EditorPrompt;
using support::EditorPromptHead;
using support::EditRun;
using support::Patched;
using support::PutInRecord3;
using support::Repeated;
using support::RunItem;

using namespace std::string_view_literals;

// Fourteen records of a byte pattern, so that a stray write shows; record 3
// (from offset 382) holds known statistics.
std::string Fixture() {
  // The sv suffix keeps the zero bytes: read as a plain C string, "\x78\x00" would end after one
  // byte. Counts take 16 bits with the low byte first, so "\x2C\x01" is 0x012C, or 300.
  std::string bytes = support::AbelQuistRoster();
  PutInRecord3(bytes, 0, "\x78\x00"sv);   // fgAttempted 120
  PutInRecord3(bytes, 2, "\x3C\x00"sv);   // fgMade 60
  PutInRecord3(bytes, 4, "\x28\x00"sv);   // threesAttempted 40
  PutInRecord3(bytes, 6, "\x0A\x00"sv);   // threesMade 10
  PutInRecord3(bytes, 8, "\x5A\x00"sv);   // ftAttempted 90
  PutInRecord3(bytes, 10, "\x46\x00"sv);  // ftMade 70
  PutInRecord3(bytes, 12, "\x19\x00"sv);  // blocks 25
  PutInRecord3(bytes, 14, "\x96\x00"sv);  // offRebounds 150
  PutInRecord3(bytes, 16, "\x2C\x01"sv);  // assists 300
  PutInRecord3(bytes, 18, "\xC8\x00"sv);  // personalFouls 200
  PutInRecord3(bytes, 20, "\x50\x00"sv);  // steals 80
  PutInRecord3(bytes, 22, "\x90\x01"sv);  // defRebounds 400
  PutInRecord3(bytes, 24, "\x6E\x00"sv);  // turnovers 110
  PutInRecord3(bytes, 26, "\xD0\x07"sv);  // minutes 2000
  PutInRecord3(bytes, 30, "\x52");        // gamesPlayed 82
  PutInRecord3(bytes, 31, "\x03");        // disqualifications 3
  PutInRecord3(bytes, 36, "\x07");        // yearsPro 7
  PutInRecord3(bytes, 46, "\x50");        // fieldGoalShooting 80
  return bytes;
}

// The fixture with the attempts and the games of record 3 set to 0.
std::string ZeroFixture() {
  std::string bytes = Fixture();
  // Each replacement is as long as what it replaces, so later offsets stay put; without sv the
  // text would be empty and the bytes would be cut out. The made counts stay at 60, 10 and 70, now
  // above their attempts.
  bytes.replace(382 + 0, 2, "\x00\x00"sv);
  bytes.replace(382 + 4, 2, "\x00\x00"sv);
  bytes.replace(382 + 8, 2, "\x00\x00"sv);
  bytes.replace(382 + 30, 1, "\x00"sv);
  return bytes;
}

struct Row {
  int item;
  const char* input;
  int offset;              // in the record
  std::string_view bytes;  // expected there afterwards; nothing else changes
  // One for the first prompt and one more for each refused entry: "50001\n60000\n70000\n-1\n"
  // gives 4.
  int screens;             // times the editor's screen is shown
};

void CheckRows(const std::string& fixture, const Row* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(testing::Message() << "item " << row.item << ", input "
                                    << testing::PrintToString(std::string(row.input)));
    const EditRun run = RunItem(fixture, row.item, row.input);
    EXPECT_EQ(run.outcome, editor::ItemOutcome::kWritten);
    // Comparing the whole file, not just the field, catches a write that spills into a
    // neighbouring field or record.
    EXPECT_EQ(Differences(run.bytes, Patched(fixture, 382 + row.offset, row.bytes)), "");
    EXPECT_EQ(Count(run.screen, Clear()), row.screens);
    EXPECT_EQ(Count(run.screen, EditorPromptHead(row.item)), row.screens);
    // A refused entry shows the very same screen again.
    const std::string first = run.screen.substr(0, run.screen.find(Clear(), 1));
    // The search for the second Clear() starts at 1 to pass over the one that opens the output.
    // With a single screen it finds nothing, and first is then the whole output.
    EXPECT_EQ(run.screen, Repeated(first, row.screens));
  }
}

// Only the upper side is limited. A negative number is stored by its low bits: -300 ends in 0xFED4
// and leaves 0xD4 in the one-byte years field. Pairs such as 9999 and 10000 pin the last accepted
// and the first refused entry. Made counts are limited by their attempts, fouls by six times the
// games, disqualifications by the games.
TEST(StatEditors, StoreEntriesUpToTheLimitAndAskAgainAboveIt) {
  constexpr Row kRows[] = {
      {6, "255\n", 36, "\xFF", 1},
      {6, "256\n-1\n", 36, "\xFF", 2},
      {6, "-300\n", 36, "\xD4", 1},
      {7, "255\n", 30, "\xFF", 1},
      {7, "256\n0\n", 30, "\x00"sv, 2},
      {7, "-1\n", 30, "\xFF", 1},
      {8, "9999\n", 26, "\x0F\x27", 1},
      {8, "10000\n300\n", 26, "\x2C\x01", 2},
      {8, "-1\n", 26, "\xFF\xFF", 1},
      {9, "60000\n", 0, "\x60\xEA", 1},
      {9, "60001\n70000\n5\n", 0, "\x05\x00"sv, 3},
      {9, "-1\n", 0, "\xFF\xFF", 1},
      {9, "99999999999\n1\n", 0, "\x01\x00"sv, 2},  // beyond 32 bits: the largest number
      {9, "-99999999999\n", 0, "\x00\x00"sv, 1},    // the smallest, whose low 16 bits are 0
      {10, "120\n", 2, "\x78\x00"sv, 1},            // fgAttempted 120
      {10, "121\n-2\n", 2, "\xFE\xFF", 2},
      {11, "60000\n", 4, "\x60\xEA", 1},
      {11, "60001\n70000\n-1\n", 4, "\xFF\xFF", 3},
      {12, "40\n", 6, "\x28\x00"sv, 1},  // threesAttempted 40
      {12, "41\n-1\n", 6, "\xFF\xFF", 2},
      {13, "60000\n", 8, "\x60\xEA", 1},
      {13, "60001\n70000\n-1\n", 8, "\xFF\xFF", 3},
      {14, "90\n", 10, "\x5A\x00"sv, 1},  // ftAttempted 90
      {14, "91\n-1\n", 10, "\xFF\xFF", 2},
      {15, "60000\n", 14, "\x60\xEA", 1},
      {15, "60001\n70000\n-1\n", 14, "\xFF\xFF", 3},
      {16, "60000\n", 22, "\x60\xEA", 1},
      {16, "60001\n70000\n-1\n", 22, "\xFF\xFF", 3},
      {17, "50000\n", 16, "\x50\xC3", 1},
      {17, "50001\n60000\n70000\n-1\n", 16, "\xFF\xFF", 4},
      {18, "492\n", 18, "\xEC\x01", 1},  // 6 x gamesPlayed 82
      {18, "493\n-1\n", 18, "\xFF\xFF", 2},
      {19, "82\n", 31, "\x52", 1},  // gamesPlayed 82
      {19, "83\n-1\n", 31, "\xFF", 2},
      {20, "50000\n", 20, "\x50\xC3", 1},
      {20, "50001\n60000\n70000\n-1\n", 20, "\xFF\xFF", 4},
      {21, "50000\n", 12, "\x50\xC3", 1},
      {21, "50001\n60000\n70000\n-1\n", 12, "\xFF\xFF", 4},
      {22, "50000\n", 24, "\x50\xC3", 1},
      {22, "50001\n60000\n70000\n-1\n", 24, "\xFF\xFF", 4},
  };
  CheckRows(Fixture(), kRows, std::size(kRows));
}

// With 0 attempts or games the limit is 0 as well, for fouls 6 x 0, so 1 is refused and 0 is
// taken. Negative entries lie below it and pass: -5 is 0xFFFB, stored as FB FF.
TEST(StatEditors, LimitsOnZeroAttemptsOrGamesLetOnlyZeroAndNegativeEntriesPass) {
  constexpr Row kRows[] = {
      {10, "1\n0\n", 2, "\x00\x00"sv, 2},  {10, "-5\n", 2, "\xFB\xFF", 1},
      {12, "1\n0\n", 6, "\x00\x00"sv, 2},  {14, "1\n-1\n", 10, "\xFF\xFF", 2},
      {18, "1\n0\n", 18, "\x00\x00"sv, 2}, {18, "-1\n", 18, "\xFF\xFF", 1},
      {19, "1\n0\n", 31, "\x00"sv, 2},     {19, "-1\n", 31, "\xFF", 1},
  };
  CheckRows(ZeroFixture(), kRows, std::size(kRows));
}

// Leading blanks are passed over, a sign and digits are read, and the rest of the line is dropped.
// So "10000 5" is refused as 10000, and the next value is the 6 on the following line.
TEST(StatEditors, EntryLinesTakeTheLeadingNumberAndNothingOfEarlierLines) {
  constexpr Row kRows[] = {
      {8, "abc\n-\n+\n7\n", 26, "\x07\x00"sv, 4},  // no number: the screen comes again
      {8, "\n\n   \n\t7\n", 26, "\x07\x00"sv, 1},  // empty lines keep the prompt waiting
      {8, "12abc\n", 26, "\x0C\x00"sv, 1},
      {8, "+7\n", 26, "\x07\x00"sv, 1},
      {8, "12 5\n", 26, "\x0C\x00"sv, 1},
      {8, "10000 5\n6\n", 26, "\x06\x00"sv, 2},  // the 5 went with the refused line
      {8, "10000abc\n6\n", 26, "\x06\x00"sv, 2},
      {8, "2000\n", 26, "\xD0\x07", 1},  // typing back the shown value rewrites its bytes
  };
  CheckRows(Fixture(), kRows, std::size(kRows));
}

TEST(StatEditors, LimitsNamingAnotherFieldUseTheRecordAsLoaded) {
  // The file's attempts and games were set to 0 after the load.
  const EditRun fgm = RunItem(ZeroFixture(), Fixture(), 10, "120\n");
  // A limit taken from the file would be 0 and refuse 120. The expected bytes build on the zeroed
  // file, so this also fails if the editor writes the whole loaded record back.
  EXPECT_EQ(Differences(fgm.bytes, Patched(ZeroFixture(), 382 + 2, "\x78\x00"sv)), "");
  const EditRun fouls = RunItem(ZeroFixture(), Fixture(), 18, "492\n");
  EXPECT_EQ(Differences(fouls.bytes, Patched(ZeroFixture(), 382 + 18, "\xEC\x01")), "");
  const EditRun dq = RunItem(ZeroFixture(), Fixture(), 19, "82\n");
  EXPECT_EQ(Differences(dq.bytes, Patched(ZeroFixture(), 382 + 31, "\x52")), "");
}

TEST(StatEditors, LoweringTheAttemptsLeavesTheMadeCountAndLowersItsLimitAfterTheReload) {
  // 50 attempts are fewer than the 60 made, yet the made count must stay. The second run loads the
  // changed bytes, so 60 is now refused and 50 passes, with 60 shown at both prompts.
  const EditRun fga = RunItem(Fixture(), 9, "50\n");
  EXPECT_EQ(Differences(fga.bytes, Patched(Fixture(), 382 + 0, "\x32\x00"sv)), "");
  const EditRun fgm = RunItem(fga.bytes, 10, "60\n50\n");
  EXPECT_EQ(Count(fgm.screen, EditorPrompt(10, "60")), 2);
  EXPECT_EQ(Differences(fgm.bytes, Patched(fga.bytes, 382 + 2, "\x32\x00"sv)), "");
}

TEST(StatEditors, PromptsShowTheFieldAsTheFileHoldsItAndOnlyItem6ShowsThatOnTheSheet) {
  // Loaded from the fixture; the file has changed since.
  const std::string file = Patched(Patched(Fixture(), 382 + 36, "\x09"), 382 + 26, "\x2C\x01");
  // The file holds 9 years and 300 minutes, the loaded record 7 and 2000. The average of 2.44
  // agrees with the fixture's (2 x 60 + 10 + 70) / 82.
  const EditRun years = RunItem(file, Fixture(), 6, "");
  EXPECT_NE(years.screen.find(" 6)YEARS PRO:  9\t\t\t32)FGS       80      AVG PTS: 2.44\n"),
            std::string::npos)
      << years.screen;
  EXPECT_TRUE(years.screen.ends_with(EditorPrompt(6, "9")));
  const EditRun minutes = RunItem(file, Fixture(), 8, "");
  EXPECT_NE(minutes.screen.find(" 6)YEARS PRO:  7\t\t\t32)FGS       80      AVG PTS: 2.44\n"),
            std::string::npos);
  EXPECT_NE(minutes.screen.find(" 8)MIN 2000\t"), std::string::npos);
  EXPECT_TRUE(minutes.screen.ends_with(EditorPrompt(8, "300")));
}

TEST(StatEditors, EveryPromptShowsItsCurrentValue) {
  struct PromptRow {
    int item;
    const char* value;
  };
  // These are the values Fixture() puts in record 3. No two are equal, so a prompt that read
  // another item's field would show.
  constexpr PromptRow kPrompts[] = {
      {6, "7"},    {7, "82"},  {8, "2000"}, {9, "120"},  {10, "60"},  {11, "40"},
      {12, "10"},  {13, "90"}, {14, "70"},  {15, "150"}, {16, "400"}, {17, "300"},
      {18, "200"}, {19, "3"},  {20, "80"},  {21, "25"},  {22, "110"},
  };

  for (const PromptRow& row : kPrompts) {
    SCOPED_TRACE(row.item);
    const std::string prompt = EditorPrompt(row.item, row.value);
    const EditRun run = RunItem(Fixture(), row.item, "");
    EXPECT_TRUE(run.screen.starts_with(Clear()));
    EXPECT_TRUE(run.screen.ends_with(std::string(support::kSheetClosingLine) + prompt))
        << run.screen;
    EXPECT_EQ(Count(run.screen, prompt), 1);
  }
}

TEST(StatEditors, TheEndOfInputWritesNothing) {
  struct EndRow {
    const char* input;
    int screens;
  };
  // A refused line, 10000 or abc, brings a second screen before the input ends. A lone "-" without
  // its newline and bare empty lines do not.
  constexpr EndRow kRows[] = {{"", 1}, {"10000\n", 2}, {"abc\n", 2}, {"-", 1}, {"\n\n", 1}};
  for (const EndRow& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    const EditRun run = RunItem(Fixture(), 8, row.input);
    EXPECT_EQ(run.outcome, editor::ItemOutcome::kInputEnded);
    EXPECT_EQ(Differences(run.bytes, Fixture()), "");
    EXPECT_EQ(Count(run.screen, EditorPromptHead(8)), row.screens);
  }
}

}  // namespace
