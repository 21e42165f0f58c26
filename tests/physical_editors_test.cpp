#include "editor/physical_editors.h"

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
#include "tests/support/program_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::Clear;
using support::Count;
using support::Differences;
using support::EditorPrompt;
using support::EditorPromptHead;
using support::EditRun;
using support::InchesPrompt;
using support::Patched;
using support::PutInRecord3;
using support::RunItem;

using namespace std::string_view_literals;

// Fourteen records of a byte pattern, so that a stray write shows; record 3
// (from offset 382) holds known physical and appearance values.
std::string Fixture() {
  std::string bytes = support::AbelQuistRoster();
  // The sv suffix keeps a NUL inside the literal; without it the text would end there and the high
  // byte would keep its pattern value. Literals without a NUL do not need it.
  PutInRecord3(bytes, 2, "\x3C\x00"sv);   // fgMade 60
  PutInRecord3(bytes, 20, "\x50\x00"sv);  // steals 80
  PutInRecord3(bytes, 30, "\x28");        // gamesPlayed 40: 2.00 steals a game
  PutInRecord3(bytes, 50, "\x46");        // stealing 70
  PutInRecord3(bytes, 32, "\x21");        // jerseyNumber 33
  PutInRecord3(bytes, 33, "\x02");        // position 2
  PutInRecord3(bytes, 34, "\x4F");        // heightInches 79: 6 feet 7
  PutInRecord3(bytes, 35, "\x73");        // weightCode 115: 215 pounds
  // Low byte first: 0x012C is 300.
  PutInRecord3(bytes, 37, "\x2C\x01");    // collegeId 300
  PutInRecord3(bytes, 39, "\x01");        // skinColor 1
  PutInRecord3(bytes, 40, "\x0C");        // head 12
  PutInRecord3(bytes, 41, "\x00"sv);      // hand 0
  return bytes;
}

// What a legend screen shows between the clearing and the prompt, and the prompt.
const std::string kPositionScreen =
    "Abel Quist\n"
    "\n------------------\n"
    "Center        = 0\n"
    "Power Forward = 1\n"
    "Small Forward = 2\n"
    "Shooting Guard= 3\n"
    "Point Guard   = 4\n"
    "------------------\n\n" +
    EditorPrompt(24, "2");
// Compared as a whole with what the editor prints, so a change of spacing or an extra message
// fails the test.
const std::string kSkinScreen =
    "Abel Quist\n"
    "\n-------------\n"
    "Brown  = 0\n"
    "Black  = 1\n"
    "Bright = 2\n"
    "White  = 3\n"
    "-------------\n\n" +
    EditorPrompt(29, "1");

// One run of an editor that ends in a write. The bytes are a string_view so that a row can expect
// a stored NUL, and the screens are one more than the number of times the editor had to start
// over.
struct Row {
  int item;
  const char* input;
  int offset;              // in the record
  std::string_view bytes;  // expected there afterwards; nothing else changes
  int screens;             // times the editor's screen is shown
};

// Entries are clamped to 16 bits, then converted, wrapped to 16 bits and tested against the upper
// limit only. For the height, 21 feet 3 is 255 inches and fits, while 21 feet 4 is 256 and is
// refused. A blank line is skipped without a new screen: after abc and + are refused, the third
// screen reads past it to the 12 and drops the letters behind.
TEST(PhysicalEditors, StoreValuesUpToTheLimitAndAskAgainAboveIt) {
  constexpr Row kRows[] = {
      {23, "255\n", 32, "\xFF", 1},
      {23, "256\n-1\n", 32, "\xFF", 2},
      {23, "65791\n7\n", 32, "\x07", 2},  // the nearest 16-bit value, 32767, is too large
      {23, "-65536\n", 32, "\x00"sv, 1},  // -32768
      {23, "33\n", 32, "\x21", 1},        // typing back the shown value rewrites its byte
      {24, "4\n", 33, "\x04", 1},
      {24, "5\n-1\n", 33, "\xFF", 2},
      {25, "6\n8\n", 34, "\x50", 1},
      {25, "6 8\n", 34, "\x50", 1},  // the inches on the feet line
      {25, "21\n3\n", 34, "\xFF", 1},
      {25, "21\n4\n6\n8\n", 34, "\x50", 2},
      {25, "0\n-1\n", 34, "\xFF", 1},
      {25, "5\n30\n", 34, "\x5A", 1},      // only the total is tested
      {25, "6abc\n5 0\n", 34, "\x3C", 2},  // no inches: the screen comes again
      {25, "3000\n0\n", 34, "\xA0", 1},    // 36000 wraps to -29536, which passes
      {25, "99999\n0\n", 34, "\xF4", 1},   // 32767 feet: 393204 inches wrap to -12
      {25, "6\n7\n", 34, "\x4F", 1},
      {26, "355\n", 35, "\xFF", 1},
      {26, "356\n100\n", 35, "\x00"sv, 2},
      {26, "99\n", 35, "\xFF", 1},
      {26, "0\n", 35, "\x9C", 1},
      {26, "-32668\n", 35, "\x00"sv, 1},
      {26, "-32669\n-40000\n215\n", 35, "\x73", 3},  // less 100 both wrap to large values
      {27, "300\n", 37, "\x2C\x01", 1},
      {27, "32767\n", 37, "\xFF\x7F", 1},
      {27, "-1\n", 37, "\xFF\xFF", 1},
      {27, "70000\n", 37, "\xFF\x7F", 1},
      {27, "-70000\n", 37, "\x00\x80"sv, 1},
      {28, "255\n", 40, "\xFF", 1},
      {28, "256\n-1\n", 40, "\xFF", 2},
      {29, "3\n", 39, "\x03", 1},
      {29, "4\n-1\n", 39, "\xFF", 2},
      {30, "0\n", 41, "\x00"sv, 1},
      {30, "1\n", 41, "\x01", 1},
      {30, "2\n-1\n", 41, "\xFF", 2},
      {23, "abc\n+\n\n  12abc\n", 32, "\x0C", 3},  // lines without a number: screen again
      {23, "256 7\n8\n", 32, "\x08", 2},           // the 7 went with the refused line
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "item " << row.item << ", input "
                                    << testing::PrintToString(std::string(row.input)));
    const EditRun run = RunItem(Fixture(), row.item, row.input);
    EXPECT_EQ(run.outcome, editor::ItemOutcome::kWritten);
    // Record 3 starts at 382, after two records of 191 bytes, so the offsets in the table count
    // from there.
    EXPECT_EQ(Differences(run.bytes, Patched(Fixture(), 382 + row.offset, row.bytes)), "");
    EXPECT_EQ(Count(run.screen, Clear()), row.screens);
    EXPECT_EQ(Count(run.screen, EditorPromptHead(row.item)), row.screens);
  }
}

// The values are shown as the user types them, not as stored: 79 inches are offered as 6 and then
// 7, and the weight byte 115 as 215. The input ends at the prompt under test, which makes it the
// end of the screen.
TEST(PhysicalEditors, EveryPromptOffersTheValueItEdits) {
  struct PromptRow {
    int item;
    const char* input;
    const char* value;        // that the first prompt offers
    const char* inches = "";  // that the inches prompt offers, after the feet
  };
  constexpr PromptRow kPrompts[] = {
      {23, "", "33"},  {24, "", "2"},  {25, "", "6"}, {25, "6\n", "6", "7"}, {26, "", "215"},
      {27, "", "300"}, {28, "", "12"}, {29, "", "1"}, {30, "", "0"},
  };

  for (const PromptRow& row : kPrompts) {
    SCOPED_TRACE(row.item);
    const std::string ending =
        EditorPrompt(row.item, row.value) + (*row.inches ? InchesPrompt(row.inches) : "");
    const EditRun run = RunItem(Fixture(), row.item, row.input);
    EXPECT_TRUE(run.screen.starts_with(Clear()));
    EXPECT_TRUE(run.screen.ends_with(ending)) << run.screen;
    EXPECT_EQ(Count(run.screen, EditorPromptHead(row.item)), 1);
  }
}

// Each entry is one above the highest code, so it is refused, and the input then ends at the
// second prompt. The full comparison also shows that nothing is printed between the two screens.
TEST(PhysicalEditors, LegendScreensShowTheNameTheLegendAndThePromptAndComeAgainOnRefusal) {
  const EditRun position = RunItem(Fixture(), 24, "5\n");
  EXPECT_EQ(position.screen, Clear() + kPositionScreen + Clear() + kPositionScreen);
  const EditRun skin = RunItem(Fixture(), 29, "4\n");
  EXPECT_EQ(skin.screen, Clear() + kSkinScreen + Clear() + kSkinScreen);
}

// The text from the last clearing of the screen on.
std::string LastScreen(const std::string& screen) {
  // Needs at least one clearing in the text; without one, rfind gives npos and substr throws.
  return screen.substr(screen.rfind(Clear()));
}

// A refused height stays in the loaded values though not in the file, so both the sheet and the
// next prompts repeat it. The 21 feet 4 come to 256 inches, one too many, yet are shown as typed.
TEST(PhysicalEditors, AfterARefusedHeightTheSheetAndThePromptsShowWhatWasTyped) {
  const EditRun first = RunItem(Fixture(), 25, "");
  EXPECT_NE(first.screen.find("10)FGM 60\t 25)HEIGHT: 6'7\"\t36)Stealing  70      AVG STL: 2.00\n"),
            std::string::npos);

  const EditRun refused = RunItem(Fixture(), 25, "21\n4\n");
  const std::string again = LastScreen(refused.screen);
  EXPECT_NE(again.find("10)FGM 60\t 25)HEIGHT: 21'4\"\t36)Stealing  70      AVG STL: 2.00\n"),
            std::string::npos)
      << again;
  EXPECT_TRUE(again.ends_with(std::string(support::kSheetClosingLine) + EditorPrompt(25, "21")));
  // The third line answers the feet of the second round, which brings up the inches prompt with
  // the 4 kept from the first.
  const EditRun inches = RunItem(Fixture(), 25, "21\n4\n21\n");
  EXPECT_TRUE(inches.screen.ends_with(EditorPrompt(25, "21") + InchesPrompt("4")));

  // Feet without inches: the feet are kept.
  const EditRun noInches = RunItem(Fixture(), 25, "5abc\n");
  // The letters after the 5 are no number for the inches, so these keep the loaded 7 and the sheet
  // shows 5 feet 7. The inches were asked for once, in the first round; the second stops at the
  // feet.
  const std::string shown = LastScreen(noInches.screen);
  EXPECT_NE(shown.find(" 25)HEIGHT: 5'7\"\t"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with(std::string(support::kSheetClosingLine) + EditorPrompt(25, "5")));
  EXPECT_EQ(Count(noInches.screen, support::kInchesPromptHead), 1);
}

TEST(PhysicalEditors, TheHeightOffersTheSheetsValuesWhileTheOthersReadTheFile) {
  // Loaded from the fixture; the file's height and weight have changed since.
  const std::string file = Patched(Patched(Fixture(), 382 + 34, "\x3C"), 382 + 35, "\x32");
  // The first argument is the file, the second the roster the player was loaded from. The file now
  // holds 60 inches and a weight byte of 50, so the height offering 6 and 7 comes from the loaded
  // 79, while the weight offering 150 comes from the file.
  EXPECT_TRUE(RunItem(file, Fixture(), 25, "6\n")
                  .screen.ends_with(EditorPrompt(25, "6") + InchesPrompt("7")));
  EXPECT_TRUE(RunItem(file, Fixture(), 26, "").screen.ends_with(EditorPrompt(26, "150")));
}

// Nothing may be stored from a half-finished entry: feet without the inches leave the height as it
// was. A lone minus sign at the very end is the end of the input, not a refused line, so no second
// screen follows.
TEST(PhysicalEditors, TheEndOfInputWritesNothing) {
  struct EndRow {
    int item;
    const char* input;
    int screens;
  };
  constexpr EndRow kRows[] = {
      {23, "", 1},    {23, "256\n", 2},   {24, "abc\n", 2}, {25, "", 1},
      {25, "6\n", 1}, {25, "21\n4\n", 2}, {26, "-", 1},     {29, "9\n", 2},
  };
  for (const EndRow& row : kRows) {
    SCOPED_TRACE(testing::Message() << "item " << row.item << ", input "
                                    << testing::PrintToString(std::string(row.input)));
    const EditRun run = RunItem(Fixture(), row.item, row.input);
    EXPECT_EQ(run.outcome, editor::ItemOutcome::kInputEnded);
    EXPECT_EQ(Differences(run.bytes, Fixture()), "");
    EXPECT_EQ(Count(run.screen, EditorPromptHead(row.item)), row.screens);
  }
}

TEST(PhysicalEditors, ANewWeightIsStoredLessOneHundredAndShownOnTheReloadedSheet) {
  // The fixture already holds 215 pounds, so the weight must start elsewhere for the write to
  // show.
  const std::string fixture = Patched(Fixture(), 382 + 35, "\x00"sv);  // 100 pounds
  support::TempRoster tempRoster(fixture);
  // The 3 picks the record, 26 the weight and 215 its new value; the two zeros then leave the
  // sheet and the program.
  const support::ProgramRun run =
      support::RunProgramWithInput(tempRoster.path(), "\n3\n26\n215\n0\n0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Differences(tempRoster.Bytes(), Patched(fixture, 382 + 35, "\x73")), "");
  const std::string& screen = run.screen;
  // The search goes forward from the weight prompt, because the sheet was also shown before the
  // edit, with 100 pounds. The next 3PA line after the prompt must therefore belong to the
  // reloaded sheet, and the new weight and the sheet's own prompt are looked for from there.
  const std::size_t prompt = screen.find(EditorPrompt(26, "100"));
  ASSERT_NE(prompt, std::string::npos);
  const std::size_t reloaded = screen.find("11)3PA ", prompt);
  ASSERT_NE(reloaded, std::string::npos);
  EXPECT_NE(screen.find(" 26)WEIGHT: 215\t\t37)Blocking", reloaded), std::string::npos);
  EXPECT_NE(screen.find(support::kSheetPrompt, reloaded), std::string::npos);
}

}  // namespace
