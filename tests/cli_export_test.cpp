#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "formats/csv.h"
#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::Put;
using support::RunCommand;
using support::StateOf;
using support::TempRoster;

constexpr int kRecordSize = 191;

// One record with values that each export must show in its own way.
std::string KnownRecord() {
  std::string record(kRecordSize, '\0');
  Put(record, 0, "\x60\xEA");                        // item 9: 60000 stored, -5536 shown
  Put(record, 33, "\x04");                           // item 24: code 4
  Put(record, 34, "\x50");                           // item 25: 80 inches
  Put(record, 35, "\x73");                           // item 26: 115 stored, 215 pounds
  Put(record, 37, "\xFF\x7F");                       // item 27: 32767
  Put(record, 72, std::string(20, 'A'));             // item 2: no NUL within its 20 bytes
  Put(record, 92, std::string("J\x81rgen\x01", 7));  // item 1: code page and graphic bytes
  Put(record, 112, "\xFFx");                         // item 3: 0xFF is the no-break space
  Put(record, 139, std::string("1/2/70\0ZZ", 9));    // item 4: bytes behind its NUL
  Put(record, 148, "Oslo, \"N\"");                   // item 5: separator and quotes
  return record;
}

std::string Export(const std::string& path, formats::ExportFormat format,
                   std::optional<formats::RecordRange> records = std::nullopt) {
  const CliResult run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunExport({path, format, records, ""}, streams);
  });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

CliResult Import(const std::string& path, const std::string& input, formats::InputFormat format) {
  return RunCommand(
      [&](const cli::Streams& streams) {
        return cli::RunImport({path, "-", format, false, store::BackupControl::kSimple, true},
                              streams);
      },
      input);
}

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  formats::CsvReader reader(text);
  formats::CsvRow row;
  std::string error;
  std::vector<std::vector<std::string>> rows;
  while (reader.Next(&row, &error)) {
    rows.push_back(row.fields);
  }
  EXPECT_EQ(error, "");
  return rows;
}

TEST(Export, CsvShowsEveryItemAsTheSheetDoesWithTextsInUtf8) {
  TempRoster roster(KnownRecord() + KnownRecord());
  const auto rows =
      CsvRows(Export(roster.path(), formats::ExportFormat::kCsv, formats::RecordRange{2, 2}));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 48u);
  EXPECT_EQ(rows[0][0], "record");
  for (int item = 1; item <= 47; ++item) {
    EXPECT_EQ(rows[0][static_cast<std::size_t>(item)], roster::FindItem(item)->name);
  }
  const std::vector<std::string>& row = rows[1];
  EXPECT_EQ(row[0], "2");
  EXPECT_EQ(row[1], "Jürgen☺");
  EXPECT_EQ(row[2], std::string(20, 'A'));
  EXPECT_EQ(row[3], "\u00A0x");
  EXPECT_EQ(row[4], "1/2/70");
  EXPECT_EQ(row[5], "Oslo, \"N\"");
  EXPECT_EQ(row[9], "-5536");
  EXPECT_EQ(row[24], "4");
  EXPECT_EQ(row[25], "80");
  EXPECT_EQ(row[26], "215");
  EXPECT_EQ(row[27], "32767");
  EXPECT_EQ(row[47], "0");
}

TEST(Export, JsonIsAnArrayOfObjectsKeyedByRecord) {
  TempRoster roster(KnownRecord() + KnownRecord() + KnownRecord());
  const nlohmann::json all =
      nlohmann::json::parse(Export(roster.path(), formats::ExportFormat::kJson));
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 3u);
  const nlohmann::json& last = all[2];
  EXPECT_EQ(last.size(), 48u);
  EXPECT_EQ(last["record"], 3);
  EXPECT_EQ(last["firstName"], "Jürgen☺");
  EXPECT_EQ(last["birthPlace"], "Oslo, \"N\"");
  EXPECT_EQ(last["fgAttempted"], -5536);
  EXPECT_EQ(last["weightPounds"], 215);
  EXPECT_EQ(nlohmann::json::parse(
                Export(roster.path(), formats::ExportFormat::kJson, formats::RecordRange{2, 3}))
                .size(),
            2u);

  TempRoster empty(std::string{});
  EXPECT_EQ(Export(empty.path(), formats::ExportFormat::kJson), "[]\n");
}

TEST(Export, RangeBeyondTheFileIsAnError) {
  TempRoster roster(KnownRecord());
  const CliResult run = RunCommand([&](const cli::Streams& streams) {
    return cli::RunExport(
        {roster.path(), formats::ExportFormat::kCsv, formats::RecordRange{1, 2}, ""}, streams);
  });
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no record 2, the file holds 1 record"), std::string::npos) << run.err;
}

// The exporter as first written, item by item through the item table's own
// calls: the single-pass one must write the same bytes.
std::string FieldByFieldExport(const std::string& bytes, formats::ExportFormat format) {
  const bool csv = format == formats::ExportFormat::kCsv;
  std::string out = csv ? "record" : "[";
  for (const roster::Item& item : roster::Items()) {
    out += csv ? std::string(",") + item.name : "";
  }
  out += csv ? "\r\n" : "";
  const std::size_t count = bytes.size() / kRecordSize;
  for (std::size_t r = 0; r < count; ++r) {
    const auto* record = reinterpret_cast<const unsigned char*>(bytes.data() + r * kRecordSize);
    out += csv ? "" : (r == 0 ? "\n{\"record\":" : ",\n{\"record\":");
    formats::AppendNumber(out, static_cast<long long>(r + 1));
    for (const roster::Item& item : roster::Items()) {
      out += csv ? std::string(",") : std::string(",\"") + item.name + "\":";
      if (!roster::IsText(item)) {
        formats::AppendNumber(out, roster::ItemValue(item, record, kRecordSize));
      } else if (csv) {
        formats::AppendCsvField(out, formats::ItemText(item, record));
      } else {
        formats::AppendJsonString(out, formats::ItemText(item, record));
      }
    }
    out += csv ? "\r\n" : "}";
  }
  out += csv ? "" : (count > 0 ? "\n]\n" : "]\n");
  return out;
}

TEST(Export, WritesTheSameBytesAsTheFieldByFieldExporterOnRandomRosters) {
  // Every text byte that CSV or JSON treats specially, at the ends and inside.
  std::string special = KnownRecord();
  Put(special, 92, std::string(" a,b;c\"d\\e\x7F\x0A\x0D\x09 ", 15));
  Put(special, 72, std::string("\"\"\\\\\xFF\xFF\x00", 7));
  for (unsigned seed = 1; seed <= 8; ++seed) {
    // Seed 2 spans several batches of records, formatted on several threads.
    const std::string bytes = seed == 1 ? special + KnownRecord() + "partial"
                                        : support::RandomRoster(seed, seed == 2 ? 3333 : 300);
    TempRoster roster(bytes);
    for (const formats::ExportFormat format :
         {formats::ExportFormat::kCsv, formats::ExportFormat::kJson}) {
      SCOPED_TRACE(testing::Message()
                   << "seed " << seed
                   << (format == formats::ExportFormat::kCsv ? " csv" : " json"));
      EXPECT_EQ(Export(roster.path(), format), FieldByFieldExport(bytes, format));
    }
  }
}

// A roster of several batches of records, as the program writes it when it
// can start no thread: every batch then on the one it has.
TEST(Export, WritesTheSameWithoutThreadsAsWithThem) {
  const std::vector<std::string> commands[] = {
      {"export"}, {"export", "--format", "json"}, {"export", "--words"}, {"check"}};
  TempRoster roster(support::RandomRoster(11, 5000) + "tail");
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.back());
    const CliResult threads = support::RunCliProgram(roster.directory(), command);
    const CliResult none = support::RunCliProgram(roster.directory(), command, "",
                                                  support::FailureShimEnvironment("no-threads"));
    ASSERT_TRUE(threads.finished && none.finished);
    EXPECT_GT(threads.out.size(), 5000u * 100);
    EXPECT_EQ(none.exitStatus, threads.exitStatus);
    EXPECT_EQ(none.out, threads.out);
    EXPECT_EQ(none.err, threads.err);
  }
}

// A read that fails part way through a roster (from 4 MiB on) ends the
// export with one line. What reached standard output is the export's start
// in order, whole rows up to the failed batch; a file is not left behind.
TEST(Export, AReadThatFailsPartWayLeavesOnlyTheRowsBeforeIt) {
  TempRoster roster(support::RandomRoster(12, 24000));
  const std::string whole = support::RunCliProgram(roster.directory(), {"export"}).out;
  const std::vector<std::string> failing = support::FailureShimEnvironment("pread-eio-past-4mib");
  const CliResult run = support::RunCliProgram(roster.directory(), {"export"}, "", failing);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "rosters.dat: cannot be read: Input/output error\n");
  EXPECT_LT(run.out.size(), whole.size());
  EXPECT_EQ(run.out, whole.substr(0, run.out.size()));
  EXPECT_TRUE(run.out.ends_with("\r\n"));

  const CliResult toFile =
      support::RunCliProgram(roster.directory(), {"export", "-o", "out.csv"}, "", failing);
  EXPECT_EQ(toFile.exitStatus, 2);
  EXPECT_EQ(toFile.err, "rosters.dat: cannot be read: Input/output error\n");
  EXPECT_FALSE(StateOf(roster.directory() + "/out.csv").exists);
}

// Whatever the bytes, exporting and importing back changes nothing: the
// file is not even replaced.
TEST(ExportThenImport, LeavesEveryByteAndDoesNotTouchTheFile) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (json ? " json" : " csv"));
      // A partial record at the end stays as well.
      TempRoster roster(support::RandomRoster(seed, 40) + "tail");
      const support::FileState before = StateOf(roster.path());
      const std::string exported =
          Export(roster.path(), json ? formats::ExportFormat::kJson : formats::ExportFormat::kCsv);
      const CliResult run = Import(roster.path(), exported,
                                   json ? formats::InputFormat::kJson : formats::InputFormat::kCsv);
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(StateOf(roster.path()) == before);
      EXPECT_FALSE(StateOf(roster.path() + ".bak").exists);
    }
  }
}

// What a spreadsheet does to the file: byte-order mark, semicolons, CR LF,
// every field quoted, one column changed for every record.
TEST(ExportThenImport, ChangedColumnFromASpreadsheetChangesOnlyThatField) {
  TempRoster roster(support::RandomRoster(7, 25));
  auto rows = CsvRows(Export(roster.path(), formats::ExportFormat::kCsv));
  std::string edited = "\xEF\xBB\xBF";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      edited += c == 0 ? "\"" : ";\"";
      std::string field = r > 0 && c == 26 ? "250" : rows[r][c];
      for (const char ch : field) {
        edited += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      }
      edited += '"';
    }
    edited += "\r\n";
  }
  const CliResult run = Import(roster.path(), edited, formats::InputFormat::kCsv);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::string expected = roster.original();
  for (int record = 0; record < 25; ++record) {
    expected[static_cast<std::size_t>(record * kRecordSize + 35)] = static_cast<char>(150);
  }
  EXPECT_EQ(roster.Bytes(), expected);
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
}

}  // namespace
