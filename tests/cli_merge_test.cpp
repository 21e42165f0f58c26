#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "roster/items.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using namespace std::string_view_literals;
using support::CliResult;
using support::RunCommand;
using support::TempRoster;

constexpr std::size_t kRecordSize = 191;

// Overwrites in place, so the record keeps its length and later offsets stay right. This holds
// only while the part ends within the string; past the end, replace would grow it.
void Put(std::string& bytes, std::size_t offset, std::string_view part) {
  bytes.replace(offset, part.size(), part);
}

// One record within every limit of the editors, three times over.
std::string BaseRoster() {
  std::string record(kRecordSize, '\0');
  // Two bytes per item, low byte first: 0x64 0x00 is 100 and 0x32 0x00 is 50.
  Put(record, 0, "\x64\x00\x32\x00"sv);  // items 9 and 10: 100 attempted, 50 made
  Put(record, 30, "\x0A"sv);             // item 7: 10 games
  Put(record, 35, "\x73"sv);             // item 26: 215 pounds
  Put(record, 45, "\x50"sv);             // item 31: stamina 80
  Put(record, 62, std::string(10, '\x11'));
  Put(record, 72, "Brink"sv);
  Put(record, 92, "Ivo"sv);
  return record + record + record;
}

// The three files of a merge in one folder: base.dat, ours.dat, theirs.dat.
struct MergeFiles {
  TempRoster ours;
  std::string base;
  std::string theirs;
  MergeFiles(const std::string& baseBytes, const std::string& oursBytes,
             const std::string& theirsBytes)
      : ours(oursBytes),
        base(ours.directory() + "/base.dat"),
        theirs(ours.directory() + "/theirs.dat") {
    Write(base, baseBytes);
    Write(theirs, theirsBytes);
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  cli::MergeOptions Options(batch::MergeSide settle = batch::MergeSide::kNone) const {
    cli::MergeOptions options;
    options.base = base;
    options.ours = ours.path();
    options.theirs = theirs;
    options.settle = settle;
    return options;
  }
  CliResult Run(batch::MergeSide settle = batch::MergeSide::kNone,
                formats::DiffFormat format = formats::DiffFormat::kText,
                const std::string& output = "",
                store::BackupControl backup = store::BackupControl::kSimple) const {
    cli::MergeOptions options = Options(settle);
    options.format = format;
    options.output = output;
    options.backup = backup;
    return Run(options);
  }
  static CliResult Run(const cli::MergeOptions& options) {
    return RunCommand([&](const cli::Streams& streams) { return cli::RunMerge(options, streams); });
  }
  // The conflict file beside ours, or "" when there is none.
  std::string ConflictFile() const {
    const std::string path = ours.path() + ".conflicts.csv";
    return std::filesystem::exists(path) ? support::StateOf(path).bytes : "";
  }
};

using Edit = void (*)(std::string& bytes);

void NoEdit(std::string&) {}
// The byte holds the weight less 100: 0x73 is 115 for the base's 215 pounds, and 0x78 is 120 for
// 220. The edit is in the third record, which the merge prints as record 3.
void Weight220(std::string& b) {
  b[2 * kRecordSize + 35] = '\x78';
}
void Weight225(std::string& b) {
  b[2 * kRecordSize + 35] = '\x7D';
}
void Stamina50(std::string& b) {
  b[2 * kRecordSize + 45] = '\x32';
}
void Weight220Stamina50(std::string& b) {
  Weight220(b);
  Stamina50(b);
}
void FirstNameAl(std::string& b) {
  // The NUL replaces the o of "Ivo"; without it the name would read "Alo".
  Put(b, 92, "Al\0"sv);
}
void FirstNameBo(std::string& b) {
  Put(b, 92, "Bo\0"sv);
}
void LastNameZed(std::string& b) {
  // Two NULs cover the last two letters of "Brink". With one, the k would remain as a byte behind
  // the text and the edit would touch more than the name.
  Put(b, 72, "Zed\0\0"sv);
}
void FirstNameAlLastNameZed(std::string& b) {
  FirstNameAl(b);
  LastNameZed(b);
}
void ByteBehindFirstName(std::string& b) {
  // "Ivo" ends at the NUL in byte 95, so this changes the stored bytes but not the name that is
  // shown.
  b[97] = 'x';
}
void ByteBehindFirstNameLastNameZed(std::string& b) {
  ByteBehindFirstName(b);
  LastNameZed(b);
}
void FirstNameOverByte97(std::string& b) {
  // The letters fill 92-97 and the NUL goes to 98, so the longer name needs the very byte that
  // ByteBehindFirstName changes. That is why the two conflict although ours still shows the base's
  // name.
  Put(b, 92, "Ivonne\0"sv);
}
void Opaque62(std::string& b) {
  b[62] = 'x';
}
void Opaque70(std::string& b) {
  b[70] = 'y';
}
void Opaque62And70(std::string& b) {
  Opaque62(b);
  Opaque70(b);
}
void Opaque62To63Ours(std::string& b) {
  // Only these two bytes of the range 62-71 differ between the sides, and the conflict line names
  // just 62-63.
  Put(b, kRecordSize + 62, "\x22\x22"sv);
}
void Opaque62To63Theirs(std::string& b) {
  Put(b, kRecordSize + 62, "\x33\x33"sv);
}
void AppendRecord(std::string& b) {
  b += b.substr(0, kRecordSize);
}
void AppendOtherRecord(std::string& b) {
  b += b.substr(0, kRecordSize);
  // Changes the stamina byte of the appended fourth record, so it differs from what AppendRecord
  // adds. The index assumes a base of exactly three records.
  b[3 * kRecordSize + 45] = '\x01';
}
void AppendRecordWeight220(std::string& b) {
  AppendRecord(b);
  Weight220(b);
}
void DeleteLast(std::string& b) {
  b.resize(2 * kRecordSize);
}
void DeleteTwo(std::string& b) {
  b.resize(kRecordSize);
}
void Tail(std::string& b) {
  // Four bytes are less than a record, so they form a partial record at the end.
  b += "tail";
}
void TailWeight220(std::string& b) {
  Tail(b);
  Weight220(b);
}
void Attempted60(std::string& b) {
  b[0] = '\x3C';
}
void Made90(std::string& b) {
  // 90 made is within the base's 100 attempted, so this edit breaks no limit alone. It does so
  // only next to Attempted60, which is how two valid sides give a conflict once merged.
  b[2] = '\x5A';
}
void Attempted60Made90(std::string& b) {
  Attempted60(b);
  Made90(b);
}
void Attempted100Made90(std::string& b) {
  Made90(b);
}

void OursGames5Dq5(std::string& b) {
  b[30] = 5;
  b[31] = 5;
}
void TheirsFouls50(std::string& b) {
  b[18] = 50;
}
constexpr std::string_view kFouls50Line =
    "record 1 personalFouls: base 0, ours 0, theirs 50; 50 is above 30 (6 times gamesPlayed) "
    "once merged\n";

struct MergeCase {
  const char* what;
  Edit ours;    // each made from the base roster
  Edit theirs;  //
  batch::MergeSide settle;
  Edit result;                 // what OURS then holds: the base with this edit
  std::string_view lines;      // what the merge prints; not empty without settle: exit 1
  std::string_view rows = {};  // then the conflict file's rows
};

using enum batch::MergeSide;

const MergeCase kMergeCases[] = {
    {"nothing changed", NoEdit, NoEdit, kNone, NoEdit, ""},
    {"only theirs changed", NoEdit, Weight220, kNone, Weight220, ""},
    {"each side one item", Weight220, Stamina50, kNone, Weight220Stamina50, ""},
    {"both the same item alike", Weight220, Weight220, kNone, Weight220, ""},
    {"both the same item differently", Weight220, Weight225, kNone, Weight220,
     "record 3 weightPounds: base 215, ours 220, theirs 225\n", "3,weightPounds,215,220,225,\n"},
    {"settled ours", Weight220, Weight225, kOurs, Weight220,
     "record 3 weightPounds: base 215, ours 220, theirs 225\n"},
    {"settled theirs, their other change kept", Weight220,
     [](std::string& b) {
       Weight225(b);
       Stamina50(b);
     },
     kTheirs,
     [](std::string& b) {
       Weight225(b);
       Stamina50(b);
     },
     "record 3 weightPounds: base 215, ours 220, theirs 225\n"},
    {"two texts", FirstNameAl, LastNameZed, kNone, FirstNameAlLastNameZed, ""},
    {"one text differently", FirstNameAl, FirstNameBo, kNone, FirstNameAl,
     "record 1 firstName: base \"Ivo\", ours \"Al\", theirs \"Bo\"\n", "1,firstName,Ivo,Al,Bo,\n"},
    {"a byte behind a text and another text", ByteBehindFirstName, LastNameZed, kNone,
     ByteBehindFirstNameLastNameZed, ""},
    {"a longer text over a byte changed behind it", ByteBehindFirstName, FirstNameOverByte97, kNone,
     ByteBehindFirstName, "record 1 firstName: base \"Ivo\", ours \"Ivo\", theirs \"Ivonne\"\n",
     "1,firstName,Ivo,Ivo,Ivonne,\n"},
    {"opaque bytes on each side", Opaque62, Opaque70, kNone, Opaque62And70, ""},
    {"opaque bytes differently", Opaque62To63Ours, Opaque62To63Theirs, kNone, Opaque62To63Ours,
     "record 2 bytes 62-63: base 1111, ours 2222, theirs 3333\n",
     "2,bytes 62-63,1111,2222,3333,\n"},
    {"opaque bytes settled theirs", Opaque62To63Ours, Opaque62To63Theirs, kTheirs,
     Opaque62To63Theirs, "record 2 bytes 62-63: base 1111, ours 2222, theirs 3333\n"},
    {"a record appended by theirs", Weight220, AppendRecord, kNone, AppendRecordWeight220, ""},
    {"the same record appended by both", AppendRecord, AppendRecord, kNone, AppendRecord, ""},
    {"different records appended", AppendRecord, AppendOtherRecord, kNone, AppendRecord,
     "record 4: appended in ours and in theirs, differently\n",
     "4,\"appended in ours and in theirs, differently\",,,,\n"},
    {"different records appended, settled theirs", AppendRecord, AppendOtherRecord, kTheirs,
     AppendOtherRecord, "record 4: appended in ours and in theirs, differently\n"},
    {"a record deleted by ours", DeleteLast, Stamina50 /* record 3 */, kNone, DeleteLast,
     "record 3: deleted in ours, changed in theirs\n",
     "3,\"deleted in ours, changed in theirs\",,,,\n"},
    {"a record deleted by ours, unchanged by theirs", DeleteLast, Opaque62, kNone,
     [](std::string& b) {
       // Theirs left record 3 alone, so the deletion stands, and their change to record 1 is
       // merged as well.
       DeleteLast(b);
       Opaque62(b);
     },
     ""},
    {"a deleted record settled for the change", DeleteLast, Stamina50, kTheirs, Stamina50,
     "record 3: deleted in ours, changed in theirs\n"},
    {"records deleted by theirs, one appended by ours", AppendRecord, DeleteTwo, kNone,
     AppendRecord, "record 4: appended in ours behind records deleted in theirs\n",
     "4,appended in ours behind records deleted in theirs,,,,\n"},
    {"records deleted and appended, settled for the deletion", AppendRecord, DeleteTwo, kTheirs,
     DeleteTwo, "record 4: appended in ours behind records deleted in theirs\n"},
    {"records deleted and appended, settled for the appended", AppendRecord, DeleteTwo, kOurs,
     AppendRecord, "record 4: appended in ours behind records deleted in theirs\n"},
    {"a partial record both hold", Tail, TailWeight220, kNone, TailWeight220, ""},
    {"a partial record only ours holds, kept as a conflict", Tail, Weight220, kNone, TailWeight220,
     "record 4: the partial record at the end differs between ours and theirs\n",
     "4,the partial record at the end differs between ours and theirs,,,,\n"},
    {"a partial record only ours holds, settled theirs", Tail, Weight220, kTheirs, Weight220,
     "record 4: the partial record at the end differs between ours and theirs\n"},
    {"a limit one side lowered, the other side's item above it", Attempted60, Made90, kNone,
     Attempted60,
     "record 1 fgMade: base 50, ours 50, theirs 90; 90 is above 60 (fgAttempted) once merged\n",
     "1,fgMade,50,50,90,\n"},
    {"the limit conflict settled theirs", Attempted60, Made90, kTheirs, Attempted100Made90,
     "record 1 fgMade: base 50, ours 50, theirs 90; 90 is above 60 (fgAttempted) once merged\n"},
    {"a limit conflict settled with the limit's items, not the other side's other change",
     [](std::string& b) { b[30] = 5; },
     [](std::string& b) {
       b[18] = 50;  // item 18: 50 fouls, at most 6 times 10 games
       b[31] = 1;   // item 19: one disqualification
     },
     kOurs,
     [](std::string& b) {
       b[30] = 5;
       b[31] = 1;
     },
     "record 1 personalFouls: base 0, ours 0, theirs 50; 50 is above 30 (6 times gamesPlayed) "
     "once merged\n"},
    // Ours: 5 games and 5 disqualifications; theirs: 50 fouls, above 6 times 5 games.
    {"a limit conflict settled theirs keeps ours' untouched disqualifications", OursGames5Dq5,
     TheirsFouls50, kTheirs,
     [](std::string& b) {
       TheirsFouls50(b);
       b[31] = 5;
     },
     kFouls50Line},
    {"the same limit conflict kept as ours", OursGames5Dq5, TheirsFouls50, kNone, OursGames5Dq5,
     kFouls50Line, "1,personalFouls,0,0,50,\n"},
    {"a limit broken on one side already is no conflict", Attempted60Made90, Opaque62, kNone,
     [](std::string& b) {
       Attempted60Made90(b);
       Opaque62(b);
     },
     ""},
};

TEST(Merge, TakesEachSidesChangesAndNamesEveryConflict) {
  for (const MergeCase& c : kMergeCases) {
    SCOPED_TRACE(c.what);
    std::string ours = BaseRoster();
    c.ours(ours);
    std::string theirs = BaseRoster();
    c.theirs(theirs);
    std::string result = BaseRoster();
    c.result(result);
    const MergeFiles files(BaseRoster(), ours, theirs);
    const CliResult run = files.Run(c.settle);
    EXPECT_EQ(run.out, c.lines);
    EXPECT_TRUE(run.err.starts_with("merged ")) << run.err;
    const bool kept = !c.lines.empty() && c.settle == kNone;
    EXPECT_EQ(run.exitStatus, kept ? 1 : 0);
    EXPECT_EQ(files.ours.Bytes(), result);
    EXPECT_EQ(files.ConflictFile(),
              kept ? "record,item,base,ours,theirs,take\n" + std::string(c.rows) : "");
  }
}

// The conflict file at path with take filled in, row by row (the header
// row not counted); "" leaves a row's take empty.
void FillTakes(const std::string& path, const std::vector<std::string>& takes) {
  std::string text = support::StateOf(path).bytes;
  std::string filled;
  std::size_t row = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (at != 0 && row < takes.size()) {
      line = line.substr(0, line.rfind(',') + 1) + takes[row++];
    }
    filled += line + "\n";
    at = end + 1;
  }
  MergeFiles::Write(path, filled);
}

CliResult Resolve(const std::string& conflicts, const std::string& roster = "") {
  return RunCommand([&](const cli::Streams& streams) {
    return cli::RunResolve({conflicts, roster, store::BackupControl::kSimple}, streams);
  });
}

// Ours and theirs disagree on a number, a text and opaque bytes.
struct ConflictedMerge {
  std::string ours = BaseRoster();
  std::string theirs = BaseRoster();
  std::unique_ptr<MergeFiles> files;
  std::string conflicts;
  ConflictedMerge() {
    Weight220(ours);
    FirstNameAl(ours);
    Opaque62To63Ours(ours);
    Weight225(theirs);
    FirstNameBo(theirs);
    Opaque62To63Theirs(theirs);
    Stamina50(theirs);  // no conflict: merged at once
    files = std::make_unique<MergeFiles>(BaseRoster(), ours, theirs);
    conflicts = files->ours.path() + ".conflicts.csv";
  }
};

TEST(Resolve, TakesEachRowAsItsTakeSaysThroughTheBatchChecks) {
  ConflictedMerge merge;
  const CliResult merged = merge.files->Run();
  ASSERT_EQ(merged.exitStatus, 1);
  EXPECT_EQ(merged.err, "merged 4 changes (ours 3, theirs 1); 3 conflicts kept as ours, see " +
                            merge.conflicts + "\n");
  EXPECT_EQ(support::StateOf(merge.conflicts).bytes,
            "record,item,base,ours,theirs,take\n"
            "1,firstName,Ivo,Al,Bo,\n"
            "2,bytes 62-63,1111,2222,3333,\n"
            "3,weightPounds,215,220,225,\n");
  const std::string keptAsOurs = merge.files->ours.Bytes();

  // A refused value writes nothing and keeps the conflict file as it was.
  FillTakes(merge.conflicts, {"theirs", "theirs", "400"});
  const std::string filled = support::StateOf(merge.conflicts).bytes;
  const CliResult refused = Resolve(merge.conflicts);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find(":4: record 3, weightPounds: 400 is above"), std::string::npos)
      << refused.err;
  EXPECT_EQ(merge.files->ours.Bytes(), keptAsOurs);
  EXPECT_EQ(support::StateOf(merge.conflicts).bytes, filled);

  // Bytes must be as many as the range names.
  FillTakes(merge.conflicts, {"base", "44", "ours"});
  const CliResult shortBytes = Resolve(merge.conflicts);
  EXPECT_EQ(shortBytes.exitStatus, 1);
  EXPECT_NE(shortBytes.err.find("\"44\" is not 2 bytes in hexadecimal"), std::string::npos)
      << shortBytes.err;
  EXPECT_EQ(merge.files->ours.Bytes(), keptAsOurs);

  // Two rows settled (base, a hex value), one left: it stays in the file.
  MergeFiles::Write(merge.conflicts,
                    "record,item,base,ours,theirs,take\n"
                    "1,firstName,Ivo,Al,Bo,base\n"
                    "2,bytes 62-63,1111,2222,3333,4455\n"
                    "3,weightPounds,215,220,225,\n");
  const CliResult partly = Resolve(merge.conflicts);
  EXPECT_EQ(partly.exitStatus, 1);
  std::string expected = keptAsOurs;
  Put(expected, 92, "Ivo\0"sv);
  Put(expected, kRecordSize + 62, "\x44\x55"sv);
  EXPECT_EQ(merge.files->ours.Bytes(), expected);
  EXPECT_EQ(support::StateOf(merge.files->ours.path() + ".bak").bytes, keptAsOurs);
  EXPECT_EQ(support::StateOf(merge.conflicts).bytes,
            "record,item,base,ours,theirs,take\n3,weightPounds,215,220,225,\n");

  // theirs, then a value of one's own: the file goes once all is settled.
  FillTakes(merge.conflicts, {"theirs"});
  EXPECT_EQ(Resolve(merge.conflicts).exitStatus, 0);
  Weight225(expected);
  EXPECT_EQ(merge.files->ours.Bytes(), expected);
  EXPECT_FALSE(std::filesystem::exists(merge.conflicts));
  MergeFiles::Write(merge.conflicts,
                    "record,item,base,ours,theirs,take\n3,weightPounds,215,220,225,230\n");
  const CliResult own = Resolve(merge.conflicts, merge.files->ours.path());
  EXPECT_EQ(own.exitStatus, 0) << own.err;
  expected[2 * kRecordSize + 35] = '\x82';
  EXPECT_EQ(merge.files->ours.Bytes(), expected);
}

TEST(Resolve, RefusesRawBytesOverAnItemAndWholeRecordsOtherThanOurs) {
  ConflictedMerge merge;
  ASSERT_EQ(merge.files->Run().exitStatus, 1);
  const std::string keptAsOurs = merge.files->ours.Bytes();
  MergeFiles::Write(merge.conflicts,
                    "record,item,base,ours,theirs,take\n"
                    "3,bytes 35-35,73,78,7d,01\n"
                    "4,\"appended in ours and in theirs, differently\",,,,theirs\n");
  const CliResult refused = Resolve(merge.conflicts);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("record 3, bytes 35-35: part of weightPounds"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("take ours here, or merge again"), std::string::npos) << refused.err;
  EXPECT_EQ(merge.files->ours.Bytes(), keptAsOurs);

  MergeFiles::Write(merge.conflicts,
                    "record,item,base,ours,theirs,take\n"
                    "4,\"appended in ours and in theirs, differently\",,,,ours\n");
  const CliResult settled = Resolve(merge.conflicts);
  EXPECT_EQ(settled.exitStatus, 0) << settled.err;
  EXPECT_EQ(merge.files->ours.Bytes(), keptAsOurs);
  EXPECT_FALSE(std::filesystem::exists(merge.conflicts));
}

TEST(Merge, AppendBothKeepsOursInPlaceAndTheirsBehind) {
  std::string ours = BaseRoster();
  AppendRecord(ours);
  std::string theirs = BaseRoster();
  AppendOtherRecord(theirs);
  AppendOtherRecord(theirs);
  MergeFiles files(BaseRoster(), ours, theirs);
  cli::MergeOptions options = files.Options();
  options.appendBoth = true;
  const CliResult run = MergeFiles::Run(options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "merged 3 changes (ours 1, theirs 2); theirs' records 4-5 are now 5-6\n");
  EXPECT_EQ(files.ours.Bytes(), ours + theirs.substr(3 * kRecordSize));

  // Without it, one conflict for the whole block.
  files.ours.Rewrite(ours);
  const CliResult block = files.Run();
  EXPECT_EQ(block.exitStatus, 1);
  EXPECT_EQ(block.out, "records 4-5: appended in ours and in theirs, differently\n");
  EXPECT_EQ(files.ours.Bytes(), ours);
}

TEST(Merge, NothingToChangeLeavesTheOutputAndItsBackupAlone) {
  std::string ours = BaseRoster();
  Weight220(ours);
  std::string theirs = BaseRoster();
  Weight225(theirs);
  const MergeFiles files(BaseRoster(), ours, theirs);
  MergeFiles::Write(files.ours.path() + ".bak", "old backup");
  const support::FileState before = support::StateOf(files.ours.path());
  const CliResult run = files.Run();
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(support::StateOf(files.ours.path()), before);
  EXPECT_EQ(support::StateOf(files.ours.path() + ".bak").bytes, "old backup");
}

TEST(Merge, ManyModsAgainstOneBaseWithAReport) {
  TempRoster base(BaseRoster());
  const std::string folder = base.directory();
  std::vector<std::string> mods;
  const Edit edits[] = {Weight220,
                        [](std::string& b) {
                          Weight225(b);
                          Stamina50(b);
                        },
                        [](std::string& b) {
                          FirstNameAl(b);
                          Opaque62To63Ours(b);
                        }};
  for (int i = 0; i < 3; ++i) {
    std::string bytes = BaseRoster();
    edits[i](bytes);
    mods.push_back(folder + "/mod" + std::to_string(i + 1) + ".dat");
    MergeFiles::Write(mods.back(), bytes);
  }
  cli::MergeOptions options;
  options.base = base.path();
  options.ours = mods[0];
  options.theirs = mods[1];
  options.more = {mods[2]};
  options.output = folder + "/out.dat";
  options.report = folder + "/report.csv";
  std::string firstWins = BaseRoster();
  Weight220(firstWins);
  Stamina50(firstWins);
  FirstNameAl(firstWins);
  Opaque62To63Ours(firstWins);

  // The report of this merge: record 3's weight as the winning mod gives it.
  const auto report = [&](const char* weight, const std::string& from) {
    return "record,item,base,value,from\n1,firstName,Ivo,Al," + mods[2] +
           "\n2,bytes 62-63,1111,2222," + mods[2] + "\n3,weightPounds,215," + weight + "," + from +
           "\n3,stamina,80,50," + mods[1] + "\n";
  };

  const CliResult kept = MergeFiles::Run(options);
  EXPECT_EQ(kept.exitStatus, 1);
  EXPECT_EQ(kept.out,
            "record 3 weightPounds: base 215, " + mods[0] + " 220, " + mods[1] + " 225\n");
  EXPECT_EQ(support::StateOf(options.output).bytes, firstWins);
  EXPECT_EQ(support::StateOf(options.report).bytes, report("220", mods[0] + ":" + mods[1]));

  options.laterWins = true;
  std::filesystem::remove(options.output + ".conflicts.csv");
  const CliResult later = MergeFiles::Run(options);
  EXPECT_EQ(later.exitStatus, 0) << later.err;
  std::string lastWins = firstWins;
  Weight225(lastWins);
  EXPECT_EQ(support::StateOf(options.output).bytes, lastWins);
  EXPECT_EQ(support::StateOf(options.report).bytes, report("225", mods[1] + ":" + mods[0]));
  EXPECT_FALSE(std::filesystem::exists(options.output + ".conflicts.csv"));

  options.settle = batch::MergeSide::kTheirs;
  EXPECT_EQ(MergeFiles::Run(options).exitStatus, 2);
  options.settle = batch::MergeSide::kNone;
  options.output.clear();
  EXPECT_EQ(MergeFiles::Run(options).exitStatus, 2);
}

TEST(Merge, JsonListsConflictsAsObjects) {
  std::string ours = BaseRoster();
  Weight220(ours);
  Attempted60(ours);
  Opaque62To63Ours(ours);
  std::string theirs = BaseRoster();
  Weight225(theirs);
  Made90(theirs);
  Opaque62To63Theirs(theirs);
  const MergeFiles files(BaseRoster(), ours, theirs);
  const CliResult run = files.Run(kNone, formats::DiffFormat::kJson);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(R"j([
      {"record": 1, "item": "fgMade", "base": 50, "ours": 50, "theirs": 90,
       "limit": "90 is above 60 (fgAttempted)"},
      {"record": 2, "bytes": [62, 63], "base": "1111", "ours": "2222", "theirs": "3333"},
      {"record": 3, "item": "weightPounds", "base": 215, "ours": 220, "theirs": 225}])j"));

  const MergeFiles clean(BaseRoster(), BaseRoster(), BaseRoster());
  EXPECT_EQ(clean.Run(kNone, formats::DiffFormat::kJson).out, "[]\n");
}

TEST(Merge, KeepsTheOldOutputAsBackupUnlessTold) {
  std::string theirs = BaseRoster();
  Weight220(theirs);
  MergeFiles files(BaseRoster(), BaseRoster(), theirs);
  const std::string backup = files.ours.path() + ".bak";
  ASSERT_EQ(
      files.Run(kNone, formats::DiffFormat::kText, "", store::BackupControl::kNone).exitStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_EQ(files.ours.Bytes(), theirs);

  files.ours.Rewrite(BaseRoster());
  ASSERT_EQ(files.Run().exitStatus, 0);
  EXPECT_EQ(support::StateOf(backup).bytes, BaseRoster());
  EXPECT_EQ(files.ours.Bytes(), theirs);
}

TEST(Merge, WritesANewOutputAndLeavesOursAlone) {
  std::string theirs = BaseRoster();
  Weight220(theirs);
  MergeFiles files(BaseRoster(), BaseRoster(), theirs);
  const std::string out = files.ours.directory() + "/merged.dat";
  const support::FileState oursBefore = support::StateOf(files.ours.path());
  ASSERT_EQ(files.Run(kNone, formats::DiffFormat::kText, out).exitStatus, 0);
  EXPECT_EQ(support::StateOf(out).bytes, theirs);
  EXPECT_FALSE(std::filesystem::exists(out + ".bak"));
  EXPECT_EQ(support::StateOf(files.ours.path()), oursBefore);

  // A conflict is kept in the new file as ours, the conflict file beside it.
  const std::string other = files.ours.directory() + "/other.dat";
  std::string ours = BaseRoster();
  Weight225(ours);
  files.ours.Rewrite(ours);
  EXPECT_EQ(files.Run(kNone, formats::DiffFormat::kText, other).exitStatus, 1);
  EXPECT_EQ(support::StateOf(other).bytes, ours);
  EXPECT_EQ(support::StateOf(other + ".conflicts.csv").bytes,
            "record,item,base,ours,theirs,take\n3,weightPounds,215,225,220,\n");
}

TEST(Merge, TroubleIsExitTwoWithOneLineAndNothingWritten) {
  const MergeFiles files(BaseRoster(), BaseRoster(), BaseRoster());
  const support::FileState before = support::StateOf(files.ours.path());
  const CliResult missing = RunCommand([&](const cli::Streams& streams) {
    cli::MergeOptions options;
    options.base = files.base;
    options.ours = files.ours.path();
    options.theirs = files.ours.directory() + "/missing.dat";
    return cli::RunMerge(options, streams);
  });
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
  EXPECT_NE(missing.err.find("missing.dat"), std::string::npos);

  // While the editor has the roster, it is not replaced.
  store::RosterFile held = files.ours.Open();
  ASSERT_TRUE(held.TryLock());
  const CliResult locked = files.Run();
  EXPECT_EQ(locked.exitStatus, 2);
  EXPECT_NE(locked.err.find("nothing is changed"), std::string::npos) << locked.err;
  EXPECT_EQ(support::StateOf(files.ours.path()), before);
}

// A status call that fails (then the merge cannot tell whether the output
// exists), a full disk, a signal while the new file is written: the roster
// stays, and no file is left behind, a new output least of all.
TEST(Merge, AFailedMergeLeavesTheRosterAndNoNewFile) {
  struct Case {
    const char* failure;
    bool newOutput;
  };
  const Case cases[] = {{"stat-eio", false},
                        {"stat-eio", true},
                        {"write-enospc", false},
                        {"write-enospc", true},
                        {"sigint-at-write", true}};
  std::string theirs = BaseRoster();
  Weight220(theirs);
  MergeFiles files(BaseRoster(), BaseRoster(), theirs);
  const std::set<std::string> names = support::NamesIn(files.ours.directory());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failure) + (c.newOutput ? ", -o new.dat" : ", onto ours"));
    std::vector<std::string> arguments = {"merge", "base.dat", "rosters.dat", "theirs.dat"};
    if (c.newOutput) {
      arguments.insert(arguments.end(), {"-o", "new.dat"});
    }
    const CliResult run = support::RunCliProgram(files.ours.directory(), arguments, "",
                                                 support::FailureShimEnvironment(c.failure));
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitStatus, 0);
    if (run.exitStatus == 2) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(files.ours.Bytes(), BaseRoster());
    EXPECT_EQ(support::NamesIn(files.ours.directory()), names);
  }
}

// A unit that a random edit changes as a whole: an item's field with the
// fields its limit names (so that one side gives all of them), a text's
// whole capacity, or one byte outside every item.
std::vector<std::vector<int>> EditUnits() {
  std::vector<std::vector<int>> units;
  bool inItem[kRecordSize] = {};
  std::vector<int> group[roster::kItemCount];
  for (const roster::Item& item : roster::Items()) {
    const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
    // A text counts with its full capacity, so bytes behind its NUL belong to the text's unit and
    // not to the bytes outside items.
    const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
    for (int i = offset; i < offset + width; ++i) {
      inItem[i] = true;
      group[item.number - 1].push_back(i);
    }
  }
  // Items 9 and 10, 11 and 12, 13 and 14; 7 with 18 and 19.
  const std::vector<std::vector<int>> together = {{9, 10}, {11, 12}, {13, 14}, {7, 18, 19}};
  std::set<int> grouped;
  for (const std::vector<int>& items : together) {
    std::vector<int> unit;
    for (const int number : items) {
      unit.insert(unit.end(), group[number - 1].begin(), group[number - 1].end());
      grouped.insert(number);
    }
    units.push_back(unit);
  }
  for (int number = 1; number <= roster::kItemCount; ++number) {
    if (grouped.count(number) == 0) {
      units.push_back(group[number - 1]);
    }
  }
  // Bytes outside items merge one by one, so each is its own unit, and the two sides may edit
  // different bytes of the same range.
  for (int i = 0; i < static_cast<int>(kRecordSize); ++i) {
    if (!inItem[i]) {
      units.push_back({i});
    }
  }
  return units;
}

// Each random byte goes both to one side and to the expected roster, so no merge logic is repeated
// here. A unit is given to at most one side per record, which is what rules out conflicts. The
// seed fixes the data, so a failing seed can be run again.
TEST(Merge, DisjointRandomEditsMergeAsBothApplied) {
  const std::vector<std::vector<int>> units = EditUnits();
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int records = 1 + static_cast<int>(random() % 6);
    const std::string base = support::RandomRoster(seed, records);
    std::string ours = base;
    std::string theirs = base;
    std::string both = base;
    // One side may append records, the other delete some at the end, and
    // no side edits a record that the other deletes.
    const int deleted = random() % 3 == 0 ? static_cast<int>(random() % records) : 0;
    const bool oursDeletes = random() % 2 == 0;
    for (int record = 0; record < records; ++record) {
      for (const std::vector<int>& unit : units) {
        const unsigned pick = random() % 16;
        // Of 16 picks, 0 edits ours, 1 edits theirs and the rest leave the unit alone, so about
        // one unit in eight changes.
        std::string* side = pick == 0 ? &ours : pick == 1 ? &theirs : nullptr;
        // With 6 records and 2 deleted, indexes 4 and 5 go. Only the deleting side may edit them,
        // as its edits vanish with the records; an edit by the other side would be a conflict.
        if (side == nullptr || (record >= records - deleted && (side == &ours) != oursDeletes)) {
          continue;
        }
        for (const int offset : unit) {
          const std::size_t at = static_cast<std::size_t>(record) * kRecordSize + offset;
          (*side)[at] = both[at] = static_cast<char>(random() & 0xFF);
        }
      }
    }
    const std::size_t kept = static_cast<std::size_t>(records - deleted) * kRecordSize;
    (oursDeletes ? ours : theirs).resize(kept);
    both.resize(kept);
    // Records appended by one side behind records deleted by the other are a conflict, so
    // appending is tried only when nothing was deleted.
    if (deleted == 0 && random() % 2 == 0) {
      // Base rosters use seeds 1 to 40, so the offset of 1000 gives the appended records a seed
      // that no base uses.
      const std::string more = support::RandomRoster(seed + 1000, 2);
      (random() % 2 == 0 ? ours : theirs) += more;
      both += more;
    }
    const MergeFiles files(base, ours, theirs);
    const CliResult run = files.Run();
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(files.ours.Bytes(), both);
  }
}

}  // namespace
