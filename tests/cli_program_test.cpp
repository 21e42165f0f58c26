// The built halvorsquint-roster as a person runs it: exit statuses, what it
// prints, and the one line per error on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/version.h"
#include "store/roster_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"

namespace {

using support::CliResult;
using support::RunCliProgram;
using support::TempRoster;

// Binary mode keeps the text byte for byte, which matters because it writes rosters as well as CSV
// and JSON. The temporary stream closes at the end of the statement, so the file is complete
// before the next program run reads it.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The one table of exit statuses over every command: 0 done, 1 refused or
// found, 2 a wrong command line or work that could not be done; each error
// is one line, no text of the argument library among them, and nothing is
// written but by the rows that succeed.
TEST(RosterProgram, EveryCommandEndsWithTheStatusOfTheOneTableAndOneLinePerError) {
  enum Lock { kNoLock, kSharedLock, kExclusiveLock };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // the whole of standard error
    Lock lock = kNoLock;
    const char* failure = nullptr;  // the failure shim's mode
  };
  const std::string tool = "halvorsquint-roster: ";
  const std::string missing = "missing.dat: cannot be opened: No such file or directory\n";
  const std::string unreadable = "rosters.dat: cannot be read: Input/output error\n";
  const std::string byEditor =
      "rosters.dat: the editor or serve has it open; nothing is changed, end the editor or use "
      "serve's page (or stop serve) and try again\n";
  const std::string byCommand =
      "rosters.dat: another command is replacing it; nothing is changed, try again once it has "
      "ended\n";
  const Case cases[] = {
      {{},
       2,
       tool + "no command; give one of list, show, get, set, export, import, add, copy, move, swap, "
              "remove, undo, serve, diff, merge, resolve, check, items (see --help)\n"},
      {{"frobnicate"}, 2, tool + "unknown command \"frobnicate\" (see --help)\n"},
      {{"-f", "a.dat", "-f", "b.dat", "list"},
       2,
       tool + "list: --file is given more than once (see --help)\n"},
      {{"--version"}, 0, ""},

      {{"list"}, 0, ""},
      {{"list", "bogus"}, 2, tool + "list: \"bogus\" is one argument too many (see --help)\n"},
      {{"list", "--no-such-option"}, 2, tool + "list: no option --no-such-option (see --help)\n"},
      {{"list", "-f", "missing.dat"}, 2, missing},
      {{"list"}, 2, unreadable, kNoLock, "pread-eio"},

      {{"show"}, 2, tool + "show: N is missing (see --help)\n"},
      {{"show", "three"}, 2, tool + "show: N: \"three\" is not a record number (see --help)\n"},
      {{"show", "99"}, 2, "rosters.dat: no record 99, the file holds 20 records\n"},
      {{"show", "2", "3"}, 2, tool + "show: \"3\" is one argument too many (see --help)\n"},
      {{"show", "1", "-f", "missing.dat"}, 2, missing},

      {{"get", "3"}, 2, tool + "get: NAME is missing (see --help)\n"},
      {{"get", "5", "weight"},
       2,
       tool + "get: no item \"weight\"; the items: halvorsquint-roster items\n"},
      {{"get", "5", "stamina"}, 2, unreadable, kNoLock, "pread-eio"},

      {{"set", "5", "weightPounds=1"}, 1, "rosters.dat: record 5, weightPounds: 1 is below 100\n"},
      {{"set", "5", "weightPounds"},
       2,
       tool + "set: \"weightPounds\" is not NAME=VALUE with an item's name\n"},
      {{"set", "5", "weight=1"},
       2,
       tool + "set: \"weight=1\" is not NAME=VALUE with an item's name\n"},
      {{"set", "5"}, 2, tool + "set: the assignment NAME=VALUE is missing (see --help)\n"},
      {{"set", "5", "stamina="}, 2, tool + "set: stamina: empty value\n"},
      {{"set", "--where", "position=C", "--dry-run"},
       2,
       tool + "set: the assignment NAME=VALUE is missing (see --help)\n"},
      {{"set", "--where", "bogus=1", "stamina=1"},
       2,
       tool + "set: --where \"bogus=1\": no item \"bogus\"\n"},
      {{"set", "5", "stamina=1", "--where", "position=C"},
       2,
       tool + "set: record 5 and --records or --where; give one (see --help)\n"},
      {{"set", "5", "stamina=1", "--backup", "--no-backup"},
       2,
       tool + "set: --backup and --no-backup: give one (see --help)\n"},
      {{"set", "5", "stamina=1", "-f", "missing.dat"},
       2,
       "missing.dat: cannot be opened for writing: No such file or directory\n"},
      {{"set", "5", "stamina=1"}, 2, byEditor, kSharedLock},
      {{"set", "5", "stamina=1"}, 2, byCommand, kExclusiveLock},

      {{"export", "--format", "xml"},
       2,
       tool + "export: --format: \"xml\" is not csv, json or lines (see --help)\n"},
      {{"export", "--format"}, 2, tool + "export: --format needs a value (see --help)\n"},
      {{"export", "--records", "3-1"},
       2,
       tool + "export: --records: 3-1 is not A-B or N with 1 <= A <= B\n"},
      {{"export", "-o", "rosters.dat"},
       2,
       "rosters.dat: is the roster itself; export to another file\n"},
      {{"export", "-f", "missing.dat"}, 2, missing},
      {{"export"}, 2, unreadable, kNoLock, "pread-eio"},

      {{"import"}, 2, tool + "import: INPUT is missing (see --help)\n"},
      {{"import", "missing.csv"}, 2, "missing.csv: cannot be read: No such file or directory\n"},
      {{"import", "heavy.csv"}, 1, "heavy.csv:2: record 2, weightPounds: 400 is above 355\n"},
      {{"import", "--dry-run", "heavy.csv"},
       1,
       "heavy.csv:2: record 2, weightPounds: 400 is above 355\n"},
      {{"import", "light.csv"}, 2, byEditor, kSharedLock},
      {{"import", "light.csv", "-f", "missing.dat"},
       2,
       "missing.dat: cannot be opened for writing: No such file or directory\n"},

      {{"serve", "--port", "0"},
       2,
       tool + "serve: --port: \"0\" is not a port, 1 to 65535 (see --help)\n"},
      {{"serve", "--port", "65536"},
       2,
       tool + "serve: --port: \"65536\" is not a port, 1 to 65535 (see --help)\n"},
      {{"serve", "--no-browser", "-f", "missing.dat"},
       2,
       "missing.dat: cannot be opened for writing: No such file or directory\n"},
      {{"serve", "--read-only", "--no-browser", "-f", "missing.dat"}, 2, missing},

      {{"diff", "rosters.dat"}, 2, tool + "diff: B is missing (see --help)\n"},
      {{"diff", "rosters.dat", "rosters.dat"}, 0, ""},
      {{"diff", "rosters.dat", "other.dat"}, 1, ""},
      {{"diff", "rosters.dat", "missing.dat"}, 2, missing},
      {{"-f", "rosters.dat", "diff", "rosters.dat", "rosters.dat"},
       2,
       tool + "diff takes no -f: it names its rosters itself (see --help)\n"},

      {{"merge", "rosters.dat", "rosters.dat"},
       2,
       tool + "merge: THEIRS is missing (see --help)\n"},
      {{"merge", "--ours", "--theirs", "rosters.dat", "rosters.dat", "rosters.dat"},
       2,
       tool + "merge: --ours and --theirs: give one (see --help)\n"},
      {{"merge", "missing.dat", "rosters.dat", "rosters.dat"}, 2, missing},

      {{"resolve"}, 2, tool + "resolve: CONFLICTS is missing (see --help)\n"},
      {{"resolve", "missing.conflicts.csv"},
       2,
       "missing.conflicts.csv: cannot be read: No such file or directory\n"},

      {{"check"}, 0, ""},
      {{"check", "-f", "missing.dat"}, 2, missing},
      {{"check"}, 2, unreadable, kNoLock, "pread-eio"},

      {{"items", "--format", "xml"},
       2,
       tool + "items: --format: \"xml\" is not text or json (see --help)\n"},
      {{"items", "-f", "x.dat"}, 2, tool + "items takes no -f: it reads no roster (see --help)\n"},
  };
  TempRoster roster;
  WriteFile(roster.directory() + "/heavy.csv", "record,weightPounds\n2,400\n");
  WriteFile(roster.directory() + "/light.csv", "record,weightPounds\n2,200\n");
  std::string other = roster.original();
  other[35] = static_cast<char>(other[35] + 1);
  WriteFile(roster.directory() + "/other.dat", other);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::optional<store::RosterFile> holder;
    if (c.lock != kNoLock) {
      holder = roster.Open();
      ASSERT_TRUE(holder->TryLock(c.lock == kSharedLock ? store::LockKind::kShared
                                                        : store::LockKind::kExclusive));
    }
    const CliResult run =
        RunCliProgram(roster.directory(), c.arguments, "",
                      c.failure != nullptr ? support::FailureShimEnvironment(c.failure)
                                           : std::vector<std::string>{});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.status == 2) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

TEST(RosterProgram, UnknownCommandIsNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string word;
  };
  const Case cases[] = {
      {{"bogus"}, "bogus"},
      {{"bogus", "list"}, "bogus"},
      {{"-f", "list", "bogus"}, "bogus"},  // the value of -f is no command
      {{"--file", "x", "Show"}, "Show"},
  };
  TempRoster roster;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const CliResult run = RunCliProgram(roster.directory(), c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "halvorsquint-roster: unknown command \"" + c.word + "\" (see --help)\n");
  }
}

// -f names the roster before the command as well as after it.
TEST(RosterProgram, FileOptionBeforeTheCommand) {
  TempRoster roster;
  WriteFile(roster.directory() + "/other.dat", support::RandomRoster(5, 2));
  const CliResult before = RunCliProgram(roster.directory(), {"-f", "other.dat", "export"});
  EXPECT_EQ(before.exitStatus, 0) << before.err;
  // A heading and the two records of other.dat. The default rosters.dat has 20 records and would
  // give 21 lines, so the count shows which file was read.
  EXPECT_EQ(support::Count(before.out, "\n"), 3);
  const CliResult after = RunCliProgram(roster.directory(), {"export", "-f", "other.dat"});
  EXPECT_EQ(before.out, after.out);
  EXPECT_EQ(RunCliProgram(roster.directory(), {"--file=other.dat", "list"}).out,
            RunCliProgram(roster.directory(), {"list", "--file", "other.dat"}).out);
  const CliResult missing = RunCliProgram(roster.directory(), {"-f", "missing.dat", "check"});
  // check ends with 2 for a file it cannot open, where list ends with 1 for the same missing.dat.
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_NE(missing.err.find("missing.dat"), std::string::npos) << missing.err;
}

// A command that takes no -f says so wherever -f stands, and why.
TEST(RosterProgram, FileOptionOfACommandWithoutOneIsNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string names = "it names its rosters itself";
  const std::string reads = "it reads no roster";
  const Case cases[] = {
      {{"-f", "x.dat", "diff", "a", "b"}, "diff takes no -f: " + names},
      {{"diff", "-f", "x.dat", "a", "b"}, "diff takes no -f: " + names},
      {{"diff", "a", "b", "--file=x.dat"}, "diff takes no -f: " + names},
      {{"merge", "a", "b", "c", "-fx.dat"}, "merge takes no -f: " + names},
      {{"-f", "x.dat", "items"}, "items takes no -f: " + reads},
      {{"items", "-f", "x.dat"}, "items takes no -f: " + reads},
      {{"items", "--file", "x.dat", "--format", "json"}, "items takes no -f: " + reads},
  };
  TempRoster roster;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err + " " + c.arguments[1]);
    const CliResult run = RunCliProgram(roster.directory(), c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "halvorsquint-roster: " + c.err + " (see --help)\n");
  }
  // After --, -f is a file's name.
  const CliResult named = RunCliProgram(roster.directory(), {"diff", "--", "-f", "rosters.dat"});
  EXPECT_EQ(named.exitStatus, 2);
  EXPECT_EQ(named.err, "-f: cannot be opened: No such file or directory\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
}

// The game's DOS disks write ROSTERS.DAT: without rosters.dat every command
// left at its default file takes the one name that matches ignoring case.
TEST(RosterProgram, WithoutRostersDatTheOneFileOfAnotherCaseIsUsed) {
  TempRoster roster;
  const std::string upper = roster.directory() + "/ROSTERS.DAT";
  std::filesystem::rename(roster.path(), upper);
  const CliResult list = RunCliProgram(roster.directory(), {"list"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(support::Count(list.out, "\n"), 20);
  // Record 1's weight byte is at offset 35; 215 pounds store 115.
  const CliResult set = RunCliProgram(roster.directory(), {"set", "1", "weightPounds=215"});
  EXPECT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(static_cast<unsigned char>(support::StateOf(upper).bytes.at(35)), 115);
  EXPECT_EQ(support::StateOf(upper + ".bak").bytes, roster.original());
  EXPECT_FALSE(std::filesystem::exists(roster.path()));
  // A file the user names is taken as named, never another one.
  const CliResult named = RunCliProgram(roster.directory(), {"list", "-f", "rosters.dat"});
  EXPECT_EQ(named.exitStatus, 2);
  EXPECT_EQ(named.err, "rosters.dat: cannot be opened: No such file or directory\n");
}

TEST(RosterProgram, TwoFilesOfOtherCasesAreRefusedByName) {
  TempRoster roster;
  std::filesystem::rename(roster.path(), roster.directory() + "/ROSTERS.DAT");
  std::filesystem::copy_file(roster.directory() + "/ROSTERS.DAT",
                             roster.directory() + "/rosters.DAT");
  const std::string message =
      "rosters.dat: none, but ROSTERS.DAT and rosters.DAT match it ignoring case; name the one "
      "to use (-f FILE)\n";
  const std::vector<std::string> cases[] = {
      {"set", "1", "weightPounds=215"}, {"export"}, {"check"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    const CliResult run = RunCliProgram(roster.directory(), arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
  }
  EXPECT_EQ(support::StateOf(roster.directory() + "/ROSTERS.DAT").bytes, roster.original());
  EXPECT_EQ(support::StateOf(roster.directory() + "/rosters.DAT").bytes, roster.original());
  EXPECT_EQ(RunCliProgram(roster.directory(), {"-f", "rosters.DAT", "check"}).err.find("match"),
            std::string::npos);
}

TEST(RosterProgram, HelpAndVersion) {
  TempRoster roster;
  CliResult run = RunCliProgram(roster.directory(), {"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* command : {"list", "show", "get", "set", "export", "import", "diff", "check"}) {
    EXPECT_NE(run.out.find(command), std::string::npos) << command;
  }
  run = RunCliProgram(roster.directory(), {"import", "--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find("--dry-run"), std::string::npos);
  EXPECT_NE(run.out.find("-f,--file"), std::string::npos);
  run = RunCliProgram(roster.directory(), {"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string("halvorsquint-roster ") + cli::kVersion + "\n");
}

TEST(RosterProgram, RefusedRowsAreOneLineEachAndStatusOne) {
  TempRoster roster;
  WriteFile(roster.directory() + "/players.csv", "record,weightPounds\n2,200\n3,400\n4,heavy\n");
  const CliResult run = RunCliProgram(roster.directory(), {"import", "players.csv"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "players.csv:3: record 3, weightPounds: 400 is above 355\n"
            "players.csv:4: record 4, weightPounds: \"heavy\" is not a whole number\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
  // A folder opens for reading, but it is no roster.
  const CliResult folder = RunCliProgram(roster.directory(), {"list", "-f", "."});
  EXPECT_EQ(folder.exitStatus, 2);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, ".: cannot be opened: is a directory\n");
}

// A record number reads the same as an argument, in an import's record
// column and in --records: digits with blanks around them, nothing else.
TEST(RosterProgram, ReadsRecordNumbersTheSameWayEverywhere) {
  struct Form {
    const char* text;
    bool number;
  };
  constexpr Form kForms[] = {
      {"2", true},    {" 2\t", true}, {"02", true},
      {"+2", false},  {"0x2", false}, {"-2", false},
      {"2.0", false}, {"", false},    {"99999999999999999999", false},
  };
  TempRoster roster(support::RandomRoster(7, 3));
  const std::string stamina = RunCliProgram(roster.directory(), {"get", "2", "stamina"}).out;
  ASSERT_FALSE(stamina.empty());
  for (const Form& form : kForms) {
    SCOPED_TRACE(testing::Message() << "\"" << form.text << "\"");
    CliResult run = RunCliProgram(roster.directory(), {"get", form.text, "stamina"});
    EXPECT_EQ(run.exitStatus, form.number ? 0 : 2) << run.err;
    EXPECT_EQ(run.out, form.number ? stamina : "");
    if (!form.number) {
      EXPECT_EQ(run.err, std::string("halvorsquint-roster: get: N: \"") + form.text +
                             "\" is not a record number (see --help)\n");
    }

    run = RunCliProgram(roster.directory(), {"import", "--dry-run", "-"},
                        std::string("record,stamina\n\"") + form.text + "\",7\n");
    EXPECT_EQ(run.exitStatus, form.number ? 0 : 1) << run.err;
    EXPECT_EQ(run.err, form.number ? ""
                                   : std::string("standard input:2: record \"") + form.text +
                                         "\" is not a record number\n");

    run = RunCliProgram(roster.directory(),
                        {"export", "--records", std::string(form.text) + "-" + form.text});
    EXPECT_EQ(run.exitStatus, form.number ? 0 : 2) << run.err;
    EXPECT_EQ(support::Count(run.out, "\n"), form.number ? 2 : 0);
  }
  EXPECT_EQ(RunCliProgram(roster.directory(), {"set", "4", "stamina=1"}).err,
            "rosters.dat: no record 4, the file holds 3 records\n");
  EXPECT_EQ(RunCliProgram(roster.directory(), {"export", "--records", "2-4"}).err,
            "rosters.dat: no record 4, the file holds 3 records\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(RosterProgram, ItemsListsEveryItemAndTheCommandsThatNameItemsPointThere) {
  TempRoster roster;
  CliResult run = RunCliProgram(roster.directory(), {"items"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(support::Count(run.out, "\n"), 48);  // a heading and 47 rows
  EXPECT_TRUE(run.out.starts_with("item  name ")) << run.out;
  EXPECT_NE(run.out.find("\n24    position             code    POS         0 to 4: C, PF, SF, "
                         "SG, PG\n"),
            std::string::npos)
      << run.out;

  run = RunCliProgram(roster.directory(), {"items", "--format", "json"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json items = nlohmann::json::parse(run.out);
  ASSERT_EQ(items.size(), 47u);
  // The array counts from 0 and items from 1, so index 25 is item 26. Comparing parsed values
  // leaves spacing and key order out of the test.
  EXPECT_EQ(items[25], nlohmann::json::parse(R"({"number":26,"name":"weightPounds",
      "kind":"pounds","accepts":"100 to 355","label":"WEIGHT","words":[]})"));
  // A limit can be another item: the highest value of item 10 is whatever the same record holds in
  // fgAttempted.
  EXPECT_EQ(items[9]["accepts"], "-32768 to fgAttempted");
  EXPECT_EQ(items[29]["words"], nlohmann::json::parse(R"(["Right","Left"])"));

  for (const char* command : {"get", "set", "import"}) {
    run = RunCliProgram(roster.directory(), {command, "--help"});
    EXPECT_NE(run.out.find("halvorsquint-roster items"), std::string::npos) << command;
  }
}

TEST(RosterProgram, ListGetAndShowPrintTheRecords) {
  std::string bytes = support::RandomRoster(3, 2);
  // The explicit length keeps the NUL that ends the name; without it the string would stop before
  // the NUL and random bytes would follow "Brink". Replacing six bytes by six leaves later offsets
  // where they were.
  bytes.replace(72, 6, std::string("Brink\0", 6));
  bytes.replace(92, 5, std::string("\x8Evo\0", 5));  // 0x8E is Ä
  // 0x73 is 115, which reads as 215 pounds once the 100 is added.
  bytes[35] = '\x73';
  TempRoster roster(bytes);
  CliResult run = RunCliProgram(roster.directory(), {"list"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "1 Ävo Brink\n");
  EXPECT_EQ(support::Count(run.out, "\n"), 2);

  // An item may be given by number or by name, and the values come out in the order asked for, one
  // to a line.
  run = RunCliProgram(roster.directory(), {"get", "1", "26", "firstName", "lastName"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "215\nÄvo\nBrink\n");

  run = RunCliProgram(roster.directory(), {"show", "1"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out.rfind("------------------- Ävo Brink --------------------\n", 0), 0u)
      << run.out;
  EXPECT_TRUE(run.out.ends_with(support::kSheetClosingLine));
  EXPECT_NE(run.out.find("26)WEIGHT: 215"), std::string::npos);
  EXPECT_EQ(run.out.find("Enter #"), std::string::npos);
}

TEST(RosterProgram, ExportImportAndDiffSession) {
  TempRoster roster;
  CliResult run = RunCliProgram(roster.directory(), {"export", "-o", "players.json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::ifstream in(roster.directory() + "/players.json");
  const std::string exported((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_EQ(exported.rfind("[\n{\"record\":1,", 0), 0u);  // JSON, from the name

  WriteFile(roster.directory() + "/change.json", R"([{"record": 3, "weightPounds": 222}])");
  run = RunCliProgram(roster.directory(), {"import", "--dry-run", "change.json"});
  EXPECT_EQ(run.exitStatus, 0);
  // Kept to compare with diff further down: the dry run must announce exactly the line that diff
  // prints once the change is made.
  const std::string change = run.out;
  EXPECT_TRUE(change.starts_with("record 3 weightPounds: ")) << change;
  EXPECT_EQ(roster.Bytes(), roster.original());

  run = RunCliProgram(roster.directory(), {"import", "change.json"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // Record 3 starts at 2 * 191 = 382, so its weight byte is at 417; 222 pounds are stored as 122.
  EXPECT_EQ(roster.ByteAt(2 * 191 + 35), 122);

  // The backup goes first so that the line reads from old value to new, as the dry run's did. diff
  // ends with 1 for a difference, 0 for none and 2 when a file cannot be read.
  run = RunCliProgram(roster.directory(), {"diff", "rosters.dat.bak", "rosters.dat"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, change);
  run = RunCliProgram(roster.directory(), {"diff", "rosters.dat", "rosters.dat"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
  run = RunCliProgram(roster.directory(), {"diff", "rosters.dat", "missing.dat"});
  EXPECT_EQ(run.exitStatus, 2);
}

}  // namespace
