#include "rng/clock.h"

#include <gtest/gtest.h>

namespace ewma {
namespace {

TEST(LocalClock, ValuesAreInTheirRanges) {
  const ClockVals c = localclock();
  EXPECT_GE(c[0], 2000);
  EXPECT_GE(c[1], 1);
  EXPECT_LE(c[1], 12);
  EXPECT_GE(c[2], 1);
  EXPECT_LE(c[2], 31);
  EXPECT_GE(c[3], -14 * 60);
  EXPECT_LE(c[3], 14 * 60);
  EXPECT_LE(c[4], 23);
  EXPECT_LE(c[5], 59);
  EXPECT_LE(c[6], 60);
  EXPECT_LE(c[7], 999);
  for (int i = 4; i < 8; ++i) EXPECT_GE(c[i], 0);
}

}  // namespace
}  // namespace ewma
