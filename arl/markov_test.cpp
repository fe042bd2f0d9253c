// The computed run lengths of every kind of chart against a Markov chain of
// the chart, which shares nothing with them (testsupport/markovchain.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "arl/runlength.h"
#include "testsupport/markovchain.h"

namespace ewma {
namespace {

using markovchain::Chain;
using markovchain::Delay;
using markovchain::markov;

// Charts of each kind, at change points from the start, after it and at
// the steady state, against the chain with M and 2M states extrapolated.
TEST(MarkovChain, EveryKindOfChartAgreesWithTheChain) {
  const struct {
    Model m;
    double delta;
    std::int32_t tau;
  } rows[] = {
      {{.lambda = 0.1, .L = 2.814, .limits = Limits::constant}, 0.5, 0},
      {{.lambda = 0.1, .L = 2.814, .limits = Limits::constant}, -1.0, STEADY},
      {{.lambda = 0.2, .L = 2.7}, 1.0, STEADY},
      {{.lambda = 0.2, .L = 2.6, .sides = Sides::upper}, 0.0, 0},
      {{.lambda = 0.2, .L = 2.8, .sides = Sides::upper, .reflect = -0.3}, 1.0, 10},
      {{.lambda = 0.2, .L = 2.8, .sides = Sides::upper, .reflect = 0.2}, 0.5, STEADY},
      {{.lambda = 0.05,
        .L = 2.5,
        .limits = Limits::constant,
        .sides = Sides::lower,
        .reflect = 0.1},
       -1.0,
       0},
      {{.lambda = 0.05,
        .L = 2.5,
        .limits = Limits::constant,
        .sides = Sides::lower,
        .reflect = 0.1},
       -0.5,
       STEADY},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "lambda " << r.m.lambda << " L " << r.m.L << " sides "
                                    << static_cast<int>(r.m.sides) << " barrier " << r.m.reflect
                                    << " delta " << r.delta << " tau " << r.tau);
    const Figures f = runlength(r.m, r.delta, r.tau);
    const int M = 100;
    Chain ch{r.m.lambda, r.m.L, r.m.limits, r.m.sides, r.m.reflect, M};
    const Delay coarse = markov(ch, r.delta, r.tau);
    ch.M = 2 * M;
    const Delay fine = markov(ch, r.delta, r.tau);
    const double mean = (4.0 * fine.mean - coarse.mean) / 3.0;
    const double sd = (4.0 * fine.sd - coarse.sd) / 3.0;
    std::printf(
        "lambda %.2f L %.3f sides %d barrier %4.1f delta %4.1f tau %3d: mean %.6f chain %.6f (%.6f "
        "at 2M), sd %.6f chain %.6f, relative %.1e %.1e\n",
        r.m.lambda, r.m.L, static_cast<int>(r.m.sides), r.m.reflect, r.delta, r.tau, f.mean, mean,
        fine.mean, f.sd, sd, f.mean / mean - 1.0, f.sd / sd - 1.0);
    EXPECT_NEAR(f.mean, mean, 1e-6 * mean);
    EXPECT_NEAR(f.sd, sd, 1e-6 * sd);
    // The quantile n must have P(delay <= n) >= p and P(delay <= n - 1) < p
    // by the chain, to within its own error.
    const std::int32_t q[] = {f.q10, f.q50, f.q90};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(QUANTILES[k]);
      ASSERT_GE(q[k], 1);
      ASSERT_LT(static_cast<std::size_t>(q[k]), fine.below.size());
      EXPECT_GE(fine.below[q[k]], QUANTILES[k] - 1e-4);
      EXPECT_LT(fine.below[q[k] - 1], QUANTILES[k] + 1e-4);
    }
  }
}

}  // namespace
}  // namespace ewma
