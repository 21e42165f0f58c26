// The parts of RosterFile that each system does its own way: the advisory
// lock, the error sentences, paths beyond ASCII, and the replacement of a
// whole file with its backup. The same tests run on POSIX systems and on
// Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "store/roster_file.h"
#include "tests/support/temp_roster.h"

namespace {

using store::FileReplacement;
using store::RosterFile;
using support::TempRoster;

// The program's paths are UTF-8, whatever code page the system uses.
std::filesystem::path PathOf(const std::string& utf8) {
  // The iterator pair copies the bytes into a std::u8string, which tells std::filesystem::path
  // that they are UTF-8. Passing the std::string itself would have them read in the system's
  // narrow encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Binary mode keeps Windows from translating line ends, so the result can be compared byte for
// byte. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Directory iteration has no fixed order, so the names go into a set, which tests can compare with
// a literal one. Folders inside count as entries too but are not entered, and a folder that does
// not exist makes the iterator throw.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder))) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The string is made count bytes long for ReadAt to fill, then cut to the number ReadAt returns. A
// short file therefore gives a short string: asking for 20 bytes of "old bytes" yields those 9,
// without padding.
std::string FirstBytes(const RosterFile& file, int count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  bytes.resize(static_cast<std::size_t>(
      file.ReadAt(0, reinterpret_cast<unsigned char*>(bytes.data()), count)));
  return bytes;
}

// Writes newBytes as the new version of path and commits it.
bool Replace(const std::string& path, const std::string& newBytes, const std::string& backup,
             std::string* error) {
  std::optional<FileReplacement> replacement = store::BeginFileReplacement(path, error);
  return replacement && replacement->Write(newBytes, error) && replacement->Commit(backup, error);
}

TEST(TryLock, HoldsOffOtherOpensUntilClosedButNeverTheirReadsAndWrites) {
  TempRoster roster(std::string(382, 'a'));
  std::string error;
  std::optional<RosterFile> editor = store::OpenRosterFile(roster.path(), &error);
  std::optional<RosterFile> tool = store::OpenRosterFile(roster.path(), &error);
  ASSERT_TRUE(editor && tool) << error;
  ASSERT_TRUE(editor->TryLock());
  EXPECT_FALSE(tool->TryLock());

  // The lock only tells: reads and writes through other handles go on.
  EXPECT_EQ(FirstBytes(*tool, 4), "aaaa");
  store::WriteFieldBytes(*tool, 2, {0, "b"});
  EXPECT_EQ(roster.ByteAt(191), 'b');
  store::WriteFieldBytes(*editor, 1, {190, "c"});
  EXPECT_EQ(roster.ByteAt(190), 'c');
  EXPECT_EQ(tool->Length(), 382);

  editor->Close();
  EXPECT_TRUE(tool->TryLock());
}

// Each row: a lock held by one program, the lock another asks for.
TEST(TryLock, SharedLocksGoTogetherAndAnExclusiveOneGoesAlone) {
  using store::LockKind;
  struct Case {
    LockKind held;
    LockKind wanted;
    bool granted;
  };
  constexpr Case kCases[] = {
      {LockKind::kShared, LockKind::kShared, true},
      {LockKind::kShared, LockKind::kExclusive, false},
      {LockKind::kExclusive, LockKind::kShared, false},
      {LockKind::kExclusive, LockKind::kExclusive, false},
  };
  TempRoster roster(std::string(191, 'a'));
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "held " << static_cast<int>(c.held) << ", wanted "
                                    << static_cast<int>(c.wanted));
    std::optional<RosterFile> first = store::OpenRosterFile(roster.path(), nullptr);
    std::optional<RosterFile> second = store::OpenRosterFile(roster.path(), nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->TryLock(c.held));
    EXPECT_EQ(second->TryLock(c.wanted), c.granted);
    first->Close();
    second->Close();
  }
}

// A program that writes in place, started while a replacement held the
// file: its first write goes into the new file, never into the old one.
TEST(OpenRosterFileInPlace, WritesIntoTheFileThePathNamesOnceTheReplacementIsDone) {
  TempRoster roster(std::string(382, 'a'));
  std::string error;
  std::optional<RosterFile> tool = store::OpenRosterFile(roster.path(), &error);
  ASSERT_TRUE(tool && tool->TryLock(store::LockKind::kExclusive)) << error;
  std::optional<RosterFile> editor = store::OpenRosterFileInPlace(roster.path(), &error);
  ASSERT_TRUE(editor) << error;
  EXPECT_EQ(FirstBytes(*editor, 2), "aa");  // it reads the old file meanwhile
  const std::string backup = roster.path() + ".bak";
  ASSERT_TRUE(Replace(roster.path(), std::string(382, 'b'), backup, &error)) << error;
  tool->Close();

  EXPECT_TRUE(store::WriteFieldBytes(*editor, 2, {0, "c"}));
  EXPECT_EQ(roster.Bytes(), std::string(382, 'b').replace(191, 1, "c"));
  EXPECT_EQ(ReadWhole(backup), std::string(382, 'a'));
  EXPECT_EQ(FirstBytes(*editor, 2), "bb");
  EXPECT_TRUE(editor->Flush());
  // It holds the shared lock now: a replacement is refused.
  std::optional<RosterFile> nextTool = store::OpenRosterFile(roster.path(), &error);
  ASSERT_TRUE(nextTool) << error;
  EXPECT_FALSE(nextTool->TryLock(store::LockKind::kExclusive));
  // A write past the end writes nothing, and says so.
  EXPECT_FALSE(editor->WriteWithin(381, "xy"));
  EXPECT_EQ(editor->Length(), 382);
}

TEST(CopyToBackup, PutsWhatTheFileHoldsInPlaceOfAnOlderBackup) {
  TempRoster roster(std::string(191, 'a') + "partial");
  const std::string backup = roster.path() + ".bak";
  { std::ofstream(PathOf(backup), std::ios::binary) << "older backup"; }
  std::string error;
  std::optional<RosterFile> file = store::OpenRosterFileInPlace(roster.path(), &error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(store::CopyToBackup(*file, backup, &error)) << error;
  EXPECT_EQ(ReadWhole(backup), roster.original());
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));

  EXPECT_FALSE(store::CopyToBackup(*file, roster.directory() + "/missing/x.bak", &error));
  EXPECT_EQ(error.rfind(roster.directory() + "/missing: cannot hold a new file: ", 0), 0u) << error;
}

TEST(BackupPathFor, NamesBackupsAsGnuToolsDo) {
  using store::BackupControl;
  struct Case {
    BackupControl control;
    std::set<std::string> others;  // files beside rosters.dat
    const char* backup;            // its name, "" for none
  };
  const Case cases[] = {
      {BackupControl::kNone, {}, ""},
      {BackupControl::kSimple, {"rosters.dat.~4~"}, "rosters.dat.bak"},
      {BackupControl::kNumbered, {}, "rosters.dat.~1~"},
      {BackupControl::kNumbered, {"rosters.dat.~1~", "rosters.dat.~3~"}, "rosters.dat.~4~"},
      {BackupControl::kNumbered, {"rosters.dat.~9~", "rosters.dat.~10~"}, "rosters.dat.~11~"},
      // Not numbered backups of rosters.dat:
      {BackupControl::kNumbered,
       {"rosters.dat.~0~", "rosters.dat.~07~", "rosters.dat.~x~", "rosters.dat.~~", "other.dat.~5~",
        "rosters.dat.~5~.new", "rosters.dat.~5"},
       "rosters.dat.~1~"},
      {BackupControl::kExisting, {"rosters.dat.bak"}, "rosters.dat.bak"},
      {BackupControl::kExisting, {"rosters.dat.~2~"}, "rosters.dat.~3~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backup);
    TempRoster roster(std::string("x"));
    for (const std::string& name : c.others) {
      std::ofstream(PathOf(roster.directory() + "/" + name)) << "x";
    }
    const std::string expected = *c.backup == '\0' ? "" : roster.directory() + "/" + c.backup;
    EXPECT_EQ(store::BackupPathFor(roster.path(), c.control), expected);
  }
}

TEST(ParseBackupControl, TakesTheWordsTheirSynonymsAndBeginningsThatFitOne) {
  using store::BackupControl;
  struct Case {
    const char* word;
    std::optional<BackupControl> control;
  };
  const Case cases[] = {
      {"none", BackupControl::kNone},
      {"off", BackupControl::kNone},
      {"simple", BackupControl::kSimple},
      {"never", BackupControl::kSimple},
      {"existing", BackupControl::kExisting},
      {"nil", BackupControl::kExisting},
      {"numbered", BackupControl::kNumbered},
      {"t", BackupControl::kNumbered},
      {"nu", BackupControl::kNumbered},
      {"s", BackupControl::kSimple},
      {"ex", BackupControl::kExisting},
      {"of", BackupControl::kNone},
      {"n", std::nullopt},
      {"ne", BackupControl::kSimple},
      {"", std::nullopt},
      {"simpler", std::nullopt},
      {"Simple", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(store::ParseBackupControl(c.word), c.control);
  }
}

TEST(OpenRosterFile, SaysWhatIsWrongInTheSameSentenceOnEverySystem) {
  TempRoster roster(std::string(191, 'a'));
  const std::string missing = roster.directory() + "/missing.dat";
  const std::string folder = roster.directory() + "/folder.dat";
  std::filesystem::create_directory(folder);
  struct Case {
    std::string path;
    bool forReading;
    std::string error;
  };
  const Case cases[] = {
      {missing, false,
       missing + " cannot be opened for reading and writing: No such file or directory."},
      {missing, true, missing + " cannot be opened for reading: No such file or directory."},
      {folder, false, folder + " cannot be opened for reading and writing: Is a directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    const std::optional<RosterFile> file = c.forReading
                                               ? store::OpenRosterFileForReading(c.path, &error)
                                               : store::OpenRosterFile(c.path, &error);
    EXPECT_FALSE(file.has_value());
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  EXPECT_FALSE(store::BeginFileReplacement(missing, &error).has_value());
  EXPECT_EQ(error, missing + ": cannot be read: No such file or directory");
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"folder.dat", "rosters.dat"}));
}

TEST(RosterFile, TakesPathsInUtf8) {
  TempRoster roster(std::string(191, 'a'));
  const std::string folder = roster.directory() + "/J\xC3\xB6rg \xE2\x98\x85";  // "Jörg ★"
  std::filesystem::create_directory(PathOf(folder));
  const std::string path = folder + "/rosters.dat";
  { std::ofstream(PathOf(path), std::ios::binary) << "old bytes"; }

  std::string error;
  std::optional<RosterFile> file = store::OpenRosterFile(path, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(FirstBytes(*file, 20), "old bytes");
  file->Close();
  ASSERT_TRUE(Replace(path, "new bytes", path + ".bak", &error)) << error;
  EXPECT_EQ(ReadWhole(path), "new bytes");
  EXPECT_EQ(ReadWhole(path + ".bak"), "old bytes");
}

TEST(FileReplacement, PutsTheNewVersionInPlaceAndKeepsTheOldAsBackup) {
  TempRoster roster(std::string("first"));
  const std::string backup = roster.path() + ".bak";
  std::string error;
  ASSERT_TRUE(Replace(roster.path(), "second", backup, &error)) << error;
  EXPECT_EQ(roster.Bytes(), "second");
  EXPECT_EQ(ReadWhole(backup), "first");

  // An older backup gives way; the temporary file is gone.
  ASSERT_TRUE(Replace(roster.path(), "third", backup, &error)) << error;
  EXPECT_EQ(roster.Bytes(), "third");
  EXPECT_EQ(ReadWhole(backup), "second");
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));

  // Without a backup path none is made or touched.
  ASSERT_TRUE(Replace(roster.path(), "fourth", "", &error)) << error;
  // "third" is now kept nowhere: the backup still holds the version before it.
  EXPECT_EQ(roster.Bytes(), "fourth");
  EXPECT_EQ(ReadWhole(backup), "second");
}

TEST(FileReplacement, ReplacesAFileThatIsStillOpenAndLocked) {
  // As the tool does it: open, lock, read, then replace.
  TempRoster roster(std::string(191, 'a'));
  std::string error;
  std::optional<RosterFile> file = store::OpenRosterFile(roster.path(), &error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->TryLock());
  ASSERT_TRUE(Replace(roster.path(), std::string(191, 'b'), roster.path() + ".bak", &error))
      << error;
  EXPECT_EQ(roster.Bytes(), std::string(191, 'b'));
  EXPECT_EQ(ReadWhole(roster.path() + ".bak"), std::string(191, 'a'));
  file->Close();

  ASSERT_TRUE(Replace(roster.path(), std::string(191, 'c'), "", &error)) << error;
  EXPECT_EQ(roster.Bytes(), std::string(191, 'c'));
}

TEST(FileReplacement, DroppedWithoutCommitLeavesTheOldFileAlone) {
  TempRoster roster(std::string("old"));
  std::string error;
  {
    std::optional<FileReplacement> replacement = store::BeginFileReplacement(roster.path(), &error);
    ASSERT_TRUE(replacement) << error;
    ASSERT_TRUE(replacement->Write("new", &error)) << error;
    // Linux gives the new version no name until Commit; elsewhere it is
    // hidden beside the file.
    const std::set<std::string> during = NamesIn(roster.directory());
    EXPECT_TRUE(during.size() == 1 ||
                (during.size() == 2 && during.begin()->starts_with(".rosters.dat.")));
  }
  EXPECT_EQ(roster.Bytes(), "old");
  EXPECT_EQ(NamesIn(roster.directory()), std::set<std::string>{"rosters.dat"});
}

TEST(FileReplacement, RefusesABackupThatIsAFolderBeforeAnythingMoves) {
  TempRoster roster(std::string("old"));
  const std::string backup = roster.path() + ".bak";
  std::filesystem::create_directory(PathOf(backup));
  std::string error;
  // The backup path is first passed to Commit, after the new bytes are written. A refusal there
  // must still remove the new version, and must not move the old file into the folder, which is
  // checked to be empty.
  EXPECT_FALSE(Replace(roster.path(), "new", backup, &error));
  EXPECT_EQ(error, backup + ": the backup cannot be made: Is a directory");
  EXPECT_EQ(roster.Bytes(), "old");
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));
  EXPECT_TRUE(NamesIn(backup).empty());
}

TEST(FileReplacement, RemovesANewVersionThatAnEndedReplacementLeftBehind) {
  TempRoster roster(std::string("old"));
  // A leftover is recognised by a leading dot, the file's full name, another dot and six
  // characters. The names in others each miss one part: three or seven characters, another file's
  // name, or no leading dot.
  const std::set<std::string> leftovers = {".rosters.dat.Ab3dE9", ".rosters.dat.zzzzzz"};
  // Not a new version of rosters.dat: kept.
  const std::set<std::string> others = {".rosters.dat.abc", ".rosters.dat.abcdefg",
                                        ".other.dat.Ab3dE9", "rosters.dat.Ab3dE9"};
  for (const std::string& name : leftovers) {
    std::ofstream(PathOf(roster.directory() + "/" + name)) << "unfinished";
  }
  for (const std::string& name : others) {
    std::ofstream(PathOf(roster.directory() + "/" + name)) << "someone's";
  }
  std::string error;
  ASSERT_TRUE(Replace(roster.path(), "new", "", &error)) << error;
  // What should remain is others and the roster itself, so the replacement's own temporary file
  // must be gone along with the leftovers.
  std::set<std::string> expected = others;
  expected.insert("rosters.dat");
  EXPECT_EQ(NamesIn(roster.directory()), expected);
}

}  // namespace
