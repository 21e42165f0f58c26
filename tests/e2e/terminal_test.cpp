// The built editor on a terminal of today, under a pseudo-terminal in a UTF-8
// locale and in the C locale: names in the game's code page shown and typed
// as characters, keys that send escape sequences, and Ctrl-Z with fg.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/editor_run.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"
#include "tools/demo_roster.h"

namespace {

using support::Launch;
using support::ScreenSession;
using support::TempRoster;

constexpr char kListPrompt[] = "Enter #:";
constexpr char kSheetPrompt[] = "Enter # to edit or 0 to return:";

// Twenty demo players; record 3 is "Jos\x82 M\x81ller" (José Müller in the
// code page) and weighs 280 pounds (code 180), record 4's first name is
// twenty times 0x90 (É) with no NUL, of which the list shows 18, and its last
// name holds a block, a cent sign and the no-break space 0xFF.
std::string CodePageRoster() {
  std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  bytes.replace(382 + 92, 20, std::string("Jos\x82") + std::string(16, '\0'));
  bytes.replace(382 + 72, 20, std::string("M\x81ller") + std::string(14, '\0'));
  bytes[382 + 35] = static_cast<char>(180);
  bytes.replace(3 * 191 + 92, 20, std::string(20, '\x90'));
  bytes.replace(3 * 191 + 72, 20, std::string("\xDB\x9B\xFFx") + std::string(16, '\0'));
  return bytes;
}

// Starts the editor on roster in locale and goes past the title to the list.
void StartAtTheList(ScreenSession& app) {
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt)) << app.ScreenText();
}

TEST(CodePageNames, ShowAsTheirCharactersInTheListAndOnTheSheet) {
  TempRoster roster(CodePageRoster());
  ScreenSession app(roster.directory(), {.locale = support::kUtf8Locale});
  StartAtTheList(app);
  EXPECT_EQ(app.RowText(5), "  3)Jos\xC3\xA9 M\xC3\xBCller");
  EXPECT_EQ(app.RowText(6),
            "  4)" + support::Repeated("\xC3\x89", 18) + " \xE2\x96\x88\xC2\xA2\xC2\xA0x");
  EXPECT_EQ(app.Cell(8, 5).character, U'\u00E9');
  EXPECT_EQ(app.Cell(11, 5).character, U'\u00FC');
  EXPECT_EQ(app.Cell(22, 6).character, U'\u00C9');  // the 18th É, then the blank
  EXPECT_EQ(app.Cell(23, 6).character, U' ');
  EXPECT_EQ(app.Cell(24, 6).character, U'\u2588');
  EXPECT_EQ(app.Cell(26, 6).character, U'\u00A0');
  app.Type("3\r");
  ASSERT_TRUE(app.WaitForText(kSheetPrompt)) << app.ScreenText();
  EXPECT_EQ(app.RowText(1), "------------------- Jos\xC3\xA9 M\xC3\xBCller --------------------");
  EXPECT_EQ(app.RowText(2).substr(0, 20), " 1)FIRST NAME: Jos\xC3\xA9");
  EXPECT_EQ(app.RowText(3).substr(0, 22), " 2)LAST NAME:  M\xC3\xBCller");
  app.Type("0\r0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);
  EXPECT_EQ(app.received().find('\x82'), std::string::npos);  // no raw code page byte sent
}

TEST(CodePageNames, GoToTheTerminalAsTheirBytesInTheCLocale) {
  TempRoster roster(CodePageRoster());
  ScreenSession app(roster.directory(), {.locale = support::kCLocale});
  StartAtTheList(app);
  EXPECT_NE(app.received().find("  3)Jos\x82 M\x81ller    "), std::string::npos);
  EXPECT_NE(app.received().find("  4)" + std::string(18, '\x90') + " \xDB\x9B\xFFx    "),
            std::string::npos);
  EXPECT_EQ(app.received().find("\xC3\xA9"), std::string::npos);
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);
}

TEST(TypedNames, AreStoredAsCodePageBytesOnAUtf8TerminalAndAsTypedInTheCLocale) {
  const std::string twentyOne = support::Repeated("\xC3\xA9\xC3\x9C", 10) + "\xC3\xA9";  // éÜ...é
  struct Row {
    const char* locale;
    std::string typed;
    std::string stored;  // the 20 bytes of the first name
    std::string shown;   // on the sheet's line of item 1, after "FIRST NAME: "
  };
  const Row kRows[] = {
      {support::kUtf8Locale, "Jos\xC3\xA9 M\xC3\xBCller",
       std::string("\x4A\x6F\x73\x82\x20\x4D\x81\x6C\x6C\x65\x72") + std::string(9, '\0'),
       "Jos\xC3\xA9 M\xC3\xBCller"},
      // Cut at 19 characters; the list and the sheet show 18 of them.
      {support::kUtf8Locale, twentyOne, support::Repeated("\x82\x9A", 9) + "\x82" + '\0',
       support::Repeated("\xC3\xA9\xC3\x9C", 9)},
      // A character the code page lacks (the euro sign), and a byte of bad UTF-8.
      {support::kUtf8Locale, "Jo\xE2\x82\xAC\xFFz", std::string("Jo??z") + std::string(15, '\0'),
       "Jo??z"},
      {support::kCLocale, "Jos\xC3\xA9 M\xC3\xBCller",
       std::string("Jos\xC3\xA9 M\xC3\xBCller") + std::string(7, '\0'), ""},
      // Cut at 19 bytes, in the middle of the tenth character, as it always was.
      {support::kCLocale, twentyOne, twentyOne.substr(0, 19) + '\0', ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.locale) + " " + testing::PrintToString(row.typed));
    TempRoster roster(CodePageRoster());
    ScreenSession app(roster.directory(), {.locale = row.locale});
    StartAtTheList(app);
    app.Type("3\r1\r");
    ASSERT_TRUE(app.WaitForText("1) Enter new FIRST NAME :")) << app.ScreenText();
    app.Type(row.typed + "\r");
    ASSERT_TRUE(app.WaitForText(kSheetPrompt)) << app.ScreenText();
    if (!row.shown.empty()) {
      EXPECT_EQ(app.RowText(2).substr(0, 15 + row.shown.size()), " 1)FIRST NAME: " + row.shown)
          << app.ScreenText();
    }
    EXPECT_EQ(roster.Bytes().substr(382 + 92, 20), row.stored);
    std::string expected = roster.original();
    expected.replace(382 + 92, 20, row.stored);
    EXPECT_EQ(support::Differences(roster.Bytes(), expected), "");  // not one byte elsewhere
    app.Type("0\r0\r");
    ASSERT_TRUE(app.WaitForExit());
    EXPECT_EQ(app.exitStatus(), 0);
  }
}

TEST(ArrowKeys, PutNothingIntoANameOrANumber) {
  for (const char* locale : {support::kUtf8Locale, support::kCLocale}) {
    SCOPED_TRACE(locale);
    TempRoster roster(CodePageRoster());
    ScreenSession app(roster.directory(), {.locale = locale});
    StartAtTheList(app);
    app.Type("\x1b[B3\r1\r");  // Down before the player's number
    ASSERT_TRUE(app.WaitForText("1) Enter new FIRST NAME :")) << app.ScreenText();
    app.Type("Jo\x1b[D\x1b[Dse\x1bOH\r");  // Left twice and Home inside the name
    ASSERT_TRUE(app.WaitForText(kSheetPrompt)) << app.ScreenText();
    EXPECT_EQ(roster.Bytes().substr(382 + 92, 20), std::string("Jose") + std::string(16, '\0'));
    app.Type("2\x1b[C6\r");  // Right between the digits of item 26
    ASSERT_TRUE(app.WaitForText("26) Enter New WEIGHT (280') :")) << app.ScreenText();
    app.Type("21\x1b[A5\x1b[3~\r");  // Up and Delete inside the weight
    ASSERT_TRUE(app.WaitForText(" 26)WEIGHT: 215")) << app.ScreenText();
    std::string expected = roster.original();
    expected.replace(382 + 92, 20, std::string("Jose") + std::string(16, '\0'));
    expected[382 + 35] = 115;
    EXPECT_EQ(support::Differences(roster.Bytes(), expected), "");
    app.Type("0\r0\r");
    ASSERT_TRUE(app.WaitForExit());
    EXPECT_EQ(app.exitStatus(), 0);
  }
}

TEST(CtrlZ, GivesTheShellItsCursorAndFgBringsTheScreenBack) {
  for (const char* locale : {support::kUtf8Locale, support::kCLocale}) {
    SCOPED_TRACE(locale);
    TempRoster roster(CodePageRoster());
    ScreenSession app(roster.directory(), {.locale = locale, .fromJobControlShell = true});
    StartAtTheList(app);
    ASSERT_FALSE(app.CursorVisible());
    const std::string list = app.ScreenText();

    app.Type("\x1a");  // the terminal turns Ctrl-Z into SIGTSTP
    ASSERT_TRUE(app.WaitForText(support::kStoppedMark)) << app.ScreenText();
    EXPECT_TRUE(app.CursorVisible());
    EXPECT_EQ(app.screen().Pen(), support::ScreenCell{});  // the shell's own colours

    app.Type("\r");  // the shell runs fg
    ASSERT_TRUE(app.WaitFor([&] { return app.ScreenText() == list && !app.CursorVisible(); }))
        << app.ScreenText();
    app.Type("3\r");  // it goes on waiting where it waited
    ASSERT_TRUE(app.WaitForText(kSheetPrompt)) << app.ScreenText();
    app.Type("0\r0\r");
    ASSERT_TRUE(app.WaitForExit());
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_EQ(support::Differences(roster.Bytes(), roster.original()), "");
  }
}

}  // namespace
