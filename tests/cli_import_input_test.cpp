// What an import meets from spreadsheets and from input of any size, run as
// a person runs the built halvorsquint-roster: leftovers a spreadsheet
// saves, JSON known by its first character, the byte-order mark and the
// codes' words of export, the line that tells what changed, and inputs too
// large or endless for a roster, refused in a few lines with bounded memory.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::RunCliProgram;
using support::StateOf;
using support::TempRoster;

constexpr int kRecordSize = 191;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(ImportFromASpreadsheet, SkipsEmptyRowsAndEmptyColumnsWithoutAName) {
  TempRoster roster;
  WriteFile(roster.directory() + "/in.csv",
            "record,stamina,,\r\n"
            ",,,\r\n"
            "2,77,,\r\n"
            " , ,\t,\r\n"
            "3,78,,\r\n"
            "4,79\r\n");  // as spreadsheets end a row: at its last value
  CliResult run = RunCliProgram(roster.directory(), {"import", "in.csv"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "3 items changed in 3 records; the old file is rosters.dat.bak\n");
  EXPECT_EQ(roster.ByteAt(kRecordSize + 45), 77);
  EXPECT_EQ(roster.ByteAt(2 * kRecordSize + 45), 78);
  EXPECT_EQ(roster.ByteAt(3 * kRecordSize + 45), 79);

  // A value in a column without a name is no leftover.
  WriteFile(roster.directory() + "/in.csv", "record,stamina,\n2,50,\n3,51,x\n");
  const std::string before = roster.Bytes();
  run = RunCliProgram(roster.directory(), {"import", "in.csv"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "in.csv:3: \"x\" stands in a column without a name\n");
  EXPECT_EQ(roster.Bytes(), before);
}

TEST(ImportFromASpreadsheet, UnknownColumnIsReportedOnTheHeaderLine) {
  TempRoster roster;
  for (const char* input : {"record,stamina,bogus\n", "record,stamina,bogus\n1,5,x\n2,6,y\n"}) {
    SCOPED_TRACE(input);
    WriteFile(roster.directory() + "/in.csv", input);
    const CliResult run = RunCliProgram(roster.directory(), {"import", "in.csv"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "in.csv:1: unknown column \"bogus\"\n");
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

// Export with --bom and --words, through a pipe and back, without --format:
// nothing changes; a change made on the way is what lands.
TEST(ImportFromASpreadsheet, ExportFormsComeBackAndJsonIsKnownByItsFirstCharacter) {
  TempRoster roster;
  struct Case {
    std::vector<std::string> exportArguments;
    const char* starts;
  };
  const Case cases[] = {
      {{"export", "--bom"}, "\xEF\xBB\xBFrecord,firstName,"},
      {{"export", "--words"}, "record,"},
      {{"export", "--format", "json"}, "[\n{\"record\":1,"},
      {{"export", "--format", "json", "--words", "--bom"}, "\xEF\xBB\xBF[\n{\"record\":1,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportArguments.back());
    const CliResult exported = RunCliProgram(roster.directory(), c.exportArguments);
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    EXPECT_EQ(exported.out.rfind(c.starts, 0), 0u) << exported.out.substr(0, 40);
    const CliResult back = RunCliProgram(roster.directory(), {"import", "-"}, exported.out);
    EXPECT_EQ(back.exitStatus, 0) << back.err;
    EXPECT_EQ(back.err, "nothing changed\n");
    EXPECT_EQ(roster.Bytes(), roster.original());
  }

  // The words as the sheet shows them, in both formats.
  std::string bytes = roster.original();
  bytes[33] = 4;  // item 24: PG
  bytes[39] = 3;  // item 29: White
  bytes[41] = 1;  // item 30: Left
  TempRoster coded(bytes);
  const std::string csv = RunCliProgram(coded.directory(), {"export", "--words"}).out;
  EXPECT_NE(csv.find(",PG,"), std::string::npos);
  EXPECT_NE(csv.find(",White,"), std::string::npos);
  EXPECT_NE(csv.find(",Left,"), std::string::npos);
  const std::string json =
      RunCliProgram(coded.directory(), {"export", "--format", "json", "--words"}).out;
  EXPECT_NE(json.find("\"position\":\"PG\""), std::string::npos);
  EXPECT_NE(json.find("\"hand\":\"Left\""), std::string::npos);

  // A JSON change on standard input, without --format.
  std::string changed = RunCliProgram(roster.directory(), {"export", "--format", "json"}).out;
  const std::size_t stamina = changed.find("\"stamina\":");
  changed.replace(stamina, changed.find(',', stamina) - stamina, "\"stamina\":7");
  const CliResult run = RunCliProgram(roster.directory(), {"import", "--no-backup", "-"}, changed);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "1 item changed in 1 record\n");
  EXPECT_EQ(roster.ByteAt(45), 7);
}

TEST(ImportSummary, SaysWhatChangedUnlessQuiet) {
  TempRoster roster;
  WriteFile(roster.directory() + "/in.csv", "record,stamina,speed\n1,1,2\n2,3,4\n5,5,6\n");
  CliResult run = RunCliProgram(roster.directory(), {"import", "-q", "in.csv"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(roster.ByteAt(57), 2);
  WriteFile(roster.directory() + "/in.csv", "record,stamina,speed\n1,9,2\n2,3,9\n5,9,9\n");
  run = RunCliProgram(roster.directory(), {"import", "in.csv"});
  EXPECT_EQ(run.err, "4 items changed in 3 records; the old file is rosters.dat.bak\n");
  run = RunCliProgram(roster.directory(), {"import", "--dry-run", "in.csv"});
  EXPECT_EQ(run.err, "");  // a dry run changes nothing and prints the changes, as diff does
  EXPECT_EQ(run.out, "");
}

// The column names of a header, "c1" to "c100000".
std::string ManyNames(const char* before, const char* after, int count) {
  std::string names;
  for (int i = 1; i <= count; ++i) {
    names += before + std::to_string(i) + after;
  }
  return names;
}

TEST(ImportOfAnyInput, TooManyOrTooLongPartsAreRefusedInAFewLines) {
  TempRoster roster;
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;  // the first and the last
  };
  const std::string cell(50 << 20, 'a');
  const Case cases[] = {
      {"a header of 100,000 unknown columns",
       "record" + ManyNames(",c", "", 100'000) + "\n",
       {"standard input:1: unknown column \"c1\"", "... and 99980 more"}},
      {"an object of 100,000 unknown keys",
       "[{\"record\":1" + ManyNames(",\"", "\":0", 100'000) + "}]",
       {"standard input:1: unknown column \"1\"", "... and 99980 more"}},
      {"a cell of 50 MB",
       "record,firstName\n1," + cell + "\n",
       {"standard input:2: a row longer than 1 MiB"}},
      {"a JSON text of 50 MB",
       "[\n{\"record\":1,\"firstName\":\"" + cell + "\"}]",
       {"standard input:2: an element longer than 1 MiB"}},
      {"a value of 50 MB in a short object",
       "record,lastName\n1," + cell.substr(0, 1000) + "\n",
       {"standard input:2: record 1, lastName: \"" + std::string(40, 'a') +
        "\"... (1000 bytes) is longer than 19 characters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult run = RunCliProgram(roster.directory(), {"import", "-"}, c.input);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), c.lines.size() == 1 ? 1u : 21u) << run.err.substr(0, 300);
    EXPECT_EQ(lines.front(), c.lines.front());
    EXPECT_EQ(lines.back(), c.lines.back());
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

// Endless input from /dev/zero, with the memory of the process limited to
// 256 MiB: one line and status 1, no running out of memory.
TEST(ImportOfAnyInput, EndlessInputEndsInOneLineWithinAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  TempRoster roster;
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const CliResult run = support::RunBuiltProgram(
        "/bin/sh", roster.directory(),
        {"-c",
         std::string("ulimit -v 262144 && exec \"$0\" import --format ") + format + " - </dev/zero",
         support::RosterProgramPath()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("standard input:1: ", 0), 0u) << run.err;
    EXPECT_EQ(roster.Bytes(), roster.original());
    EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);
  }
}

// Under any limit of its memory, import and the export of lines either do
// their work or end with one line naming memory and status 2, the roster
// as it was.
TEST(ImportOfAnyInput, RunningOutOfMemoryIsOneLineAndLeavesTheRosterWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  TempRoster roster(20'000);
  std::string changed = "record,stamina\n";
  for (int record = 1; record <= 20'000; record += 50) {
    changed += std::to_string(record) + ",77\n";
  }
  for (const int megabytes : {20, 40, 60, 80, 150}) {
    for (const char* command : {"import -q --no-backup -", "export --format lines -o out.txt"}) {
      SCOPED_TRACE(std::to_string(megabytes) + " MB, " + command);
      roster.Rewrite(roster.original());
      const CliResult run = support::RunBuiltProgram(
          "/bin/sh", roster.directory(),
          {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$0\" " + command,
           support::RosterProgramPath()},
          changed);
      ASSERT_TRUE(run.finished);
      if (run.exitStatus == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(std::string(command).starts_with("export") || roster.ByteAt(45) == 77);
        continue;
      }
      EXPECT_EQ(run.exitStatus, 2);
      EXPECT_EQ(run.err, "halvorsquint-roster: out of memory; nothing is changed\n");
      EXPECT_EQ(roster.Bytes(), roster.original());
    }
  }
}

}  // namespace
