// The built halvorsquint-roster as a person runs it: exit statuses, what it
// prints, and the one line per error on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/version.h"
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

TEST(RosterProgram, WrongCommandLinesEndWithStatusTwoAndTouchNothing) {
  TempRoster roster;
  // Each entry is wrong in its form alone. The roster holds 20 records, so {"get", "3"} fails for
  // want of an item and "3-1" because the range runs backwards, not because a record is absent.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"frobnicate"},
      {"show"},
      {"show", "three"},
      {"get", "3"},
      {"export", "--format", "xml"},
      {"export", "--records", "3-1"},
      {"import"},
      {"diff", "rosters.dat"},
      {"-f", "rosters.dat", "diff", "rosters.dat", "rosters.dat"},  // diff names its files
      {"list", "--no-such-option"},
  };
  // The runs share one roster, so the single byte comparison after the loop covers them all.
  for (const std::vector<std::string>& arguments : wrong) {
    SCOPED_TRACE(testing::Message() << arguments.size() << " arguments, first "
                                    << (arguments.empty() ? "" : arguments.front()));
    const CliResult run = RunCliProgram(roster.directory(), arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    // A wrong command line is reported under the program's name, while trouble with a roster or an
    // import starts with that file's name, as in "rosters.dat: no record 99".
    EXPECT_TRUE(run.err.starts_with("halvorsquint-roster: ")) << run.err;
    EXPECT_EQ(support::Count(run.err, "\n"), 1) << run.err;
  }
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(RosterProgram, UnknownCommandIsNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string word;
  };
  // The word named is the first one standing where a command belongs. In {"-f", "list", "bogus"}
  // the option consumes "list", which leaves "bogus"; "Show" is refused because commands are
  // matched with their case.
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
  // No command at all, or only an option, is no unknown command.
  EXPECT_EQ(RunCliProgram(roster.directory(), {}).err,
            "halvorsquint-roster: A subcommand is required (see --help)\n");
  // Once a command has been recognised, a further word is a surplus argument of that command, so
  // the message differs from the one for an unknown command.
  EXPECT_EQ(RunCliProgram(roster.directory(), {"list", "bogus"}).err,
            "halvorsquint-roster: The following argument was not expected: bogus (see --help)\n");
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
  // The cases cover -f before and after the command, the joined forms -fx.dat and --file=x.dat,
  // and the long name. The test creates none of a, b, c and x.dat, so the refusal of -f has to
  // come before any complaint about opening them.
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
    // Several cases share the same err, so the second argument is added to tell them apart in a
    // failure. A new case therefore needs at least two arguments.
    SCOPED_TRACE(c.err + " " + c.arguments[1]);
    const CliResult run = RunCliProgram(roster.directory(), c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "halvorsquint-roster: " + c.err + " (see --help)\n");
  }
  // After --, -f is a file's name.
  const CliResult named = RunCliProgram(roster.directory(), {"diff", "--", "-f", "rosters.dat"});
  // diff gives 2 for a file it cannot open as well as for a wrong command line, so the status
  // alone does not show that -f was taken as a name; the message below does.
  EXPECT_EQ(named.exitStatus, 2);
  EXPECT_NE(named.err.find("-f cannot be opened"), std::string::npos) << named.err;
  EXPECT_EQ(roster.Bytes(), roster.original());
}

// The game's DOS disks write ROSTERS.DAT: without rosters.dat every command
// left at its default file takes the one name that matches ignoring case.
TEST(RosterProgram, WithoutRostersDatTheOneFileOfAnotherCaseIsUsed) {
  TempRoster roster;
  const std::string upper = roster.directory() + "/ROSTERS.DAT";
  // From here roster.path() names no file, so the bytes are read through upper instead. The test
  // needs a file system that tells the two names apart.
  std::filesystem::rename(roster.path(), upper);
  const CliResult list = RunCliProgram(roster.directory(), {"list"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_EQ(support::Count(list.out, "\n"), 20);
  // Record 1's weight byte is at offset 35; 215 pounds store 115.
  const CliResult set = RunCliProgram(roster.directory(), {"set", "1", "weightPounds=215"});
  EXPECT_EQ(set.exitStatus, 0) << set.err;
  EXPECT_EQ(static_cast<unsigned char>(support::StateOf(upper).bytes.at(35)), 115);
  // The backup's name is built from the file that was found, giving ROSTERS.DAT.bak, and it holds
  // the bytes from before the set. The next check makes sure the edit did not create a second,
  // lower-case roster.
  EXPECT_EQ(support::StateOf(upper + ".bak").bytes, roster.original());
  EXPECT_FALSE(std::filesystem::exists(roster.path()));
  // A file the user names is taken as named, never another one.
  const CliResult named = RunCliProgram(roster.directory(), {"list", "-f", "rosters.dat"});
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_NE(named.err.find("rosters.dat cannot be opened"), std::string::npos) << named.err;
}

TEST(RosterProgram, TwoFilesOfOtherCasesAreRefusedByName) {
  TempRoster roster;
  std::filesystem::rename(roster.path(), roster.directory() + "/ROSTERS.DAT");
  std::filesystem::copy_file(roster.directory() + "/ROSTERS.DAT",
                             roster.directory() + "/rosters.DAT");
  // The whole text is compared, so the order of the two names is part of what is checked:
  // ROSTERS.DAT comes first, whatever order the folder lists them in.
  const std::string message =
      "rosters.dat: none, but ROSTERS.DAT and rosters.DAT match it ignoring case; name the one "
      "to use (-f FILE)\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{"set", "1", "weightPounds=215"}, 1},
      {{"export"}, 1},
      {{"check"}, 2},  // a file check cannot read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const CliResult run = RunCliProgram(roster.directory(), c.arguments);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
  }
  EXPECT_EQ(support::StateOf(roster.directory() + "/ROSTERS.DAT").bytes, roster.original());
  EXPECT_EQ(support::StateOf(roster.directory() + "/rosters.DAT").bytes, roster.original());
  // Naming one of the two files settles the choice. Only the absence of "match" is tested, so
  // whatever check reports about the roster's contents does not matter here.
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
  // The output is the bare version and a newline, without the program's name, so a script can use
  // it as it is.
  run = RunCliProgram(roster.directory(), {"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, std::string(cli::kVersion) + "\n");
}

TEST(RosterProgram, ErrorsAreOneLineEachAndStatusOne) {
  TempRoster roster;
  CliResult run = RunCliProgram(roster.directory(), {"show", "99"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "rosters.dat: no record 99, the file holds 20 records\n");

  WriteFile(roster.directory() + "/players.csv", "record,weightPounds\n2,200\n3,400\n4,heavy\n");
  run = RunCliProgram(roster.directory(), {"import", "players.csv"});
  EXPECT_EQ(run.exitStatus, 1);
  // Import goes on after the first bad value and reports each one on its own line. The limit of
  // 355 is the highest a weight byte can hold: 255 plus the 100 pounds left out of it.
  EXPECT_EQ(run.err,
            "players.csv:3: record 3, weightPounds: 400 is above 355\n"
            "players.csv:4: record 4, weightPounds: \"heavy\" is not a whole number\n");
  EXPECT_EQ(roster.Bytes(), roster.original());

  run = RunCliProgram(roster.directory(), {"list", "-f", "missing.dat"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("missing.dat"), std::string::npos);

  // A folder opens for reading, but it is no roster.
  run = RunCliProgram(roster.directory(), {"list", "-f", "."});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, ". cannot be opened for reading: Is a directory.\n");
}

// A record number reads the same as an argument, in an import's record
// column and in --records: digits with blanks around them, nothing else.
TEST(RosterProgram, ReadsRecordNumbersTheSameWayEverywhere) {
  struct Form {
    const char* text;
    bool number;
  };
  // "02" is read as decimal 2, and the blanks may be tabs. The last form is all digits but larger
  // than a 64-bit integer can hold, so it must be refused and not wrap round to some other record.
  constexpr Form kForms[] = {
      {"2", true},    {" 2\t", true}, {"02", true},
      {"+2", false},  {"0x2", false}, {"-2", false},
      {"2.0", false}, {"", false},    {"99999999999999999999", false},
  };
  TempRoster roster(support::RandomRoster(7, 3));
  const std::string stamina = RunCliProgram(roster.directory(), {"get", "2", "stamina"}).out;
  // Without a value here, the comparisons for the accepted forms below would pass on empty output.
  ASSERT_FALSE(stamina.empty());
  for (const Form& form : kForms) {
    SCOPED_TRACE(testing::Message() << "\"" << form.text << "\"");
    CliResult run = RunCliProgram(roster.directory(), {"get", form.text, "stamina"});
    EXPECT_EQ(run.exitStatus, form.number ? 0 : 2) << run.err;
    EXPECT_EQ(run.out, form.number ? stamina : "");
    if (!form.number) {
      EXPECT_EQ(run.err, std::string("halvorsquint-roster: N: \"") + form.text +
                             "\" is not a record number (see --help)\n");
    }

    // The lone "-" makes import read standard input. Quotes keep the blanks and the empty form as
    // the field's text. --dry-run matters: a stored 7 would change the stamina that later rounds
    // compare with.
    run = RunCliProgram(roster.directory(), {"import", "--dry-run", "-"},
                        std::string("record,stamina\n\"") + form.text + "\",7\n");
    // A bad number in the data gives 1, while the same text as an argument gives 2.
    EXPECT_EQ(run.exitStatus, form.number ? 0 : 1) << run.err;
    EXPECT_EQ(run.err, form.number ? ""
                                   : std::string("standard input:2: record \"") + form.text +
                                         "\" is not a record number\n");

    // The form stands at both ends of the range, so "2" becomes "2-2" and exports a heading and
    // one row, hence two lines.
    run = RunCliProgram(roster.directory(),
                        {"export", "--records", std::string(form.text) + "-" + form.text});
    EXPECT_EQ(run.exitStatus, form.number ? 0 : 2) << run.err;
    EXPECT_EQ(support::Count(run.out, "\n"), form.number ? 2 : 0);
  }
  EXPECT_EQ(RunCliProgram(roster.directory(), {"set", "4", "stamina=1"}).err,
            "rosters.dat: no record 4, the file holds 3 records\n");
  // A range that runs past the last record is refused as a whole, not cut down to the records that
  // exist.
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
