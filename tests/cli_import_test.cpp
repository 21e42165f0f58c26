#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "store/roster_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using namespace std::string_view_literals;
using support::CliResult;
using support::FileState;
using support::Put;
using support::RunCommand;
using support::StateOf;
using support::TempRoster;

constexpr int kRecordSize = 191;

// Three records; the first holds the values the limits below depend on.
std::string BaseRoster() {
  // Unset bytes are zero, so items such as threesMade and personalFouls start at 0. The weight
  // byte 0x64 is 100 and shows as 200 pounds, since 100 is added to what is stored.
  std::string record(kRecordSize, '\0');
  Put(record, 0, "\x64\x00"sv);              // item 9, FGA: 100
  Put(record, 30, "\x0A"sv);                 // item 7, games: 10
  Put(record, 35, "\x64"sv);                 // item 26: 200 pounds
  Put(record, 62, std::string(10, '\xAB'));  // bytes the game keeps to itself
  Put(record, 72, "Brink"sv);
  Put(record, 92, "Ivo"sv);
  // These nine bytes fill the date field from 139 up to 148. The XY behind the zero byte must
  // survive an import, which shows whether a shorter date overwrites more than its own text and
  // end.
  Put(record, 139, "1/2/70\0XY"sv);
  std::string roster = record + record + record;
  // Record 2 is now called "Jvo", so a change that lands in the wrong record can be noticed.
  roster[kRecordSize + 92] = 'J';
  return roster;
}

struct Change {
  // Record 1 starts the file, so this is also the offset in the whole file.
  int offset = -1;  // in record 1; -1 ends the list
  std::string_view bytes;
};

// A case with no error text is an accepted one, and its changes are then the complete list: a byte
// that differs without being listed fails the test.
struct ImportCase {
  std::string_view input;  // JSON when it starts with "[" or "{", else CSV
  // Accepted: the bytes that change. Refused: every line on standard error
  // after "standard input:", a final "..." standing for any rest of a line.
  std::string_view errors;
  // Entries must be filled from the front, because the test takes an unused first entry to mean
  // that nothing is written and no backup appears.
  Change changes[3] = {};
};

// The first name as stored: ü is the one byte 0x81 of code page 437, and zeros fill the rest of
// the 20-byte field so that nothing of the old name is left.
constexpr std::string_view kPaddedName = "J\x81rgen\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv;

const ImportCase kImportCases[] = {
    // Each limit at its edge, and one past it.
    {"record,weightPounds\n1,355\n", "", {{35, "\xFF"sv}}},
    {"record,weightPounds\n1,100\n", "", {{35, "\x00"sv}}},
    {"record,weightPounds\n1, +215 \n", "", {{35, "\x73"sv}}},
    {"record,weightPounds\n1,356\n", "2: record 1, weightPounds: 356 is above 355"},
    {"record,weightPounds\n1,99\n", "2: record 1, weightPounds: 99 is below 100"},
    {"record,heightInches\n1,255\n", "", {{34, "\xFF"sv}}},
    {"record,heightInches\n1,256\n", "2: record 1, heightInches: 256 is above 255"},
    {"record,heightInches\n1,-1\n", "2: record 1, heightInches: -1 is below 0"},
    {"record,fgAttempted\n1,32767\n", "", {{0, "\xFF\x7F"sv}}},
    {"record,fgMade,fgAttempted\n1,-32768,-32768\n", "", {{0, "\x00\x80\x00\x80"sv}}},
    // The editor stores the low bits of 60000; a batch stores only what the
    // sheet shows back.
    {"record,fgAttempted\n1,32768\n", "2: record 1, fgAttempted: 32768 is above 32767"},
    {"record,fgAttempted\n1,60000\n", "2: record 1, fgAttempted: 60000 is above 32767"},
    {"record,fgAttempted\n1,-32769\n", "2: record 1, fgAttempted: -32769 is below -32768"},
    {"record,minutes\n1,9999\n", "", {{26, "\x0F\x27"sv}}},
    {"record,minutes\n1,10000\n", "2: record 1, minutes: 10000 is above 9999"},
    {"record,collegeId\n1,-32768\n", "", {{37, "\x00\x80"sv}}},
    {"record,collegeId\n1,32768\n", "2: record 1, collegeId: 32768 is above 32767"},
    {"record,stamina\n1,255\n", "", {{45, "\xFF"sv}}},
    {"record,stamina\n1,256\n", "2: record 1, stamina: 256 is above 255"},
    {"record,skinColor\n1,4\n", "2: record 1, skinColor: 4 is above 3"},
    // Limits that name another field take it after the whole row.
    {"record,fgMade\n1,100\n", "", {{2, "\x64\x00"sv}}},
    {"record,fgMade\n1,101\n", "2: record 1, fgMade: 101 is above 100 (fgAttempted)"},
    {"record,fgAttempted,fgMade\n1,200,150\n", "", {{0, "\xC8\x00\x96\x00"sv}}},
    {"record,fgMade,fgAttempted\n1,60,50\n", "2: record 1, fgMade: 60 is above 50 (fgAttempted)"},
    {"record,fgMade,fgAttempted\n1,0,0\n", "", {{0, "\x00\x00"sv}}},
    {"record,threesMade,threesAttempted\n1,0,-1\n",
     "2: record 1, threesAttempted: -1 is below threesMade (0)"},
    {"record,fgMade\n1,-1\n", "", {{2, "\xFF\xFF"sv}}},
    {"record,gamesPlayed\n1,9\n", "", {{30, "\x09"sv}}},
    {"record,personalFouls\n1,61\n",
     "2: record 1, personalFouls: 61 is above 60 (6 times gamesPlayed)"},
    {"record,personalFouls,gamesPlayed\n1,61,11\n", "", {{18, "\x3D\x00"sv}, {30, "\x0B"sv}}},
    {"record,disqualifications\n1,10\n", "", {{31, "\x0A"sv}}},
    {"record,gamesPlayed,disqualifications\n1,5,6\n",
     "2: record 1, disqualifications: 6 is above 5 (gamesPlayed)"},
    // Codes as the sheet's words, in any case.
    {"record,skinColor,position,hand\n1,white,Pg,LEFT\n",
     "",
     {{39, "\x03"sv}, {33, "\x04"sv}, {41, "\x01"sv}}},
    {"record,skinColor\n1,Purple\n",
     "2: record 1, skinColor: \"Purple\" is neither a number nor one of Brown, Black, Bright, "
     "White"},
    // Numbers that are not.
    {"record,weightPounds\n1,abc\n", "2: record 1, weightPounds: \"abc\" is not a whole number"},
    {"record,weightPounds\n1,\n",
     "2: record 1, weightPounds: empty; give a number or leave the column out"},
    {"record,stamina,position\n1, ,\t\n",
     "2: record 1, stamina: empty; give a number or leave the column out\n"
     "2: record 1, position: empty; give a number or leave the column out"},
    {"record,weightPounds\n1,2 15\n", "2: record 1, weightPounds: \"2 15\" is not a whole number"},
    {"record,weightPounds\n1,99999999999999999999\n",
     "2: record 1, weightPounds: 99999999999999999999 is above 355"},
    // Texts: padded or terminated as the editors write them.
    {"record,firstName\n1,Jürgen\n", "", {{92, kPaddedName}}},
    // The export shows control bytes as the code page's pictures; a new
    // text may not hold them, as check reports them.
    {"record,nickname\n1,\"\u2665 Ace\"\n",
     "2: record 1, nickname: \"\u2665 Ace\" holds the control byte 0x03 (\u2665)"},
    {"record,firstName\n1,ABCDEFGHIJKLMNOPQRS\n", "", {{92, "ABCDEFGHIJKLMNOPQRS\0"sv}}},
    {"record,birthDate\n1,9/9\n", "", {{139, "9/9\0"sv}}},
    {"record,birthPlace\n1,\"Oslo, Norway\"\n",
     "",
     {{148, "Oslo, Norway\0\0\0\0\0\0\0\0\0\0\0\0"sv}}},
    {"record,firstName\n1,ABCDEFGHIJKLMNOPQRST\n",
     "2: record 1, firstName: \"ABCDEFGHIJKLMNOPQRST\" is longer than 19 characters"},
    {"record,nickname\n1,ABCDEFGHIJKLMNOPQRSTU\n",
     "2: record 1, nickname: \"ABCDEFGHIJKLMNOPQRSTU\" is longer than 20 characters"},
    // Dates as spreadsheets rewrite them: the day the field holds (1/2/70)
    // is no change, another day is stored in the sheet's form whatever the
    // length of the form given, and three numbers that name no day are
    // refused.
    {"record,birthDate\n1,1970-01-02\n", ""},
    {"record,birthDate\n1,1/2/1970\n", ""},
    {"record,birthDate\n1,02.01.1970\n", ""},
    {"record,birthDate\n1,2.1.70\n", ""},
    {"record,birthDate\n1,1970-02-01\n", "", {{139, "2/1/70\0"sv}}},
    {"record,birthDate\n1,3/7/1971\n", "", {{139, "3/7/71\0"sv}}},
    {"record,birthDate\n1,12/31/1999\n", "", {{139, "12/31/99\0"sv}}},
    {"record,birthDate\n1,2.2.70\n", "", {{139, "2/2/70\0"sv}}},
    {"record,birthDate\n1,1970-13-01\n",
     "2: record 1, birthDate: \"1970-13-01\" is no day; write month/day/year as 12/31/99"},
    {"record,birthDate\n1,2/30/70\n",
     "2: record 1, birthDate: \"2/30/70\" is no day; write month/day/year as 12/31/99"},
    {"record,firstName\n1,João\n",
     "2: record 1, firstName: \"João\" holds U+00E3, which code page 437 does not have"},
    {"record,firstName\n1,Jo\x07\n",
     "2: record 1, firstName: \"Jo\\u0007\" holds control character U+0007"},
    {"record,firstName\n1,\"Jo\nhn\"\n",
     "2: record 1, firstName: \"Jo\\nhn\" holds control character U+000A"},
    {"record,firstName\n1,J\xC3(\n",
     "2: \"J\xEF\xBF\xBD(\" is not UTF-8 (byte 0xC3); save it as \"CSV UTF-8\", or pass --encoding "
     "cp1252"},
    // Columns in any order; the value the file already shows is no change.
    {"weightPounds,record,lastName\n250,1,Brink\n", "", {{35, "\x96"sv}}},
    // Rows that do not fit the file, and all or nothing.
    {"record,weight\n1,200\n", "1: unknown column \"weight\""},  // on the header's line
    {"record,stamina\n0,5\n", "2: no record 0, the file holds 3 records"},
    {"record,stamina\n4,5\n", "2: no record 4, the file holds 3 records"},
    {"record,stamina\nx,5\n", "2: record \"x\" is not a record number"},
    {"record,stamina\n1,5\n1,6\n", "3: record 1 twice (first on line 2)"},
    {"record,stamina\n1,5\n2,300\n", "3: record 2, stamina: 300 is above 255"},
    {"record,stamina,weightPounds\n1,300,400\n",
     "2: record 1, stamina: 300 is above 255\n2: record 1, weightPounds: 400 is above 355"},
    // CSV that cannot be taken apart.
    {"", "1: no header row"},
    {"stamina\n5\n", "1: no column \"record\"; the header has: stamina"},
    {"Rec;Stamina\n2;5\n", "1: no column \"record\"; the header has: Rec;Stamina"},
    // Names in another letter case, as spreadsheets capitalise a header.
    {"Record;Stamina;WEIGHTPOUNDS\n1;5;250\n", "", {{45, "\x05"sv}, {35, "\x96"sv}}},
    {"record,stamina,stamina\n1,5,6\n", "1: column \"stamina\" twice"},
    {"record,stamina\n1,5,6\n", "2: 3 fields, but the header row has 2"},
    {"record,stamina\n1\n", "2: 1 field, but the header row has 2"},
    {"record,firstName\n1,\"Ivo\n", "2: a quote that is never closed"},
    // As spreadsheets save it: the separator named on a line of its own, and
    // "Unicode text", which is UTF-16.
    {"sep=;\nrecord;stamina\n1;5\n", "", {{45, "\x05"sv}}},
    {"sep=\t\r\nrecord\tstamina\r\n1\t5\r\n", "", {{45, "\x05"sv}}},
    {"sep=;\nrecord,stamina\n1,5\n", "2: no column \"record\"; the header has: record,stamina"},
    {"sep=|\nrecord|stamina\n1|5\n", "1: no column \"record\"; the header has: sep=|"},
    // A spreadsheet's plain "CSV", in Windows' code page: the byte 0xE9 is
    // é there. The header is read before the rows.
    {"record,firstName\n1,Jos\xE9\n",
     "2: \"Jos\xEF\xBF\xBD\" is not UTF-8 (byte 0xE9); save it as \"CSV UTF-8\", or pass "
     "--encoding "
     "cp1252"},
    {"record,firstN\xE4me\n1,Ivo\n",
     "1: \"firstN\xEF\xBF\xBDme\" is not UTF-8 (byte 0xE4); save it as \"CSV UTF-8\", or pass "
     "--encoding cp1252"},
    {"\xFF\xFEr\0e\0c\0o\0r\0d\0"sv,
     "1: the text is UTF-16; save it as UTF-8 (a spreadsheet's \"CSV UTF-8\")"},
    // JSON: numbers or texts as values.
    {R"([{"record":1,"weightPounds":250,"nickname":"Ace"}])",
     "",
     {{35, "\x96"sv}, {112, "Ace\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv}}},
    {R"([{"record":"1","jerseyNumber":"7"}])", "", {{32, "\x07"sv}}},
    {"[\n{\"record\":1},\n{\"record\":2,\n\"weightPounds\":400}\n]",
     "3: record 2, weightPounds: 400 is above 355"},
    {R"([{"record":1,"stamina":5.5}])", "1: record 1, stamina: \"5.5\" is not a whole number"},
    {"{}", "1: the input is not an array of objects"},
    {"[1]", "1: an element of the array is not an object"},
    {R"([{"record":1,"stamina":[5]}])", "1: the value of \"stamina\" is an array"},
    {R"([{"record":1,"stamina":true}])",
     "1: the value of \"stamina\" is neither a number nor a text"},
    {R"([{"stamina":5}])", "1: an object without \"record\""},
    {R"([{"record":1,"stamina":5,"stamina":6}])", "1: \"stamina\" twice in one object"},
    {"[{\"record\":1,\n\"stamina\":5}", "2: not valid JSON: ..."},
    // What the parser read last is told from the line it fails on, and only
    // its end.
    {"[\n{\"record\":1},\n{\"record\":2},\n!\n]",
     "4: not valid JSON: syntax error while parsing value - invalid literal; last read: '!'"},
    {"[{\"record\":1,\"nickname\":\"0123456789012345678901234567890123456789\x01\"}]",
     "1: not valid JSON: syntax error while parsing value - invalid string: control character "
     "U+0001 (SOH) must be escaped to \\u0001; last read: "
     "'...89012345678901234567890123456789<U+0001>'"},
};

// The empty input is tested first because front() may not be called on an empty view; it counts as
// CSV and must give the missing header error. The table's case "{}" has to come out as JSON to
// reach the error about an array.
bool IsJson(std::string_view input) {
  return input.empty() ? false : input.front() == '[' || input.front() == '{';
}

// Puts the input's name before each line of a case. "2: a\n2: b" becomes "standard input:2: a" and
// "standard input:2: b", both ended by a line feed.
std::string ExpectedErrors(std::string_view errors) {
  std::string expected;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    // The last line of a case has no line feed, so it runs to the end of the text. Without this,
    // end + 1 would wrap round to 0 and the loop would start over.
    end = end == std::string_view::npos ? errors.size() : end;
    expected += "standard input:";
    expected += errors.substr(start, end - start);
    expected += '\n';
    start = end + 1;
  }
  return expected;
}

CliResult ImportText(const std::string& path, std::string_view input, formats::InputFormat format,
                     bool dryRun = false) {
  return RunCommand(
      [&](const cli::Streams& streams) {
        return cli::RunImport({path, "-", format, dryRun, store::BackupControl::kSimple, true},
                              streams);
      },
      input);
}

TEST(Import, AcceptsEachValueWithinItsLimitsAndRefusesTheRestWritingNothing) {
  for (const ImportCase& c : kImportCases) {
    SCOPED_TRACE(testing::Message() << "input: " << c.input);
    const bool json = IsJson(c.input);
    TempRoster roster(BaseRoster());
    const FileState before = StateOf(roster.path());
    const CliResult run = ImportText(
        roster.path(), c.input, json ? formats::InputFormat::kJson : formats::InputFormat::kCsv);
    if (c.errors.empty()) {
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.err, "");
      std::string expected = roster.original();
      for (const Change& change : c.changes) {
        if (change.offset >= 0) {
          Put(expected, static_cast<std::size_t>(change.offset), change.bytes);
        }
      }
      EXPECT_EQ(roster.Bytes(), expected);
      if (c.changes[0].offset < 0) {
        EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);  // nothing to write
      } else {
        EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
      }
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1);
    const std::string expected = ExpectedErrors(c.errors);
    if (expected.ends_with("...\n")) {
      EXPECT_EQ(run.err.substr(0, expected.size() - 4), expected.substr(0, expected.size() - 4));
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(run.err, expected);
    }
    EXPECT_TRUE(StateOf(roster.path()) == before);
    EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);
  }
}

TEST(ImportAndSet, KeepALimitBrokenInTheFileButBreakNoneTheyTouch) {
  std::string bytes = BaseRoster();
  Put(bytes, 2, "\x3A\x03"sv);  // item 10, FGM: 826, above the 100 of item 9
  TempRoster roster(bytes);
  // The exported row comes back with one change that leaves the limit alone.
  CliResult run = ImportText(roster.path(), "record,fgMade,fgAttempted,stamina\n1,826,100,50\n",
                             formats::InputFormat::kCsv);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  Put(bytes, 45, "\x32"sv);
  EXPECT_EQ(roster.Bytes(), bytes);

  run = ImportText(roster.path(), "record,fgMade,fgAttempted\n1,826,200\n",
                   formats::InputFormat::kCsv);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "standard input:2: record 1, fgAttempted: 200 is below fgMade (826)\n");
  run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunSet(roster.path(), 1, {"fgAttempted=10"}, store::BackupControl::kSimple,
                       streams);
  });
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, roster.path() + ": record 1, fgAttempted: 10 is below fgMade (826)\n");
  EXPECT_EQ(roster.Bytes(), bytes);
}

TEST(Import, DryRunPrintsTheChangesAsDiffDoesAndWritesNothing) {
  TempRoster roster(BaseRoster());
  const FileState before = StateOf(roster.path());
  const CliResult run =
      ImportText(roster.path(), "record,weightPounds,firstName\n2,220,Iwo\n1,200,Ivo\n",
                 formats::InputFormat::kCsv, true);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "record 2 firstName: \"Jvo\" -> \"Iwo\"\nrecord 2 weightPounds: 200 -> 220\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(StateOf(roster.path()) == before);
}

TEST(Import, WithoutBackupKeepsNoOldFile) {
  TempRoster roster(BaseRoster());
  const CliResult run = RunCommand(
      [&](const cli::Streams& streams) {
        return cli::RunImport(
            {roster.path(), "-", formats::InputFormat::kCsv, false, store::BackupControl::kNone},
            streams);
      },
      "record,stamina\n3,9\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(roster.ByteAt(2 * kRecordSize + 45), 9);
  EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);
}

TEST(Import, NewVersionKeepsAPartialRecordAtTheEnd) {
  TempRoster roster(BaseRoster() + "partial");
  const CliResult run =
      ImportText(roster.path(), "record,stamina\n3,9\n", formats::InputFormat::kCsv);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::string expected = roster.original();
  expected[2 * kRecordSize + 45] = 9;
  EXPECT_EQ(roster.Bytes(), expected);
  const CliResult beyond =
      ImportText(roster.path(), "record,stamina\n4,9\n", formats::InputFormat::kCsv);
  EXPECT_EQ(beyond.exitStatus, 1);
  EXPECT_EQ(beyond.err, "standard input:2: no record 4, the file holds 3 records\n");
}

// --encoding: the bytes of a code page, put into UTF-8 before the CSV is
// read, stored as the game's code page 437 holds them.
TEST(Import, ReadsAnInputInTheCodePageItsEncodingNames) {
  struct Case {
    formats::InputEncoding encoding;
    std::string_view input;
    std::string_view stored;  // firstName's bytes; empty when refused
    std::string_view err;
  };
  const Case cases[] = {
      {formats::InputEncoding::kCp1252, "record,firstName\r\n1,Jos\xE9\r\n", "Jos\x82\0"sv, ""},
      {formats::InputEncoding::kCp1252,
       "Record;FirstName\r\n1;\x93"
       "Ace\x94\r\n",
       "",
       "standard input:2: record 1, firstName: \"\u201cAce\u201d\" holds U+201C, which code page "
       "437 does not have\n"},
      {formats::InputEncoding::kCp437, "record,firstName\n1,\x8Evo\n", "\x8Evo\0"sv, ""},
      {formats::InputEncoding::kUtf8, "record,firstName\n1,\xC3\x84vo\n", "\x8Evo\0"sv, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempRoster roster(BaseRoster());
    const CliResult run = RunCommand(
        [&](const cli::Streams& streams) {
          return cli::RunImport({roster.path(), "-", formats::InputFormat::kCsv, false,
                                 store::BackupControl::kNone, true, c.encoding},
                                streams);
        },
        c.input);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exitStatus, c.stored.empty() ? 1 : 0);
    std::string expected = roster.original();
    if (!c.stored.empty()) {
      Put(expected, 92, c.stored);
    }
    EXPECT_EQ(roster.Bytes(), expected);
  }
}

TEST(Import, InputFileThatCannotBeReadIsOneError) {
  TempRoster roster(BaseRoster());
  const CliResult run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunImport({roster.path(), roster.directory() + "/missing.csv",
                           formats::InputFormat::kCsv, false, store::BackupControl::kSimple},
                          streams);
  });
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err,
            roster.directory() + "/missing.csv: cannot be read: No such file or directory\n");
}

TEST(Set, ChecksEveryAssignmentFirstAndWritesNothingWhenOneIsRefused) {
  TempRoster roster(BaseRoster());
  const FileState before = StateOf(roster.path());
  const auto set = [&](std::vector<std::string> assignments) {
    return RunCommand([&](const cli::Streams& streams) {
      return cli::RunSet(roster.path(), 2, assignments, store::BackupControl::kSimple, streams);
    });
  };
  CliResult run = set({"stamina=50", "26=400"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, roster.path() + ": record 2, weightPounds: 400 is above 355\n");
  // An assignment that is no assignment is a wrong command line.
  run = set({"stamina=50", "stamina=51"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "halvorsquint-roster: set: stamina is given twice\n");
  run = set({"stamina"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err,
            "halvorsquint-roster: set: \"stamina\" is not NAME=VALUE with an item's name\n");
  run = set({"stamina= ", "firstName="});  // a name may be emptied, a number not
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "halvorsquint-roster: set: stamina: empty value\n");
  EXPECT_TRUE(StateOf(roster.path()) == before);

  run = set({"stamina=50", "26=220", "firstName=Iwo"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::string expected = roster.original();
  Put(expected, kRecordSize + 45, "\x32"sv);
  Put(expected, kRecordSize + 35, "\x78"sv);
  Put(expected, kRecordSize + 92, "Iwo"sv);
  EXPECT_EQ(roster.Bytes(), expected);
}

// The locks of other programs: flock is held per open file description, so
// a second opening of the file in this process stands for another program.
// The kind of lock tells who holds it: the shared one the editor or serve,
// the exclusive one a command that replaces the file.
TEST(ImportAndSet, RefuseWhileAnotherProgramHoldsTheLockAndSayWhoHoldsIt) {
  TempRoster roster(BaseRoster());
  const FileState before = StateOf(roster.path());
  const std::string byEditor =
      ": the editor or serve has it open; nothing is changed, end the editor or use serve's page "
      "(or stop serve) and try again\n";
  const std::string byCommand =
      ": another command is replacing it; nothing is changed, try again once it has ended\n";
  for (const store::LockKind kind : {store::LockKind::kShared, store::LockKind::kExclusive}) {
    const std::string said = kind == store::LockKind::kShared ? byEditor : byCommand;
    SCOPED_TRACE(said);
    std::optional<store::RosterFile> other = store::OpenRosterFile(roster.path(), nullptr);
    ASSERT_TRUE(other && other->TryLock(kind));
    CliResult run = ImportText(roster.path(), "record,stamina\n1,5\n", formats::InputFormat::kCsv);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, roster.path() + said);
    run = RunCommand([&](const cli::Streams& streams) {
      return cli::RunSet(roster.path(), 1, {"stamina=5"}, store::BackupControl::kSimple, streams);
    });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, roster.path() + said);
    // The built program, in a process of its own.
    run = support::RunCliProgram(roster.directory(), {"set", "1", "stamina=5"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "rosters.dat" + said);
    EXPECT_TRUE(StateOf(roster.path()) == before);
  }
  const CliResult run = support::RunCliProgram(roster.directory(), {"set", "1", "stamina=5"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(roster.ByteAt(45), 5);
}

// Also where the disk is found full while the input is still read, which
// ends the reading: the rows it cut short are no refusal.
TEST(Import, FullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  constexpr int kRecords = 20'000;
  std::string many = "record,stamina\n";
  for (int record = 1; record <= kRecords; ++record) {
    many += std::to_string(record) + ",5\n";
  }
  const std::string inputs[] = {"record,stamina\n1,5\n", many};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.size());
    std::string bytes;
    for (int record = 0; record < kRecords; ++record) {
      bytes += BaseRoster();
    }
    TempRoster roster(bytes);
    const FileState before = StateOf(roster.path());
    const CliResult run = support::RunCliProgram(roster.directory(), {"import", "-"}, input,
                                                 support::FailureShimEnvironment("write-enospc"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "rosters.dat: the new version cannot be written: No space left on device\n");
    EXPECT_TRUE(StateOf(roster.path()) == before);
    EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(roster.directory())) {
      ++entries;
    }
    EXPECT_EQ(entries, 1u);  // rosters.dat alone
  }
}

// Every command that reads the roster: one line, status 2, nothing written.
TEST(RosterProgram, AFailedReadOfTheRosterIsOneLineAndWritesNothing) {
  const std::vector<std::string> cases[] = {
      {"export", "-o", "out.csv"},
      {"export", "--format", "json"},
      {"list"},
      {"get", "1", "stamina"},
      {"import", "in.csv"},
      {"import", "--dry-run", "in.csv"},
      {"set", "1", "stamina=7"},
      {"check"},
      {"diff", "rosters.dat", "rosters.dat"},
  };
  TempRoster roster(BaseRoster());
  std::FILE* input = std::fopen((roster.directory() + "/in.csv").c_str(), "wb");
  std::fputs("record,stamina\n1,5\n2,6\n", input);
  std::fclose(input);
  const FileState before = StateOf(roster.path());
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    const CliResult run = support::RunCliProgram(roster.directory(), arguments, "",
                                                 support::FailureShimEnvironment("pread-eio"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "rosters.dat: cannot be read: Input/output error\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(StateOf(roster.path()) == before);
    EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);
    EXPECT_FALSE(StateOf(roster.directory() + "/out.csv").exists);
  }
}

TEST(Import, AFailedRenameLeavesTheOldFileAndTheOlderBackup) {
  TempRoster roster(BaseRoster());
  const std::string backup = roster.path() + ".bak";
  ASSERT_TRUE(std::filesystem::copy_file(roster.path(), backup));
  std::filesystem::resize_file(backup, 191);  // an older backup, told apart by its length
  const FileState before = StateOf(roster.path());
  const FileState backupBefore = StateOf(backup);
  const CliResult run =
      support::RunCliProgram(roster.directory(), {"import", "-"}, "record,stamina\n1,5\n",
                             support::FailureShimEnvironment("rename-eio"));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "rosters.dat: cannot be replaced: Input/output error\n");
  EXPECT_TRUE(StateOf(roster.path()) == before);
  EXPECT_TRUE(StateOf(backup) == backupBefore);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(roster.directory())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rosters.dat", "rosters.dat.bak"}));
}

// Renaming a new file onto the link itself would turn the link into a plain file and leave the
// real roster old. The link must still be a link, and the change must show in the file behind it.
TEST(ImportAndSet, ThroughASymbolicLinkChangeTheFileItNames) {
  TempRoster roster(BaseRoster());
  const std::string link = roster.directory() + "/link.dat";
  std::filesystem::create_symlink("rosters.dat", link);
  const CliResult run =
      support::RunCliProgram(roster.directory(), {"set", "-f", "link.dat", "1", "stamina=5"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(roster.ByteAt(45), 5);
  // The backup is named after the path the user gave, so it is link.dat.bak and not
  // rosters.dat.bak.
  EXPECT_EQ(StateOf(link + ".bak").bytes, roster.original());
}

// Another program that opened the file before an import replaced it must
// not take the lock on the old file, which no longer is the roster.
TEST(TryLock, RefusesAFileThatWasReplacedSinceItWasOpened) {
  TempRoster roster(BaseRoster());
  std::optional<store::RosterFile> openedBefore = store::OpenRosterFile(roster.path(), nullptr);
  ASSERT_TRUE(openedBefore);
  const CliResult run = support::RunCliProgram(roster.directory(), {"set", "1", "stamina=5"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_FALSE(openedBefore->TryLock());
  std::optional<store::RosterFile> openedAfter = store::OpenRosterFile(roster.path(), nullptr);
  ASSERT_TRUE(openedAfter);
  EXPECT_TRUE(openedAfter->TryLock());
}

// The process dies just as the new version would take the roster's name. Until that moment the old
// file must not have been touched.
TEST(Import, KillBeforeTheRenameLeavesTheOldFileWhole) {
  TempRoster roster(BaseRoster());
  const FileState before = StateOf(roster.path());
  const CliResult run = support::RunCliProgram(roster.directory(), {"import", "-", "--no-backup"},
                                               "record,stamina\n1,5\n",
                                               support::FailureShimEnvironment("kill-at-rename"));
  ASSERT_TRUE(run.finished);
  // 128 plus the signal's number, here 9 for SIGKILL, as shells report a killed process.
  EXPECT_EQ(run.exitStatus, 128 + 9);
  EXPECT_TRUE(StateOf(roster.path()) == before);
}

}  // namespace

// Export's own lines are recognised by a comparison and not taken apart, so
// every input below is imported twice: as it stands, and respelled so that
// no line is what export writes (a blank before each record's number). Both
// must leave the same file and say the same.
TEST(Import, RowsAsExportWritesThemDecideAsTheSameRowsRespelled) {
  // The CSV and the JSON span several reads of the input, and the rows
  // several of the batches in which the texts of export are made ahead.
  constexpr int kRecords = 3000;
  const std::string bytes = support::RandomRoster(17, kRecords);
  TempRoster exported(bytes);
  const auto exportText = [&](formats::ExportFormat format) {
    return RunCommand([&](const cli::Streams& streams) {
             return cli::RunExport({exported.path(), format, std::nullopt, ""}, streams);
           })
        .out;
  };
  const std::string csv = exportText(formats::ExportFormat::kCsv);
  const std::string json = exportText(formats::ExportFormat::kJson);
  const auto split = [](const std::string& text, std::string_view end) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, stop; start < text.size(); start = stop + end.size()) {
      stop = std::min(text.find(end, start), text.size());
      lines.push_back(text.substr(start, stop - start));
    }
    return lines;
  };
  const auto join = [](const std::vector<std::string>& lines, std::string_view end) {
    std::string text;
    for (const std::string& line : lines) {
      text += line;
      text += end;
    }
    return text;
  };
  const std::vector<std::string> rows = split(csv, "\r\n");    // rows[k]: record k
  const std::vector<std::string> objects = split(json, "\n");  // objects[k]: record k
  // A row or an object with its last value, strength, one higher.
  const auto stronger = [](std::string line) {
    const std::size_t key = line.rfind("\"strength\":");
    const std::size_t digits = key == std::string::npos ? line.rfind(',') + 1 : key + 11;
    const std::size_t end = std::min(line.find_first_not_of("0123456789", digits), line.size());
    const int value = std::stoi(line.substr(digits, end - digits));
    line.replace(digits, end - digits, std::to_string((value + 1) % 256));
    return line;
  };
  const auto edited = [](std::vector<std::string> lines, const auto& edit) {
    edit(lines);
    return lines;
  };
  struct Case {
    const char* name;
    std::string input;
    int exitStatus;
    std::string_view said;  // a part of standard error
    int records = kRecords;
  };
  const Case cases[] = {
      {"csv as exported", csv, 0, ""},
      {"csv with one change",
       join(edited(rows, [&](auto& l) { l[300] = stronger(l[300]); }), "\r\n"), 0, ""},
      {"csv with LF", join(rows, "\n"), 0, ""},
      {"csv without the last line end", csv.substr(0, csv.size() - 2), 0, ""},
      {"csv rows in another order",
       join(edited(rows, [&](auto& l) { std::swap(l[10], l[400]); }), "\r\n"), 0, ""},
      {"csv row twice", join(edited(rows, [&](auto& l) { l.push_back(l[5]); }), "\r\n"), 1,
       ":3002: record 5 twice (first on line 6)"},
      {"csv bad value, then a row twice",
       join(edited(rows,
                   [&](auto& l) {
                     l[20] = l[20].substr(0, l[20].find_last_of(',')) + ",999";
                     l.push_back(l[30]);
                   }),
            "\r\n"),
       1, ":3002: record 30 twice (first on line 31)"},
      {"csv short row, then a row twice",
       join(edited(rows,
                   [&](auto& l) {
                     l[20] = "20,1,2";
                     l.push_back(l[30]);
                   }),
            "\r\n"),
       1, ":21: 3 fields, but the header row has 48"},
      {"csv of more records than the file", csv, 1, ":2502: no record 2501, the file holds 2500",
       2500},
      {"json as exported", json, 0, ""},
      {"json with one change",
       join(edited(objects, [&](auto& l) { l[300] = stronger(l[300]); }), "\n"), 0, ""},
      {"json with CR LF", join(objects, "\r\n"), 0, ""},
      {"json with a comma after the last object",
       join(edited(objects, [&](auto& l) { l[kRecords] += ','; }), "\n"), 1, "not valid JSON"},
      {"json without a comma between two objects",
       join(edited(objects, [&](auto& l) { l[200].pop_back(); }), "\n"), 1, "not valid JSON"},
      {"json object twice",
       join(edited(objects, [&](auto& l) { l.insert(l.begin() + 6, l[5]); }), "\n"), 1,
       ":7: record 5 twice (first on line 6)"},
      {"json element that is no object",
       join(edited(objects, [&](auto& l) { l.insert(l.begin() + 10, "5,"); }), "\n"), 1,
       ":11: an element of the array is not an object"},
      {"json of more records than the file", json, 1, ":2502: no record 2501, the file holds 2500",
       2500},
  };
  const auto respelled = [](const std::string& input) {
    std::string text;
    for (std::size_t start = 0; start < input.size();) {
      const std::size_t end = std::min(input.find('\n', start), input.size() - 1) + 1;
      std::string line = input.substr(start, end - start);
      if (line.starts_with("{\"record\":")) {
        line.insert(1, " ");
      } else if (start != 0 && !line.empty() && line[0] >= '0' && line[0] <= '9') {
        line.insert(0, " ");
      }
      text += line;
      start = end;
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string roster = bytes.substr(0, static_cast<std::size_t>(c.records) * kRecordSize);
    TempRoster plain(roster);
    TempRoster other(roster);
    const CliResult run = ImportText(plain.path(), c.input, formats::InputFormat::kDetect);
    const CliResult twin =
        ImportText(other.path(), respelled(c.input), formats::InputFormat::kDetect);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.exitStatus, twin.exitStatus);
    EXPECT_EQ(run.err, twin.err);
    EXPECT_EQ(plain.Bytes(), other.Bytes());
    EXPECT_EQ(plain.Bytes() != roster, std::string_view(c.name).ends_with("one change"));
    // The same input from a file, which is read ahead in pieces on a
    // thread of its own, says and writes the same.
    TempRoster inputFile(c.input);
    TempRoster fromFile(roster);
    const CliResult read = RunCommand([&](const cli::Streams& streams) {
      return cli::RunImport({fromFile.path(), inputFile.path(), formats::InputFormat::kDetect,
                             false, store::BackupControl::kSimple, true},
                            streams);
    });
    std::string said = read.err;
    for (std::size_t at; (at = said.find(inputFile.path())) != std::string::npos;) {
      said.replace(at, inputFile.path().size(), "standard input");
    }
    EXPECT_EQ(read.exitStatus, run.exitStatus);
    EXPECT_EQ(said, run.err);
    EXPECT_EQ(fromFile.Bytes(), plain.Bytes());
  }
}
