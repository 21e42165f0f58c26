#include "sheet/derived_stats.h"

#include <cstdint>

namespace sheet {
namespace {

// The game keeps its counts in 16 bits, so sums wrap: two field goals of
// 20000 make a total of -25536 points, not 40000.
int Wrap16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

float PerGame(int count, int games) {
  return static_cast<float>(count) / static_cast<float>(games);
}

// Made over attempted, then times 100, each result kept in single precision:
// 1 of 3 gives 33.333336, not the 33.333332 of one rounding.
float Percent(int made, int attempted) {
  if (attempted <= 0 || made <= 0) {
    return 0.0f;
  }
  const float ratio = static_cast<float>(made) / static_cast<float>(attempted);
  return ratio * 100.0f;
}

}  // namespace

DerivedStats ComputeDerivedStats(const roster::PlayerRecord& record) {
  DerivedStats stats;
  stats.totalPoints = Wrap16(2 * record.fgMade + record.threesMade + record.ftMade);
  const int games = record.gamesPlayed;
  if (games != 0) {
    stats.avgPoints = PerGame(stats.totalPoints, games);
    stats.avgRebounds = PerGame(Wrap16(record.offRebounds + record.defRebounds), games);
    stats.avgAssists = PerGame(record.assists, games);
    stats.avgBlocks = PerGame(record.blocks, games);
    stats.avgSteals = PerGame(record.steals, games);
  }
  // No cap: more made than attempted shows above 100.
  stats.fgPercent = Percent(record.fgMade, record.fgAttempted);
  stats.ftPercent = Percent(record.ftMade, record.ftAttempted);
  stats.threePercent = Percent(record.threesMade, record.threesAttempted);
  return stats;
}

}  // namespace sheet
