#ifndef EWMA_RNG_LEVELTEST_H_
#define EWMA_RNG_LEVELTEST_H_

// For tests that run at every instruction-set level: a fixture that caps the
// generators' level for the test, or skips it by the level's name where the
// processor lacks it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rng/level.h"
#include "rng/level_testing.h"

namespace ewma {

class AtLevel : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (cpulevel() < GetParam()) {
      GTEST_SKIP() << "the processor lacks " << levelname(GetParam());
    }
    cap_.emplace(GetParam());
    ASSERT_EQ(uselevel(), GetParam());
  }
  void TearDown() override { cap_.reset(); }

 private:
  std::optional<LevelCap> cap_;
};

inline std::string levelparam(const ::testing::TestParamInfo<Level>& info) {
  return levelname(info.param);
}

// The levels to instantiate such a test with; each runs or says by name why not.
inline const auto EVERYLEVEL = ::testing::Values(Level::base, Level::avx2, Level::avx512);

}  // namespace ewma

#endif  // EWMA_RNG_LEVELTEST_H_
