// The program's generators and trial against the straightforward form: the
// same seeds must give the same bits, whatever the parameters.
#include "bench/baseline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "rng/randn.h"
#include "rng/ranmar.h"
#include "sim/runcell.h"

namespace ewma {
namespace {

ClockVals noclock() {
  ADD_FAILURE() << "clock read although seeds were given";
  return {};
}

struct Seeds {
  std::int32_t s1, s2;
};
constexpr Seeds SEEDS[] = {{1802, 9373}, {1, 1}, {31326, 30070}, {12345, 678}};

TEST(Differential, UniformStreamsMatchInAnyChunking) {
  for (const Seeds& seed : SEEDS) {
    SCOPED_TRACE(seed.s1);
    Ranmar fast(noclock);
    baseline::Ranmar slow;
    std::int32_t a1 = seed.s1, a2 = seed.s2, b1 = seed.s1, b2 = seed.s2;
    std::vector<double> x(1000), y(1000);
    for (std::int32_t count : {0, 1, 100, 127, 128, 129, 33, 97, 1000, 5, 256}) {
      fast.ranmar(x.data(), count, a1, a2);
      slow.ranmar(y.data(), count, b1, b2);
      ASSERT_TRUE(std::equal(x.begin(), x.begin() + count, y.begin())) << count;
    }
  }
}

TEST(Differential, DeviateStreamsMatchInAnyChunking) {
  for (const Seeds& seed : SEEDS) {
    SCOPED_TRACE(seed.s1);
    Randn fast(noclock);
    baseline::Randn slow;
    std::int32_t a1 = seed.s1, a2 = seed.s2, b1 = seed.s1, b2 = seed.s2;
    std::vector<double> x(100000), y(100000);
    for (std::int32_t n : {100000, 1, 35, 36, 0, 49, 500, 7, 100000, 3}) {
      fast.randn(x.data(), n, a1, a2);
      slow.randn(y.data(), n, b1, b2);
      ASSERT_TRUE(std::equal(x.begin(), x.begin() + n, y.begin())) << n;
    }
  }
}

// A u of exactly 0 turns its pair down. It comes about once in 2^24 pairs:
// find the first batch of the stream that has one and compare past it.
TEST(Differential, PairWithZeroUIsRejected) {
  Ranmar scan(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<std::int32_t, 100> batch{};
  long batches = 0;
  bool found = false;
  while (!found) {
    scan.units(batch.data(), 100, s1, s2);
    ++batches;
    for (int i = 0; i < 98 && !found; i += 2) found = batch[static_cast<std::size_t>(i)] == 0;
  }
  // Deviates enough to pass that batch: fewer than 49 per batch.
  const std::int32_t n = static_cast<std::int32_t>(49 * batches);
  Randn fast(noclock);
  baseline::Randn slow;
  std::int32_t a1 = 1802, a2 = 9373, b1 = 1802, b2 = 9373;
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  fast.randn(x.data(), n, a1, a2);
  slow.randn(y.data(), n, b1, b2);
  EXPECT_TRUE(x == y);
}

// Whole grids of cells for charts that exercise every path of the trial:
// short and long run lengths, every observation block, negative and NaN
// limits, limits that no trial reaches, and |decay| > 1 where the statistic
// and the power overflow.
TEST(Differential, GridsMatchBitForBit) {
  struct Case {
    double lambda, L;
    std::int32_t ntrial;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last row has short trials: two run side by side often stop at the
  // same step, or the later one first.
  const Case cases[] = {
      {0.1, 2.814, 400}, {0.5, 3.0, 400}, {1.0, 3.0, 400}, {0.1, -1.0, 50},
      {0.05, 3.5, 40},   {2.0, 3.0, 1},   {0.0, 3.0, 1},   {0.1, nan, 1},
      {2.5, 1.0, 1},     {-0.5, 1.0, 1},  {1.9, 2.0, 50},  {0.25, 0.0, 100},
      {1.0, 0.5, 300},   {1.0, 1.5, 300}, {0.3, 1.0, 300},
  };
  auto ws = std::make_unique<Workspace>();
  auto wb = std::make_unique<Workspace>();
  for (const Case& c : cases) {
    for (const Seeds& seed : {SEEDS[0], SEEDS[3]}) {
      // Charts whose trials run all NMAX steps are slow in the baseline: one seed will do.
      if (c.ntrial == 1 && seed.s1 != SEEDS[0].s1) continue;
      SCOPED_TRACE(testing::Message()
                   << "lambda " << c.lambda << " L " << c.L << " seed " << seed.s1);
      const Chart chart = makechart(c.lambda, c.L);
      const auto want = baseline::rungrid(chart, *wb, seed.s1, seed.s2, c.ntrial);

      Randn gen(noclock);
      std::int32_t s1 = seed.s1, s2 = seed.s2;
      const auto got = baseline::walkgrid(*ws, [&](std::int32_t tau, Workspace& w, Tally& tally) {
        runcell(chart, tau, w, tally, gen, s1, s2, c.ntrial);
      });
      for (std::size_t cell = 0; cell < got.size(); ++cell) {
        const Tally& g = got[cell];
        const Tally& w = want[cell];
        ASSERT_EQ(std::bit_cast<std::uint64_t>(g.ndetect), std::bit_cast<std::uint64_t>(w.ndetect));
        ASSERT_EQ(g.nfalse, w.nfalse);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(g.arl), std::bit_cast<std::uint64_t>(w.arl))
            << "cell " << cell + 1 << ": " << g.arl << " vs " << w.arl;
      }
      EXPECT_EQ(ws->nrefresh, wb->nrefresh);
      // The same deviates drawn, and the same left in place, where trials are
      // run at all (a chart that cannot signal skips them).
      if (ws->cansignal) {
        EXPECT_TRUE(ws->znorm == wb->znorm);
      }
    }
  }
}

}  // namespace
}  // namespace ewma
