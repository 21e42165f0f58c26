// The built editor's command line: the file it is given, --help and
// --version, wrong words, the roster found in another letter case, and the
// line on standard error that says why a roster cannot be opened.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/sequences.h"
#include "shell/build_settings.h"
#include "tests/support/cli_run.h"
#include "tests/support/program_process.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"

namespace {

namespace fs = std::filesystem;

using support::CliResult;
using support::TempRoster;

// Enter on the title, player 1, item 26 (the weight, byte 35 of record 1), 215.
constexpr char kWeightEdit[] = "\n1\n26\n215\n0\n0\n";
constexpr int kWeightByte = 115;  // 215 pounds minus 100

// The default input makes a real edit, so a run that opens a roster leaves a trace in its bytes.
// Tests that expect a refusal rely on this when they compare the file with its original.
CliResult RunEditor(const std::string& directory, const std::vector<std::string>& arguments,
                    const std::string& input = kWeightEdit, bool asUnprivileged = false) {
  return support::RunBuiltProgram(support::ProgramPath(), directory, arguments, input,
                                  {.asUnprivileged = asUnprivileged});
}

// What the output ends with when no roster could be opened: a cleared screen, the messages, then
// the cursor shown again. Callers match it with ends_with because other output may come before it.
std::string MessagesAtTheEnd() {
  return support::Clear() + support::kMissingRosterMessages + console::sequences::ShowCursorShape();
}

// The cast keeps bytes above 127 from turning negative, and at() throws when the file is shorter
// than the offset, so a truncated file fails the test.
int ByteOf(const std::string& path, std::size_t offset) {
  return static_cast<unsigned char>(support::StateOf(path).bytes.at(offset));
}

// --help wins even after a file name. Wrong words give status 2 with one line on standard error,
// which sets them apart from a roster that cannot be opened, status 1.
TEST(EditorCommandLine, HelpVersionAndWrongWordsOpenNoRoster) {
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the start of standard output
    std::string err;
  };
  // Built from the same constant as the program's settings, so a new version number needs no
  // change here.
  const std::string version = std::string("halvorsquint ") + shell::build_settings::kVersion;
  const Row kRows[] = {
      {{"--help"}, 0, "Usage: halvorsquint [FILE]\n", ""},
      {{"other.dat", "--help"}, 0, "Usage: halvorsquint [FILE]\n", ""},
      {{"--version"}, 0, version + "\n", ""},
      {{"--bogus"}, 2, "", "halvorsquint: unknown option \"--bogus\" (see --help)\n"},
      {{"-h"}, 2, "", "halvorsquint: unknown option \"-h\" (see --help)\n"},
      {{"rosters.dat", "other.dat"},
       2,
       "",
       "halvorsquint: one roster file only, not \"rosters.dat\" and \"other.dat\" (see "
       "--help)\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    TempRoster roster;
    const CliResult run = RunEditor(roster.directory(), row.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, row.status);
    EXPECT_TRUE(run.out.starts_with(row.out)) << run.out;
    // Every string starts with the empty string, so the check above proves nothing for these rows;
    // they need this exact one.
    if (row.out.empty()) {
      EXPECT_EQ(run.out, "");  // not even the title screen
    }
    EXPECT_EQ(run.err, row.err);
    // The input held a weight edit, so unchanged bytes show that it was never applied to
    // rosters.dat.
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(EditorCommandLine, EditsTheNamedFileAndNoOther) {
  TempRoster roster;
  const std::string other = roster.directory() + "/-mod.dat";
  // The copy must be made before the run: both files then start out equal, and only the named one
  // may differ afterwards.
  fs::copy_file(roster.path(), other);
  // "--" ends the options, so a file may start with a dash.
  const CliResult run = RunEditor(roster.directory(), {"--", "-mod.dat"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  // Record 1 starts at byte 0 of the file, so the offset within the record is also the offset
  // within the file.
  EXPECT_EQ(ByteOf(other, 35), kWeightByte);
  EXPECT_EQ(roster.Bytes(), roster.original());
}

// A name given on the command line is taken exactly as typed. The search that ignores case belongs
// to runs without an argument, so the rosters.dat lying beside it is not used. This needs a file
// system that tells the two names apart.
TEST(EditorCommandLine, AMissingNamedFileIsNotReplacedByRostersDat) {
  TempRoster roster;
  const CliResult run = RunEditor(roster.directory(), {"ROSTERS.DAT"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.out.ends_with(MessagesAtTheEnd())) << run.out;
  EXPECT_EQ(run.err, "ROSTERS.DAT: No such file or directory\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
  // The failed open must not leave a new, empty file under the name that was asked for.
  EXPECT_FALSE(fs::exists(roster.directory() + "/ROSTERS.DAT"));
}

TEST(EditorCommandLine, WithoutRostersDatTheOneFileOfAnotherCaseIsEdited) {
  TempRoster roster;
  const std::string upper = roster.directory() + "/ROSTERS.DAT";
  fs::rename(roster.path(), upper);
  const CliResult run = RunEditor(roster.directory(), {});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ByteOf(upper, 35), kWeightByte);
  // The edit goes into the file that was found, under its own name; no rosters.dat is created next
  // to it.
  EXPECT_FALSE(fs::exists(roster.path()));
}

TEST(EditorCommandLine, RostersDatItselfWinsOverOtherCases) {
  TempRoster roster;
  const std::string upper = roster.directory() + "/ROSTERS.DAT";
  fs::copy_file(roster.path(), upper);
  const CliResult run = RunEditor(roster.directory(), {});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ByteOf(roster.path(), 35), kWeightByte);
  // The copy was taken before the run, so it must still equal the original, while rosters.dat
  // holds the new weight.
  EXPECT_EQ(support::StateOf(upper).bytes, roster.original());
}

// With two candidates and no exact match the editor picks neither: it ends with status 1 and both
// files stay as they were. The expected line also fixes the order of the names, ROSTERS.DAT before
// Rosters.Dat.
TEST(EditorCommandLine, TwoFilesOfOtherCasesAreRefusedByName) {
  TempRoster roster;
  const std::string upper = roster.directory() + "/ROSTERS.DAT";
  const std::string mixed = roster.directory() + "/Rosters.Dat";
  fs::rename(roster.path(), upper);
  fs::copy_file(upper, mixed);
  const CliResult run = RunEditor(roster.directory(), {});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.out.ends_with(MessagesAtTheEnd())) << run.out;
  EXPECT_EQ(run.err,
            "rosters.dat: none, but ROSTERS.DAT and Rosters.Dat match it ignoring case; name the "
            "one to use (halvorsquint FILE)\n");
  EXPECT_EQ(support::StateOf(upper).bytes, roster.original());
  EXPECT_EQ(support::StateOf(mixed).bytes, roster.original());
}

TEST(EditorCommandLine, ARosterThatCannotBeOpenedIsNamedWithItsReason) {
  enum class Make { kMissing, kDirectory, kReadOnly, kUnreadable };
  struct Row {
    Make make;
    const char* err;
  };
  constexpr Row kRows[] = {
      {Make::kMissing, "rosters.dat: No such file or directory\n"},
      {Make::kDirectory, "rosters.dat: is a directory\n"},
      {Make::kReadOnly, "rosters.dat: is read-only\n"},
      {Make::kUnreadable, "rosters.dat: Permission denied\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.err);
    TempRoster roster;
    switch (row.make) {
      case Make::kMissing:
        fs::remove(roster.path());
        break;
      case Make::kDirectory:
        // The file has to go first, since a directory cannot be created under a name that a file
        // still holds.
        fs::remove(roster.path());
        fs::create_directory(roster.path());
        break;
      case Make::kReadOnly:
        // Reading is still allowed here and only writing is not, which must be reported as
        // read-only; mode 0 below forbids both and gives the system's own reason instead.
        chmod(roster.path().c_str(), 0444);
        break;
      case Make::kUnreadable:
        chmod(roster.path().c_str(), 0);
        break;
    }
    // As root, permission bits stop nothing: the editor runs as an unprivileged user.
    const CliResult run = RunEditor(roster.directory(), {}, kWeightEdit, /*asUnprivileged=*/true);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.out.ends_with(MessagesAtTheEnd())) << run.out;
    EXPECT_EQ(run.err, row.err);
    // Only this row compares bytes: the first two leave no file to read, and mode 0 would stop the
    // test's own read unless it runs as root.
    if (row.make == Make::kReadOnly) {
      EXPECT_EQ(roster.Bytes(), roster.original());
    }
  }
}

// The demo writer takes its first argument as the file to write: an option
// must not become a file of that name.
TEST(DemoRosterCommandLine, HelpPrintsTheUsageAndOptionsWriteNoFile) {
  struct Row {
    const char* argument;
    int status;
    bool usageOnStandardOutput;
  };
  // Here -h is a known option with status 0, while the editor refuses it with status 2.
  constexpr Row kRows[] = {{"--help", 0, true}, {"-h", 0, true}, {"--bogus", 2, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.argument);
    TempRoster roster;
    const CliResult run =
        support::RunBuiltProgram(HALVORSQUINT_DEMO_PROGRAM, roster.directory(), {row.argument});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, row.status);
    // The usage goes to standard output when it was asked for and to standard error when the
    // option was wrong, so the row decides which stream is searched.
    const std::string& usage = row.usageOnStandardOutput ? run.out : run.err;
    EXPECT_NE(usage.find("usage: make_demo_roster [FILE [RECORDS [SEED]]]"), std::string::npos)
        << usage;
    // Had the option been taken as the file to write, a file called --help, for example, would now
    // be in the directory.
    EXPECT_FALSE(fs::exists(roster.directory() + "/" + row.argument));
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

}  // namespace
