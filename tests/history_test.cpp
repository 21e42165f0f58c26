#include "serve/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kRecordSize = 191;
constexpr int kWeight = 35;      // pounds minus 100
constexpr int kFirstName = 92;   // the text, then NULs
constexpr int kFgAttempted = 0;  // two bytes, low byte first

std::string Record() {
  std::string record(kRecordSize, '\0');
  record[kWeight] = static_cast<char>(115);
  record.replace(kFirstName, 3, "Ann");
  return record;
}

const unsigned char* Bytes(const std::string& record) {
  return reinterpret_cast<const unsigned char*>(record.data());
}

using serve::HistoryStep;

TEST(HistoryStep, KeepsEachChangedValueAsTheSheetShowsIt) {
  const std::string before = Record();
  std::string after = before;
  after.replace(kWeight, 1, 1, static_cast<char>(120));
  after.replace(kFirstName, 5, "Ren\x82\0", 5);  // é in the code page
  after.replace(kFgAttempted + 1, 1, 1, static_cast<char>(0xFF));
  HistoryStep step;
  step.AddRecord(7, Bytes(before), Bytes(after));
  step.AddRecord(8, Bytes(before), Bytes(before));  // no change: no value, no record
  ASSERT_EQ(step.values(), 3);
  EXPECT_EQ(step.records(), 1);
  const struct {
    const char* item;
    const char* before;
    const char* after;
  } expected[] = {{"firstName", "Ann", "Ren\u00e9"},
                  {"fgAttempted", "0", "-256"},
                  {"weightPounds", "215", "220"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].item);
    const HistoryStep::Value value = step.at(i);
    EXPECT_EQ(value.record, 7);
    EXPECT_STREQ(value.item->name, expected[i].item);
    EXPECT_EQ(value.before, expected[i].before);
    EXPECT_EQ(value.after, expected[i].after);
  }
}

// A step of values values in records 1 to values, told as summary.
serve::HistoryStep StepOf(int values, const std::string& summary) {
  serve::HistoryStep step;
  const std::string before = Record();
  std::string after = before;
  after.replace(kWeight, 1, 1, static_cast<char>(1));
  for (int record = 1; record <= values; ++record) {
    step.AddRecord(record, Bytes(before), Bytes(after));
  }
  step.SetSummary(summary);
  return step;
}

TEST(History, DropsTheOldestStepsPastItsValuesAndForgetsWhatANewStepUndoes) {
  serve::History history(10);
  history.Add(StepOf(4, "a"));
  history.Add(StepOf(4, "b"));
  history.Add(StepOf(4, "c"));  // 12 values: a goes
  EXPECT_EQ(history.UndoSummaries(), (std::vector<std::string>{"b", "c"}));
  history.Undone();
  EXPECT_EQ(history.NextRedo()->summary(), "c");
  EXPECT_EQ(history.NextUndo()->summary(), "b");
  history.Redone();
  history.Undone();
  EXPECT_EQ(history.UndoSummaries(), std::vector<std::string>{"b"});
  EXPECT_EQ(history.RedoSummaries(), std::vector<std::string>{"c"});
  history.Add(StepOf(1, "d"));
  EXPECT_EQ(history.UndoSummaries(), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(history.NextRedo(), nullptr);
  // A step past the bound by itself leaves nothing to undo.
  history.Add(StepOf(11, "e"));
  EXPECT_EQ(history.NextUndo(), nullptr);
  EXPECT_EQ(history.NextRedo(), nullptr);
}

}  // namespace
