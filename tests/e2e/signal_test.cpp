// SIGINT, SIGTERM and SIGHUP while the built editor waits for input: it ends
// through the signal, the last bytes it writes show the cursor and reset the
// attributes, and the file holds every edit accepted before the signal, the
// same as a session that got the same keys and then the end of input. Ctrl-C
// typed at a pseudo-terminal leaves the cursor shown.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "console/sequences.h"
#include "tests/support/live_program.h"
#include "tests/support/pipe_run.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"
#include "tools/demo_roster.h"

namespace {

// Twenty demo players, with the bytes the edits below write set to other
// values first: record 3 weighs 280 pounds (code 180) with stamina 50, and
// record 5's first name fills all 20 bytes of its field.
std::string KnownRoster() {
  std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  bytes[382 + 35] = static_cast<char>(180);
  bytes[382 + 45] = 50;
  bytes.replace(4 * 191 + 92, 20, "Maximilianovichskixx");
  return bytes;
}

TEST(Signal, EndsTheProgramRestoresTheTerminalAndKeepsEveryAcceptedEdit) {
  const std::string original = KnownRoster();
  std::string afterTwoEdits = original;
  afterTwoEdits[382 + 35] = 115;  // weight 215
  afterTwoEdits[382 + 45] = 80;   // stamina 80
  std::string afterFirstName = original;
  afterFirstName.replace(4 * 191 + 92, 20, std::string("Alvin") + std::string(15, '\0'));
  struct Row {
    const char* typed;
    const std::string& expected;  // the file after the signal
  };
  const Row kRows[] = {
      {"\n", original},                           // at the list
      {"\n3\n", original},                        // at a sheet
      {"\n3\n26\n215\n31\n80\n", afterTwoEdits},  // after two edits
      {"\n5\n1\nAlvin\n9\n", afterFirstName},     // after an edit, inside the next editor
  };
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int signalNumber : kSignals) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + " after " +
                   testing::PrintToString(std::string(row.typed)));
      // The same keys, then the end of input, leave the same file behind.
      support::TempRoster expected(original);
      ASSERT_TRUE(support::RunOnPipes(expected.directory(), row.typed).finished);
      EXPECT_EQ(expected.Bytes(), row.expected);

      support::TempRoster roster(original);
      support::LiveProgram app(roster.directory());
      app.Type(row.typed);
      ASSERT_TRUE(app.WaitUntilWaiting()) << app.output();
      app.Signal(signalNumber);
      ASSERT_TRUE(app.WaitForExit());
      EXPECT_EQ(app.exitStatus(), 128 + signalNumber);
      const std::string restore =
          console::sequences::ShowCursorShape() + console::sequences::ResetRendition();
      ASSERT_GE(app.output().size(), restore.size());
      EXPECT_EQ(app.output().substr(app.output().size() - restore.size()), restore);
      EXPECT_EQ(roster.Bytes(), expected.Bytes());
      EXPECT_EQ(roster.Bytes(), row.expected);
    }
  }
}

TEST(Signal, CtrlCAtTheTerminalLeavesTheCursorShown) {
  support::TempRoster roster;
  support::ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText("Enter #:")) << app.ScreenText();
  ASSERT_FALSE(app.CursorVisible());
  app.Type("\x03");  // the terminal turns Ctrl-C into SIGINT
  ASSERT_TRUE(app.WaitForExit()) << app.ScreenText();
  EXPECT_EQ(app.exitStatus(), 128 + SIGINT);
  EXPECT_TRUE(app.CursorVisible());
  EXPECT_EQ(roster.Bytes(), roster.original());
}

}  // namespace
