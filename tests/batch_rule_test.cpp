#include "roster/batch_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using roster::FindItem;
using roster::Item;

constexpr int kRecordSize = 191;

struct Patch {
  int offset = -1;  // -1: none
  std::string_view bytes;
};

// The record every case starts from, spelled out in bytes.
std::string BaseRecord() {
  std::string record(kRecordSize, '\0');
  const Patch kBase[] = {
      {0, "\x64\x00"sv},   // item 9, FGA: 100
      {2, "\x50\x00"sv},   // item 10, FGM: 80
      {4, "\x14\x00"sv},   // item 11, 3PA: 20
      {6, "\x05\x00"sv},   // item 12, 3PM: 5
      {8, "\x0A\x00"sv},   // item 13, FTA: 10
      {10, "\x07\x00"sv},  // item 14, FTM: 7
      {18, "\x1E\x00"sv},  // item 18, PF: 30
      {30, "\x0A"sv},      // item 7, games: 10
      {31, "\x02"sv},      // item 19, DQ: 2
  };
  for (const Patch& patch : kBase) {
    record.replace(static_cast<std::size_t>(patch.offset), patch.bytes.size(), patch.bytes);
  }
  return record;
}

const unsigned char* Bytes(const std::string& record) {
  return reinterpret_cast<const unsigned char*>(record.data());
}

struct Case {
  const char* item;
  std::int64_t value;
  const char* refusal;           // "" when the value is accepted
  Patch patch = {};              // on top of the base record, as the batch leaves it
  const char* alsoChanged = "";  // an item the batch changes too
};

constexpr Case kCases[] = {
    // Two-byte fields: -32768 up to the smaller of 32767 and the editor's limit.
    {"fgAttempted", 32767, ""},
    {"fgAttempted", 32768, "is above 32767"},
    {"fgAttempted", 60000, "is above 32767"},
    {"fgAttempted", -32769, "is below -32768"},  // and below fgMade, but first of all this
    {"fgMade", 32768, "is above 32767"},
    {"assists", 32768, "is above 32767"},
    {"collegeId", 32767, ""},
    {"collegeId", -32768, ""},
    {"collegeId", -32769, "is below -32768"},
    {"minutes", 9999, ""},
    {"minutes", 10000, "is above 9999"},
    // One-byte fields within the editor's limit, shown as the sheet shows them.
    {"stamina", 255, ""},
    {"stamina", 256, "is above 255"},
    {"stamina", -1, "is below 0"},
    {"weightPounds", 100, ""},
    {"weightPounds", 99, "is below 100"},
    {"weightPounds", 355, ""},
    {"weightPounds", 356, "is above 355"},
    {"heightInches", 255, ""},
    {"heightInches", 256, "is above 255"},
    {"position", 4, ""},
    {"position", 5, "is above 4"},
    {"hand", 2, "is above 1"},
    // A limit that names another item, from the limited side...
    {"fgMade", 100, ""},
    {"fgMade", 101, "is above 100 (fgAttempted)"},
    {"fgMade", 50, "is above 40 (fgAttempted)", {0, "\x28\x00"sv}, "fgAttempted"},
    {"threesMade", 21, "is above 20 (threesAttempted)"},
    {"ftMade", 11, "is above 10 (ftAttempted)"},
    {"personalFouls", 60, ""},
    {"personalFouls", 61, "is above 60 (6 times gamesPlayed)"},
    {"disqualifications", 10, ""},
    {"disqualifications", 11, "is above 10 (gamesPlayed)"},
    // ...and from the side it names: not below what the other needs.
    {"fgAttempted", 80, ""},
    {"fgAttempted", 79, "is below fgMade (80)"},
    {"threesAttempted", 4, "is below threesMade (5)"},
    {"ftAttempted", 6, "is below ftMade (7)"},
    {"gamesPlayed", 5, ""},
    {"gamesPlayed", 4, "is below 5, as personalFouls (30) is at most 6 times gamesPlayed"},
    {"gamesPlayed", 8, "is below disqualifications (9)", {31, "\x09"sv}},
    // A negative count needs no games at all.
    {"gamesPlayed", 0, "", {18, "\xF9\xFF"sv}, "disqualifications"},
    // Both changed: the limited item reports the break, once.
    {"fgAttempted", 40, "", {0, "\x28\x00"sv}, "fgMade"},
    // A limit already broken in the file holds the item it names.
    {"fgAttempted", 20, "is below fgMade (826)", {2, "\x3A\x03"sv}},
};

TEST(BatchRule, AcceptsWhatTheFieldHoldsWithinEveryLimitThatInvolvesTheChange) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.item << " = " << c.value);
    std::string record = BaseRecord();
    if (c.patch.offset >= 0) {
      record.replace(static_cast<std::size_t>(c.patch.offset), c.patch.bytes.size(), c.patch.bytes);
    }
    const Item& item = *FindItem(std::string_view(c.item));
    std::vector<const Item*> changed{&item};
    if (*c.alsoChanged != '\0') {
      changed.push_back(FindItem(std::string_view(c.alsoChanged)));
    }
    const roster::BatchLimits limits = roster::BatchRule(item, Bytes(record), changed);
    EXPECT_EQ(roster::BatchRefusal(item, limits, c.value), c.refusal);
    const bool inRange = c.value >= limits.lowest && c.value <= limits.highest;
    EXPECT_EQ(inRange, *c.refusal == '\0');
  }
}

struct ClampCase {
  const char* name;
  const char* items;       // the items the batch changes, split by blanks...
  std::int64_t values[2];  // ...and the values it gives them
  Patch expected;          // on top of the base record: the bytes after the clamp
  int moved;
};

constexpr ClampCase kClampCases[] = {
    {"within every limit", "fgMade", {48}, {2, "\x30\x00"sv}, 0},
    {"above the editor's limit", "minutes", {12000}, {26, "\x0F\x27"sv}, 1},
    {"past what the field holds", "fgAttempted", {70000}, {0, "\xFF\x7F"sv}, 1},
    {"below the weight's offset", "weightPounds", {40}, {35, "\x00"sv}, 1},
    {"above the item it names", "fgMade", {120}, {2, "\x64\x00"sv}, 1},
    {"below what another needs", "fgAttempted", {50}, {0, "\x50\x00"sv}, 1},
    {"times the item it names", "personalFouls", {70}, {18, "\x3C\x00"sv}, 1},
    // Both changed: fgAttempted is not raised, fgMade comes down to it.
    {"two changed items", "fgAttempted fgMade", {40, 50}, {0, "\x28\x00\x28\x00"sv}, 1},
    {"a chain of limits", "fgAttempted fgMade", {70000, 90000}, {0, "\xFF\x7F\xFF\x7F"sv}, 2},
};

TEST(ClampToBatchRule, PutsEachValueAsTheNearestOneTheRuleAllows) {
  for (const ClampCase& c : kClampCases) {
    SCOPED_TRACE(c.name);
    std::vector<const Item*> changed;
    for (std::string_view names = c.items; !names.empty();) {
      const std::size_t end = std::min(names.find(' '), names.size());
      changed.push_back(FindItem(names.substr(0, end)));
      names.remove_prefix(std::min(end + 1, names.size()));
    }
    std::string record = BaseRecord();
    std::string expected = BaseRecord();
    expected.replace(static_cast<std::size_t>(c.expected.offset), c.expected.bytes.size(),
                     c.expected.bytes);
    auto* bytes = reinterpret_cast<unsigned char*>(record.data());
    EXPECT_EQ(roster::ClampToBatchRule(bytes, changed, std::span(c.values, changed.size())),
              c.moved);
    EXPECT_EQ(record, expected);
    EXPECT_EQ(roster::BrokenDependentLimits(bytes, changed), std::vector<std::string>{});
  }
}

TEST(BrokenDependentLimits, NamesOnlyBreaksThatInvolveAChangedItem) {
  std::string record = BaseRecord();
  record.replace(0, 2, "\x0A\x00"sv);  // item 9, FGA: 10 below FGM 80
  record.replace(31, 1, "\x0B"sv);     // item 19, DQ: 11 above games 10
  const auto broken = [&](std::vector<const char*> names) {
    std::vector<const Item*> changed;
    for (const char* name : names) {
      changed.push_back(FindItem(std::string_view(name)));
    }
    return roster::BrokenDependentLimits(Bytes(record), changed);
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(broken({"stamina", "minutes"}), Lines{});
  EXPECT_EQ(broken({"fgAttempted"}), Lines{"fgAttempted: 10 is below fgMade (80)"});
  EXPECT_EQ(broken({"fgMade"}), Lines{"fgMade: 80 is above 10 (fgAttempted)"});
  EXPECT_EQ(broken({"gamesPlayed", "fgAttempted"}),
            (Lines{"gamesPlayed: 10 is below disqualifications (11)",
                   "fgAttempted: 10 is below fgMade (80)"}));
}

TEST(BatchTextRefusal, RefusesATextLongerThanTheEditorStoresAndADateOfNoDay) {
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(1), std::string(19, 'a')), std::nullopt);
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(1), std::string(20, 'a')),
            "is longer than 19 characters");
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(4), "12/31/99"), std::nullopt);
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(4), "Dec 31 1999"), "is longer than 8 characters");
  for (const char* noDay : {"13/13/70", "2/30/70", "1970-13-01", "2.29.1971", "1/2/123"}) {
    SCOPED_TRACE(noDay);
    EXPECT_EQ(roster::BatchTextRefusal(*FindItem(4), noDay),
              "is no day; write month/day/year as 12/31/99");
  }
  // A name is no date.
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(5), "1999-12-31-1999-12-31-1999"),
            "is longer than 23 characters");
}

// A birth date in any usual form is stored in the sheet's, whatever the
// length of the form given: 3/7/1971 fits the field as it is, 12/31/1971
// does not, and both become two-digit years.
TEST(BatchTextBytes, StoresABirthDateInTheSheetsFormAndEveryOtherTextAsItIs) {
  struct DateForm {
    int item;
    const char* given;
    const char* stored;
  };
  constexpr DateForm kForms[] = {
      {4, "3/7/1971", "3/7/71"},       {4, "12/31/1971", "12/31/71"}, {4, "1971-03-07", "3/7/71"},
      {4, "07.03.71", "3/7/71"},       {4, "03/07/71", "3/7/71"},     {4, "31/12/1971", "12/31/71"},
      {4, "2/29/2000", "2/29/00"},     {4, "3/7/71", "3/7/71"},       {4, "unknown", "unknown"},
      {4, "13/13/70", "13/13/70"},      // no day: refused by BatchTextRefusal
      {5, "1971-03-07", "1971-03-07"},  // a birth place is no date
  };
  for (const DateForm& c : kForms) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(roster::BatchTextBytes(*FindItem(c.item), c.given), c.stored);
  }
}

TEST(BatchTextRefusal, RefusesTheControlBytesThatCheckReports) {
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(1), "J\x81rgen"), std::nullopt);
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(1), "Ace\x01"),
            "holds the control byte 0x01 (\u263A)");
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(3), "\x1F\x7F"),
            "holds the control byte 0x1F (\u25BC)");
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(5), "Oslo\x7F"),
            "holds the control byte 0x7F (\u2302)");
  // The length is named first.
  EXPECT_EQ(roster::BatchTextRefusal(*FindItem(1), std::string(20, '\x02')),
            "is longer than 19 characters");
}

TEST(SameTextValue, TakesTheStoredDayInAnotherUsualFormAsNoChange) {
  struct Row {
    const char* stored;
    const char* value;
    bool same;
  };
  constexpr Row kRows[] = {
      {"11/19/69", "11/19/69", true},
      {"11/19/69", "1969-11-19", true},
      {"11/19/69", "11/19/1969", true},
      {"11/19/69", "19.11.1969", true},
      {"11/19/69", "19.11.69", true},
      {"11/19/69", "2069-11-19", true},
      {"19/11/69", "1969-11-19", true},
      {"01/02/70", "1970-01-02", true},
      {"1/2/70", "2.1.1970", true},
      {"11/19/69", "1969-11-20", false},
      {"11/19/69", "1968-11-19", false},
      {"11/19/69", "1969-19-11", false},
      {"1/2/70", "1/2/1971", false},
      {"2/29/00", "2000-02-29", true},
      {"2/29/00", "1900-02-29", false},
      {"11/19/69", "11/19", false},
      {"N/A", "N/A ", false},
      {"", "1969-11-19", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.stored << " / " << row.value);
    EXPECT_EQ(roster::SameTextValue(*FindItem(4), row.stored, row.value), row.same);
  }
  // Only the birth date is read as a date.
  EXPECT_FALSE(roster::SameTextValue(*FindItem(5), "11/19/69", "1969-11-19"));
  EXPECT_TRUE(roster::SameTextValue(*FindItem(5), "Oslo", "Oslo"));
}

}  // namespace
