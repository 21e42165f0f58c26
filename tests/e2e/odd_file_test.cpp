// The built editor on roster files that are not what the game writes: short,
// empty, read-only, a directory, and one that another process truncates while
// the editor runs. A file that can be opened for update must never grow and
// never lose a byte the editor does not own; one that cannot gives the two
// messages and status 1.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/sequences.h"
#include "tests/support/live_program.h"
#include "tests/support/pipe_run.h"
#include "tests/support/roster_invariants.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"
#include "tools/demo_roster.h"

namespace {

using support::TempRoster;

// Edits a person would make, on players 6, 10 and 14: names, a birth date, a
// birthplace, statistics, weight, stamina and the last rating.
constexpr char kEditsOnLaterPlayers[] =
    "\n"
    "6\n1\nAlvin\n2\nStroud\n4\n1/2/70\n5\nRiverton, WY\n9\n1200\n26\n215\n31\n80\n47\n99\n0\n"
    "10\n3\nSlim\n7\n82\n25\n7\n0\n0\n"
    "14\n8\n2400\n30\n1\n45\n90\n0\n"
    "0\n";

TEST(ShortFile, NeverGrowsAndEditsOfRecordsPastItsEndWriteNothing) {
  constexpr int kLengths[] = {0, 1, 190, 5 * 191};  // records 6 to 14 lie past the end
  for (const int length : kLengths) {
    SCOPED_TRACE("a file of " + std::to_string(length) + " bytes");
    TempRoster roster(tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20).substr(0, length));
    const support::PipeRun run = support::RunOnPipes(roster.directory(), kEditsOnLaterPlayers);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(ShortFile, AFieldThatWouldReachPastTheEndIsNotWrittenAtAll) {
  // Record 6 holds only its first 100 bytes (file offsets 955 to 1054): its
  // first name (offsets 92 to 111) would cross the end, its birthplace (148)
  // lies beyond it. Its field goals attempted (0) and last name (72 to 91) lie
  // inside, set here to other values than the edits write.
  std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20).substr(0, 5 * 191 + 100);
  bytes.replace(955 + 0, 2, "\x10\x00", 2);
  bytes.replace(955 + 72, 20, std::string("Brindle").append(13, '\0'));
  TempRoster roster(bytes);
  const support::PipeRun run = support::RunOnPipes(
      roster.directory(), "\n6\n1\nAlvin\n5\nRiverton, WY\n9\n1200\n2\nStroud\n0\n0\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 0);
  const std::string after = roster.Bytes();
  EXPECT_EQ(support::DescribeForeignChange(roster.original(), after), "");
  EXPECT_EQ(after.substr(1047, 8), roster.original().substr(1047, 8));  // offsets 92 to 99
  // The two fields inside the file are written, and nothing else.
  std::string expected = bytes;
  expected.replace(955 + 0, 2, "\xB0\x04");  // 1200
  expected.replace(955 + 72, 20, std::string("Stroud").append(14, '\0'));
  EXPECT_EQ(after, expected);
}

// What an unopenable file leaves at the end of the output: a cleared screen,
// the two messages, and the cursor shown again.
std::string MessagesAtTheEnd() {
  return support::Clear() + support::kMissingRosterMessages + console::sequences::ShowCursorShape();
}

TEST(UnwritableFile, AReadOnlyFileGivesTheTwoMessagesStatusOneAndKeepsItsBytes) {
  TempRoster roster;
  chmod(roster.path().c_str(), 0444);
  // As root, permission bits stop no write: the program runs as an unprivileged user.
  support::LiveProgram app(roster.directory(), /*asUnprivileged=*/true);
  app.Type("\n1\n26\n215\n0\n0\n");
  app.CloseInput();
  ASSERT_TRUE(app.WaitForExit());
  EXPECT_EQ(app.exitStatus(), 1);
  EXPECT_TRUE(app.output().ends_with(MessagesAtTheEnd())) << app.output();
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(UnwritableFile, ADirectoryNamedRostersDatGivesTheTwoMessagesAndStatusOne) {
  TempRoster roster;
  std::filesystem::remove(roster.path());
  std::filesystem::create_directory(roster.path());
  const support::PipeRun run = support::RunOnPipes(roster.directory(), "\n1\n0\n0\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.output.ends_with(MessagesAtTheEnd())) << run.output;
  EXPECT_TRUE(std::filesystem::is_directory(roster.path()));
}

TEST(TruncatedFile, ShrinkingUnderARunningEditorNeverMakesItGrow) {
  struct Row {
    const char* before;  // typed before the file is cut
    int length;          // what is left of it
    const char* after;   // typed after
  };
  constexpr Row kRows[] = {
      // At player 3's sheet; offsets 0 to 49 of record 3 remain.
      {"\n3\n", 2 * 191 + 50, "9\n1200\n26\n215\n1\nAlvin\n31\n80\n0\n0\n"},
      // At the weight prompt, which has read its byte at offset 35; it is gone now.
      {"\n3\n26\n", 2 * 191 + 10, "215\n0\n0\n"},
      // At the first-name prompt; nothing is left.
      {"\n3\n1\n", 0, "Alvin\n0\n0\n"},
      // At the list; record 1 ends one byte short.
      {"\n", 190, "1\n47\n99\n9\n1200\n0\n0\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.before) + " then " + std::to_string(row.length) + " bytes");
    TempRoster roster;
    support::LiveProgram app(roster.directory());
    app.Type(row.before);
    ASSERT_TRUE(app.WaitUntilWaiting()) << app.output();
    ASSERT_EQ(truncate(roster.path().c_str(), row.length), 0);
    app.Type(row.after);
    app.CloseInput();
    ASSERT_TRUE(app.WaitForExit());
    EXPECT_EQ(app.exitStatus(), 0);
    EXPECT_EQ(
        support::DescribeForeignChange(roster.original().substr(0, row.length), roster.Bytes()),
        "");
  }
}

}  // namespace
