#include "tests/support/roster_invariants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DescribeForeignChange, AcceptsOnlyEditableBytesOfRecordsOneToFourteen) {
  struct Row {
    int offset;  // in the file of twenty records
    bool allowed;
  };
  constexpr Row kRows[] = {
      {0, true},      // record 1, fgAttempted
      {28, false},    // record 1, opaque
      {44, false},    // record 1, opaque
      {45, true},     // record 1, stamina
      {133, false},   // record 1, opaque
      {190, false},   // record 1, last opaque byte
      {2555, true},   // record 14, lastName
      {2673, false},  // record 14, last opaque byte
      {2674, false},  // record 15, fgAttempted
      {3819, false},  // record 20, last byte
  };
  const std::string before(20 * 191, 'x');
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.offset);
    std::string after = before;
    after[static_cast<std::size_t>(row.offset)] = 'y';
    EXPECT_EQ(support::DescribeForeignChange(before, after).empty(), row.allowed);
  }
}

TEST(DescribeForeignChange, RefusesAnyChangeOfLength) {
  const std::string before(3 * 191, '\0');
  EXPECT_NE(support::DescribeForeignChange(before, before + '\0'), "");
  EXPECT_NE(support::DescribeForeignChange(before, before.substr(1)), "");
  EXPECT_EQ(support::DescribeForeignChange(before, before), "");
}

}  // namespace
