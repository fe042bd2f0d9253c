#include "rng/level.h"

#include <gtest/gtest.h>

#include <string>

#include "rng/level_testing.h"

namespace ewma {
namespace {

// A build for the host's full instruction set runs its own code at that
// level: on a processor without it the suite must fail here, not let the
// wider forms' tests skip.
TEST(Level, ProcessorHasWhatTheBuildTargets) {
#if defined(__AVX512F__) && defined(__AVX512DQ__)
  EXPECT_EQ(cpulevel(), Level::avx512) << "built for avx512";
#elif defined(__AVX2__)
  EXPECT_GE(cpulevel(), Level::avx2) << "built for avx2";
#endif
  EXPECT_EQ(uselevel(), cpulevel());
}

TEST(Level, CapStaysWithinTheProcessorAndIsPutBack) {
  {
    LevelCap cap(Level::base);
    EXPECT_EQ(uselevel(), Level::base);
    {
      LevelCap wider(Level::avx512);
      EXPECT_EQ(uselevel(), cpulevel()) << "no level above the processor's";
    }
    EXPECT_EQ(uselevel(), Level::base);
  }
  EXPECT_EQ(uselevel(), cpulevel());
}

TEST(Level, Names) {
  EXPECT_EQ(std::string(levelname(Level::base)), "base");
  EXPECT_EQ(std::string(levelname(Level::avx2)), "avx2");
  EXPECT_EQ(std::string(levelname(Level::avx512)), "avx512");
}

}  // namespace
}  // namespace ewma
