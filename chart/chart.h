#ifndef EWMA_CHART_CHART_H_
#define EWMA_CHART_CHART_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "arl/runlength.h"

// The EWMA chart run on a user's data: the statistic and its limits step by
// step, in standard deviations of the charted value, for the kinds of chart
// whose run lengths arl/ computes; and the in-control mean and sigma from a
// Phase I sample.
namespace ewma::chart {

// One step of the chart, in standard units: the statistic, its limits
// (NaN for the side a one-sided chart does not watch) and whether it is
// beyond one of them.
struct Step {
  std::int32_t j;  // the chart's step, from 1
  double z, lower, upper;
  bool signal;
};

class Ewma {
 public:
  // The chart of `m` (its sd is taken as 1: the values given are standard).
  explicit Ewma(const Model& m);
  // The next standardised value u: z = (1 - lambda) z + lambda u, reflected
  // at the barrier of a one-sided chart.
  Step step(double u);
  // Back to the start: the statistic at its start, the next step step 1.
  void restart();

 private:
  Model m_;
  double start_, decay_, settled_;
  double z_ = 0.0, h_ = 0.0;
  std::int32_t j_ = 0;
  bool constant_ = false;
};

// The statistic's start: 0, or the barrier of a one-sided chart where 0 is
// beyond it.
double startof(const Model& m);

// A subgroup as Phase I needs it: its size, its mean and its sum of squared
// deviations from that mean.
struct Group {
  std::int64_t n;
  double mean, ss;
};

struct Estimate {
  double mean, sigma;
  double df;  // the degrees of freedom of sigma: n - 1, or the pooled sum of n_i - 1
};

// The mean and the sample standard deviation of individuals.
Estimate fromindividuals(std::span<const double> x);
// The mean and sigma by the average moving range over d2 = 1.128.
Estimate frommovingrange(std::span<const double> x);
// The mean of all values and the standard deviation pooled within the
// subgroups: sqrt(sum ss_i / sum (n_i - 1)).
Estimate fromsubgroups(std::span<const Group> g);

constexpr double D2 = 1.128;

// Inline: it is the whole of the chart's work on a point.
inline Step Ewma::step(double u) {
  ++j_;
  // Once a limit is its asymptote every later one is: the power in it only
  // shrinks.
  if (!constant_) {
    h_ = limit(m_, j_);
    constant_ = h_ == settled_;
  }
  double z = decay_ * z_ + m_.lambda * u;
  Step s{.j = j_, .z = z, .lower = -h_, .upper = h_, .signal = false};
  switch (m_.sides) {
    case Sides::two:
      s.signal = z > h_ || z < -h_;
      break;
    case Sides::upper:
      z = std::max(z, m_.reflect);
      s.lower = NAN;
      s.signal = z > h_;
      break;
    case Sides::lower:
      z = std::min(z, m_.reflect);
      s.upper = NAN;
      s.signal = z < -h_;
      break;
  }
  s.z = z_ = z;
  return s;
}

}  // namespace ewma::chart

#endif  // EWMA_CHART_CHART_H_
