// The searches against what is known another way: the L found against the
// target with doubled nodes, from a guess far off and against the Shewhart
// chart's closed form, the best lambda against its neighbours as printed,
// and the cost estimate against the work done.
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace ewma::search {
namespace {

// P(|N(0, 1)| > L) = erfc(L / sqrt 2), and its inverse by bisection.
double twosided(double L) { return std::erfc(L / std::sqrt(2.0)); }
double shewhart(double arl) {
  double lo = 0.0, hi = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (twosided(mid) > 1.0 / arl ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(CriticalL, GivesTheTargetToOnePartInAMillionWithDoubledNodes) {
  for (double lambda : {0.05, 0.1, 0.25, 0.5, 1.0}) {
    for (double target : {50.0, 500.0, 5000.0}) {
      SCOPED_TRACE(testing::Message() << "lambda " << lambda << " target " << target);
      const double L = criticalL(lambda, target);
      const int doubled = 2 * nodesfor(Model{.lambda = lambda, .L = L});
      EXPECT_NEAR(arl0(lambda, L, doubled), target, 1e-6 * target);
      EXPECT_NEAR(arl0(lambda, L), target, 1e-9 * target);
    }
  }
}

// The nodes of the search for L were once chosen for its first guess: a
// guess far below the root gave too few for the root itself, and the L of
// lambda 0.003 for a target of 20000 missed it by 3 %. From guesses far
// off on either side, and from the usual one at the largest targets, L
// keeps the promise of one part in 10^10.
TEST(CriticalL, KeepsItsPromiseFromAGuessFarOff) {
  const struct {
    double lambda, target, guess;  // the guess as a share of guessL's, 0 for guessL's own
  } rows[] = {{0.02, 20000, 0.5}, {0.05, 10000, 0.4}, {0.05, 20000, 1.6}, {0.1, 3, 0.3},
              {1.0, 20000, 0.5},  {0.05, 20000, 0.0}, {1.0, 20000, 0.0},  {1.0, 1.0001, 0.0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "lambda " << r.lambda << " target " << r.target << " guess " << r.guess);
    const double L = r.guess == 0.0
                         ? criticalL(r.lambda, r.target)
                         : criticalLfrom(r.lambda, r.target, r.guess * guessL(r.lambda, r.target));
    EXPECT_NEAR(arl0(r.lambda, L), r.target, 1e-10 * r.target);
  }
}

// The first guess is what the estimate takes L to be: within 2 % of it
// between the lambdas and targets its table holds.
TEST(CriticalL, GuessIsWithinTwoPercent) {
  for (double lambda : {0.03, 0.15, 0.3, 0.7}) {
    for (double target : {1.001, 1.3, 3.0, 30.0, 250.0, 1000.0, 15000.0}) {
      SCOPED_TRACE(testing::Message() << "lambda " << lambda << " target " << target);
      const double L = criticalL(lambda, target);
      EXPECT_NEAR(guessL(lambda, target), L, 0.02 * L);
    }
  }
}

// Each kind of chart reaches its search: with lambda = 1 a one-sided chart
// reflected at 0 signals with p = P(N(0, 1) > L) at every step, so its L
// is the normal quantile of 1 - 1/ARL, and the constant limits of lambda 1
// are the exact ones.
TEST(CriticalL, EveryKindOfShewhartChartHasItsNormalQuantile) {
  const struct {
    Kind kind;
    double target;
    double L;  // by bisection on the closed form
  } rows[] = {
      {Kind{.sides = Sides::upper}, 370.0, shewhart(185.0)},
      {Kind{.sides = Sides::lower}, 1000.0, shewhart(500.0)},
      {Kind{.limits = Limits::constant}, 500.0, shewhart(500.0)},
      {Kind{.limits = Limits::constant, .sides = Sides::upper}, 200.0, shewhart(100.0)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.target);
    EXPECT_NEAR(criticalL(1.0, r.target, nullptr, {}, r.kind), r.L, 1e-9);
  }
}

// With lambda = 1 the chart is a Shewhart chart: the run length is
// geometric with p = P(|N(0, 1)| > L), so ARL = 1/p (the cut at 100000
// steps is negligible here) and L is the normal quantile of 1 - 1/(2 ARL).
TEST(CriticalL, ShewhartChartHasTheNormalQuantileAndGeometricRunLength) {
  for (double target : {2.0, 100.0, 370.4, 500.0, 2000.0}) {
    SCOPED_TRACE(target);
    EXPECT_NEAR(criticalL(1.0, target), shewhart(target), 1e-9);
    const double shifts[] = {1.0};
    const Design d = design(1.0, target, shifts, 50);
    EXPECT_EQ(d.L, std::round(d.L * 1e4) / 1e4);
    const double p = twosided(d.L);
    EXPECT_NEAR(d.incontrol.mean, 1.0 / p, 1e-9 / p);
    EXPECT_NEAR(d.incontrol.sd, std::sqrt(1.0 - p) / p, 1e-8 / p);
    const std::int32_t q[] = {d.incontrol.q10, d.incontrol.q50, d.incontrol.q90};
    for (int k = 0; k < 3; ++k) {
      const double steps = std::log1p(-QUANTILES[k]) / std::log1p(-p);
      EXPECT_EQ(q[k], static_cast<std::int32_t>(std::ceil(steps))) << QUANTILES[k];
    }
    // Memoryless: the delay after step 50 is that from the start.
    EXPECT_NEAR(d.at[0][0].mean, d.figures(0, 0).mean, 1e-9 * d.figures(0, 0).mean);
  }
}

// The search's lambda, to 3 decimals, is no slower at the L printed than
// its neighbours at -+ 0.001 within the range, the delays on the full
// nodes; nor at the L before rounding than at -+ 0.01. One at an end of the
// range is said to be; a chart whose sequences do not reach the change
// point is never taken.
TEST(BestLambda, IsNoSlowerThanItsNeighboursAsPrinted) {
  const struct {
    double target, shift;
    std::int32_t tau;
    double from, to;
    bool found, edge;
  } rows[] = {{500, 1.0, 50, 0.02, 1.0, true, false},    {500, 2.0, 50, 0.02, 1.0, true, false},
              {200, 1.5, 0, 0.05, 1.0, true, true},      {500, 3.5, 50, 0.02, 1.0, true, false},
              {500, 1.0, 50, 0.2, 0.3, true, true},      {500, 1.0, 50, 0.05, 0.1, true, true},
              {500, 3.0, 50, 0.3, 0.5, true, true},      {20, 1.0, 200, 0.02, 1.0, true, false},
              {5, 1.0, 5000, 0.05, 1.0, false, false},   {10, 1.0, 10000, 0.05, 1.0, false, false},
              {1.0001, 1.0, 50, 0.02, 1.0, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "target " << r.target << " shift " << r.shift << " tau "
                                    << r.tau << " from " << r.from << " to " << r.to);
    const Best best = bestlambda(r.target, r.shift, r.tau, r.from, r.to);
    EXPECT_EQ(best.found, r.found);
    if (!best.found) continue;
    EXPECT_EQ(best.edge, r.edge);
    EXPECT_EQ(best.lambda, std::round(best.lambda * 1000.0) / 1000.0);
    EXPECT_GE(best.lambda, r.from);
    EXPECT_LE(best.lambda, r.to);
    const double shifts[] = {r.shift};
    const auto printed = [&](double lambda) {
      return design(lambda, r.target, shifts, r.tau).at[0][0];
    };
    const Figures at = printed(best.lambda);
    EXPECT_TRUE(detects(at));
    std::printf("target %.0f shift %.2f tau %d: best lambda %.3f, delay %.6f as printed\n",
                r.target, r.shift, r.tau, best.lambda, at.mean);
    for (double next : {best.lambda - 0.001, best.lambda + 0.001}) {
      if (next >= r.from - 1e-9 && next <= r.to + 1e-9) {
        const Figures there = printed(next);
        if (detects(there)) {
          EXPECT_LE(at.mean, there.mean) << "lambda " << next;
        }
      }
    }
    const auto exact = [&](double lambda) {
      return runlength(Model{.lambda = lambda, .L = criticalL(lambda, r.target)}, r.shift, r.tau)
          .mean;
    };
    for (double next : {best.lambda - 0.01, best.lambda + 0.01}) {
      if (next >= r.from && next <= r.to) {
        EXPECT_LE(exact(best.lambda), exact(next)) << "lambda " << next;
      }
    }
  }
}

// The work designs() does, as runlengthwork counts it, against the
// estimate made before: within a factor of 2 for tables and searches of
// small and large lambdas and targets, with and without shifts, at change
// points from 0 to 10000. The time per unit of work on one machine is the
// estimate's one constant (see runlengthseconds in arl/runlength.h).
TEST(EstimatedWork, IsWithinAFactorOfTwoOfTheWorkDone) {
  const std::vector<double> table = {0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1.0};
  const Request rows[] = {
      {.target = 500, .lambdas = table, .shifts = {1.0}},
      {.target = 500, .lambdas = {0.05, 0.3, 1.0}},
      {.target = 500, .lambdas = table, .shifts = {3.0, 1.0}},
      {.target = 500, .lambdas = {0.1}, .shifts = {0.5}, .from = 0.03},
      {.target = 20000, .lambdas = {0.03}},
      {.target = 5000, .lambdas = {0.1, 1.0}, .shifts = {1.0, 2.0}, .taus = {0}, .from = 0.1},
      {.target = 5000, .lambdas = {0.1}, .shifts = {3.0}, .taus = {200}, .from = 0.1, .to = 0.1},
      {.target = 50, .lambdas = {0.5}, .shifts = {1.0}, .taus = {10000}, .from = 0.3},
      {.target = 2, .lambdas = {0.01, 0.1}, .shifts = {2.0}, .taus = {10}, .from = 0.01, .to = 0.1},
      // Every kind of chart, the steady state, and charts evaluated.
      {.target = 500,
       .lambdas = {0.3},
       .shifts = {1.0},
       .from = 0.2,
       .kinds = {Kind{}, Kind{.limits = Limits::constant}}},
      {.target = 370,
       .lambdas = {0.1},
       .shifts = {1.0},
       .from = 0.1,
       .to = 0.3,
       .kinds = {Kind{.sides = Sides::upper}}},
      {.target = 1000,
       .lambdas = {0.2},
       .shifts = {-1.5},
       .taus = {STEADY, 20},
       .from = 0.2,
       .to = 0.3,
       .kinds = {Kind{.sides = Sides::lower, .reflect = 0.1}}},
      {.shifts = {0.5, 1.0, 2.0, 3.0, 4.0},
       .taus = {0, STEADY},
       .kinds = {Kind{}, Kind{.limits = Limits::constant}},
       .charts = {{0.1, 2.814}}},
  };
  for (const Request& q : rows) {
    SCOPED_TRACE(testing::Message() << "target " << q.target << " lambdas " << q.lambdas.size()
                                    << " shifts " << q.shifts.size() << " tau " << q.taus.front());
    double done = 0.0;
    designs(q, Hooks{.worked = [&](double units) { done += units; }});
    const double estimate = estimatedwork(q);
    std::printf("target %.0f, %zu lambdas, %zu shifts, tau %d: estimate / work done %.2f\n",
                q.target, q.lambdas.size(), q.shifts.size(), q.taus.front(), estimate / done);
    EXPECT_LT(estimate, 2.0 * done);
    EXPECT_GT(estimate, 0.5 * done);
  }
}

// The best chart's row reuses what the search found: a listed lambda's row
// as it is, else the L the search found for it. The work of the whole is
// the work of its parts, and no more.
TEST(EstimatedWork, TheBestRowComputesNothingTwice) {
  for (const std::vector<double>& lambdas :
       {std::vector<double>{0.1, 0.134, 0.2}, std::vector<double>{0.1, 0.2}}) {
    SCOPED_TRACE(lambdas.size());
    const Request q{.target = 500, .lambdas = lambdas, .shifts = {1.0}, .from = 0.1, .to = 0.2};
    double whole = 0.0, parts = 0.0;
    const std::vector<Design> rows =
        designs(q, Hooks{.worked = [&](double units) { whole += units; }});
    const Worked count = [&](double units) { parts += units; };
    for (double lambda : lambdas) design(lambda, q.target, q.shifts, q.taus.front(), count);
    const Best best = bestlambda(q.target, 1.0, q.taus.front(), q.from, q.to, {}, count);
    ASSERT_TRUE(best.found);
    EXPECT_EQ(best.lambda, 0.134);
    EXPECT_EQ(rows.back().lambda, 0.134);
    EXPECT_TRUE(rows.back().best);
    if (lambdas.size() == 2) {
      const std::int32_t taus[] = {50, 0};
      parts += runlengthwork(Model{.lambda = 0.134, .L = rows.back().L}, 2, taus);
    }
    EXPECT_NEAR(whole, parts, 1e-9 * parts);
  }
}

// The work is told as it is done, in steps small beside the whole, so
// that a long design can show its progress every few seconds.
TEST(EstimatedWork, IsToldInSmallSteps) {
  const Request q{.target = 5000, .lambdas = {0.05}, .shifts = {1.0}, .from = 0.05, .to = 0.1};
  double done = 0.0, largest = 0.0;
  std::size_t told = 0;
  designs(q, Hooks{.worked = [&](double units) {
            done += units;
            largest = std::max(largest, units);
            ++told;
          }});
  EXPECT_GT(told, 100u);
  EXPECT_LT(largest, done / 50.0);
}

}  // namespace
}  // namespace ewma::search
