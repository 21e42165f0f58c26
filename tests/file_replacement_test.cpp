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

#include "roster/roster_file.h"
#include "tests/support/temp_roster.h"

namespace {

using roster::FileReplacement;
using roster::RosterFile;
using support::TempRoster;

// The program's paths are UTF-8, whatever code page the system uses.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(folder))) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string FirstBytes(const RosterFile& file, int count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  bytes.resize(static_cast<std::size_t>(
      file.ReadAt(0, reinterpret_cast<unsigned char*>(bytes.data()), count)));
  return bytes;
}

// Writes newBytes as the new version of path and commits it.
bool Replace(const std::string& path, const std::string& newBytes, const std::string& backup,
             std::string* error) {
  std::optional<FileReplacement> replacement = roster::BeginFileReplacement(path, error);
  return replacement && replacement->Write(newBytes, error) && replacement->Commit(backup, error);
}

TEST(TryLock, HoldsOffOtherOpensUntilClosedButNeverTheirReadsAndWrites) {
  TempRoster roster(std::string(382, 'a'));
  std::string error;
  std::optional<RosterFile> editor = roster::OpenRosterFile(roster.path(), &error);
  std::optional<RosterFile> tool = roster::OpenRosterFile(roster.path(), &error);
  ASSERT_TRUE(editor && tool) << error;
  ASSERT_TRUE(editor->TryLock());
  EXPECT_FALSE(tool->TryLock());

  // The lock only tells: reads and writes through other handles go on.
  EXPECT_EQ(FirstBytes(*tool, 4), "aaaa");
  roster::WriteByteField(*tool, 2, 0, 'b');
  EXPECT_EQ(roster.ByteAt(191), 'b');
  roster::WriteByteField(*editor, 1, 190, 'c');
  EXPECT_EQ(roster.ByteAt(190), 'c');
  EXPECT_EQ(tool->Length(), 382);

  editor->Close();
  EXPECT_TRUE(tool->TryLock());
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
                                               ? roster::OpenRosterFileForReading(c.path, &error)
                                               : roster::OpenRosterFile(c.path, &error);
    EXPECT_FALSE(file.has_value());
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  EXPECT_FALSE(roster::BeginFileReplacement(missing, &error).has_value());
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
  std::optional<RosterFile> file = roster::OpenRosterFile(path, &error);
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
  EXPECT_EQ(roster.Bytes(), "fourth");
  EXPECT_EQ(ReadWhole(backup), "second");
}

TEST(FileReplacement, ReplacesAFileThatIsStillOpenAndLocked) {
  // As the tool does it: open, lock, read, then replace.
  TempRoster roster(std::string(191, 'a'));
  std::string error;
  std::optional<RosterFile> file = roster::OpenRosterFile(roster.path(), &error);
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
    std::optional<FileReplacement> replacement =
        roster::BeginFileReplacement(roster.path(), &error);
    ASSERT_TRUE(replacement) << error;
    ASSERT_TRUE(replacement->Write("new", &error)) << error;
    EXPECT_EQ(NamesIn(roster.directory()).size(), 2u);  // the temporary file is beside it
  }
  EXPECT_EQ(roster.Bytes(), "old");
  EXPECT_EQ(NamesIn(roster.directory()), std::set<std::string>{"rosters.dat"});
}

}  // namespace
