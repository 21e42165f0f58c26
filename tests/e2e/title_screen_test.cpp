// The coloured title screen that opens the built editor and the credits
// screen it ends with, as they show in an 80 x 25 terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/build_settings.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"

namespace {

using shell::build_settings::kContactEmail;
using shell::build_settings::kNoticeLine;
using shell::build_settings::kWebAddress;
using support::kDefaultColour;
using support::ScreenCell;
using support::ScreenPosition;
using support::ScreenSession;
using support::TempRoster;

// Palette entries as the terminal reports them for the PC colours used.
constexpr int kBlack = 0;      // PC 0, SGR 40
constexpr int kBlue = 4;       // PC 1, SGR 44
constexpr int kLightGrey = 7;  // PC 7, SGR 37
constexpr int kLightRed = 9;   // PC 12, SGR 91
constexpr int kYellow = 11;    // PC 14, SGR 93
constexpr int kWhite = 15;     // PC 15, SGR 97

struct Box {
  int left, top, right, bottom;
};
constexpr Box kTitleBox{22, 4, 50, 14};
constexpr Box kCreditsBox{19, 4, 59, 17};

// A text at its place on the screen, in its foreground.
struct PlacedText {
  int column;
  int row;
  std::string text;
  int foreground;
};

bool Inside(const Box& box, int column, int row) {
  return column >= box.left && column <= box.right && row >= box.top && row <= box.bottom;
}

// Each character of text stands at its cell, in foreground over background.
void ExpectText(const ScreenSession& app, const PlacedText& placed, int background, bool blink) {
  SCOPED_TRACE("\"" + placed.text + "\"");
  for (std::size_t i = 0; i < placed.text.size(); ++i) {
    const int column = placed.column + static_cast<int>(i);
    EXPECT_EQ(app.Cell(column, placed.row),
              (ScreenCell{static_cast<char32_t>(placed.text[i]), placed.foreground, background,
                          blink, false}))
        << "at column " << column << ", row " << placed.row;
  }
}

// The whole screen shows only texts and the box: texts where they stand, blue
// blanks over the box, blanks in the terminal's own colours elsewhere.
void ExpectScreen(const ScreenSession& app, const Box& box, const std::vector<PlacedText>& texts) {
  int wrongCells = 0;
  testing::Message firstWrong;
  for (int row = 1; row <= ScreenSession::kRows; ++row) {
    for (int column = 1; column <= ScreenSession::kColumns; ++column) {
      bool covered = false;
      for (const PlacedText& placed : texts) {
        covered = covered || (row == placed.row && column >= placed.column &&
                              column < placed.column + static_cast<int>(placed.text.size()));
      }
      const ScreenCell cell = app.Cell(column, row);
      const int background = Inside(box, column, row) ? kBlue : kDefaultColour;
      if (!covered && (cell.character != U' ' || cell.background != background) &&
          wrongCells++ == 0) {
        firstWrong << "first at column " << column << ", row " << row << ": "
                   << testing::PrintToString(cell);
      }
    }
  }
  EXPECT_EQ(wrongCells, 0) << firstWrong << "\n" << app.ScreenText();
}

TEST(TitleScreen, ShowsTheBlinkingPromptTheNoticeAndTheBlueBoxWithItsTexts) {
  TempRoster roster;
  ScreenSession app(roster.directory());
  ASSERT_TRUE(app.WaitFor([&] { return !app.CursorVisible(); })) << app.ScreenText();
  ASSERT_TRUE(app.WaitForText("Tollerbrandt"));

  const PlacedText prompt{25, 22, "Hit Any Key to Continue", kWhite};
  const PlacedText notice{16, 18, kNoticeLine, kLightGrey};
  ExpectText(app, prompt, kDefaultColour, true);
  ExpectText(app, notice, kDefaultColour, false);
  const std::vector<PlacedText> boxTexts = {
      {31, 5, "Kelvarronix", kLightRed}, {28, 6, "Halvorsquint", kYellow},
      {31, 8, "Version", kYellow},       {38, 8, " 1.0", kLightRed},
      {35, 11, "by", kYellow},           {30, 13, "Tollerbrandt", kYellow},
  };
  for (const PlacedText& placed : boxTexts) {
    ExpectText(app, placed, kBlue, false);
  }
  std::vector<PlacedText> everything = boxTexts;
  everything.push_back(prompt);
  everything.push_back(notice);
  ExpectScreen(app, kTitleBox, everything);
  EXPECT_EQ(app.RowText(8), std::string(30, ' ') + "Version 1.0");
}

TEST(TitleScreen, LeavesTheListInTheTerminalsColoursWithTheCursorHidden) {
  TempRoster roster;
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(support::kListPrompt)) << app.ScreenText();
  // A clear made while the title's blue was set would have painted every cell blue.
  for (const ScreenPosition at : {ScreenPosition{1, 1}, ScreenPosition{30, 8}, {80, 25}}) {
    EXPECT_EQ(app.Cell(at.column, at.row).background, kDefaultColour);
  }
  EXPECT_EQ(app.Cell(1, 1).foreground, kDefaultColour);
  EXPECT_FALSE(app.Cell(1, 1).blink);
  EXPECT_FALSE(app.CursorVisible());
  app.Type("1\r");
  ASSERT_TRUE(app.WaitForText(support::kSheetPromptRow));
  EXPECT_FALSE(app.CursorVisible());
  app.Type("0\r0\r");
  ASSERT_TRUE(app.WaitForExit());
}

TEST(CreditsScreen, ShowsTheNoticeTopLeftAndTheBlueBoxThenLeavesTheCursorAfterTheWebAddress) {
  TempRoster roster;
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(support::kListPrompt));
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit()) << app.ScreenText();
  EXPECT_EQ(app.exitStatus(), 0);

  const PlacedText notice{1, 1, kNoticeLine, kLightGrey};
  ExpectText(app, notice, kBlack, false);
  const std::vector<PlacedText> boxTexts = {
      {23, 5, "Kelvarronix", kLightRed},
      {34, 5, " Halvorsquint", kYellow},
      {47, 5, " v1.0", kLightRed},
      {31, 6, "by Tollerbrandt", kYellow},
      {28, 8, "Questions or Comments?", kYellow},
      {35, 9, " email:", kYellow},
      {26, 10, kContactEmail, kWhite},
      {21, 13, "This Editor and any Updates or Newer", kYellow},
      {26, 14, "Versions can be found at:", kYellow},
      {22, 16, kWebAddress, kWhite},
  };
  for (const PlacedText& placed : boxTexts) {
    ExpectText(app, placed, kBlue, false);
  }
  std::vector<PlacedText> everything = boxTexts;
  everything.push_back(notice);
  ExpectScreen(app, kCreditsBox, everything);
  EXPECT_EQ(app.RowText(5), std::string(22, ' ') + "Kelvarronix Halvorsquint v1.0");

  EXPECT_TRUE(app.CursorVisible());
  // Right after the web address, also when it fills its row to the box's edge.
  const int end = 22 + static_cast<int>(std::string(kWebAddress).size());
  EXPECT_EQ(app.CursorPosition(), (ScreenPosition{end, 16}));
  EXPECT_EQ(app.screen().Pen(), ScreenCell{});  // the shell goes on in its own colours
}

}  // namespace
