// The computed run lengths of a chart of each kind against sequences of the
// program's own deviates from fixed seeds, each chart run the plain way,
// one observation at a time: every mean delay within 4.5 standard errors
// of the computed one. The steady state is simulated by a late change
// point, among the sequences without a false alarm before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "arl/runlength.h"
#include "rng/randn.h"

namespace ewma {
namespace {

ClockVals fixedclock() { return {2024, 1, 1, 60, 12, 0, 0, 0}; }

// The program's deviates one at a time.
class Deviates {
 public:
  Deviates(std::int32_t seed1, std::int32_t seed2) : seed1_(seed1), seed2_(seed2) {}
  double next() {
    if (at_ == buf_.size()) {
      gen_.randn(buf_.data(), static_cast<std::int32_t>(buf_.size()), seed1_, seed2_);
      at_ = 0;
    }
    return buf_[at_++];
  }

 private:
  Randn gen_{fixedclock};
  std::int32_t seed1_, seed2_;
  std::vector<double> buf_ = std::vector<double>(4096);
  std::size_t at_ = buf_.size();
};

struct Sample {
  std::vector<std::int32_t> delays;
  std::int32_t nfalse = 0;
};

// `runs` sequences of the chart with the mean shifted by delta after step
// tau, each to its signal or nmax.
Sample simulate(const Model& m, double delta, std::int32_t tau, int runs, Deviates& dev) {
  const double lambda = m.lambda;
  const double width = m.L * std::sqrt(lambda / (2.0 - lambda));
  const double start = m.sides == Sides::two     ? 0.0
                       : m.sides == Sides::upper ? std::max(0.0, m.reflect)
                                                 : std::min(0.0, m.reflect);
  Sample s;
  for (int r = 0; r < runs; ++r) {
    double z = start, power = 1.0;
    for (std::int32_t j = 1; j <= m.nmax; ++j) {
      power *= (1.0 - lambda) * (1.0 - lambda);
      const double x = dev.next() + (j > tau ? delta : 0.0);
      z = (1.0 - lambda) * z + lambda * x;
      if (m.sides == Sides::upper) z = std::max(m.reflect, z);
      if (m.sides == Sides::lower) z = std::min(m.reflect, z);
      const double h = m.limits == Limits::constant ? width : width * std::sqrt(1.0 - power);
      const bool signal = m.sides == Sides::two     ? std::fabs(z) > h
                          : m.sides == Sides::upper ? z > h
                                                    : z < -h;
      if (signal) {
        if (j <= tau)
          ++s.nfalse;
        else
          s.delays.push_back(j - tau);
        break;
      }
    }
  }
  return s;
}

TEST(Simulation, ChartsOfEveryKindAgreeWithinFourAndAHalfStandardErrors) {
  const Model two{.lambda = 0.1, .L = 2.814};
  const Model twoconst{.lambda = 0.1, .L = 2.814, .limits = Limits::constant};
  const Model upper{.lambda = 0.1, .L = 2.6, .sides = Sides::upper};
  const Model upperbelow{.lambda = 0.2, .L = 2.8, .sides = Sides::upper, .reflect = -0.3};
  const Model lower{
      .lambda = 0.05, .L = 2.5, .limits = Limits::constant, .sides = Sides::lower, .reflect = 0.1};
  // A STEADY cell is run with its change at step LATE.
  constexpr std::int32_t LATE = 200;
  const struct {
    const char* what;
    const Model& m;
    double delta;
    std::int32_t tau;
    int runs;
  } cells[] = {
      {"two-sided, exact", two, 1.0, 0, 10000},
      {"two-sided, exact, steady", two, -0.5, STEADY, 8000},
      {"two-sided, constant", twoconst, 0.5, 25, 10000},
      {"upper, exact, in control", upper, 0.0, 0, 8000},
      {"upper, exact, steady", upper, 1.0, STEADY, 8000},
      {"upper, barrier below", upperbelow, 1.0, 10, 10000},
      {"lower, constant", lower, -0.5, 25, 10000},
      {"lower, constant, steady", lower, -1.0, STEADY, 8000},
  };
  Deviates dev(1802, 9373);
  for (const auto& c : cells) {
    SCOPED_TRACE(c.what);
    const bool steady = c.tau == STEADY;
    const Figures f = runlength(c.m, c.delta, c.tau);
    const Sample s = simulate(c.m, c.delta, steady ? LATE : c.tau, c.runs, dev);
    const double n = static_cast<double>(s.delays.size());
    ASSERT_GT(n, 1000.0);
    double mean = 0.0;
    for (std::int32_t d : s.delays) mean += d;
    mean /= n;
    const double se = f.sd / std::sqrt(n);
    std::printf("%-26s detections %5.0f  mean %8.3f (%8.3f, z %5.2f)  false alarms %5d\n", c.what,
                n, mean, f.mean, (mean - f.mean) / se, s.nfalse);
    EXPECT_LT(std::fabs(mean - f.mean), 4.5 * se);
    if (steady) {
      // The change at LATE is as good as the steady state, to far better
      // than the simulation can tell.
      const Figures late = runlength(c.m, c.delta, LATE);
      EXPECT_LT(std::fabs(late.mean - f.mean), 0.01 * se);
      continue;
    }
    const double pf = f.pfalse, runs = c.runs;
    if (pf > 0.0) {
      EXPECT_LT(std::fabs(s.nfalse - runs * pf), 4.5 * std::sqrt(runs * pf * (1.0 - pf)));
    } else {
      EXPECT_EQ(s.nfalse, 0);
    }
  }
}

}  // namespace
}  // namespace ewma
