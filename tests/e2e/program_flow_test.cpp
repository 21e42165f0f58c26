// The built editor from start to end, under a pseudo-terminal and on pipes:
// the player list, the numbers at its prompt, the end of input and a roster
// file that cannot be opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/sequences.h"
#include "tests/support/pipe_run.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"

namespace {

using support::PipeRun;
using support::RunOnPipes;
using support::ScreenSession;
using support::TempRoster;

using support::kListPrompt;
using support::kSheetPrompt;

struct Name {
  const char* first;
  const char* last;
};

// The names of records 1 to 14. Record 6's first name fills all 20 bytes of
// its field, so only its first 18 show.
constexpr Name kNames[14] = {
    {"Ann", "Lee"},     {"Bo", "Dunmore"}, {"Mike", "Jones"},
    {"", "Solo"},       {"", ""},          {"Maximilianovichski", "Long"},
    {"Ray", "Okafor"},  {"Ted", "Brill"},  {"Ike", "Marsh"},
    {"Sal", "Quinton"}, {"Jo", "Pell"},    {"Lou", "Varga"},
    {"Eli", "Stroud"},  {"Cy", "Adeyemi"},
};

// The list as the program must write it for kNames, line by line.
constexpr char kListText[] =
    "Kelvarronix  Halvorsquint           by Tollerbrandt\n"
    "----------------------------------------------------\n"
    "  1)Ann Lee    \n"
    "  2)Bo Dunmore    \n"
    "  3)Mike Jones    \n"
    "  4) Solo    \n"
    "  5)     \n"
    "  6)Maximilianovichski Long    \n"
    "  7)Ray Okafor    \n"
    "  8)Ted Brill    \n"
    "  9)Ike Marsh    \n"
    " 10)Sal Quinton    \n"
    " 11)Jo Pell    \n"
    " 12)Lou Varga    \n"
    " 13)Eli Stroud    \n"
    " 14)Cy Adeyemi    \n"
    "------------------------------------------------------\n"
    "Enter Player # to edit or 0 to exit\n"
    "Enter #:";

// Twenty demo players whose first fourteen carry kNames; the first names lie
// at offset 92 of each record, the last names at 72, 20 bytes each.
void NameThePlayers(TempRoster& roster) {
  std::string bytes = roster.Bytes();
  for (int player = 1; player <= 14; ++player) {
    const std::size_t base = static_cast<std::size_t>(player - 1) * 191;
    std::string first = kNames[player - 1].first;
    std::string last = kNames[player - 1].last;
    if (first.size() == 18) {
      first += "xx";  // the two bytes that must never show
    }
    bytes.replace(base + 92, 20, first.append(20 - first.size(), '\0'));
    bytes.replace(base + 72, 20, last.append(20 - last.size(), '\0'));
  }
  roster.Rewrite(bytes);
}

// The rows of text as a terminal shows them: split at line ends, trailing
// blanks gone.
std::vector<std::string> RowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string row = text.substr(start, end - start);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    if (end == std::string::npos) {
      return rows;
    }
    start = end + 1;
  }
}

// Checks the whole screen against the list: its 19 rows, then blank rows.
void ExpectListOnScreen(const ScreenSession& app) {
  const std::vector<std::string> rows = RowsOf(kListText);
  ASSERT_EQ(rows.size(), 19u);
  for (int row = 1; row <= ScreenSession::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(app.RowText(row), row <= 19 ? rows[row - 1] : "");
  }
}

TEST(PlayerList, ShowsTheFourteenNamesBetweenItsHeaderAndPromptOnACleanScreen) {
  TempRoster roster;
  NameThePlayers(roster);
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt)) << app.ScreenText();
  ExpectListOnScreen(app);
  EXPECT_EQ(app.CursorPosition(), (support::ScreenPosition{9, 19}));
  EXPECT_FALSE(app.CursorVisible());
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit());
}

TEST(ListPrompt, ZeroEndsWithStatusZeroAndTheFileUnchanged) {
  TempRoster roster;
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit()) << app.ScreenText();
  EXPECT_EQ(app.exitStatus(), 0);
  EXPECT_TRUE(app.CursorVisible());
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(ListPrompt, FifteenShowsTheListAgainNumberedFromOne) {
  TempRoster roster;
  NameThePlayers(roster);
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("15\r");
  ASSERT_TRUE(app.WaitForNewOutput(kListPrompt)) << app.ScreenText();
  ExpectListOnScreen(app);  // the typed 15 is gone with the old screen
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);
}

TEST(ListPrompt, SixtyFiveThousandFiveHundredThirtySevenOpensPlayerOne) {
  TempRoster roster;
  NameThePlayers(roster);
  // Codes that each choose a line of the sheet (position, skin, hand): player
  // 1's sheet has all 24 lines, and its prompt stands on row 25.
  std::string bytes = roster.original();
  bytes[33] = 0;
  bytes[39] = 0;
  bytes[41] = 0;
  roster.Rewrite(bytes);
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("65537\r");
  ASSERT_TRUE(app.WaitForText(support::kSheetPromptRow)) << app.ScreenText();
  // Player 1's sheet: its header names the player, and the prompt fills row 25.
  const std::string first = roster.original().substr(92, 18).c_str();  // up to its NUL
  EXPECT_NE(app.RowText(1).find(" " + first + " "), std::string::npos) << app.ScreenText();
  EXPECT_EQ(app.RowText(1), "------------------- Ann Lee --------------------");
  EXPECT_EQ(app.CursorPosition(), (support::ScreenPosition{33, 25}));
  app.Type("0\r");  // back to the list
  ASSERT_TRUE(app.WaitForNewOutput(kListPrompt)) << app.ScreenText();
  EXPECT_EQ(app.RowText(19), kListPrompt);
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(ListPrompt, AWordAtTheFirstPromptEndsTheProgram) {
  TempRoster roster;
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("abc\r");
  ASSERT_TRUE(app.WaitForExit()) << app.ScreenText();
  EXPECT_EQ(app.exitStatus(), 0);
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(EndOfInput, AtTheListPromptEndsWithStatusZero) {
  TempRoster roster;
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("\x04");  // Ctrl-D on an empty line: the terminal's end of input
  ASSERT_TRUE(app.WaitForExit()) << app.ScreenText();
  EXPECT_EQ(app.exitStatus(), 0);
  EXPECT_TRUE(app.CursorVisible());
  EXPECT_EQ(roster.Bytes(), roster.original());
}

// A roster file that cannot be opened: the file is missing, or a directory
// stands in its place.
enum class Unopenable { kMissing, kDirectory };

void MakeUnopenable(const TempRoster& roster, Unopenable how) {
  std::filesystem::remove(roster.path());
  if (how == Unopenable::kDirectory) {
    std::filesystem::create_directory(roster.path());
  }
}

// Standard error is the same terminal here, so the line that says why
// follows the two messages once the editor has ended.
TEST(UnopenableRosterFile, ShowsTwoMessagesOnACleanScreenAndEndsWithStatusOne) {
  for (const Unopenable how : {Unopenable::kMissing, Unopenable::kDirectory}) {
    SCOPED_TRACE(how == Unopenable::kMissing ? "missing" : "a directory");
    TempRoster roster;
    MakeUnopenable(roster, how);
    ScreenSession app(roster.directory());
    ASSERT_TRUE(app.WaitFor([&] { return !app.CursorVisible(); }));  // the title hides it
    app.Type("\r");
    ASSERT_TRUE(app.WaitForExit()) << app.ScreenText();
    EXPECT_EQ(app.exitStatus(), 1);
    std::vector<std::string> rows = RowsOf(support::kMissingRosterMessages);
    // On the row where the messages leave the cursor.
    rows.back() = how == Unopenable::kMissing ? "rosters.dat: No such file or directory"
                                              : "rosters.dat: is a directory";
    for (int row = 1; row <= ScreenSession::kRows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(app.RowText(row), row <= static_cast<int>(rows.size()) ? rows[row - 1] : "");
    }
    EXPECT_TRUE(app.CursorVisible());
    EXPECT_EQ(app.CursorPosition(), (support::ScreenPosition{1, 7}));
  }
}

// On pipes the program reads and writes the same bytes as on a terminal.
TEST(Pipes, ListPromptNumbersAndTheEndOfInputLeadWhereTheyShould) {
  struct Row {
    const char* input;
    int lists;   // list screens shown
    int sheets;  // sheet prompts shown
  };
  constexpr Row kRows[] = {
      {"\n0\n", 1, 0},
      {"\n15\n0\n", 2, 0},
      {"\r\n65537\r\n0\r\n0\r\n", 2, 1},  // CR LF line ends work too
      {"\nabc\n", 1, 0},
      {"\n", 1, 0},  // the end of input at the list prompt
      {"", 1, 0},    // the end of input at the title
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    TempRoster roster;
    NameThePlayers(roster);
    const PipeRun run = RunOnPipes(roster.directory(), row.input);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(support::Count(run.output, kListText), row.lists);
    EXPECT_EQ(support::Count(run.output, support::Clear() + kListText), row.lists);
    EXPECT_EQ(support::Count(run.output, kSheetPrompt), row.sheets);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(Pipes, AnUnopenableRosterFileGivesTheTwoMessagesThenTheCursorAndStatusOne) {
  for (const Unopenable how : {Unopenable::kMissing, Unopenable::kDirectory}) {
    SCOPED_TRACE(how == Unopenable::kMissing ? "missing" : "a directory");
    TempRoster roster;
    MakeUnopenable(roster, how);
    const PipeRun run = RunOnPipes(roster.directory(), "\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string ending =
        support::Clear() + support::kMissingRosterMessages + console::sequences::ShowCursorShape();
    ASSERT_GE(run.output.size(), ending.size());
    EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending);
  }
}

}  // namespace
