#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "roster/items.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using namespace std::string_view_literals;
using support::TempRoster;

constexpr std::size_t kRecordSize = 191;

std::string Lines(const TempRoster& roster) {
  const support::CliResult run = support::RunCommand([&](const cli::Streams& streams) {
    cli::ExportOptions options;
    options.path = roster.path();
    options.format = formats::ExportFormat::kLines;
    return cli::RunExport(options, streams);
  });
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  return run.out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(ExportLines, OneLinePerItemThenTheBytesNoItemShows) {
  std::string record(kRecordSize, '\0');
  record[35] = '\x73';  // item 26: 215 pounds
  record.replace(62, 10, std::string(10, '\x11'));
  // The sv suffix carries the literal past its NUL: six bytes go to 92-97, the text ends at the
  // NUL in 96, and the z in 97 opens the line for bytes 97-111.
  record.replace(92, 6, "Iv\"o\0z"sv);  // item 1, and a byte behind its end
  record[190] = '\xAB';
  const TempRoster roster(record + record + "partial");
  const std::vector<std::string> lines = SplitLines(Lines(roster));
  // Two records of 47 items, five ranges outside every item, one behind a
  // text; then the partial record's bytes, so that a change there shows.
  ASSERT_EQ(lines.size(), 2u * (47 + 5 + 1) + 1);
  EXPECT_EQ(lines[0], "1 firstName \"Iv\\\"o\"");
  EXPECT_EQ(lines[1], "1 lastName \"\"");
  EXPECT_EQ(lines[25], "1 weightPounds 215");
  EXPECT_EQ(lines[46], "1 strength 0");
  EXPECT_EQ(lines[47], "1 bytes 28-29 0000");
  EXPECT_EQ(lines[48], "1 bytes 42-44 000000");
  EXPECT_EQ(lines[49], "1 bytes 62-71 11111111111111111111");
  EXPECT_EQ(lines[50], "1 bytes 97-111 7a0000000000000000000000000000");
  EXPECT_EQ(lines[51], "1 bytes 133-138 000000000000");
  EXPECT_EQ(lines[52], "1 bytes 172-190 000000000000000000000000000000000000ab");
  // A record gives 47 + 5 + 1 = 53 lines here, so index 53 opens record 2.
  EXPECT_EQ(lines[53], "2 firstName \"Iv\\\"o\"");
  EXPECT_EQ(lines.back(), "3 partial bytes 0-6 7061727469616c");
}

// What makes a diff of the lines read well: a change to one item or one
// byte changes exactly one line, which names it.
TEST(ExportLines, OneChangedFieldChangesOneLine) {
  const std::string original = support::RandomRoster(7, 3);
  const TempRoster before(original);
  const std::vector<std::string> beforeLines = SplitLines(Lines(before));
  const std::set<std::string> beforeSet(beforeLines.begin(), beforeLines.end());
  for (const roster::Item& item : roster::Items()) {
    // A flipped bit in a text could make or remove a NUL, which also changes the bytes behind the
    // text and so a second line.
    if (roster::IsText(item)) {
      continue;
    }
    SCOPED_TRACE(item.name);
    std::string bytes = original;
    // A flip changes the value whatever the random byte was. Adding one record size puts it in
    // record 2, hence the prefix expected below.
    bytes[kRecordSize + item.field.offset] ^= 1;
    const TempRoster after(bytes);
    const std::vector<std::string> afterLines = SplitLines(Lines(after));
    std::vector<std::string> added;
    for (const std::string& line : afterLines) {
      if (beforeSet.count(line) == 0) {
        added.push_back(line);
      }
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind(std::string("2 ") + item.name + " ", 0), 0u) << added[0];
    EXPECT_EQ(afterLines.size(), beforeLines.size());
  }
  std::string bytes = original;
  // Byte 63 lies inside the range 62-71, so the whole range's line changes and keeps its place.
  bytes[2 * kRecordSize + 63] ^= 0x10;
  const TempRoster after(bytes);
  const std::vector<std::string> afterLines = SplitLines(Lines(after));
  ASSERT_EQ(afterLines.size(), beforeLines.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < afterLines.size(); ++i) {
    if (afterLines[i] != beforeLines[i]) {
      ++differing;
      EXPECT_EQ(afterLines[i].rfind("3 bytes 62-71 ", 0), 0u) << afterLines[i];
    }
  }
  EXPECT_EQ(differing, 1u);
}

}  // namespace
