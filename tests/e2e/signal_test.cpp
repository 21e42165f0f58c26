// SIGINT, SIGTERM and SIGHUP while the built editor waits for input: it ends
// through the signal, the last bytes it writes show the cursor and reset the
// attributes, and the file holds every edit accepted before the signal, the
// same as a session that got the same keys and then the end of input. Ctrl-C
// typed at a pseudo-terminal leaves the cursor shown.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "tests/support/live_program.h"
#include "tests/support/pipe_run.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"

namespace {

TEST(Signal, EndsTheProgramRestoresTheTerminalAndKeepsEveryAcceptedEdit) {
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  constexpr const char* kTyped[] = {
      "\n",                      // at the list
      "\n3\n",                   // at a sheet
      "\n3\n26\n215\n31\n80\n",  // after two edits
      "\n5\n1\nAlvin\n9\n",      // after an edit, inside the next editor
  };
  for (const int signalNumber : kSignals) {
    for (const char* typed : kTyped) {
      SCOPED_TRACE(std::string(strsignal(signalNumber)) + " after " +
                   testing::PrintToString(std::string(typed)));
      support::TempRoster expected;
      ASSERT_TRUE(support::RunOnPipes(expected.directory(), typed).finished);

      support::TempRoster roster;
      support::LiveProgram app(roster.directory());
      app.Type(typed);
      ASSERT_TRUE(app.WaitUntilWaiting()) << app.output();
      app.Signal(signalNumber);
      ASSERT_TRUE(app.WaitForExit());
      EXPECT_EQ(app.exitStatus(), 128 + signalNumber);
      const std::string restore = "\x1b[?25h\x1b[0m";
      ASSERT_GE(app.output().size(), restore.size());
      EXPECT_EQ(app.output().substr(app.output().size() - restore.size()), restore);
      EXPECT_EQ(roster.Bytes(), expected.Bytes());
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
