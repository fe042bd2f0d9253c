// The design's figures against a Markov chain of the chart, which shares
// nothing with the computed run lengths (testsupport/markovchain.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "search/search.h"
#include "testsupport/markovchain.h"

namespace ewma::search {
namespace {

// The delay after a change at tau of the two-sided chart (lambda, L) with
// exact limits for a shift delta, on M and 2M states extrapolated.
markovchain::Delay chainof(double lambda, double L, double delta, int tau, int M) {
  const markovchain::Chain ch{lambda, L, Limits::exact, Sides::two, 0.0, M};
  return markovchain::extrapolated(ch, delta, tau);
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
    const markovchain::Delay chain = chainof(r.lambda, d.L, r.delta, r.tau, M);
    std::printf("lambda %.3f L %.4f delta %.3f tau %3d: mean %.6f chain %.6f, sd %.6f chain %.6f\n",
                r.lambda, d.L, r.delta, r.tau, f.mean, chain.mean, f.sd, chain.sd);
    EXPECT_NEAR(f.mean, chain.mean, 2e-5 * chain.mean);
    EXPECT_NEAR(f.sd, chain.sd, 2e-5 * chain.sd);
    EXPECT_TRUE(markovchain::quantilesagree(f, chain));
    if (r.delta == 0.0 && r.tau == 0) {
      const double exact = chainof(r.lambda, d.Lexact, 0.0, 0, M).mean;
      std::printf("  at L %.10f before rounding: chain %.6f\n", d.Lexact, exact);
      EXPECT_NEAR(exact, r.target, 1e-6 * r.target);
    }
  }
}

}  // namespace
}  // namespace ewma::search
