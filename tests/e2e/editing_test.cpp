// Edits made the way a person makes them, in the built editor under a
// pseudo-terminal: the reloaded sheet and the list show the change, and the
// file holds exactly the new bytes.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"
#include "tools/demo_roster.h"

namespace {

using support::ScreenSession;
using support::TempRoster;

using support::kListPrompt;
using support::kSheetPromptRow;

// Twenty demo players with the bytes these tests rely on set first, so that
// no wait can be met before the edit: record 3 is Maximilianovichskixx (all
// 20 bytes, no NUL) Brindle and weighs 280 pounds (code 180); record 5 has
// position, skin and hand 0, so its sheet has all 24 lines, dribbling 76 and
// strength 56.
std::string KnownRoster() {
  std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  bytes.replace(382 + 92, 20, "Maximilianovichskixx");
  bytes.replace(382 + 72, 20, std::string("Brindle") + std::string(13, '\0'));
  bytes[382 + 35] = static_cast<char>(180);
  bytes[4 * 191 + 33] = 0;
  bytes[4 * 191 + 39] = 0;
  bytes[4 * 191 + 41] = 0;
  bytes[4 * 191 + 60] = 76;
  bytes[4 * 191 + 61] = 56;
  return bytes;
}

TEST(EditFirstName, NewNameIsStoredAndShownOnTheSheetAndInTheList) {
  TempRoster roster(KnownRoster());
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("3\r1\r");
  ASSERT_TRUE(app.WaitForText("1) Enter new FIRST NAME :")) << app.ScreenText();
  app.Type("Zebulon\r");
  ASSERT_TRUE(app.WaitForText(" 1)FIRST NAME: Zebulon")) << app.ScreenText();
  EXPECT_EQ(app.RowText(1), "------------------- Zebulon Brindle --------------------");
  ASSERT_TRUE(app.WaitForText(kSheetPromptRow));
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForText("  3)Zebulon Brindle")) << app.ScreenText();
  EXPECT_EQ(app.RowText(5), "  3)Zebulon Brindle");
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);

  const std::string bytes = roster.Bytes();
  EXPECT_EQ(bytes.substr(382 + 92, 20), std::string("Zebulon") + std::string(13, '\0'));
  EXPECT_EQ(bytes.size(), roster.original().size());
  std::string expected = roster.original();
  expected.replace(382 + 92, 20, std::string("Zebulon") + std::string(13, '\0'));
  EXPECT_EQ(bytes, expected);  // and not one byte elsewhere
}

TEST(EditWeight, NewWeightIsStoredAndShown) {
  TempRoster roster(KnownRoster());
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("3\r26\r");
  ASSERT_TRUE(app.WaitForText("26) Enter New WEIGHT (280') :")) << app.ScreenText();
  app.Type("215\r");
  ASSERT_TRUE(app.WaitForText(" 26)WEIGHT: 215")) << app.ScreenText();
  ASSERT_TRUE(app.WaitForText(kSheetPromptRow));
  EXPECT_EQ(roster.ByteAt(2 * 191 + 35), 115);
  std::string expected = roster.original();
  expected[382 + 35] = 115;
  EXPECT_EQ(roster.Bytes(), expected);
  app.Type("0\r0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);
}

TEST(EditRating, ARefusedRatingAsksAgainBelowTheSheetAndANumberOnTheItemLineIsTaken) {
  TempRoster roster(KnownRoster());
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("5\r");
  ASSERT_TRUE(app.WaitForText(kSheetPromptRow));
  const std::string prompt = "47) Enter new STRENGTH (56) :";
  app.Type("47\r");
  ASSERT_TRUE(app.WaitForText(prompt)) << app.ScreenText();
  app.Type("300\r");  // refused: the same prompt comes on the next line, nothing is cleared
  ASSERT_TRUE(app.WaitFor([&] { return support::Count(app.received(), prompt) == 2; }))
      << app.ScreenText();
  EXPECT_EQ(app.RowText(24), prompt + "300");
  EXPECT_EQ(app.RowText(25), prompt);
  EXPECT_NE(app.ScreenText().find("47)Strength"), std::string::npos) << app.ScreenText();
  app.Type("77\r");
  ASSERT_TRUE(app.WaitForText("47)Strength  77")) << app.ScreenText();
  EXPECT_EQ(roster.ByteAt(4 * 191 + 61), 77);

  ASSERT_TRUE(app.WaitForText(kSheetPromptRow));
  app.Type("46 12\r");  // the rating typed on the sheet's line is taken at once
  ASSERT_TRUE(app.WaitForText("46)Dribbling 12")) << app.ScreenText();
  EXPECT_EQ(roster.ByteAt(4 * 191 + 60), 12);
  app.Type("0\r0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);
  std::string expected = roster.original();
  expected[4 * 191 + 60] = 12;
  expected[4 * 191 + 61] = 77;
  EXPECT_EQ(roster.Bytes(), expected);
}

}  // namespace
