// The computed run lengths of every kind of chart against a Markov chain of
// the chart, which shares nothing with them (testsupport/markovchain.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "arl/runlength.h"
#include "testsupport/markovchain.h"

namespace ewma {
namespace {

using markovchain::Chain;
using markovchain::Delay;
using markovchain::extrapolated;
using markovchain::quantilesagree;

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
    const Delay chain = extrapolated(
        Chain{r.m.lambda, r.m.L, r.m.limits, r.m.sides, r.m.reflect, 100}, r.delta, r.tau);
    std::printf(
        "lambda %.2f L %.3f sides %d barrier %4.1f delta %4.1f tau %3d: mean %.6f chain %.6f, sd "
        "%.6f chain %.6f, relative %.1e %.1e\n",
        r.m.lambda, r.m.L, static_cast<int>(r.m.sides), r.m.reflect, r.delta, r.tau, f.mean,
        chain.mean, f.sd, chain.sd, f.mean / chain.mean - 1.0, f.sd / chain.sd - 1.0);
    EXPECT_NEAR(f.mean, chain.mean, 1e-6 * chain.mean);
    EXPECT_NEAR(f.sd, chain.sd, 1e-6 * chain.sd);
    EXPECT_TRUE(quantilesagree(f, chain));
  }
}

}  // namespace
}  // namespace ewma
