// add, copy, move, swap, remove and undo: whole records appended, copied,
// reordered and taken out, every byte of them, and the line that tells
// which numbers changed; a refused command writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::RunCliProgram;
using support::StateOf;
using support::TempRoster;

constexpr int kRecordSize = 191;

// Record number (from 1) of a roster made by PatternRoster with seed: every
// byte differs from the same byte of any other record, those no item shows
// (28-29, 42-44, 62-71, 133-138, 172-190) included.
std::string PatternRecord(int number, int seed = 0) {
  std::string record(kRecordSize, '\0');
  for (int i = 0; i < kRecordSize; ++i) {
    record[static_cast<std::size_t>(i)] = static_cast<char>((number * 31 + seed * 7 + i) % 251);
  }
  return record;
}

std::string PatternRoster(int records, int seed = 0) {
  std::string bytes;
  for (int number = 1; number <= records; ++number) {
    bytes += PatternRecord(number, seed);
  }
  return bytes;
}

// The roster's records in the order given: numbers of PatternRoster(_, 0),
// or negative numbers of PatternRoster(_, 1) (the other roster).
std::string InOrder(const std::vector<int>& numbers) {
  std::string bytes;
  for (int number : numbers) {
    bytes += number > 0 ? PatternRecord(number) : PatternRecord(-number, 1);
  }
  return bytes;
}

// 1 to 20, with the changes a case names.
std::vector<int> Twenty() {
  std::vector<int> numbers;
  for (int number = 1; number <= 20; ++number) {
    numbers.push_back(number);
  }
  return numbers;
}

std::vector<int> Replaced(std::vector<int> numbers, std::size_t at, std::vector<int> by) {
  for (std::size_t i = 0; i < by.size(); ++i) {
    numbers[at - 1 + i] = by[i];
  }
  return numbers;
}

struct ReorderCase {
  std::vector<std::string> arguments;
  std::vector<int> order;  // empty: refused, nothing written
  const char* err;
};

// A roster of 20 pattern records, other.dat of 20 others beside it.
TEST(RecordCommands, ReorderCopyAndAppendWholeRecords) {
  const std::vector<int> twenty = Twenty();
  const ReorderCase cases[] = {
      {{"move", "1-2", "--to", "5"},
       {3, 4, 5, 6, 1, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       "moved records 1-2 to 5-6; records 3-6 are now 1-4; the old file is rosters.dat.bak\n"},
      {{"move", "19-20", "--to", "1"},
       {19, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       "moved records 19-20 to 1-2; records 1-18 are now 3-20; the old file is rosters.dat.bak\n"},
      // Overlapping: the block moves one place down over itself.
      {{"move", "1-3", "--to", "2"},
       {4, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       "moved records 1-3 to 2-4; record 4 is now 1; the old file is rosters.dat.bak\n"},
      {{"move", "18-20", "--to", "19"},
       {},
       "rosters.dat: no record 21, the file holds 20 records\n"},
      {{"move", "20-21", "--to", "1"},
       {},
       "rosters.dat: no record 21, the file holds 20 records\n"},
      {{"swap", "1", "20"},
       {20, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 1},
       "swapped records 1 and 20; the old file is rosters.dat.bak\n"},
      {{"swap", "21", "1"}, {}, "rosters.dat: no record 21, the file holds 20 records\n"},
      {{"remove", "1-2"},
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       "removed records 1-2; records 3-20 are now 1-18; the old file is rosters.dat.bak\n"},
      {{"remove", "20"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       "removed record 20; the old file is rosters.dat.bak\n"},
      {{"remove", "1-7"},
       {},
       "rosters.dat: removing 7 would leave 13 records, fewer than the 14 the editor lists; "
       "nothing is changed (--force removes them all the same)\n"},
      {{"remove", "14-20", "--force", "--no-backup"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       "removed records 14-20\n"},
      {{"remove", "20-21"}, {}, "rosters.dat: no record 21, the file holds 20 records\n"},
      {{"add", "--records", "19-20"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 19, 20},
       "added records 21-22; the old file is rosters.dat.bak\n"},
      {{"add", "--from", "other.dat", "--records", "1"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, -1},
       "added record 21; the old file is rosters.dat.bak\n"},
      {{"add", "--from", "other.dat", "--records", "20-21"},
       {},
       "other.dat: no record 21, the file holds 20 records\n"},
      {{"copy", "--from", "other.dat", "1-2", "--to", "1"},
       Replaced(twenty, 1, {-1, -2}),
       "copied records 1-2 of other.dat over records 1-2; the old file is rosters.dat.bak\n"},
      {{"copy", "--from", "other.dat", "20", "--to", "20", "--backup=numbered"},
       Replaced(twenty, 20, {-20}),
       "copied record 20 of other.dat over record 20; the old file is rosters.dat.~1~\n"},
      // Overlapping, from the roster itself: the copies are of the records as they were.
      {{"copy", "--from", "rosters.dat", "1-5", "--to", "3", "-q"},
       Replaced(twenty, 3, {1, 2, 3, 4, 5}),
       ""},
      {{"move", "4", "--to", "4"}, twenty, "nothing changed\n"},
      {{"copy", "--from", "other.dat", "1-3", "--to", "19"},
       {},
       "rosters.dat: no record 21, the file holds 20 records\n"},
      {{"copy", "--from", "other.dat", "20-21", "--to", "1"},
       {},
       "other.dat: no record 21, the file holds 20 records\n"},
  };
  for (const ReorderCase& row : cases) {
    std::string line;
    for (const std::string& argument : row.arguments) {
      line += argument + " ";
    }
    SCOPED_TRACE(line);
    TempRoster roster(PatternRoster(20));
    std::ofstream(roster.directory() + "/other.dat", std::ios::binary) << PatternRoster(20, 1);
    const support::FileState before = StateOf(roster.path());
    const CliResult run = RunCliProgram(roster.directory(), row.arguments);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out, "");
    if (row.order.empty()) {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(StateOf(roster.path()), before);
      EXPECT_FALSE(std::filesystem::exists(roster.path() + ".bak"));
      continue;
    }
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(roster.Bytes(), InOrder(row.order));
  }
}

// A full disk, a failed read or a failed rename is one line, and the
// roster stays as it was, with no backup and no file left beside it.
TEST(RecordCommands, AFailedWriteOrReadLeavesTheRosterAsItWas) {
  const char* const failures[] = {"write-enospc", "rename-eio", "pread-eio"};
  for (const char* failure : failures) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"remove", "2"}, {"add", "--records", "1-3"}, {"undo"}}) {
      SCOPED_TRACE(std::string(failure) + " " + arguments[0]);
      TempRoster roster(PatternRoster(20));
      std::ofstream(roster.path() + ".bak", std::ios::binary) << PatternRoster(15);
      const CliResult run = RunCliProgram(roster.directory(), arguments, "",
                                          support::FailureShimEnvironment(failure));
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(roster.Bytes(), roster.original());
      EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, PatternRoster(15));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(roster.directory()),
                              std::filesystem::directory_iterator()),
                2);
    }
  }
}

// Only the items named change; every other byte, those no item shows
// included, stays as the record had it.
TEST(CopyItems, TakesTheNamedItemsAndLeavesEveryOtherByte) {
  TempRoster roster(PatternRoster(20));
  std::ofstream(roster.directory() + "/other.dat", std::ios::binary) << PatternRoster(20, 1);
  const CliResult run = RunCliProgram(
      roster.directory(),
      {"copy", "--from", "other.dat", "3-4", "--to", "19", "--items", "stamina,lastName"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::string expected = roster.original();
  for (int i = 0; i < 2; ++i) {
    const std::string source = PatternRecord(3 + i, 1);
    const std::size_t start = static_cast<std::size_t>((18 + i) * kRecordSize);
    expected[start + 45] = source[45];                 // stamina, item 34
    expected.replace(start + 72, 20, source, 72, 20);  // lastName, all 20 bytes
  }
  EXPECT_EQ(roster.Bytes(), expected);
  // The bytes no item shows are the target's own.
  for (const auto& [first, last] :
       {std::pair{28, 29}, {42, 44}, {62, 71}, {133, 138}, {172, 190}}) {
    for (int offset = first; offset <= last; ++offset) {
      EXPECT_EQ(roster.ByteAt(18 * kRecordSize + offset),
                static_cast<unsigned char>(PatternRecord(19)[static_cast<std::size_t>(offset)]));
    }
  }
}

TEST(CopyItems, RefusesAnUnknownItemBeforeOpeningAnything) {
  TempRoster roster(PatternRoster(20));
  const CliResult run = RunCliProgram(
      roster.directory(), {"copy", "--from", "rosters.dat", "1", "--to", "2", "--items", "pace"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(
      run.err,
      "halvorsquint-roster: --items: unknown item \"pace\" (see halvorsquint-roster items)\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
}

// A copy of the whole record, bytes no item shows included, not its 45 items.
TEST(AddCopies, CopiesEveryByteOfTheRecords) {
  TempRoster roster(PatternRoster(20));
  const std::string other = PatternRoster(30, 1);
  std::ofstream(roster.directory() + "/other.dat", std::ios::binary) << other;
  const CliResult run =
      RunCliProgram(roster.directory(), {"add", "--from", "other.dat", "--records", "28-30"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "added records 21-23; the old file is rosters.dat.bak\n");
  EXPECT_EQ(roster.Bytes(), roster.original() + other.substr(27 * kRecordSize));
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
}

struct NewPlayerCase {
  std::vector<std::string> arguments;
  std::string input;  // the file new.csv or new.json
  const char* inputName;
  int added;  // 0: refused, nothing written
  const char* err;
};

// New players start blank (all zero) or from a template and go through the
// batch rule, then through check.
TEST(AddNewPlayers, RowsBecomeCheckedRecordsAtTheEnd) {
  const NewPlayerCase cases[] = {
      {{"add", "new.csv"},
       "lastName,stamina\nBee,50\nDee,60\n",
       "new.csv",
       2,
       "added records 21-22; the old file is rosters.dat.bak\n"},
      {{"add", "new.json"},
       "[{\"record\":21,\"lastName\":\"Bee\",\"stamina\":50},{\"lastName\":\"Dee\",\"stamina\":"
       "60}]",
       "new.json",
       2,
       "added records 21-22; the old file is rosters.dat.bak\n"},
      {{"add", "new.csv"},
       "lastName,stamina\nBee,50\nDee,300\n",
       "new.csv",
       0,
       "new.csv:3: record 22, stamina: 300 is above 255\n"},
      {{"add", "new.csv"},
       "record,lastName\n5,Bee\n",
       "new.csv",
       0,
       "new.csv:2: record \"5\" is in the roster already; add takes new players\n"},
      {{"add", "new.csv"},
       "record,lastName\n23,Bee\n",
       "new.csv",
       0,
       "new.csv:2: record \"23\" is not the next new record, 21\n"},
      {{"add", "new.csv"},
       "lastName,pace\nBee,5\n",
       "new.csv",
       0,
       "new.csv:2: unknown column \"pace\"\n"},
      {{"add", "--count", "2", "--no-backup"}, "", "", 2, "added records 21-22\n"},
  };
  for (const NewPlayerCase& row : cases) {
    SCOPED_TRACE(row.input);
    TempRoster roster(PatternRoster(20));
    if (*row.inputName != '\0') {
      std::ofstream(roster.directory() + "/" + row.inputName, std::ios::binary) << row.input;
    }
    const support::FileState before = StateOf(roster.path());
    const CliResult run = RunCliProgram(roster.directory(), row.arguments);
    EXPECT_EQ(run.err, row.err);
    if (row.added == 0) {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(StateOf(roster.path()), before);
      continue;
    }
    ASSERT_EQ(run.exitStatus, 0);
    const std::string bytes = roster.Bytes();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>((20 + row.added) * kRecordSize));
    EXPECT_EQ(bytes.substr(0, 20 * kRecordSize), roster.original());
    std::string blank(kRecordSize, '\0');
    for (int i = 0; i < row.added; ++i) {
      std::string expected = blank;
      if (!row.input.empty()) {
        expected.replace(72, 3, i == 0 ? "Bee" : "Dee");
        expected[45] = static_cast<char>(i == 0 ? 50 : 60);
      }
      EXPECT_EQ(bytes.substr(static_cast<std::size_t>((20 + i) * kRecordSize), kRecordSize),
                expected);
    }
  }
}

// A copy of record 3 with the row's values; the demo's records pass check.
TEST(AddNewPlayers, TemplateIsACopyOfTheRecordWithTheRowsValues) {
  TempRoster roster(20);
  std::ofstream(roster.directory() + "/new.csv", std::ios::binary) << "stamina\n7\n";
  const CliResult run = RunCliProgram(roster.directory(), {"add", "--template", "3", "new.csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::string expected = roster.original().substr(2 * kRecordSize, kRecordSize);
  expected[45] = 7;
  EXPECT_EQ(roster.Bytes(), roster.original() + expected);
}

// A template that check finds fault with makes no new player.
TEST(AddNewPlayers, RefusesATemplateThatCheckFaults) {
  TempRoster roster(PatternRoster(20));
  const CliResult run = RunCliProgram(roster.directory(), {"add", "--template", "2"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("rosters.dat: record 21, "), std::string::npos) << run.err;
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(RecordCommands, DryRunPrintsTheChangeAsDiffDoesAndWritesNothing) {
  TempRoster roster(PatternRoster(20));
  const support::FileState before = StateOf(roster.path());
  const CliResult move =
      RunCliProgram(roster.directory(), {"move", "1-2", "--to", "5", "--dry-run"});
  EXPECT_EQ(move.exitStatus, 0);
  EXPECT_EQ(move.out, "records 1-2 moved to 5-6\nrecords 3-6 moved to 1-4\n");
  const CliResult remove = RunCliProgram(roster.directory(), {"remove", "19-20", "--dry-run"});
  EXPECT_EQ(remove.out, "records 19-20 only in rosters.dat\n");
  const CliResult add = RunCliProgram(roster.directory(), {"add", "--records", "1", "--dry-run"});
  EXPECT_EQ(add.out, "record 21 only in the new version\n");
  EXPECT_EQ(StateOf(roster.path()), before);
  EXPECT_FALSE(std::filesystem::exists(roster.path() + ".bak"));
}

TEST(RecordCommands, RefuseAFileWithAPartialRecord) {
  TempRoster roster(PatternRoster(20) + "abc");
  const CliResult run = RunCliProgram(roster.directory(), {"swap", "1", "2"});
  EXPECT_EQ(run.exitStatus, 2);  // a roster the command cannot work on
  EXPECT_EQ(run.err,
            "rosters.dat: 3 bytes after record 20 are not a whole record; nothing is changed\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
}

// The backup comes back, and the file it replaced becomes the backup: a
// second undo is a redo.
TEST(Undo, TwiceReturnsTheFileAndRedoes) {
  TempRoster roster(PatternRoster(20));
  ASSERT_EQ(RunCliProgram(roster.directory(), {"remove", "3"}).exitStatus, 0);
  const std::string removed = roster.Bytes();
  const CliResult dry = RunCliProgram(roster.directory(), {"undo", "--dry-run"});
  EXPECT_EQ(dry.exitStatus, 0);
  EXPECT_FALSE(dry.out.empty());
  EXPECT_EQ(roster.Bytes(), removed);

  const CliResult undo = RunCliProgram(roster.directory(), {"undo"});
  ASSERT_EQ(undo.exitStatus, 0) << undo.err;
  EXPECT_EQ(undo.out, dry.out);
  EXPECT_EQ(undo.err, "put rosters.dat.bak back; the file it replaced is now rosters.dat.bak\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, removed);

  ASSERT_EQ(RunCliProgram(roster.directory(), {"undo", "-q"}).exitStatus, 0);
  EXPECT_EQ(roster.Bytes(), removed);
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
}

TEST(Undo, RefusesWithoutABackupOrWithOneOfPartialRecords) {
  TempRoster roster(PatternRoster(20));
  const CliResult none = RunCliProgram(roster.directory(), {"undo"});
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_EQ(none.err,
            "rosters.dat: has no backup (rosters.dat.bak or rosters.dat.~N~) to put back; "
            "nothing is changed\n");
  std::ofstream(roster.path() + ".bak", std::ios::binary) << PatternRoster(2) << "x";
  const CliResult partial = RunCliProgram(roster.directory(), {"undo"});
  EXPECT_EQ(partial.exitStatus, 1);
  EXPECT_EQ(partial.err,
            "rosters.dat.bak: its 383 bytes are not whole records of 191; nothing is changed\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
}

struct DiffCase {
  const char* what;
  int records;             // of a.dat, PatternRoster
  std::vector<int> after;  // b.dat, as InOrder
  std::string lines;
};

std::vector<int> Numbers(int first, int last) {
  std::vector<int> numbers;
  for (int number = first; number <= last; ++number) {
    numbers.push_back(number);
  }
  return numbers;
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records that shifted whole are one line a run, not a line per item.
TEST(DiffMoves, ShiftedRecordsAreOneLineARun) {
  const DiffCase cases[] = {
      {"one removed", 20, Joined(Numbers(1, 10), Numbers(12, 20)),
       "records 12-20 moved to 11-19\nrecord 11 only in a.dat\n"},
      {"two moved down", 20, Joined(Joined(Numbers(3, 6), {1, 2}), Numbers(7, 20)),
       "records 3-6 moved to 1-4\nrecords 1-2 moved to 5-6\n"},
      {"one put in front", 20, Joined({-1}, Numbers(1, 20)),
       "records 1-20 moved to 2-21\nrecord 1 only in b.dat\n"},
      {"one added at the end", 20, Joined(Numbers(1, 20), {-1}), "record 21 only in b.dat\n"},
      {"more removed than the look-ahead", 100, Numbers(41, 100),
       "records 41-100 moved to 1-60\nrecords 1-40 only in a.dat\n"},
  };
  for (const DiffCase& row : cases) {
    SCOPED_TRACE(row.what);
    TempRoster roster(PatternRoster(row.records));
    std::ofstream(roster.directory() + "/a.dat", std::ios::binary) << PatternRoster(row.records);
    std::ofstream(roster.directory() + "/b.dat", std::ios::binary) << InOrder(row.after);
    const CliResult run = RunCliProgram(roster.directory(), {"diff", "a.dat", "b.dat"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, row.lines);
  }
}

TEST(DiffMoves, JsonNamesTheRunsAsArrays) {
  TempRoster roster(PatternRoster(20));
  ASSERT_EQ(RunCliProgram(roster.directory(), {"remove", "11", "--backup=numbered"}).exitStatus, 0);
  const CliResult run = RunCliProgram(
      roster.directory(), {"diff", "--format", "json", "rosters.dat.~1~", "rosters.dat"});
  EXPECT_EQ(run.out,
            "[\n{\"records\":[12,20],\"movedTo\":[11,19]},\n"
            "{\"records\":[11,11],\"onlyIn\":\"rosters.dat.~1~\"}\n]\n");
}

// A record that shifted and changed: its move, then its items under its new number.
TEST(DiffMoves, AChangedRecordAmongShiftedOnesIsNamedWithItsMove) {
  TempRoster roster(PatternRoster(20));
  std::string after = InOrder(Numbers(2, 20));
  after[8 * kRecordSize + 45] = 7;  // stamina, item 34, of what was record 10
  std::ofstream(roster.directory() + "/b.dat", std::ios::binary) << after;
  const CliResult run = RunCliProgram(roster.directory(), {"diff", "rosters.dat", "b.dat"});
  EXPECT_EQ(run.out,
            "records 2-9 moved to 1-8\nrecord 10 moved to 9\nrecord 9 stamina: 104 -> 7\n"
            "records 11-20 moved to 10-19\nrecord 1 only in rosters.dat\n");
}

}  // namespace
