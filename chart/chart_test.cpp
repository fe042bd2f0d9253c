// The chart's statistic and limits against the recursion and the closed
// forms computed here in long double, its Phase I estimates against the
// direct formulas, and a simulated shift against its signals.
#include "chart/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rng/randn.h"

namespace ewma::chart {
namespace {

ClockVals fixedclock() { return {2024, 1, 1, 60, 12, 0, 0, 0}; }

std::vector<double> deviates(std::int32_t n, std::int32_t seed1, std::int32_t seed2) {
  Randn gen(fixedclock);
  std::vector<double> z(static_cast<std::size_t>(n));
  gen.randn(z.data(), n, seed1, seed2);
  return z;
}

// The limit at step j as the closed form gives it.
long double closedlimit(const Model& m, std::int32_t j) {
  const long double l = m.lambda, decay = 1.0L - l;
  const long double power = m.limits == Limits::exact ? std::pow(decay, 2.0L * j) : 0.0L;
  return m.L * std::sqrt(l / (2.0L - l) * (1.0L - power));
}

TEST(Chart, LimitsAtSteps1And200AreTheirClosedForms) {
  const Model charts[] = {{.lambda = 0.1, .L = 2.7},
                          {.lambda = 0.05, .L = 2.615},
                          {.lambda = 1.0, .L = 3.0},
                          {.lambda = 0.2, .L = 2.86, .limits = Limits::constant},
                          {.lambda = 0.1, .L = 2.5, .sides = Sides::upper},
                          {.lambda = 0.1, .L = 2.5, .sides = Sides::lower}};
  for (const Model& m : charts) {
    SCOPED_TRACE(m.lambda);
    Ewma e(m);
    for (std::int32_t j = 1; j <= 200; ++j) {
      const Step s = e.step(0.0);
      if (j != 1 && j != 200) continue;
      const long double h = closedlimit(m, j);
      EXPECT_NEAR(m.sides == Sides::lower ? -s.lower : s.upper, h, 1e-15L * h) << j;
      EXPECT_EQ(std::isnan(s.lower), m.sides == Sides::upper);
      EXPECT_EQ(std::isnan(s.upper), m.sides == Sides::lower);
      if (m.sides == Sides::two) {
        EXPECT_EQ(s.lower, -s.upper);
      }
    }
  }
  // At step 1 the exact limit is L lambda: the first value's own.
  Ewma first({.lambda = 0.1, .L = 2.7});
  EXPECT_NEAR(first.step(0.0).upper, 0.27, 1e-16);
}

TEST(Chart, StatisticFollowsTheRecursionAndSignalsBeyondItsLimits) {
  const std::vector<double> u = deviates(300, 1802, 9373);
  const struct {
    Model m;
    double shift;  // added to each value, so that there are signals
  } rows[] = {{{.lambda = 0.1, .L = 2.7}, 0.8},
              {{.lambda = 0.3, .L = 2.9, .limits = Limits::constant}, -0.7},
              {{.lambda = 0.1, .L = 2.5, .sides = Sides::upper}, 0.6},
              {{.lambda = 0.1, .L = 2.5, .sides = Sides::upper, .reflect = -0.2}, 0.0},
              {{.lambda = 0.15, .L = 2.6, .sides = Sides::lower, .reflect = 0.1}, -0.6}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.m.lambda);
    Ewma e(r.m);
    long double z = startof(r.m);
    int signals = 0;
    for (std::int32_t j = 1; j <= 300; ++j) {
      const double x = u[static_cast<std::size_t>(j - 1)] + (j > 100 ? r.shift : 0.0);
      z = (1.0L - r.m.lambda) * z + static_cast<long double>(r.m.lambda) * x;
      if (r.m.sides == Sides::upper) z = std::max(z, static_cast<long double>(r.m.reflect));
      if (r.m.sides == Sides::lower) z = std::min(z, static_cast<long double>(r.m.reflect));
      const Step s = e.step(x);
      ASSERT_EQ(s.j, j);
      ASSERT_NEAR(s.z, z, 1e-13L);
      const long double h = closedlimit(r.m, j);
      const bool beyond =
          (r.m.sides != Sides::lower && z > h) || (r.m.sides != Sides::upper && z < -h);
      EXPECT_EQ(s.signal, beyond) << j;
      signals += s.signal;
    }
    if (r.shift != 0.0) {
      EXPECT_GT(signals, 0);
    }
  }
}

TEST(Chart, RestartStartsAtStepOneFromTheStart) {
  const Model m{.lambda = 0.2, .L = 2.8, .sides = Sides::upper, .reflect = 0.3};
  Ewma e(m), fresh(m);
  for (int i = 0; i < 5; ++i) e.step(3.0);
  e.restart();
  for (const double x : {1.0, -2.0, 0.5}) {
    const Step a = e.step(x), b = fresh.step(x);
    EXPECT_EQ(a.j, b.j);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.upper, b.upper);
  }
  EXPECT_EQ(startof(m), 0.3);
}

TEST(Chart, PhaseOneEstimatesAreTheDirectFormulas) {
  const std::vector<double> x = deviates(60, 11, 22);
  long double sum = 0.0L, ss = 0.0L, mr = 0.0L;
  for (const double v : x) sum += v;
  const long double mean = sum / 60.0L;
  for (std::size_t i = 0; i < x.size(); ++i) {
    ss += (x[i] - mean) * (x[i] - mean);
    if (i > 0) mr += std::fabs(static_cast<long double>(x[i]) - x[i - 1]);
  }
  const Estimate sd = fromindividuals(x), range = frommovingrange(x);
  EXPECT_NEAR(sd.mean, mean, 1e-15L);
  EXPECT_NEAR(sd.sigma, std::sqrt(ss / 59.0L), 1e-15L);
  EXPECT_EQ(sd.df, 59.0);
  EXPECT_NEAR(range.mean, mean, 1e-15L);
  EXPECT_NEAR(range.sigma, mr / 59.0L / 1.128L, 1e-15L);

  // Subgroups of 3, 5 and 4 values, each's mean and squares taken apart.
  std::vector<Group> g;
  long double within = 0.0L;
  std::size_t at = 0;
  for (const std::size_t n : {3u, 5u, 4u}) {
    long double s = 0.0L;
    for (std::size_t i = at; i < at + n; ++i) s += x[i];
    const long double m = s / n;
    long double q = 0.0L;
    for (std::size_t i = at; i < at + n; ++i) q += (x[i] - m) * (x[i] - m);
    within += q;
    g.push_back({static_cast<std::int64_t>(n), static_cast<double>(m), static_cast<double>(q)});
    at += n;
  }
  long double all = 0.0L;
  for (std::size_t i = 0; i < 12; ++i) all += x[i];
  const Estimate pooled = fromsubgroups(g);
  EXPECT_NEAR(pooled.mean, all / 12.0L, 1e-15L);
  EXPECT_NEAR(pooled.sigma, std::sqrt(within / 9.0L), 1e-15L);
  EXPECT_EQ(pooled.df, 9.0);
}

// A chart of lambda 0.1, L 2.7 on in-control values and then values shifted
// by 1.5 sigma after point 300: no signal before the shift, and one within
// 20 points after it. The seeds are ones whose 300 in-control points give no
// false alarm, as about half do at this chart's in-control ARL.
TEST(Chart, SimulatedShiftIsSignalledAfterItComes) {
  const Model m{.lambda = 0.1, .L = 2.7};
  for (const std::int32_t seed : {2, 6, 10}) {
    SCOPED_TRACE(seed);
    const std::vector<double> u = deviates(400, seed, 9373);
    Ewma e(m);
    std::int32_t first = 0;
    for (std::int32_t j = 1; j <= 400 && first == 0; ++j)
      if (e.step(u[static_cast<std::size_t>(j - 1)] + (j > 300 ? 1.5 : 0.0)).signal) first = j;
    EXPECT_GT(first, 300);
    EXPECT_LE(first, 320);
  }
}

}  // namespace
}  // namespace ewma::chart
