// Edits made the way a person makes them, in the built editor under a
// pseudo-terminal: the reloaded sheet and the list show the change, and the
// file holds exactly the new bytes.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_session.h"
#include "tests/support/temp_roster.h"

namespace {

using support::ScreenSession;
using support::TempRoster;

constexpr char kListPrompt[] = "Enter #:";
constexpr char kSheetPrompt[] = "Enter # to edit or 0 to return:";

// Bytes that differ between two files of the same length.
int DifferingBytes(const std::string& a, const std::string& b) {
  int count = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    count += a[i] != b[i] ? 1 : 0;
  }
  return count;
}

TEST(EditFirstName, NewNameIsStoredAndShownOnTheSheetAndInTheList) {
  TempRoster roster;
  const std::string last = roster.original().substr(382 + 72, 18).c_str();
  ScreenSession app(roster.directory());
  app.Type("\r");
  ASSERT_TRUE(app.WaitForText(kListPrompt));
  app.Type("3\r1\r");
  ASSERT_TRUE(app.WaitForText("1) Enter new FIRST NAME :")) << app.ScreenText();
  app.Type("Zebulon\r");
  ASSERT_TRUE(app.WaitForText(" 1)FIRST NAME: Zebulon")) << app.ScreenText();
  EXPECT_EQ(app.RowText(1), "------------------- Zebulon " + last + " --------------------");
  ASSERT_TRUE(app.WaitForText(kSheetPrompt));
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForText("  3)Zebulon " + last)) << app.ScreenText();
  EXPECT_EQ(app.RowText(5), "  3)Zebulon " + last);
  app.Type("0\r");
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 0);

  const std::string bytes = roster.Bytes();
  EXPECT_EQ(bytes.substr(382 + 92, 20), std::string("Zebulon") + std::string(13, '\0'));
  EXPECT_EQ(bytes.size(), roster.original().size());
  EXPECT_LE(DifferingBytes(bytes, roster.original()), 20);
}

}  // namespace
