/*
 * Pins down the arithmetic of ComputeDerivedStats with tables of records and exact float
 * comparisons. One test covers the point total and the per-game averages, including 16-bit
 * wraparound and a games count of zero or below. The other covers the three shooting percentages.
 * Both fill a fresh PlayerRecord for each row, so no row depends on an earlier one, and a scoped
 * trace names the row that fails.
 */
#include "sheet/derived_stats.h"

#include <gtest/gtest.h>

#include "roster/player_record.h"

namespace {

using roster::PlayerRecord;
using sheet::ComputeDerivedStats;
using sheet::DerivedStats;

// A field goal counts two points and a made three adds one more, so the plain row gives 2 * 10 + 3
// + 4 = 27 points, and 27 / 4 games = 6.75.
TEST(ComputeDerivedStats, TotalsWrapInSixteenBitsAndAveragesNeedGames) {
  struct Row {
    const char* name;
    int fgMade, threesMade, ftMade, offRebounds, defRebounds, assists, blocks, steals, games;
    int totalPoints;
    // Only a games count of zero turns the averages off: -1 is still a divisor, so 10 points give
    // -10. The total is divided after it has wrapped, as in -25536 / 2 = -12768.
    float avgPoints, avgRebounds, avgAssists, avgBlocks, avgSteals;
  };
  // FGM, 3PM, FTM, ORB, DRB, AST, BLK, STL, GAMES -> TOT PTS, AVG PTS, REB, AST, BLK, STL
  constexpr Row kRows[] = {
      {"a plain season", 10, 3, 4, 10, 20, 12, 2, 5, 4, 27, 6.75f, 7.5f, 3.0f, 0.5f, 1.25f},
      {"three games", 10, 3, 4, 0, 0, 0, 0, 0, 3, 27, 9.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"no games: a total, no averages", 10, 3, 4, 10, 20, 12, 2, 5, 0, 27, 0, 0, 0, 0, 0},
      {"a quotient kept in single precision", 0, 0, 1, 0, 0, 0, 0, 0, 3, 1, 0.333333343f, 0, 0, 0,
       0},
      {"twice 20000 wraps", 20000, 0, 0, 0, 0, 0, 0, 0, 2, -25536, -12768.0f, 0, 0, 0, 0},
      {"twice 16384 wraps to the lowest value", 16384, 0, 0, 0, 0, 0, 0, 0, 1, -32768, -32768.0f, 0,
       0, 0, 0},
      {"a sum past 65535 wraps around again", 30000, 10000, 5536, 0, 0, 0, 0, 0, 1, 10000, 10000.0f,
       0, 0, 0, 0},
      {"rebounds are summed in 16 bits first", 0, 0, 0, 30000, 30000, 0, 0, 0, 2, 0, 0, -2768.0f, 0,
       0, 0},
      {"stored 65535 counts as -1", -1, 0, 0, 0, 0, -1, -32768, -2, 2, -2, -1.0f, 0, -0.5f,
       -16384.0f, -1.0f},
      {"games read past the end of a short file", 5, 0, 0, 0, 0, 0, 0, 0, -1, 10, -10.0f, 0, 0, 0,
       0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    PlayerRecord record;
    record.fgMade = row.fgMade;
    record.threesMade = row.threesMade;
    record.ftMade = row.ftMade;
    record.offRebounds = row.offRebounds;
    record.defRebounds = row.defRebounds;
    record.assists = row.assists;
    record.blocks = row.blocks;
    record.steals = row.steals;
    record.gamesPlayed = row.games;
    const DerivedStats stats = ComputeDerivedStats(record);
    EXPECT_EQ(stats.totalPoints, row.totalPoints);
    // Exact comparisons: a value rounded differently is a different value.
    EXPECT_EQ(stats.avgPoints, row.avgPoints);
    // 30000 + 30000 wraps to -5536 before the division by 2 games gives -2768; a wider sum would
    // give 30000.
    EXPECT_EQ(stats.avgRebounds, row.avgRebounds);
    EXPECT_EQ(stats.avgAssists, row.avgAssists);
    EXPECT_EQ(stats.avgBlocks, row.avgBlocks);
    EXPECT_EQ(stats.avgSteals, row.avgSteals);
  }
}

// Unlike an average, a percentage does not accept a negative divisor: 5 of -1 gives 0, not -500.
TEST(ComputeDerivedStats, PercentagesNeedPositiveCountsAndAreNotCapped) {
  struct Row {
    int made;
    int attempted;
    float percent;
  };
  constexpr Row kRows[] = {
      {0, 10, 0.0f},          {5, 0, 0.0f},   {0, 0, 0.0f},
      {45, 100, 45.0f},       {5, 4, 125.0f},  // made above attempted
      {1, 3, 33.3333359f},  // 1/3 rounded to single precision, then times 100 rounded again
      {2, 3, 66.6666718f},    {-1, 10, 0.0f},  // a stored 65535 made
      {5, -1, 0.0f},                           // a stored 65535 attempted
      {1, -32768, 0.0f},                       // a stored 32768 attempted
      {32767, 32767, 100.0f},
  };
  // Each row goes through each of the three pairs in turn; the other two stay empty.
  struct Pair {
    const char* name;
    // Pointers to members let one table of rows drive all three shooting pairs.
    int PlayerRecord::*made;
    int PlayerRecord::*attempted;
    float DerivedStats::*percent;
  };
  constexpr Pair kPairs[] = {
      {"FG", &PlayerRecord::fgMade, &PlayerRecord::fgAttempted, &DerivedStats::fgPercent},
      {"FT", &PlayerRecord::ftMade, &PlayerRecord::ftAttempted, &DerivedStats::ftPercent},
      {"3PT", &PlayerRecord::threesMade, &PlayerRecord::threesAttempted,
       &DerivedStats::threePercent},
  };
  for (const Pair& pair : kPairs) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(testing::Message() << pair.name << " " << row.made << " of " << row.attempted);
      PlayerRecord record;
      record.*pair.made = row.made;
      record.*pair.attempted = row.attempted;
      const DerivedStats stats = ComputeDerivedStats(record);
      for (const Pair& other : kPairs) {
        // Both loops refer to elements of kPairs, so equal addresses mean the pair under test. The
        // other two must stay 0, which catches a percentage computed from another pair's counts.
        EXPECT_EQ(stats.*other.percent, &other == &pair ? row.percent : 0.0f) << other.name;
      }
    }
  }
}

}  // namespace
