#include "serve/view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_roster.h"

namespace {

using json = nlohmann::json;

// Five players and the start of a sixth, which no view shows. Offsets:
// fgMade 2, gamesPlayed 30, position 33, lastName 72, firstName 92,
// nickname 112.
struct Player {
  const char* first;
  const char* last;
  const char* nick;
  int position;  // C, PF, SF, SG, PG
  int fgMade;
  int games;
};
constexpr Player kPlayers[] = {
    {"Amos", "Baker", "Ace", 4, 10, 2},  // 20 points, 10.00 a game
    {"bella", "Carter", "", 0, 3, 3},    // 6 points, 2.00
    {"Cy", "Abbott", "Big", 3, 10, 3},   // 20 points, 6.67
    {"Dee", "baker", "Zed", 4, 0, 0},    // 0 points, 0.00
    {"Eve", "", "Ace", 2, 7, 1},         // 14 points, 14.00
};

std::string FixtureBytes() {
  std::string bytes;
  for (const Player& player : kPlayers) {
    std::string record(191, '\0');
    record[2] = static_cast<char>(player.fgMade);
    record[30] = static_cast<char>(player.games);
    record[33] = static_cast<char>(player.position);
    support::Put(record, 72, player.last);
    support::Put(record, 92, player.first);
    support::Put(record, 112, player.nick);
    bytes += record;
  }
  return bytes + std::string(50, '\x07');
}

std::vector<std::int64_t> Shown(const store::RosterFile& file, const std::string& text) {
  std::string error;
  const std::optional<serve::View> view = serve::ReadView(json::parse(text), &error);
  EXPECT_TRUE(view) << error;
  std::vector<std::int64_t> records;
  if (view) {
    EXPECT_TRUE(serve::ViewRecords(file, *view, &records, &error)) << error;
  }
  return records;
}

TEST(ViewRecords, SortsFiltersAndSearchesAsThePageAsks) {
  struct Row {
    const char* view;
    std::vector<std::int64_t> records;
  };
  const Row kRows[] = {
      {"null", {1, 2, 3, 4, 5}},
      {"{}", {1, 2, 3, 4, 5}},
      // Texts ignore case, ties go by record number either way.
      {R"({"sort":[{"item":"lastName"}]})", {5, 3, 1, 4, 2}},
      {R"({"sort":[{"item":"lastName","dir":"desc"}]})", {2, 1, 4, 3, 5}},
      {R"({"sort":[{"item":"fgMade","dir":"desc"},{"item":"firstName","dir":"desc"}]})",
       {3, 1, 5, 2, 4}},
      {R"({"sort":[{"item":"position"}]})", {2, 5, 3, 1, 4}},
      {R"({"sort":[{"item":"avgPoints","dir":"desc"}]})", {5, 1, 3, 2, 4}},
      {R"({"sort":[{"item":"record","dir":"desc"}]})", {5, 4, 3, 2, 1}},
      // A code compares its word in a text filter, its code in a number filter.
      {R"({"filter":{"position":{"filterType":"text","type":"equals","filter":"pg"}}})", {1, 4}},
      {R"({"filter":{"position":{"filterType":"number","type":"equals","filter":4}}})", {1, 4}},
      {R"({"filter":{"position":{"filterType":"text","type":"contains","filter":"G"}}})",
       {1, 3, 4}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"contains","filter":"AK"}}})", {1, 4}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"notContains","filter":"a"}}})", {5}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"notEqual","filter":"Baker"}}})",
       {2, 3, 5}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"startsWith","filter":"c"}}})", {2}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"endsWith","filter":"TT"}}})", {3}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"blank"}}})", {5}},
      {R"({"filter":{"lastName":{"filterType":"text","type":"notBlank"}}})", {1, 2, 3, 4}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"lessThan","filter":7}}})", {2, 4}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"lessThanOrEqual","filter":7}}})",
       {2, 4, 5}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"greaterThan","filter":7}}})", {1, 3}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"greaterThanOrEqual","filter":10}}})",
       {1, 3}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"notEqual","filter":10}}})", {2, 4, 5}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"inRange","filter":3,"filterTo":10}}})",
       {5}},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"blank"}}})", {}},
      {R"({"filter":{"fgMade":{"filterType":"number","operator":"OR","conditions":[
          {"filterType":"number","type":"equals","filter":0},
          {"filterType":"number","type":"equals","filter":3}]}}})",
       {2, 4}},
      {R"({"filter":{"fgMade":{"filterType":"number","operator":"AND","conditions":[
          {"filterType":"number","type":"greaterThan","filter":0},
          {"filterType":"number","type":"lessThan","filter":10}]}}})",
       {2, 5}},
      // Derived columns as shown: two decimals.
      {R"({"filter":{"avgPoints":{"filterType":"number","type":"equals","filter":6.67}}})", {3}},
      {R"({"filter":{"avgPoints":{"filterType":"text","type":"endsWith","filter":".67"}}})", {3}},
      {R"({"filter":{"totalPoints":{"filterType":"number","type":"greaterThan","filter":15}}})",
       {1, 3}},
      {R"({"filter":{"record":{"filterType":"number","type":"greaterThan","filter":3}}})", {4, 5}},
      {R"({"search":"ACE"})", {1, 5}},
      {R"({"search":"bak"})", {1, 4}},
      {R"({"search":"e"})", {1, 2, 4, 5}},
      {R"({"search":"a","sort":[{"item":"firstName","dir":"desc"}],
           "filter":{"position":{"filterType":"number","type":"equals","filter":4},
                     "fgMade":{"filterType":"number","type":"lessThan","filter":20}}})",
       {4, 1}},
  };
  support::TempRoster roster(FixtureBytes());
  const store::RosterFile file = roster.Open();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.view);
    EXPECT_EQ(Shown(file, row.view), row.records);
  }
}

TEST(ReadView, RefusesWhatIsMalformedInOneLine) {
  struct Row {
    const char* view;
    const char* error;
  };
  constexpr Row kRows[] = {
      {"[]", "the view is not an object"},
      {R"({"sort":"lastName"})", "the view's sort is not a list"},
      {R"({"sort":[{"item":"height"}]})", "the view names an unknown item \"height\""},
      {R"({"sort":[{"dir":"asc"}]})", "a sort's item is not a column's name"},
      {R"({"sort":[{"item":"lastName","dir":"up"}]})", "a sort's dir is not \"asc\" or \"desc\""},
      {R"({"filter":[]})", "the view's filter is not an object"},
      {R"({"filter":{"nope":{"filterType":"text","type":"equals","filter":"x"}}})",
       "the view names an unknown item \"nope\""},
      {R"({"filter":{"fgMade":{"filterType":"date","type":"equals","filter":1}}})",
       "the filter of fgMade is neither of filterType text nor number"},
      {R"({"filter":{"lastName":{"filterType":"number","type":"equals","filter":1}}})",
       "lastName is a text: it takes a text filter"},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"contains","filter":1}}})",
       "the filter of fgMade has an unknown type \"contains\""},
      {R"({"filter":{"fgMade":{"filterType":"text","type":"lessThan","filter":"1"}}})",
       "the filter of fgMade has an unknown type \"lessThan\""},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"equals","filter":"1"}}})",
       "the filter of fgMade has no number to compare with"},
      {R"({"filter":{"lastName":{"filterType":"text","type":"equals"}}})",
       "the filter of lastName has no text to compare with"},
      {R"({"filter":{"fgMade":{"filterType":"number","type":"inRange","filter":1}}})",
       "the filter of fgMade has no number filterTo to end its range"},
      {R"({"filter":{"fgMade":{"filterType":"number","operator":"XOR","conditions":[]}}})",
       "the operator of fgMade's filter is not AND or OR"},
      {R"({"filter":{"fgMade":{"filterType":"number","conditions":[]}}})",
       "the conditions of fgMade's filter are not a list of filters"},
      {R"({"filter":{"fgMade":{"filterType":"number","conditions":[{"filterType":"number",
          "conditions":[{"filterType":"number","type":"blank"}]}]}}})",
       "a condition of fgMade's filter is not a plain filter"},
      {R"({"filter":{"fgMade":{"filterType":"number","conditions":[
          {"filterType":"text","type":"blank"}]}}})",
       "the conditions of fgMade's filter are of different filterTypes"},
      {R"({"search":3})", "the view's search is not a text"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.view);
    std::string error;
    EXPECT_FALSE(serve::ReadView(json::parse(row.view), &error));
    EXPECT_EQ(error, row.error);
  }
}

TEST(ViewCache, KeepsTheRecordsUntilTheViewOrTheVersionChanges) {
  support::TempRoster roster(FixtureBytes());
  store::RosterFile file = roster.Open();
  std::string error;
  const std::optional<serve::View> pointGuards = serve::ReadView(
      json::parse(R"({"filter":{"position":{"filterType":"text","type":"equals","filter":"PG"}}})"),
      &error);
  const std::optional<serve::View> all = serve::ReadView(json::object(), &error);
  ASSERT_TRUE(pointGuards && all);
  serve::ViewCache cache;
  EXPECT_EQ(*cache.Records(file, *pointGuards, 1, &error), (std::vector<std::int64_t>{1, 4}));
  ASSERT_TRUE(file.WriteWithin(191 + 33, "\x04"));  // record 2 becomes a point guard
  EXPECT_EQ(*cache.Records(file, *pointGuards, 1, &error), (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(*cache.Records(file, *pointGuards, 2, &error), (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(cache.Records(file, *all, 2, &error)->size(), 5u);
}

}  // namespace
