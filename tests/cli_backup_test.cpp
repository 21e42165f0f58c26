// What the built halvorsquint-roster leaves beside the roster when it
// replaces it: the backup its options name, nothing when a signal or a
// folder in the backup's place stops it, the group of the old file.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::RunCliProgram;
using support::StateOf;
using support::TempRoster;

using support::NamesIn;

// Two sets in a row with the same options, on a roster with the files
// `before` beside it: what each backup then holds. Record 1's stamina is 1
// at the start, 2 after the first set and 3 after the second.
TEST(ImportAndSet, KeepBackupsAsTheBackupOptionAndVersionControlSay) {
  struct Case {
    std::vector<std::string> options;
    const char* versionControl;
    std::set<std::string> before;
    // Each backup the two runs leave, with the stamina it holds.
    std::vector<std::pair<std::string, int>> backups;
  };
  const Case cases[] = {
      {{}, "", {}, {{"rosters.dat.bak", 2}}},
      {{}, "numbered", {}, {{"rosters.dat.bak", 2}}},  // the default stays simple
      {{"--backup=simple"}, "numbered", {}, {{"rosters.dat.bak", 2}}},
      {{"--backup=numbered"}, "", {}, {{"rosters.dat.~1~", 1}, {"rosters.dat.~2~", 2}}},
      {{"--backup=t"}, "", {"rosters.dat.~7~"}, {{"rosters.dat.~8~", 1}, {"rosters.dat.~9~", 2}}},
      {{"--backup"}, "numbered", {}, {{"rosters.dat.~1~", 1}, {"rosters.dat.~2~", 2}}},
      {{"--backup"}, "never", {}, {{"rosters.dat.bak", 2}}},
      // existing: numbered once the file has numbered backups, else simple.
      {{"--backup"}, "", {}, {{"rosters.dat.bak", 2}}},
      {{"--backup=existing"},
       "",
       {"rosters.dat.~2~"},
       {{"rosters.dat.~3~", 1}, {"rosters.dat.~4~", 2}}},
      {{"--backup=none"}, "", {}, {}},
      {{"--backup=off"}, "numbered", {}, {}},
      {{"--no-backup"}, "numbered", {}, {}},
  };
  for (const Case& c : cases) {
    std::string trace = "VERSION_CONTROL=" + std::string(c.versionControl);
    for (const std::string& option : c.options) {
      trace += " " + option;
    }
    SCOPED_TRACE(trace);
    TempRoster roster(std::string(191, '\x01'));
    for (const std::string& name : c.before) {
      std::ofstream(roster.directory() + "/" + name) << "older";
    }
    for (const char* stamina : {"stamina=2", "stamina=3"}) {
      std::vector<std::string> arguments = {"set", "-q", "1", stamina};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const CliResult run = RunCliProgram(roster.directory(), arguments, "",
                                          {"VERSION_CONTROL=" + std::string(c.versionControl)});
      ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    EXPECT_EQ(roster.ByteAt(45), 3);
    std::set<std::string> expected = c.before;
    expected.insert("rosters.dat");
    for (const auto& [name, stamina] : c.backups) {
      expected.insert(name);
      const std::string bytes = StateOf(roster.directory() + "/" + name).bytes;
      ASSERT_EQ(bytes.size(), 191u) << name;
      EXPECT_EQ(bytes[45], stamina) << name;
    }
    EXPECT_EQ(NamesIn(roster.directory()), expected);
  }
}

TEST(ImportAndSet, RefuseAnUnknownBackupControlAsAWrongCommandLine) {
  struct Case {
    std::vector<std::string> options;
    const char* versionControl;
    const char* error;
  };
  const Case cases[] = {
      {{"--backup=sometimes"},
       "",
       "halvorsquint-roster: --backup: \"sometimes\" is not a backup control; give one of none, "
       "off, simple, never, existing, nil, numbered, t\n"},
      {{"--backup=n"},
       "",  // none, never, nil and numbered all begin so
       "halvorsquint-roster: --backup: \"n\" is not a backup control; give one of none, off, "
       "simple, never, existing, nil, numbered, t\n"},
      {{"--backup"},
       "always",
       "halvorsquint-roster: VERSION_CONTROL: \"always\" is not a backup control; give one of "
       "none, off, simple, never, existing, nil, numbered, t\n"},
      {{"--backup", "--no-backup"}, "", nullptr},  // CLI11's own line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.versionControl);
    TempRoster roster(std::string(191, '\x01'));
    for (const char* command : {"set", "import"}) {
      std::vector<std::string> arguments = {command, std::string(command) == "set" ? "1" : "-"};
      if (std::string(command) == "set") {
        arguments.push_back("stamina=2");
      }
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      const CliResult run = RunCliProgram(roster.directory(), arguments, "record,stamina\n1,2\n",
                                          {"VERSION_CONTROL=" + std::string(c.versionControl)});
      EXPECT_EQ(run.exitStatus, 2) << command;
      if (c.error != nullptr) {
        EXPECT_EQ(run.err, c.error) << command;
      } else {
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      }
    }
    EXPECT_EQ(NamesIn(roster.directory()), std::set<std::string>{"rosters.dat"});
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(Import, RefusesABackupThatIsAFolderBeforeReplacingAnything) {
  TempRoster roster(std::string(191, '\x01'));
  std::filesystem::create_directory(roster.directory() + "/rosters.dat.bak");
  const CliResult run = RunCliProgram(roster.directory(), {"import", "-"}, "record,stamina\n1,2\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "rosters.dat.bak: the backup cannot be made: Is a directory\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));
}

// A signal at any moment leaves the old file, or the new one with its
// backup, and nothing else, also where the system has no files without a
// name or cannot swap two names: the signal waits while the new version has
// a name, and the run gives up and removes it. Each row: the shim's modes,
// and whether the new file is in place.
TEST(Import, SignalsLeaveTheOldFileOrTheNewWithItsBackupAndNothingElse) {
  struct Case {
    const char* failure;
    bool replaced;
  };
  constexpr Case kCases[] = {
      {"sigint-at-rename", true},
      {"sigterm-at-rename", true},
      {"sighup-at-rename", true},
      {"sigint-at-rename,no-exchange", true},
      {"sigterm-at-rename,no-tmpfile,no-exchange", true},
      {"sigint-at-write", false},
      {"sigint-at-write,no-tmpfile", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.failure);
    TempRoster roster(std::string(191, '\x01'));
    const CliResult run =
        RunCliProgram(roster.directory(), {"import", "-"}, "record,stamina\n1,2\n",
                      support::FailureShimEnvironment(c.failure));
    ASSERT_TRUE(run.finished);
    EXPECT_GT(run.exitStatus, 128);  // ended by the signal
    if (c.replaced) {
      EXPECT_EQ(roster.ByteAt(45), 2);
      EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
      EXPECT_EQ(NamesIn(roster.directory()),
                (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));
    } else {
      EXPECT_EQ(roster.Bytes(), roster.original());
      EXPECT_EQ(NamesIn(roster.directory()), std::set<std::string>{"rosters.dat"});
    }
  }
}

// A kill at the rename leaves at most one file beside the roster, which the
// next replacement removes while it holds nothing that is not kept
// elsewhere, as it removes the old file that a kill left on its way to the
// backup where names cannot be swapped.
TEST(Import, ANewVersionThatAKillLeftIsRemovedByTheNextRun) {
  TempRoster roster(std::string(191, '\x01'));
  CliResult run = RunCliProgram(roster.directory(), {"import", "-"}, "record,stamina\n1,2\n",
                                support::FailureShimEnvironment("kill-at-rename"));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 128 + 9);
  EXPECT_EQ(roster.Bytes(), roster.original());
  std::set<std::string> names = NamesIn(roster.directory());
  names.erase("rosters.dat");
  names.erase("rosters.dat.bak.new");  // the old file, on its way to the backup
  ASSERT_LE(names.size(), 1u);
  run = RunCliProgram(roster.directory(), {"set", "1", "stamina=3", "-q"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(roster.ByteAt(45), 3);
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));
}

// What a stopped run leaves that holds the only copy of an earlier version
// of the roster (the old file under the new version's hidden name after the
// swap, or on its way to the backup) is never removed: the next run keeps
// it as the next numbered backup and says so. A hidden new version that
// never took the roster's place is newer than the roster, and goes.
TEST(ImportAndSet, KeepAnEarlierVersionThatAStoppedRunLeftAsANumberedBackup) {
  struct Case {
    const char* leftover;
    bool olderThanTheRoster;
    bool kept;
  };
  constexpr Case kCases[] = {
      {".rosters.dat.Ab12Cd", true, true},
      {".rosters.dat.Ab12Cd", false, false},
      {"rosters.dat.bak.new", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.leftover) + (c.olderThanTheRoster ? ", older" : ", newer"));
    TempRoster roster(std::string(191, '\x01'));
    std::ofstream(roster.path() + ".bak", std::ios::binary) << std::string(191, '\x05');
    const std::string leftover = roster.directory() + "/" + c.leftover;
    const std::string version(191, '\x07');
    std::ofstream(leftover, std::ios::binary) << version;
    const auto rosterTime = std::filesystem::last_write_time(roster.path());
    std::filesystem::last_write_time(
        leftover, rosterTime + std::chrono::hours(c.olderThanTheRoster ? -1 : 1));
    const CliResult run = RunCliProgram(roster.directory(), {"set", "1", "stamina=3", "-q"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(roster.ByteAt(45), 3);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    std::set<std::string> expected{"rosters.dat", "rosters.dat.bak"};
    if (c.kept) {
      expected.insert("rosters.dat.~1~");
      EXPECT_EQ(run.err, "rosters.dat: a run that was stopped left an earlier version as " +
                             std::string(c.leftover) + "; it is kept as rosters.dat.~1~\n");
      std::ifstream in(roster.directory() + "/rosters.dat.~1~", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), version);
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(NamesIn(roster.directory()), expected);
  }
}

// A user who may not give the file's owner but belongs to its group: the
// new version is the user's own, of the old file's group. Root runs the
// tool as such a user.
TEST(ImportAndSet, KeepTheGroupForAMemberOfIt) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the tool as another user";
  }
  constexpr uid_t kUser = 65534;
  constexpr gid_t kOwnGroup = 65534;
  constexpr gid_t kFileGroup = 4242;  // a group that the user is a member of only here
  TempRoster roster(std::string(191, '\x01'));
  ASSERT_EQ(chown(roster.path().c_str(), 0, kFileGroup), 0);
  ASSERT_EQ(chmod(roster.path().c_str(), 0664), 0);
  // The user may make files in the folder through its group.
  ASSERT_EQ(chown(roster.directory().c_str(), 0, kFileGroup), 0);
  ASSERT_EQ(chmod(roster.directory().c_str(), 0775), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t groups[] = {kFileGroup};
    if (setgroups(1, groups) != 0 || setgid(kOwnGroup) != 0 || setuid(kUser) != 0) {
      _exit(126);
    }
    const CliResult run = RunCliProgram(roster.directory(), {"set", "1", "stamina=2"});
    _exit(run.exitStatus == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat replaced {};
  ASSERT_EQ(stat(roster.path().c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_uid, kUser);
  EXPECT_EQ(replaced.st_gid, kFileGroup);
  EXPECT_EQ(replaced.st_mode & 07777, 0664u);
  EXPECT_EQ(roster.ByteAt(45), 2);
}

}  // namespace
