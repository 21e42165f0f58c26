// What the built halvorsquint-roster leaves beside the roster when it
// replaces it: the backup its options name, nothing when a signal or a
// folder in the backup's place stops it, the group of the old file.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
       "halvorsquint-roster: COMMAND: --backup: \"sometimes\" is not a backup control; give one of "
       "none, "
       "off, simple, never, existing, nil, numbered, t\n"},
      {{"--backup=n"},
       "",  // none, never, nil and numbered all begin so
       "halvorsquint-roster: COMMAND: --backup: \"n\" is not a backup control; give one of none, "
       "off, "
       "simple, never, existing, nil, numbered, t\n"},
      {{"--backup"},
       "always",
       "halvorsquint-roster: COMMAND: VERSION_CONTROL: \"always\" is not a backup control; give "
       "one of "
       "none, off, simple, never, existing, nil, numbered, t\n"},
      {{"--backup", "--no-backup"},
       "",
       "halvorsquint-roster: COMMAND: --backup and --no-backup: give one (see --help)\n"},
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
      std::string error = c.error;
      error.replace(error.find("COMMAND"), 7, command);
      EXPECT_EQ(run.err, error);
    }
    EXPECT_EQ(NamesIn(roster.directory()), std::set<std::string>{"rosters.dat"});
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(Import, RefusesABackupThatIsAFolderBeforeReplacingAnything) {
  TempRoster roster(std::string(191, '\x01'));
  std::filesystem::create_directory(roster.directory() + "/rosters.dat.bak");
  const CliResult run = RunCliProgram(roster.directory(), {"import", "-"}, "record,stamina\n1,2\n");
  EXPECT_EQ(run.exitStatus, 2);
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
      // The signal waits until the change is told.
      EXPECT_EQ(run.err, "1 item changed in 1 record; the old file is rosters.dat.bak\n");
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
  // A batch refused after its new version was begun tells the move too.
  TempRoster roster(std::string(2 * 191, '\x01'));
  const std::string leftover = roster.directory() + "/.rosters.dat.Ab12Cd";
  std::ofstream(leftover, std::ios::binary) << std::string(2 * 191, '\x07');
  std::filesystem::last_write_time(
      leftover, std::filesystem::last_write_time(roster.path()) - std::chrono::hours(1));
  const CliResult run =
      RunCliProgram(roster.directory(), {"import", "-"}, "record,stamina\n1,3\n2,999\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "rosters.dat: a run that was stopped left an earlier version as .rosters.dat.Ab12Cd; "
            "it is kept as rosters.dat.~1~\n"
            "standard input:3: record 2, stamina: 999 is above 255\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.~1~"}));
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
  // The build tree may lie where the user cannot reach it (a clone in a
  // folder only its owner may enter): the user runs a copy beside the roster.
  const std::string program = roster.directory() + "/halvorsquint-roster";
  std::filesystem::copy_file(support::RosterProgramPath(), program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t groups[] = {kFileGroup};
    if (setgroups(1, groups) != 0 || setgid(kOwnGroup) != 0 || setuid(kUser) != 0) {
      _exit(126);
    }
    const CliResult run =
        support::RunBuiltProgram(program, roster.directory(), {"set", "1", "stamina=2"});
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

// A roster whose size cannot be told is a roster that cannot be read: set
// says so rather than "nothing changed", and import, export and check too.
TEST(ImportAndSet, RefuseARosterWhoseSizeCannotBeTold) {
  TempRoster roster(std::string(3 * 191, '\x01'));
  const std::vector<std::vector<std::string>> commands = {
      {"set", "--where", "stamina=1", "stamina=2"},
      {"set", "2", "stamina=2"},
      {"check"},
      {"export"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    const CliResult run = RunCliProgram(roster.directory(), command, "",
                                        support::FailureShimEnvironment("fstat-eio"));
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "rosters.dat: cannot be read: Input/output error\n");
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

// An access control list that lets another user change the roster stays on
// the new version that user's set makes, as cp -a keeps it. Root makes the
// list and runs the tool as that user.
TEST(ImportAndSet, KeepTheAccessControlListOfTheOldFile) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the tool as another user";
  }
  constexpr uid_t kUser = 65534;
  TempRoster roster(std::string(191, '\x01'));
  ASSERT_EQ(chown(roster.path().c_str(), 1000, 1000), 0);
  ASSERT_EQ(chmod(roster.path().c_str(), 0640), 0);
  // The list as the kernel keeps it: version 2, then (tag, permissions, id)
  // for the owner, user 65534, the group, the mask and the others.
  std::string list = {2, 0, 0, 0};
  const auto entry = [&list](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    for (const std::uint32_t value : {std::uint32_t{tag}, std::uint32_t{permissions}}) {
      list.push_back(static_cast<char>(value & 0xFF));
      list.push_back(static_cast<char>(value >> 8));
    }
    for (int shift = 0; shift < 32; shift += 8) {
      list.push_back(static_cast<char>((id >> shift) & 0xFF));
    }
  };
  entry(0x01, 6, 0xFFFFFFFF);  // the owner: read and write
  entry(0x02, 6, kUser);       // user 65534: read and write
  entry(0x04, 4, 0xFFFFFFFF);  // the group: read
  entry(0x10, 6, 0xFFFFFFFF);  // the mask
  entry(0x20, 0, 0xFFFFFFFF);  // the others: nothing
  if (setxattr(roster.path().c_str(), "system.posix_acl_access", list.data(), list.size(), 0) !=
      0) {
    GTEST_SKIP() << "the file system here keeps no access control lists";
  }
  ASSERT_EQ(chmod(roster.directory().c_str(), 0777), 0);
  const std::string program = roster.directory() + "/halvorsquint-roster";
  std::filesystem::copy_file(support::RosterProgramPath(), program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kUser) != 0 || setuid(kUser) != 0) {
      _exit(126);
    }
    const CliResult run = support::RunBuiltProgram(program, roster.directory(),
                                                   {"set", "1", "stamina=2", "--no-backup", "-q"});
    _exit(run.exitStatus == 0 && run.err.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(roster.ByteAt(45), 2);
  std::string kept(list.size() + 16, '\0');
  const ssize_t size =
      getxattr(roster.path().c_str(), "system.posix_acl_access", kept.data(), kept.size());
  ASSERT_GT(size, 0) << "the new version has no access control list";
  kept.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(kept, list);
}

// A folder whose new entry cannot be put on the disk: the new version is in
// place, and the run says so rather than that all went well.
TEST(ImportAndSet, TellAFolderThatCannotBePutOnTheDisk) {
  TempRoster roster(std::string(191, '\x01'));
  const CliResult run = RunCliProgram(roster.directory(), {"set", "1", "stamina=2"}, "",
                                      support::FailureShimEnvironment("fsync-folder-eio"));
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "rosters.dat: the new version is in place, but its folder cannot be put on the disk: "
            "Input/output error\n");
  EXPECT_EQ(roster.ByteAt(45), 2);
}

}  // namespace
