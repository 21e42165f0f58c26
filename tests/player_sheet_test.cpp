/*
 * Compares the two player sheets, character by character including tabs, with expected lines kept
 * as a vector. Jones() and JonesStats() supply the input, and JonesMainLines() the text they
 * should give; the editor sheet's lines are derived from that by replacing three. A test changes
 * one field of the record or the stats, changes or drops the matching line, and joins the lines
 * for the comparison. The last tests look at what the main sheet's prompt returns and what input
 * it leaves behind.
 */
#include "sheet/player_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/memory_terminal.h"
#include "roster/player_record.h"
#include "sheet/derived_stats.h"
#include "tests/support/text_helpers.h"

namespace {

using roster::PlayerRecord;
using sheet::DerivedStats;

using support::kSheetPrompt;

// A record whose every number differs from the others, so a value printed in
// the wrong place shows.
PlayerRecord Jones() {
  PlayerRecord r;
  r.firstName = "Mike";
  r.lastName = "Jones";
  r.nickname = "Air";
  r.birthDate = "12/25/70";
  r.birthPlace = "Lakeshore Heights, IL";  // 21 characters
  r.yearsPro = 7;
  r.gamesPlayed = 82;
  r.minutes = 3001;
  r.fgAttempted = 1502;
  r.fgMade = 751;
  r.threesAttempted = 103;
  r.threesMade = 36;
  r.ftAttempted = 604;
  r.ftMade = 505;
  r.offRebounds = 121;
  r.defRebounds = 402;
  r.assists = 453;
  r.personalFouls = 204;
  r.disqualifications = 3;
  r.steals = 155;
  r.blocks = 66;
  r.turnovers = 187;
  r.jerseyNumber = 23;
  r.position = 3;
  r.heightFeet = 6;
  r.heightRestInches = 9;
  r.weightPounds = 215;
  // A negative number shows that the sign is printed straight after the label, as
  // "27)COLLEGE:-12".
  r.collegeId = -12;
  r.head = 14;
  r.skinColor = 1;
  r.hand = 0;
  r.stamina = 80;
  r.fieldGoalShooting = 75;
  r.threePointShooting = 61;
  r.freeThrowShooting = 85;
  r.dunking = 90;
  r.stealing = 71;
  r.blocking = 41;
  r.offensiveRebounding = 52;
  r.defensiveRebounding = 65;
  r.ballhandling = 88;
  r.offensiveAwareness = 77;
  r.defensiveAwareness = 67;
  r.speed = 81;
  r.quickness = 82;
  r.jumping = 83;
  r.dribbling = 84;
  r.strength = 55;
  return r;
}

// The figures are not computed from Jones(), whose 453 assists in 82 games would give about 5.52.
// They are chosen for their format: 0.333333343 must print as 0.33, 12345.678 as 12345.68, and
// -1.25 must keep its sign.
DerivedStats JonesStats() {
  DerivedStats s;
  s.totalPoints = 27;
  s.avgPoints = 9.0f;
  s.avgRebounds = 7.5f;
  s.avgAssists = 0.333333343f;
  s.avgBlocks = -1.25f;
  s.avgSteals = 12345.678f;
  s.fgPercent = 125.0f;
  s.ftPercent = 33.3333359f;
  s.threePercent = 0.0f;
  return s;
}

// The main sheet of Jones(), line by line, down to the dashes.
std::vector<std::string> JonesMainLines() {
  // The spacing is part of the expected text. Some lines have a space before the tab ("13)FTA 604
  // \t") and others do not ("9)FGA 1502\t"), so evening them out here would make the comparisons
  // fail.
  return {
      "------------------- Mike Jones --------------------\n",
      " 1)FIRST NAME: Mike \t\t\t       \n",
      " 2)LAST NAME:  Jones \t\t\t\t\n",
      " 3)NICKNAME:   Air \t\t\t       \n",
      " 4)BIRTHDATE:  12/25/70                     RATINGS\n",
      " 5)BIRTHPLACE: Lakeshore Heights, IL\t31)Stamina   80      TOT PTS:   27\n",
      " 6)YEARS PRO:  7 \t\t\t32)FGS       75      AVG PTS: 9.00\n",
      " 7)GAMES 82 \t\t\t\t33)3pters    61      AVG REB: 7.50\n",
      " 8)MIN 3001\t 23)JERSEY# 23\t\t34)FTS       85      AVG AST: 0.33\n",
      " 9)FGA 1502\t 24)POS:    SG\t\t35)Dunking   90      AVG BLK: -1.25\n",
      "10)FGM 751\t 25)HEIGHT: 6'9\"\t36)Stealing  71      AVG STL: 12345.68\n",
      "11)3PA 103\t 26)WEIGHT: 215\t\t37)Blocking  41      FG  125.00%\n",
      "12)3PM 36\t 27)COLLEGE:-12\t\t38)Off Reb   52      FT  33.33%\n",
      "13)FTA 604 \t 28)HEAD:   14\t\t39)Def Reb   65      3PT 0.00%\n",
      "14)FTM 505\t 29)SKIN: Black\t\t40)Ballhandl 88\n",
      "15)ORB 121 \t 30)HAND: Right  \t41)Off Aware 77\n",
      "16)DRB 402\t \t\t\t42)Def Aware 67\n",
      "17)AST 453 \t \t\t\t43)Speed     81\n",
      "18)PF  204 \t\t\t\t44)Quickness 82\n",
      "19)DQ  3 \t\t\t\t45)Jumping   83\n",
      "20)STL 155 \t\t\t\t46)Dribbling 84\n",
      "21)BLK 66 \t\t\t\t47)Strength  55\n",
      "22)TO  187 \t\t\t\t\n",
      "---------------------------------------------------------------------------\n",
  };
}

// The same record on the editor sheet: lines 5 to 7 differ.
std::vector<std::string> JonesEditorLines() {
  // The header is element 0, so lines[4] is the line that starts with " 4)". The replacements
  // cover the gap before RATINGS (tabs, not spaces), the tabs after the birthplace, and the space
  // after the years, which the editor sheet leaves out.
  std::vector<std::string> lines = JonesMainLines();
  lines[4] = " 4)BIRTHDATE:  12/25/70\t\t\t  RATINGS\n";
  lines[5] = " 5)BIRTHPLACE: Lakeshore Heights, IL\t\t31)Stamina   80      TOT PTS:   27\n";
  lines[6] = " 6)YEARS PRO:  7\t\t\t32)FGS       75      AVG PTS: 9.00\n";
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
  }
  return text;
}

// The main sheet ends by reading an item number, so the terminal gets a line to answer it with.
// The returned text therefore includes the prompt, which callers append as kSheetPrompt.
std::string MainSheetText(const PlayerRecord& record, const DerivedStats& stats) {
  console::MemoryTerminal terminal("0\n");
  console::Console console(terminal);
  sheet::ShowMainSheet(console, record, stats);
  return terminal.output();
}

// This sheet reads no input, so the text is flushed by hand before the output is fetched.
std::string EditorSheetText(const PlayerRecord& record, const DerivedStats& stats) {
  console::MemoryTerminal terminal;
  console::Console console(terminal);
  sheet::ShowEditorSheet(console, record, stats);
  console.Flush();
  return terminal.output();
}

TEST(ShowMainSheet, PrintsEveryLineThenTheEditPrompt) {
  EXPECT_EQ(MainSheetText(Jones(), JonesStats()), Join(JonesMainLines()) + kSheetPrompt);
}

// Code 0 is a real choice for position, skin and hand, so their lines stay and show C, Brown and
// Right. The header keeps three spaces: one on either side of the names and one between them. The
// weight is set to 100 because that is what a stored weight byte of 0 decodes to.
TEST(ShowMainSheet, PrintsAnEmptyRecordWithFourTabsAfterTheEmptyBirthplace) {
  PlayerRecord record;  // every number 0 and every text empty, as from a record of NULs
  record.weightPounds = 100;
  const std::string expected =
      "-------------------   --------------------\n"
      " 1)FIRST NAME:  \t\t\t       \n"
      " 2)LAST NAME:   \t\t\t\t\n"
      " 3)NICKNAME:    \t\t\t       \n"
      " 4)BIRTHDATE:                       RATINGS\n"
      " 5)BIRTHPLACE: \t\t\t\t31)Stamina   0      TOT PTS:    0\n"
      " 6)YEARS PRO:  0 \t\t\t32)FGS       0      AVG PTS: 0.00\n"
      " 7)GAMES 0 \t\t\t\t33)3pters    0      AVG REB: 0.00\n"
      " 8)MIN 0\t 23)JERSEY# 0\t\t34)FTS       0      AVG AST: 0.00\n"
      " 9)FGA 0\t 24)POS:    C\t\t35)Dunking   0      AVG BLK: 0.00\n"
      "10)FGM 0\t 25)HEIGHT: 0'0\"\t36)Stealing  0      AVG STL: 0.00\n"
      "11)3PA 0\t 26)WEIGHT: 100\t\t37)Blocking  0      FG  0.00%\n"
      "12)3PM 0\t 27)COLLEGE:0\t\t38)Off Reb   0      FT  0.00%\n"
      "13)FTA 0 \t 28)HEAD:   0\t\t39)Def Reb   0      3PT 0.00%\n"
      "14)FTM 0\t 29)SKIN: Brown\t\t40)Ballhandl 0\n"
      "15)ORB 0 \t 30)HAND: Right  \t41)Off Aware 0\n"
      "16)DRB 0\t \t\t\t42)Def Aware 0\n"
      "17)AST 0 \t \t\t\t43)Speed     0\n"
      "18)PF  0 \t\t\t\t44)Quickness 0\n"
      "19)DQ  0 \t\t\t\t45)Jumping   0\n"
      "20)STL 0 \t\t\t\t46)Dribbling 0\n"
      "21)BLK 0 \t\t\t\t47)Strength  0\n"
      "22)TO  0 \t\t\t\t\n"
      "---------------------------------------------------------------------------\n"
      "Enter # to edit or 0 to return: ";
  EXPECT_EQ(MainSheetText(record, DerivedStats{}), expected);
}

// The editor text is compared without kSheetPrompt, so a prompt printed there would fail the test.
TEST(ShowEditorSheet, DiffersFromTheMainSheetInThreeLinesAndHasNoPrompt) {
  EXPECT_EQ(EditorSheetText(Jones(), JonesStats()), Join(JonesEditorLines()));
}

TEST(Sheets, ShowAChoiceLineOnlyForACodeThatHasOne) {
  struct Row {
    // A pointer to a member lets one table and one loop drive three different fields.
    int PlayerRecord::*field;
    int code;
    std::size_t line;  // its index on the sheet, counted from 0
    const char* text;  // nullptr: the whole line is left out
  };
  // A code without a choice removes the whole line, so for position 5 the FGA count and the
  // Dunking rating go too. The tabs belong to the choice as well: "Bright" is followed by one tab,
  // the five-letter colours by two.
  constexpr Row kRows[] = {
      {&PlayerRecord::position, 0, 9,
       " 9)FGA 1502\t 24)POS:    C\t\t35)Dunking   90      AVG BLK: -1.25\n"},
      {&PlayerRecord::position, 1, 9,
       " 9)FGA 1502\t 24)POS:    PF\t\t35)Dunking   90      AVG BLK: -1.25\n"},
      {&PlayerRecord::position, 2, 9,
       " 9)FGA 1502\t 24)POS:    SF\t\t35)Dunking   90      AVG BLK: -1.25\n"},
      {&PlayerRecord::position, 3, 9,
       " 9)FGA 1502\t 24)POS:    SG\t\t35)Dunking   90      AVG BLK: -1.25\n"},
      {&PlayerRecord::position, 4, 9,
       " 9)FGA 1502\t 24)POS:    PG\t\t35)Dunking   90      AVG BLK: -1.25\n"},
      {&PlayerRecord::position, 5, 9, nullptr},
      {&PlayerRecord::position, 255, 9, nullptr},
      {&PlayerRecord::position, -1, 9, nullptr},  // a byte past the end of a short file
      {&PlayerRecord::skinColor, 0, 14, "14)FTM 505\t 29)SKIN: Brown\t\t40)Ballhandl 88\n"},
      {&PlayerRecord::skinColor, 1, 14, "14)FTM 505\t 29)SKIN: Black\t\t40)Ballhandl 88\n"},
      {&PlayerRecord::skinColor, 2, 14, "14)FTM 505\t 29)SKIN: Bright\t40)Ballhandl 88\n"},
      {&PlayerRecord::skinColor, 3, 14, "14)FTM 505\t 29)SKIN: White\t\t40)Ballhandl 88\n"},
      {&PlayerRecord::skinColor, 4, 14, nullptr},
      {&PlayerRecord::hand, 0, 15, "15)ORB 121 \t 30)HAND: Right  \t41)Off Aware 77\n"},
      {&PlayerRecord::hand, 1, 15, "15)ORB 121 \t 30)HAND: Left  \t41)Off Aware 77\n"},
      {&PlayerRecord::hand, 2, 15, nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "line " << row.line + 1 << ", code " << row.code);
    // A fresh record for every row keeps one row's code from carrying over into the next.
    PlayerRecord record = Jones();
    record.*row.field = row.code;
    std::vector<std::string> mainLines = JonesMainLines();
    std::vector<std::string> editorLines = JonesEditorLines();
    // The same text serves both sheets because the rows touch elements 9, 14 and 15, while the
    // sheets differ in elements 4 to 6.
    if (row.text != nullptr) {
      mainLines[row.line] = row.text;
      editorLines[row.line] = row.text;
    } else {
      // Erasing the element, rather than emptying it, also requires that no blank line is left
      // where the choice was. The cast is there because iterator offsets are signed and row.line
      // is not.
      mainLines.erase(mainLines.begin() + static_cast<std::ptrdiff_t>(row.line));
      editorLines.erase(editorLines.begin() + static_cast<std::ptrdiff_t>(row.line));
    }
    EXPECT_EQ(MainSheetText(record, JonesStats()), Join(mainLines) + kSheetPrompt);
    EXPECT_EQ(EditorSheetText(record, JonesStats()), Join(editorLines));
  }
}

// On the main sheet an empty birthplace gets four tabs, one of 1 or 16 characters two, and one of
// 17 or 23 a single tab. With tab stops every 8 columns, the 15-character label plus 16 letters
// ends at column 31 and needs two tabs to reach column 40; with 17 letters it ends at column 32
// and needs one.
TEST(Sheets, SeparateTheBirthplaceByItsLengthOnTheMainSheetOnly) {
  struct Row {
    const char* birthPlace;
    const char* mainLine;
  };
  constexpr Row kRows[] = {
      {"", " 5)BIRTHPLACE: \t\t\t\t31)Stamina   80      TOT PTS:   27\n"},
      {"X", " 5)BIRTHPLACE: X\t\t31)Stamina   80      TOT PTS:   27\n"},
      {"Sixteen letters.",
       " 5)BIRTHPLACE: Sixteen letters.\t\t31)Stamina   80      TOT PTS:   27\n"},
      {"Seventeen letters",
       " 5)BIRTHPLACE: Seventeen letters\t31)Stamina   80      TOT PTS:   27\n"},
      {"Twenty-three characters",
       " 5)BIRTHPLACE: Twenty-three characters\t31)Stamina   80      TOT PTS:   27\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.birthPlace);
    PlayerRecord record = Jones();
    record.birthPlace = row.birthPlace;
    std::vector<std::string> mainLines = JonesMainLines();
    mainLines[5] = row.mainLine;
    EXPECT_EQ(MainSheetText(record, JonesStats()), Join(mainLines) + kSheetPrompt);
    std::vector<std::string> editorLines = JonesEditorLines();
    // The editor sheet puts two tabs after the birthplace whatever its length, so one expression
    // covers all rows. The std::string comes first because two plain character pointers cannot be
    // added.
    editorLines[5] = std::string(" 5)BIRTHPLACE: ") + row.birthPlace +
                     "\t\t31)Stamina   80      TOT PTS:   27\n";
    EXPECT_EQ(EditorSheetText(record, JonesStats()), Join(editorLines));
  }
}

// Four columns is a minimum width, not a limit: 5 is padded to "   5", while 12345 and -25536 are
// printed in full and make the line longer.
TEST(Sheets, RightAlignTheTotalInFourColumnsAndShowTwoDecimals) {
  struct Row {
    int totalPoints;
    float value;  // shown as AVG PTS and as FG
    const char* totalLineEnd;
    const char* valueText;
  };
  // The values probe rounding and range: 0.004 goes down to 0.00, 99.999 up to 100.00, and 1000000
  // must appear in plain digits, not with an exponent.
  constexpr Row kRows[] = {
      {0, 0.0f, "TOT PTS:    0\n", "0.00"},
      {5, 12.5f, "TOT PTS:    5\n", "12.50"},
      {-1, -0.5f, "TOT PTS:   -1\n", "-0.50"},
      {999, 0.004f, "TOT PTS:  999\n", "0.00"},
      {1234, 2.675f, "TOT PTS: 1234\n", "2.67"},  // the float just below 2.675
      {12345, 99.999f, "TOT PTS: 12345\n", "100.00"},
      {-25536, 1000000.0f, "TOT PTS: -25536\n", "1000000.00"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.totalPoints);
    DerivedStats stats = JonesStats();
    stats.totalPoints = row.totalPoints;
    // One value goes into an average and a percentage, so both places must format it alike.
    stats.avgPoints = row.value;
    stats.fgPercent = row.value;
    const std::string sheet = MainSheetText(Jones(), stats);
    // The search text starts at the Stamina column, so a change in the gap before the total is
    // noticed too.
    EXPECT_NE(sheet.find(std::string("31)Stamina   80      ") + row.totalLineEnd),
              std::string::npos);
    // The closing newline pins the end of the number; without it "0.00" would also match a sheet
    // that printed 0.004.
    EXPECT_NE(sheet.find(std::string("AVG PTS: ") + row.valueText + "\n"), std::string::npos);
    EXPECT_NE(sheet.find(std::string("FG  ") + row.valueText + "%\n"), std::string::npos);
  }
}

TEST(ShowMainSheet, ReadsTheItemNumberAndLeavesTheRestOfItsLineUnread) {
  console::MemoryTerminal terminal("26abc\n");
  console::Console console(terminal);
  const console::NumberEntry entry = sheet::ShowMainSheet(console, Jones(), JonesStats());
  EXPECT_TRUE(entry.hasNumber);
  EXPECT_EQ(entry.value, 26);
  // The rest of the line must survive, since the prompt that opens next may take it: on the line
  // "31 200" the rating editor uses the 200 as its entry.
  EXPECT_EQ(console.PeekByte(), 'a');
  // The sheet and its prompt reached the terminal before the program waited.
  EXPECT_EQ(terminal.output(), Join(JonesMainLines()) + kSheetPrompt);
}

// Neither case yields a number, so inputEnded is what lets a caller tell a wrong entry, after
// which more input may follow, from input that has run out.
TEST(ShowMainSheet, ReportsALineWithoutANumberAndTheEndOfInput) {
  {
    console::MemoryTerminal terminal("x\n");
    console::Console console(terminal);
    const console::NumberEntry entry = sheet::ShowMainSheet(console, Jones(), JonesStats());
    EXPECT_FALSE(entry.hasNumber);
    EXPECT_FALSE(entry.inputEnded);
  }
  {
    // With no input at all the read meets the end at once, which must come back as a result with
    // inputEnded set.
    console::MemoryTerminal terminal("");
    console::Console console(terminal);
    const console::NumberEntry entry = sheet::ShowMainSheet(console, Jones(), JonesStats());
    EXPECT_FALSE(entry.hasNumber);
    EXPECT_TRUE(entry.inputEnded);
  }
}

}  // namespace
