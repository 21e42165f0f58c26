#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using namespace std::string_view_literals;
using support::CliResult;
using support::Put;
using support::RunCommand;
using support::TempRoster;

constexpr std::size_t kRecordSize = 191;

// Three records within every limit of the editors.
std::string CleanRoster() {
  // Bytes not set below stay zero, and those zeros also end the two names. Record n starts at (n -
  // 1) * 191.
  std::string record(kRecordSize, '\0');
  Put(record, 0, "\x64\x00\x32\x00"sv);  // items 9 and 10: 100 attempted, 50 made
  Put(record, 30, "\x0A"sv);             // item 7: 10 games
  Put(record, 35, "\x73"sv);             // item 26: 215 pounds
  Put(record, 62, std::string(10, '\x11'));
  Put(record, 72, "Brink"sv);
  Put(record, 92, "Ivo"sv);
  return record + record + record;
}

// The search goes on behind the inserted text, so a replacement that holds the pattern itself is
// not replaced again. The pattern must not be empty, or the loop would not end.
std::string Replaced(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct DiffCase {
  const char* what;
  void (*edit)(std::string& bytes);  // makes file B from file A
  std::string_view lines;            // {A} and {B} stand for the paths
};

// Numbers are little-endian: the bytes 01 01 make 257. Weight is stored less 100, so 0x78 (120)
// shows as 220. Byte 97 lies behind the zero that ends "Ivo" at 95; changed alone it is reported
// as a byte, but when the text before it differs too, the text's line is the one line expected.
// Cutting B to 2 * 191 + 10 bytes gives two lines, as A's whole record 3 and B's 10-byte rest are
// told separately.
const DiffCase kDiffCases[] = {
    {"same files", [](std::string&) {}, ""},
    {"one number", [](std::string& b) { b[2 * kRecordSize + 35] = '\x78'; },
     "record 3 weightPounds: 215 -> 220\n"},
    {"both bytes of a word", [](std::string& b) { Put(b, 0, "\x01\x01"sv); },
     "record 1 fgAttempted: 100 -> 257\n"},
    {"a text", [](std::string& b) { b[93] = 'w'; }, "record 1 firstName: \"Ivo\" -> \"Iwo\"\n"},
    {"a text with quotes and code page bytes",
     [](std::string& b) { Put(b, kRecordSize + 72, "B\"r\x81"sv); },
     "record 2 lastName: \"Brink\" -> \"B\\\"r\xC3\xBCk\"\n"},
    {"an opaque range", [](std::string& b) { Put(b, 2 * kRecordSize + 62, std::string(10, 'x')); },
     "record 3 bytes 62-71 differ\n"},
    {"a byte behind a text's end", [](std::string& b) { b[97] = 'x'; },
     "record 1 byte 97 differs\n"},
    {"a text and bytes behind its end", [](std::string& b) { Put(b, 92, "Al\0\0zz"sv); },
     "record 1 firstName: \"Ivo\" -> \"Al\"\n"},
    {"more records in B", [](std::string& b) { b += b.substr(0, 2 * kRecordSize); },
     "records 4-5 only in {B}\n"},
    {"fewer records in B", [](std::string& b) { b.resize(2 * kRecordSize); },
     "record 3 only in {A}\n"},
    {"a partial record in B", [](std::string& b) { b += std::string(40, 'p'); },
     "record 4 partial in {B}: 40 of 191 bytes\n"},
    {"a partial record in B instead of a whole one",
     [](std::string& b) { b.resize(2 * kRecordSize + 10); },
     "record 3 only in {A}\nrecord 3 partial in {B}: 10 of 191 bytes\n"},
};

TEST(Diff, NamesEachDifferingItemByteRangeAndRecord) {
  for (const DiffCase& c : kDiffCases) {
    SCOPED_TRACE(c.what);
    TempRoster a(CleanRoster());
    std::string bytes = CleanRoster();
    c.edit(bytes);
    TempRoster b(bytes);
    const CliResult run = RunCommand([&](const cli::Streams& streams) {
      return cli::RunDiff(a.path(), b.path(), formats::DiffFormat::kText, streams);
    });
    EXPECT_EQ(run.out, Replaced(Replaced(std::string(c.lines), "{A}", a.path()), "{B}", b.path()));
    EXPECT_EQ(run.exitStatus, c.lines.empty() ? 0 : 1);
    EXPECT_EQ(run.err, "");
  }
}

TEST(Diff, SamePartialRecordsAreNoDifference) {
  TempRoster a(CleanRoster() + "tail");
  TempRoster b(CleanRoster() + "tail");
  const CliResult run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunDiff(a.path(), b.path(), formats::DiffFormat::kText, streams);
  });
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
}

TEST(Diff, JsonFormHasOneObjectPerLine) {
  TempRoster a(CleanRoster());
  std::string bytes = CleanRoster();
  bytes[35] = '\x78';
  Put(bytes, 62, "zz"sv);
  bytes += bytes.substr(0, kRecordSize);
  TempRoster b(bytes);
  const CliResult run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunDiff(a.path(), b.path(), formats::DiffFormat::kJson, streams);
  });
  EXPECT_EQ(run.exitStatus, 1);
  const nlohmann::json lines = nlohmann::json::parse(run.out);
  EXPECT_EQ(lines, nlohmann::json::parse(R"([
      {"record": 1, "item": "weightPounds", "from": 215, "to": 220},
      {"record": 1, "bytes": [62, 63]},
      {"records": [4, 4], "onlyIn": ")" + b.path() +
                                         R"("}])"));

  const CliResult same = RunCommand([&](const cli::Streams& streams) {
    return cli::RunDiff(a.path(), a.path(), formats::DiffFormat::kJson, streams);
  });
  EXPECT_EQ(same.exitStatus, 0);
  EXPECT_EQ(same.out, "[]\n");
}

TEST(Diff, FileThatCannotBeOpenedIsTrouble) {
  TempRoster a(CleanRoster());
  const CliResult run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunDiff(a.path(), a.directory() + "/missing.dat", formats::DiffFormat::kText,
                        streams);
  });
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("missing.dat"), std::string::npos);
}

struct CheckCase {
  const char* what;
  void (*edit)(std::string& bytes);
  std::string_view lines;  // {F} stands for the path
};

// The edits go just past a limit: 101 made of 100 attempted, 61 fouls where 10 games allow 60,
// 0x2710 (10000) minutes where 9999 is the most. Twenty letters fill bytes 92 to 111 and leave no
// room for the zero byte.
const CheckCase kCheckCases[] = {
    {"a clean file", [](std::string&) {}, ""},
    {"made above attempted", [](std::string& b) { Put(b, 2, "\x65\x00"sv); },
     "{F}: record 1, fgMade: 101 is above 100 (fgAttempted)\n"},
    {"fouls above six a game", [](std::string& b) { Put(b, kRecordSize + 18, "\x3D\x00"sv); },
     "{F}: record 2, personalFouls: 61 is above 60 (6 times gamesPlayed)\n"},
    {"a skin code above 3", [](std::string& b) { b[2 * kRecordSize + 39] = 7; },
     "{F}: record 3, skinColor: 7 is above 3\n"},
    {"minutes above the editor's limit", [](std::string& b) { Put(b, 26, "\x10\x27"sv); },
     "{F}: record 1, minutes: 10000 is above 9999\n"},
    {"a control byte in a name", [](std::string& b) { b[74] = '\x07'; },
     "{F}: record 1, lastName: holds the control byte 0x07\n"},
    {"a name without its zero byte", [](std::string& b) { Put(b, 92, std::string(20, 'n')); },
     "{F}: record 1, firstName: no zero byte ends it within its 20 bytes\n"},
    {"a length that is not whole records", [](std::string& b) { b += "xyz"; },
     "{F}: 3 bytes after record 3 are not a whole record\n"},
    {"an empty file", [](std::string& b) { b.clear(); }, "{F}: holds no record\n"},
    {"nothing but a partial record", [](std::string& b) { b.resize(5); },
     "{F}: 5 bytes after record 0 are not a whole record\n"},
};

TEST(Check, ReportsWhatTheEditorsWouldRefuseOrTheGameMayTripOn) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.what);
    std::string bytes = CleanRoster();
    c.edit(bytes);
    TempRoster roster(bytes);
    const CliResult run = RunCommand(
        [&](const cli::Streams& streams) { return cli::RunCheck(roster.path(), streams); });
    EXPECT_EQ(run.out, Replaced(std::string(c.lines), "{F}", roster.path()));
    EXPECT_EQ(run.exitStatus, c.lines.empty() ? 0 : 1);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
