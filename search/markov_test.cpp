// The design's figures against a Markov chain of the chart, which shares
// nothing with the computed run lengths (testsupport/markovchain.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "search/search.h"
#include "testsupport/markovchain.h"

namespace ewma::search {
namespace {

using markovchain::Chain;

// The delay after a change at tau of the two-sided chart (lambda, L) with
// exact limits for a shift delta, on M states.
markovchain::Delay markov(double lambda, double L, double delta, int tau, int M) {
  return markovchain::markov(Chain{lambda, L, Limits::exact, Sides::two, 0.0, M}, delta, tau);
}

// The designs of a few charts, in control and at a shift, against the chain
// with M and 2M states extrapolated (M = 150, or 200 in control, where the
// mean is larger); in control, the chain also finds the target ARL at the L
// designed before rounding.
TEST(MarkovChain, DesignedChartsAgreeWithTheChain) {
  const struct {
    double lambda, target, delta;
    std::int32_t tau;
  } rows[] = {{0.1, 500, 0.0, 0},
              {0.1, 500, 1.0, 50},
              {0.3, 200, 0.5, 0},
              {0.05, 1000, 1.0, 50},
              {1.0, 370, 2.0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "lambda " << r.lambda << " target " << r.target << " delta "
                                    << r.delta << " tau " << r.tau);
    const double shifts[] = {r.delta};
    const Design d = design(r.lambda, r.target, shifts, r.tau);
    const Figures& f = r.delta == 0.0 ? d.incontrol : d.at[0][0];
    const int M = r.delta == 0.0 ? 200 : 150;
    const markovchain::Delay coarse = markov(r.lambda, d.L, r.delta, r.tau, M);
    const markovchain::Delay fine = markov(r.lambda, d.L, r.delta, r.tau, 2 * M);
    const double mean = (4.0 * fine.mean - coarse.mean) / 3.0;
    const double sd = (4.0 * fine.sd - coarse.sd) / 3.0;
    std::printf(
        "lambda %.3f L %.4f delta %.3f tau %3d: mean %.6f chain %.6f (%.6f at 2M), sd "
        "%.6f chain %.6f\n",
        r.lambda, d.L, r.delta, r.tau, f.mean, mean, fine.mean, f.sd, sd);
    EXPECT_NEAR(f.mean, mean, 2e-5 * mean);
    EXPECT_NEAR(f.sd, sd, 2e-5 * sd);
    // The design's quantile n must have P(delay <= n) >= p and P(delay <=
    // n - 1) < p by the chain, to within its own error.
    const std::int32_t q[] = {f.q10, f.q50, f.q90};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(QUANTILES[k]);
      ASSERT_GE(q[k], 1);
      ASSERT_LT(static_cast<std::size_t>(q[k]), fine.below.size());
      EXPECT_GE(fine.below[q[k]], QUANTILES[k] - 1e-4);
      EXPECT_LT(fine.below[q[k] - 1], QUANTILES[k] + 1e-4);
    }
    if (r.delta == 0.0 && r.tau == 0) {
      const double exact = (4.0 * markov(r.lambda, d.Lexact, 0.0, 0, 2 * M).mean -
                            markov(r.lambda, d.Lexact, 0.0, 0, M).mean) /
                           3.0;
      std::printf("  at L %.10f before rounding: chain %.6f\n", d.Lexact, exact);
      EXPECT_NEAR(exact, r.target, 1e-6 * r.target);
    }
  }
}

}  // namespace
}  // namespace ewma::search
