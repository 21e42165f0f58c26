#include "shell/program.h"

#include <gtest/gtest.h>

#include <string>

#include "console/sequences.h"
#include "tests/support/editor_prompts.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"

namespace {

using console::sequences::ShowCursorShape;
using support::Clear;
using support::Count;
using support::kMissingRosterMessages;

using support::kSheetPrompt;
using support::ProgramRun;

// The list's two prompt lines, so that a count of them counts lists.
constexpr char kListPrompt[] = "Enter Player # to edit or 0 to exit\nEnter #:";

ProgramRun RunWithInput(const std::string& rosterPath, const std::string& input) {
  return support::RunProgramWithInput(rosterPath, input);
}

TEST(Program, ListPromptNumbersLeadWhereTheyShould) {
  struct Row {
    const char* input;  // after the title's line
    int lists;          // list screens shown
    int sheets;         // main sheets shown
  };
  constexpr Row kRows[] = {
      {"0\n", 1, 0},
      {"abc\n", 1, 0},  // no number at the first prompt: the player number is still 0
      {"15\n99\n32767\n0\n", 4, 0},
      {"-3\n0\n", 2, 0},
      {"65536\n", 1, 0},        // low 16 bits 0
      {"65537\n0\n0\n", 2, 1},  // low 16 bits 1
      {"12abc\n0\n0\n", 2, 1},
      {"7\n0\nword\n0\n0\n", 3, 2},  // a word after player 7 opens player 7 again
      {"\n\n  \n0\n", 1, 0},         // empty lines keep waiting
      {"1\n48\n1\n-3\n1\n0\n0\n", 4, 3},
      {"", 1, 0},  // the end of input ends the program
      {"3\n", 1, 1},
      {"3\nword\n0\n", 2, 1},  // no item typed yet at any sheet prompt: back to the list
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    support::TempRoster roster;
    const ProgramRun run = RunWithInput(roster.path(), std::string("\n") + row.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.screen, kListPrompt), row.lists);
    EXPECT_EQ(Count(run.screen, kSheetPrompt), row.sheets);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(Program, AMissingRosterFileGivesTwoMessagesAndStatusOne) {
  support::TempRoster roster;
  const ProgramRun run = RunWithInput(roster.directory() + "/absent.dat", "\n");
  EXPECT_EQ(run.status, 1);
  const std::string messages = Clear() + kMissingRosterMessages + ShowCursorShape();
  ASSERT_GE(run.screen.size(), messages.size());
  EXPECT_EQ(run.screen.substr(run.screen.size() - messages.size()), messages);
  EXPECT_EQ(Count(run.screen, kListPrompt), 0);
}

TEST(Program, ShowsTheCursorBeforeTheCreditsAndEndsWithTheCreditsScreen) {
  support::TempRoster roster;
  const ProgramRun run = RunWithInput(roster.path(), "\n0\n");
  const std::size_t list = run.screen.rfind(kListPrompt);
  const std::size_t show = run.screen.rfind(ShowCursorShape());
  ASSERT_NE(show, std::string::npos);
  EXPECT_GT(show, list);
  const std::size_t credits = run.screen.find(Clear(), show);
  ASSERT_NE(credits, std::string::npos);
  EXPECT_NE(run.screen.find("Questions or Comments?", credits), std::string::npos);
  EXPECT_NE(run.screen.find("Versions can be found at:", credits), std::string::npos);
}

TEST(Program, ANameEditedOnTheSheetShowsOnTheReloadedSheetAndInTheList) {
  support::TempRoster roster;
  const ProgramRun run = RunWithInput(roster.path(), "\n3\n1\nZelda\n2\nQuist\n0\n0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Count(run.screen, kListPrompt), 2);
  EXPECT_EQ(Count(run.screen, kSheetPrompt), 3);
  // The sheet after the first-name editor shows the new first name...
  const std::size_t firstEditor = run.screen.find("1) Enter new FIRST NAME : ");
  ASSERT_NE(firstEditor, std::string::npos);
  EXPECT_NE(run.screen.find(" 1)FIRST NAME: Zelda \t\t\t       \n", firstEditor),
            std::string::npos);
  // ...and the sheet after the last-name editor both new names, in its header too.
  const std::size_t lastEditor = run.screen.find("1) Enter new LAST NAME : ");
  ASSERT_NE(lastEditor, std::string::npos);
  const std::size_t header =
      run.screen.find("------------------- Zelda Quist --------------------\n", lastEditor);
  EXPECT_NE(header, std::string::npos);
  // The list shown after the sheet reads the names from the file again.
  const std::size_t lastList = run.screen.rfind("Kelvarronix  Halvorsquint");
  ASSERT_NE(lastList, std::string::npos);
  EXPECT_GT(lastList, lastEditor);
  EXPECT_NE(run.screen.find("  3)Zelda Quist    \n", lastList), std::string::npos);

  std::string expected = roster.original();
  expected.replace(454, 20, std::string("Quist").append(15, '\0'));  // record 3, last name
  expected.replace(474, 20, std::string("Zelda").append(15, '\0'));  // record 3, first name
  EXPECT_EQ(roster.Bytes(), expected);
}

TEST(Program, TheEndOfInputInATextEditorWritesNothingAndEndsWithTheCredits) {
  support::TempRoster roster;
  const ProgramRun run = RunWithInput(roster.path(), "\n3\n5\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(roster.Bytes(), roster.original());
  EXPECT_EQ(Count(run.screen, kSheetPrompt), 1);
  const std::size_t editor = run.screen.rfind("1) Enter new PLACE OF BIRTH : ");
  ASSERT_NE(editor, std::string::npos);
  // The cursor comes back, then the screen is cleared for the credits.
  const std::size_t show = run.screen.find(ShowCursorShape(), editor);
  ASSERT_NE(show, std::string::npos);
  EXPECT_NE(run.screen.find(Clear(), show), std::string::npos);
}

TEST(Program, ALineWithoutANumberAtTheSheetPromptIsReadByTheRatingsPromptThatFollows) {
  support::TempRoster roster;
  // Item 31 again by the kept item number: the ratings prompt does not clear,
  // so it reads the rest of the "abc" line itself, refuses it and asks again.
  const ProgramRun run = RunWithInput(roster.path(), "\n1\n31\n5\nabc\n7\n0\n0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Count(run.screen, support::EditorPrompt(31, "5")), 2);
  std::string expected = roster.original();
  expected[45] = 7;  // player 1's stamina; nothing else changes
  EXPECT_EQ(roster.Bytes(), expected);
}

}  // namespace
