// The nine statistics the sheet derives from a loaded record; never stored.
// Counts are added in 16-bit arithmetic that wraps, as the game's own counts
// do; every quotient is taken in single precision.
#pragma once

#include "roster/player_record.h"

namespace sheet {

struct DerivedStats {
  int totalPoints = 0;  // signed 16-bit
  float avgPoints = 0.0f;
  float avgRebounds = 0.0f;
  float avgAssists = 0.0f;
  float avgBlocks = 0.0f;
  float avgSteals = 0.0f;
  float fgPercent = 0.0f;
  float ftPercent = 0.0f;
  float threePercent = 0.0f;
};

DerivedStats ComputeDerivedStats(const roster::PlayerRecord& record);

}  // namespace sheet
