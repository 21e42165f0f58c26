// The one pipeline of a batch of changes: planned record by record, then
// written all or nothing, as a new version or in place.

#include "batch/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "roster/items.h"
#include "store/roster_file.h"
#include "tests/support/temp_roster.h"

namespace {

constexpr int kRecordSize = 191;

// Stamina (item 31) is the byte at offset 45 of a record, 0 to 255.
constexpr int kStaminaOffset = 45;

std::string RecordsWithStamina(std::vector<int> staminas) {
  std::string bytes(staminas.size() * kRecordSize, '\0');
  for (std::size_t i = 0; i < staminas.size(); ++i) {
    bytes[i * kRecordSize + kStaminaOffset] = static_cast<char>(staminas[i]);
  }
  return bytes;
}

// Plans stamina=value for record number of the file.
void PlanStamina(batch::Batch& batch, const std::string& bytes, std::int64_t number,
                 std::string_view value) {
  const batch::Assignment assignment{roster::FindItem("stamina"), value};
  batch.Plan(number,
             reinterpret_cast<const unsigned char*>(bytes.data()) + (number - 1) * kRecordSize,
             {&assignment, 1}, "in: ");
}

TEST(Batch, KeepsNothingOnceAValueIsRefusedAndTellsEachRefusalInItsPlace) {
  const std::string bytes = RecordsWithStamina({50, 50, 50});
  batch::Batch batch;
  PlanStamina(batch, bytes, 1, "60");
  EXPECT_EQ(batch.changes().size(), 1u);
  batch.Refuse("in: record 2 twice");
  PlanStamina(batch, bytes, 3, "256");
  PlanStamina(batch, bytes, 2, "70");
  ASSERT_TRUE(batch.refused());
  ASSERT_EQ(batch.refusals().kept().size(), 2u);
  EXPECT_EQ(batch.refusals().kept()[0], "in: record 2 twice");
  EXPECT_EQ(batch.refusals().kept()[1].rfind("in: record 3, stamina: 256 ", 0), 0u)
      << batch.refusals().kept()[1];
  EXPECT_EQ(batch.changes().size(), 1u);  // record 2 was planned after the refusal
}

TEST(Batch, WritesANewVersionInRecordOrderAndLeavesTheFileAloneWithoutAChange) {
  support::TempRoster roster(RecordsWithStamina({50, 51, 52, 53}));
  const store::RosterFile file = roster.Open();
  batch::Batch unchanged;
  PlanStamina(unchanged, roster.original(), 2, "51");
  const batch::Written none =
      batch::WriteNewVersion(unchanged, file, roster.path(), store::BackupControl::kSimple);
  EXPECT_EQ(none.items, 0);
  EXPECT_TRUE(none.error.empty());
  EXPECT_FALSE(std::filesystem::exists(roster.path() + ".bak"));

  batch::Batch batch;
  PlanStamina(batch, roster.original(), 4, "63");
  PlanStamina(batch, roster.original(), 1, "60");
  const batch::Written written =
      batch::WriteNewVersion(batch, file, roster.path(), store::BackupControl::kSimple);
  ASSERT_TRUE(written.error.empty()) << written.error;
  EXPECT_EQ(written.items, 2);
  EXPECT_EQ(written.records, 2);
  EXPECT_EQ(written.backupPath, roster.path() + ".bak");
  EXPECT_EQ(roster.Bytes(), RecordsWithStamina({60, 51, 52, 63}));
  EXPECT_EQ(roster.ByteAt(3 * kRecordSize + kStaminaOffset), 63);
}

TEST(Batch, InPlaceWritesAllOfTheBatchOrPutsBackWhatItWrote) {
  support::TempRoster roster(RecordsWithStamina({50, 51, 52}));
  const std::string before = roster.original();
  const auto seen = [&before](std::int64_t number) {
    return reinterpret_cast<const unsigned char*>(before.data()) + (number - 1) * kRecordSize;
  };
  {
    store::RosterFile file = roster.Open();
    batch::Batch batch;
    PlanStamina(batch, before, 3, "72");
    PlanStamina(batch, before, 1, "70");
    const batch::Written written = batch::WriteInPlace(batch, file, roster.path(), "", seen);
    ASSERT_TRUE(written.error.empty()) << written.error;
    EXPECT_EQ(written.items, 2);
    EXPECT_EQ(roster.Bytes(), RecordsWithStamina({70, 51, 72}));
  }
  // Record 3 is gone by the time the batch is written: its write fails,
  // and record 1, written before it, gets its old bytes back.
  roster.Rewrite(RecordsWithStamina({50, 51}));
  store::RosterFile file = roster.Open();
  batch::Batch batch;
  PlanStamina(batch, before, 1, "80");
  PlanStamina(batch, before, 3, "82");
  const batch::Written written = batch::WriteInPlace(batch, file, roster.path(), "", seen);
  EXPECT_EQ(written.error, roster.path() + ": the change could not be written; nothing is changed");
  EXPECT_EQ(roster.Bytes(), RecordsWithStamina({50, 51}));
}

// A batch written as planned goes into its new version as it is planned:
// records in order, a few to a block (on the writer's thread) or most of a
// block, then more behind the block being put together than are held,
// which are written over what the new version holds already.
TEST(Batch, WrittenAsPlannedHoldsEveryChangeWhateverItsOrder) {
  constexpr int kRecords = 40'000;
  std::vector<int> staminas(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    staminas[static_cast<std::size_t>(i)] = i % 200;
  }
  support::TempRoster roster(RecordsWithStamina(staminas));
  const store::RosterFile file = roster.Open();
  std::vector<int> expected = staminas;
  batch::Batch batch;
  batch.WriteAsPlanned(file, roster.path());
  int changed = 0;
  const auto change = [&](int number) {
    const std::string value = std::to_string(staminas[static_cast<std::size_t>(number - 1)] + 1);
    PlanStamina(batch, roster.original(), number, value);
    expected[static_cast<std::size_t>(number - 1)] += 1;
    ++changed;
  };
  // In record order: a few in each block, then every record.
  for (int number = 20'000; number <= 30'000; number += 20) {
    change(number);
  }
  for (int number = 30'001; number <= kRecords; ++number) {
    change(number);
  }
  for (int number = 1; number <= 100; ++number) {
    change(number * 7);
  }
  change(19'999);
  // More changes behind the new version than are held, last to first.
  for (int number = 19'998; number >= 1; --number) {
    if (number % 7 != 0 || number > 700) {
      change(number);
    }
  }
  ASSERT_FALSE(batch.failed());
  EXPECT_LT(batch.changes().size(), 20'000u);  // not all of them held
  const batch::Written written =
      batch::WriteNewVersion(batch, file, roster.path(), store::BackupControl::kNone);
  ASSERT_TRUE(written.error.empty()) << written.error;
  EXPECT_EQ(written.records, changed);
  EXPECT_TRUE(roster.Bytes() == RecordsWithStamina(expected));
}

}  // namespace
