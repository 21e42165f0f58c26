// Builds the bytes of a roster file of made-up players: plausible names,
// season statistics, physical attributes and ratings, and random bytes in the
// ranges the editor never interprets. The same seed gives the same file.
#pragma once

#include <cstdint>
#include <string>

namespace tools {

inline constexpr std::uint32_t kDefaultDemoSeed = 1996;
inline constexpr int kDefaultDemoRecords = 20;

std::string MakeDemoRoster(std::uint32_t seed, int records);

}  // namespace tools
