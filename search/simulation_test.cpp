// One design against the program's own simulation with fixed seeds: the
// chart of lambda 0.1 designed for an in-control ARL of 500, as typed, run
// 25000 times in control and at a shift of 1 after step 50 and at step 0.
// Every figure must lie within 4.5 standard errors of the design's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "rng/randn.h"
#include "search/search.h"
#include "sim/runcell.h"

namespace ewma::search {
namespace {

ClockVals fixedclock() { return {2024, 1, 1, 60, 12, 0, 0, 0}; }

struct Sample {
  std::vector<std::int32_t> delays;  // of the detections
  std::int32_t nfalse = 0;
};

Sample simulate(double lambda, double L, double delta, std::int32_t tau, Workspace& ws, Randn& gen,
                std::int32_t& seed1, std::int32_t& seed2) {
  const Chart chart = makechart(lambda, L);
  std::fill(ws.xmean.begin(), ws.xmean.begin() + tau, 0.0);
  std::fill(ws.xmean.begin() + tau, ws.xmean.end(), delta);
  Sample r;
  for (std::int32_t t = 0; t < ewma::NTRIAL; ++t) {
    gen.randn(ws.znorm.data(), ws.nrefresh, seed1, seed2);
    Tally tally;
    const std::int32_t stop = runtrial(chart, tau, ws, tally);
    if (stop > tau)
      r.delays.push_back(stop - tau);
    else if (stop != 0)
      ++r.nfalse;
  }
  return r;
}

TEST(Simulation, DesignedChartAgreesInEveryFigureWithinFourAndAHalfStandardErrors) {
  const double shifts[] = {1.0};
  const Design d = design(0.1, 500.0, shifts, 50);
  auto ws = std::make_unique<Workspace>();
  Randn gen(fixedclock);
  std::int32_t seed1 = 1802, seed2 = 9373;
  const struct {
    const char* what;
    double delta;
    std::int32_t tau;
    const Figures& f;
  } cells[] = {{"in control", 0.0, 0, d.incontrol},
               {"shift 1 after step 50", 1.0, 50, d.at[0][0]},
               {"shift 1 at step 0", 1.0, 0, d.figures(0, 0)}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.what);
    const Sample r = simulate(d.lambda, d.L, c.delta, c.tau, *ws, gen, seed1, seed2);
    const double n = static_cast<double>(r.delays.size());
    ASSERT_GT(n, 1000.0);
    double mean = 0.0;
    for (std::int32_t x : r.delays) mean += x;
    mean /= n;
    double m2 = 0.0, m4 = 0.0;
    for (std::int32_t x : r.delays) {
      const double e = (x - mean) * (x - mean);
      m2 += e;
      m4 += e * e;
    }
    m2 /= n;
    m4 /= n;
    const double sd = std::sqrt(m2);
    const double zmean = (mean - c.f.mean) / (c.f.sd / std::sqrt(n));
    // The standard error of a sample SD: sqrt((m4 - s^4) / n) / (2 s).
    const double zsd = (sd - c.f.sd) / (std::sqrt((m4 - m2 * m2) / n) / (2.0 * sd));
    std::printf("%-22s detections %6.0f  mean %8.3f (%8.3f, z %5.2f)  sd %8.3f (%8.3f, z %5.2f)\n",
                c.what, n, mean, c.f.mean, zmean, sd, c.f.sd, zsd);
    EXPECT_LT(std::fabs(zmean), 4.5);
    EXPECT_LT(std::fabs(zsd), 4.5);
    // The simulated P(delay <= q) at the design's quantile q is at least p,
    // and at q - 1 below p, each to within 4.5 binomial standard errors.
    std::vector<std::int32_t> sorted = r.delays;
    std::sort(sorted.begin(), sorted.end());
    const auto below = [&](std::int32_t q) {
      return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), q) -
                                 sorted.begin()) /
             n;
    };
    const std::int32_t q[] = {c.f.q10, c.f.q50, c.f.q90};
    for (int k = 0; k < 3; ++k) {
      const double p = QUANTILES[k], se = std::sqrt(p * (1.0 - p) / n);
      std::printf("  q%.0f %5d: simulated P(delay <= q) %.4f, P(delay <= q - 1) %.4f, SE %.4f\n",
                  100 * p, q[k], below(q[k]), below(q[k] - 1), se);
      EXPECT_GT(below(q[k]), p - 4.5 * se) << p;
      EXPECT_LT(below(q[k] - 1), p + 4.5 * se) << p;
    }
    const double pf = c.f.pfalse;
    if (pf > 0.0) {
      const double zf = (r.nfalse - ewma::NTRIAL * pf) / std::sqrt(ewma::NTRIAL * pf * (1.0 - pf));
      std::printf("  false alarms %d, expected %.1f, z %.2f\n", r.nfalse, ewma::NTRIAL * pf, zf);
      EXPECT_LT(std::fabs(zf), 4.5);
    } else {
      EXPECT_EQ(r.nfalse, 0);
    }
  }
}

}  // namespace
}  // namespace ewma::search
