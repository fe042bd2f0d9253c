#ifndef EWMA_TESTSUPPORT_MARKOVCHAIN_H_
#define EWMA_TESTSUPPORT_MARKOVCHAIN_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "arl/runlength.h"

// The run length of a chart by a method that shares nothing with the
// computed one, for the tests: the chart as a Markov chain on many states,
// each step's continuous range of the statistic cut into M equal cells with
// the statistic at their midpoints, and a one-sided chart's barrier one
// state more, moved by the normal distribution of the next observation;
// once the limits have settled, the rest of the run by solving
// (I - Q) t = 1, and the steady state as the normalised left eigenvector of
// the in-control Q. The mean converges as 1/M^2, so two M give an
// extrapolated value.
namespace ewma::markovchain {

struct Chain {
  double lambda, L;
  Limits limits;
  Sides sides;
  double reflect;
  int M;
};

struct Delay {
  double mean, sd;
  std::vector<double> below;  // P(delay <= n) for n = 0, 1, ...: up to the 90 % quantile
};

// The delay after a change at tau (or at the steady state, STEADY) for a
// shift delta, among the sequences without a false alarm.
Delay markov(const Chain& ch, double delta, std::int32_t tau);

// The same on ch.M and 2 ch.M states, the mean and SD extrapolated, the
// distribution that of 2 ch.M states.
Delay extrapolated(const Chain& ch, double delta, std::int32_t tau);

// Whether each quantile n of f has P(delay <= n) >= p and P(delay <= n - 1)
// < p by the chain, to within the chain's own error of 1e-4.
testing::AssertionResult quantilesagree(const Figures& f, const Delay& chain);

}  // namespace ewma::markovchain

#endif  // EWMA_TESTSUPPORT_MARKOVCHAIN_H_
