#include "arl/runlength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "grid/grid.h"

namespace ewma {
namespace {

void expectrelnear(double got, double want, double rel, const char* what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

TEST(KindNames, EachNameReadsBackAsItsKindAndNoOtherTextReads) {
  for (const Limits l : {Limits::exact, Limits::constant}) {
    Limits got = Limits::halfpower;
    EXPECT_TRUE(limitsnamed(limitsname(l), got));
    EXPECT_EQ(got, l);
  }
  for (const Sides s : {Sides::two, Sides::upper, Sides::lower}) {
    Sides got = s == Sides::two ? Sides::upper : Sides::two;
    EXPECT_TRUE(sidesnamed(sidesname(s), got));
    EXPECT_EQ(got, s);
  }
  EXPECT_STREQ(limitsname(Limits::halfpower), "halfpower");
  for (const char* text : {"halfpower", "both", "Exact", "exact ", "two-sided", ""}) {
    Limits l = Limits::constant;
    Sides s = Sides::lower;
    EXPECT_FALSE(limitsnamed(text, l)) << text;
    EXPECT_FALSE(sidesnamed(text, s)) << text;
    EXPECT_EQ(l, Limits::constant);
    EXPECT_EQ(s, Sides::lower);
  }
}

TEST(GaussLegendre, IntegratesPolynomialsUpToDegreeTwoNMinusOneOnly) {
  for (int n : {1, 2, 5, 48, 96}) {
    SCOPED_TRACE(n);
    const Rule r = gausslegendre(n);
    for (int deg = 0; deg <= 2 * n; ++deg) {
      double q = 0.0;
      for (int i = 0; i < n; ++i) q += r.w[i] * std::pow(r.t[i], deg);
      const double exact = deg % 2 == 1 ? 0.0 : 2.0 / (deg + 1);
      if (deg < 2 * n) {
        EXPECT_NEAR(q, exact, 1e-14) << "degree " << deg;
      } else if (n <= 5) {  // for large n the error at degree 2n is below rounding
        EXPECT_GT(std::fabs(q - exact), 1e-6) << "degree " << deg;
      }
    }
  }
}

// P(|N(mu, 1)| > L): one step of the chart with lambda = 1.
double outside(double L, double mu) {
  return 0.5 * std::erfc((L - mu) / std::sqrt(2.0)) + 0.5 * std::erfc((L + mu) / std::sqrt(2.0));
}

// With lambda = 1 the statistic is the last observation and the limit is L
// at every step: the run length is geometric with p = P(|N(delta, 1)| > L).
TEST(NumericRunLength, ShewhartCaseIsGeometric) {
  for (double L : {2.814, 3.0}) {
    const std::vector<CellFigures> grid = runlengths(Model{.lambda = 1.0, .L = L}, DELTAS, TAUS);
    const double p0 = outside(L, 0.0);
    for (const CellFigures& c : grid) {
      SCOPED_TRACE(testing::Message() << "L " << L << " delta " << c.delta << " tau " << c.tau);
      const double p = outside(L, c.delta);
      EXPECT_NEAR(c.fig.pfalse, 1.0 - std::pow(1.0 - p0, c.tau), 1e-12);
      EXPECT_LT(c.fig.pnosignal, 1e-100);
      expectrelnear(c.fig.mean, 1.0 / p, 1e-11, "mean delay");
      expectrelnear(c.fig.sd, std::sqrt(1.0 - p) / p, 1e-9, "sd of the delay");
      // P(delay <= n) = 1 - (1 - p)^n; no quantile lies within 1e-9 of a
      // whole step here, so rounding cannot tip it.
      const std::int32_t q[] = {c.fig.q10, c.fig.q50, c.fig.q90};
      for (int k = 0; k < 3; ++k) {
        const double steps = std::log1p(-QUANTILES[k]) / std::log1p(-p);
        ASSERT_GT(std::fabs(steps - std::round(steps)), 1e-9);
        EXPECT_EQ(q[k], static_cast<std::int32_t>(std::ceil(steps))) << QUANTILES[k];
      }
    }
  }
}

// One step of the one-sided charts with lambda = 1: the statistic is the
// last observation or the barrier, which lies inside the limit, so a signal
// is an observation beyond the limit, whatever the barrier.
double beyond(Sides sides, double L, double mu) {
  return 0.5 * std::erfc((sides == Sides::upper ? L - mu : L + mu) / std::sqrt(2.0));
}

// The geometric run length again for every kind of chart, its limits exact
// or constant (the same with lambda = 1), shifts of either sign and the
// barrier at, below or above the target; at the steady state the delay is
// the same geometric one with pfalse 1. The shifts are those a chart
// detects within nmax steps all but surely, so that no cut shows.
TEST(NumericRunLength, ShewhartCaseOfEveryKindIsGeometric) {
  const struct {
    Sides sides;
    double reflect;
    std::vector<double> deltas;
  } charts[] = {{Sides::two, 0.0, {-1.0, -0.25, 0.0, 2.0}}, {Sides::upper, 0.0, {0.0, 0.5, 2.5}},
                {Sides::upper, -0.2, {0.0, 1.0}},           {Sides::upper, 1.5, {0.25, 1.0}},
                {Sides::lower, 0.0, {0.0, -0.5, -2.5}},     {Sides::lower, 0.2, {0.0, -1.0}}};
  const std::int32_t taus[] = {0, 25, STEADY};
  for (const auto& chart : charts) {
    for (Limits limits : {Limits::exact, Limits::constant}) {
      const Model m{.lambda = 1.0,
                    .L = 2.814,
                    .limits = limits,
                    .sides = chart.sides,
                    .reflect = chart.reflect};
      const auto p = [&](double delta) {
        return chart.sides == Sides::two ? outside(m.L, delta) : beyond(chart.sides, m.L, delta);
      };
      for (const CellFigures& c : runlengths(m, chart.deltas, taus)) {
        SCOPED_TRACE(testing::Message() << "sides " << static_cast<int>(chart.sides) << " barrier "
                                        << chart.reflect << " limits " << static_cast<int>(limits)
                                        << " delta " << c.delta << " tau " << c.tau);
        const double pd = p(c.delta);
        EXPECT_NEAR(c.fig.pfalse, c.tau == STEADY ? 1.0 : 1.0 - std::pow(1.0 - p(0.0), c.tau),
                    1e-12);
        EXPECT_LT(c.fig.pnosignal, 1e-100);
        expectrelnear(c.fig.mean, 1.0 / pd, 1e-11, "mean delay");
        expectrelnear(c.fig.sd, std::sqrt(1.0 - pd) / pd, 1e-9, "sd of the delay");
        const std::int32_t q[] = {c.fig.q10, c.fig.q50, c.fig.q90};
        for (int k = 0; k < 3; ++k) {
          const double steps = std::log1p(-QUANTILES[k]) / std::log1p(-pd);
          ASSERT_GT(std::fabs(steps - std::round(steps)), 1e-9);
          EXPECT_EQ(q[k], static_cast<std::int32_t>(std::ceil(steps))) << QUANTILES[k];
        }
      }
    }
  }
}

// Runs cut at nmax steps, where that matters: the geometric run length of
// lambda = 1 summed term by term up to the cut.
TEST(NumericRunLength, RunsCutAtNmaxMatchTheTruncatedGeometric) {
  for (const auto& [L, nmax] : {std::pair{3.0, 1000}, {3.0, 77}, {2.0, 1}}) {
    const Model m{.lambda = 1.0, .L = L, .nmax = nmax};
    for (double delta : {0.0, 0.5}) {
      for (std::int32_t tau : TAUS) {
        if (tau >= nmax) continue;
        SCOPED_TRACE(testing::Message()
                     << "L " << L << " nmax " << nmax << " delta " << delta << " tau " << tau);
        const double p = outside(L, delta), q = 1.0 - p;
        double pdet = 0.0, e1 = 0.0, e2 = 0.0;
        for (int d = 1; d <= nmax - tau; ++d) {
          const double pd = p * std::pow(q, d - 1);
          pdet += pd;
          e1 += d * pd;
          e2 += static_cast<double>(d) * d * pd;
        }
        const double stau = std::pow(1.0 - outside(L, 0.0), tau);
        const Figures f = runlength(m, delta, tau);
        expectrelnear(f.pnosignal, stau * std::pow(q, nmax - tau), 1e-10, "no signal");
        expectrelnear(f.mean, e1 / pdet, 1e-10, "mean delay");
        expectrelnear(f.sd, std::sqrt(e2 / pdet - e1 * e1 / (pdet * pdet)), 1e-8,
                      "sd of the delay");
        // The quantiles of the delay given a detection within the cut.
        const std::int32_t got[] = {f.q10, f.q50, f.q90};
        for (int k = 0; k < 3; ++k) {
          double below = 0.0;
          std::int32_t want = 0;
          for (int d = 1; d <= nmax - tau && want == 0; ++d) {
            below += p * std::pow(q, d - 1);
            if (below / pdet >= QUANTILES[k]) want = d;
          }
          EXPECT_EQ(got[k], want) << QUANTILES[k];
        }
      }
    }
  }
}

TEST(NumericRunLength, DoublingTheNodesChangesNoCellBeyondOnePartInABillion) {
  for (const auto& [lambda, L] : {std::pair{0.1, 2.814}, {0.3, 2.9}}) {
    const Model coarse{.lambda = lambda, .L = L};
    const Model fine{.lambda = lambda, .L = L, .nodes = 2 * nodesfor(coarse)};
    const std::vector<CellFigures> a = runlengths(coarse, DELTAS, TAUS);
    const std::vector<CellFigures> b = runlengths(fine, DELTAS, TAUS);
    ASSERT_EQ(a.size(), 63u);
    for (std::size_t c = 0; c < a.size(); ++c) {
      SCOPED_TRACE(testing::Message()
                   << "lambda " << lambda << " delta " << a[c].delta << " tau " << a[c].tau);
      expectrelnear(a[c].fig.pfalse, b[c].fig.pfalse, 1e-9, "false alarms");
      expectrelnear(a[c].fig.mean, b[c].fig.mean, 1e-9, "mean delay");
      expectrelnear(a[c].fig.sd, b[c].fig.sd, 1e-9, "sd of the delay");
      EXPECT_EQ(a[c].fig.q10, b[c].fig.q10);
      EXPECT_EQ(a[c].fig.q50, b[c].fig.q50);
      EXPECT_EQ(a[c].fig.q90, b[c].fig.q90);
    }
  }
}

// Charts of every other kind: the two-sided with constant limits and
// negative shifts, upper and lower with the barrier at, below and above the
// target; and the steady state of each.
struct Kind {
  const char* what;
  Model m;
};
const Kind KINDS[] = {
    {"two-sided, constant", {.lambda = 0.1, .L = 2.814, .limits = Limits::constant}},
    {"upper, exact", {.lambda = 0.1, .L = 2.6, .sides = Sides::upper}},
    {"upper, exact, barrier below",
     {.lambda = 0.2, .L = 2.8, .sides = Sides::upper, .reflect = -0.3}},
    {"lower, constant, barrier below",
     {.lambda = 0.05, .L = 2.5, .limits = Limits::constant, .sides = Sides::lower, .reflect = 0.1}},
    {"lower, exact, barrier above",
     {.lambda = 0.3, .L = 2.9, .sides = Sides::lower, .reflect = -0.2}},
};
// Shifts the chart looks for, and one small shift the other way: the
// chance of a signal at a large one the other way is far below what the
// quadrature resolves.
std::vector<double> shiftsfor(const Model& m) {
  const double sign = m.sides == Sides::lower ? -1.0 : 1.0;
  std::vector<double> d;
  for (double delta : {-0.5, 0.0, 0.5, 1.0, 2.0}) d.push_back(sign * delta);
  return d;
}

TEST(NumericRunLength, DoublingTheNodesChangesNoFigureOfAnyKindBeyondOnePartInABillion) {
  const std::int32_t taus[] = {0, 25, STEADY};
  for (const Kind& k : KINDS) {
    Model fine = k.m;
    fine.nodes = 2 * nodesfor(k.m);
    const std::vector<CellFigures> a = runlengths(k.m, shiftsfor(k.m), taus);
    const std::vector<CellFigures> b = runlengths(fine, shiftsfor(k.m), taus);
    for (std::size_t c = 0; c < a.size(); ++c) {
      SCOPED_TRACE(testing::Message() << k.what << " delta " << a[c].delta << " tau " << a[c].tau);
      EXPECT_EQ(a[c].tau, b[c].tau);
      expectrelnear(a[c].fig.pfalse, b[c].fig.pfalse, 1e-9, "false alarms");
      EXPECT_NEAR(a[c].fig.pnosignal, b[c].fig.pnosignal, 1e-9 * b[c].fig.pnosignal + 1e-15);
      expectrelnear(a[c].fig.mean, b[c].fig.mean, 1e-9, "mean delay");
      expectrelnear(a[c].fig.sd, b[c].fig.sd, 1e-9, "sd of the delay");
      EXPECT_EQ(a[c].fig.q10, b[c].fig.q10);
      EXPECT_EQ(a[c].fig.q50, b[c].fig.q50);
      EXPECT_EQ(a[c].fig.q90, b[c].fig.q90);
    }
  }
}

// The steady state is what late change points tend to: at tau 600 the
// statistic of the sequences still running has forgotten its start to far
// below 1e-9 for these charts, where the shift is detected well within the
// nmax steps after the change that both count. And it is the same in a list
// of change points as alone, and summed step by step as by blocks.
TEST(NumericRunLength, SteadyStateIsTheLimitOfLateChangePoints) {
  const std::int32_t taus[] = {0, 600, STEADY};
  for (const Kind& k : KINDS) {
    const std::vector<CellFigures> grid = runlengths(k.m, shiftsfor(k.m), taus);
    for (std::size_t c = 0; c < grid.size(); c += 3) {
      SCOPED_TRACE(testing::Message() << k.what << " delta " << grid[c].delta);
      const Figures& late = grid[c + 1].fig;
      const Figures& steady = grid[c + 2].fig;
      ASSERT_EQ(grid[c + 2].tau, STEADY);
      EXPECT_EQ(steady.pfalse, 1.0);
      EXPECT_GT(late.pfalse, 0.5);
      const Figures alone = runlength(k.m, grid[c].delta, STEADY);
      EXPECT_NEAR(alone.pnosignal, steady.pnosignal, 1e-11 * steady.pnosignal + 1e-15);
      if (steady.pnosignal > 1e-12) continue;
      expectrelnear(steady.mean, late.mean, 1e-9, "mean delay");
      expectrelnear(steady.sd, late.sd, 1e-9, "sd of the delay");
      EXPECT_EQ(steady.q10, late.q10);
      EXPECT_EQ(steady.q50, late.q50);
      EXPECT_EQ(steady.q90, late.q90);
      // Late or steady, it is the delta's own.
      EXPECT_NE(steady.mean, grid[c].fig.mean);
      expectrelnear(alone.mean, steady.mean, 1e-11, "alone");
      expectrelnear(alone.sd, steady.sd, 1e-11, "alone");
    }
    const double delta = shiftsfor(k.m)[2];
    for (std::int32_t tau : {25, STEADY}) {
      SCOPED_TRACE(testing::Message() << k.what << " tau " << tau);
      const Figures blocks = runlength(k.m, delta, tau);
      const Figures steps = runlength(k.m, delta, tau, true);
      EXPECT_EQ(blocks.pfalse, steps.pfalse);
      expectrelnear(blocks.mean, steps.mean, 1e-10, "step by step");
      expectrelnear(blocks.sd, steps.sd, 1e-10, "step by step");
      EXPECT_EQ(blocks.q10, steps.q10);
      EXPECT_EQ(blocks.q50, steps.q50);
      EXPECT_EQ(blocks.q90, steps.q90);
    }
  }
}

// The rest of the run summed by powers of the kernel, against the plain sum
// of survival probabilities carried step by step until they vanish; and
// one cell alone against the same cell in a grid, whose kernels come from
// those of the shift before.
TEST(NumericRunLength, KernelPowersMatchTheStepByStepSum) {
  const Model m;
  for (const auto& [delta, tau] : {std::pair{0.0, 0}, {0.0, 50}, {0.5, 25}, {2.5, 50}}) {
    SCOPED_TRACE(testing::Message() << "delta " << delta << " tau " << tau);
    const Figures powers = runlength(m, delta, tau);
    const Figures steps = runlength(m, delta, tau, true);
    EXPECT_EQ(powers.pfalse, steps.pfalse);
    expectrelnear(powers.mean, steps.mean, 1e-10, "mean delay");
    expectrelnear(powers.sd, steps.sd, 1e-10, "sd of the delay");
    // Found by the block powers against found step by step.
    EXPECT_EQ(powers.q10, steps.q10);
    EXPECT_EQ(powers.q50, steps.q50);
    EXPECT_EQ(powers.q90, steps.q90);
  }
  const std::vector<CellFigures> grid = runlengths(m, DELTAS, TAUS);
  const Figures alone = runlength(m, grid[40].delta, grid[40].tau);
  // The grid reaches its kernels by steps of the shift, one cell at once.
  expectrelnear(alone.mean, grid[40].fig.mean, 1e-13, "mean delay");
  expectrelnear(alone.sd, grid[40].fig.sd, 1e-13, "sd of the delay");
}

// Published three-figure ARLs of this chart with asymptotic limits and a
// zero start; lambda = 0.1, L = 2.814 is the classic design for an
// in-control ARL of 500 (Lucas and Saccucci, Technometrics 32, 1990).
TEST(NumericRunLength, AsymptoticLimitsGivePublishedArls) {
  const Model m{.limits = Limits::constant};
  const struct {
    double delta, arl, halfunit;
  } rows[] = {{0.0, 500, 0.5},    {0.25, 106, 0.5},   {0.5, 31.3, 0.05},  {1.0, 10.3, 0.05},
              {2.0, 4.36, 0.005}, {-0.5, 31.3, 0.05}, {-2.0, 4.36, 0.005}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.delta);
    EXPECT_NEAR(runlength(m, row.delta, 0).mean, row.arl, row.halfunit);
  }
}

// The usual chart's in-control ARL with exact limits, and the nodes chosen.
TEST(NumericRunLength, UsualChartInControl) {
  const Model m;
  EXPECT_EQ(nodesfor(m), 48);
  const Figures f = runlength(m, 0.0, 0);
  EXPECT_NEAR(f.mean, 486.43, 0.005);
  EXPECT_LT(f.pnosignal, 1e-80);
  EXPECT_EQ(f.pfalse, 0.0);
  // The two-sided chart has no barrier.
  EXPECT_EQ(runlength(Model{.reflect = 0.5}, 0.0, 0).mean, f.mean);
}

// The bound holds against the computed probability of a signal within nmax
// steps, in every cell up to the largest shift, and says nothing where it
// cannot.
TEST(NumericRunLength, SignalBoundCoversTheComputedSignals) {
  for (const auto& [lambda, L] : {std::pair{1.0, 8.0}, {0.5, 10.0}, {0.3, 11.0}}) {
    SCOPED_TRACE(testing::Message() << lambda << " " << L);
    const Model m{.lambda = lambda, .L = L};
    const double bound = signalbound(m, 2.5);
    EXPECT_LT(bound, 0.5);
    double most = 0.0;
    for (const CellFigures& c : runlengths(m, DELTAS, TAUS))
      most = std::max(most, 1.0 - c.fig.pnosignal);
    EXPECT_GT(most, 0.0);
    EXPECT_LE(most, bound);
    // Not more than a few hundred times the truth: a bound worth having.
    EXPECT_LT(bound, 1000.0 * most);
  }
  EXPECT_EQ(signalbound(Model{}, 2.5), 1.0);
  EXPECT_EQ(signalbound(Model{.lambda = 0.1, .L = 1e308}, 2.5), 0.0);
  EXPECT_LT(signalbound(Model{.lambda = 0.1, .L = 30.0}, 2.5), 1e-60);
  EXPECT_EQ(signalbound(Model{.lambda = 0.1, .L = 30.0, .limits = Limits::halfpower}, 2.5), 1.0);
  EXPECT_EQ(signalbound(Model{.lambda = 1.5, .L = 100.0}, 2.5), 1.0);
}

// The share of the work done rises from 0 to 1, a few hundred times at most,
// and the figures are those computed without it.
TEST(NumericRunLength, ProgressRisesToTheWhole) {
  std::vector<double> told;
  const Model m{.lambda = 0.05};
  const std::vector<CellFigures> with =
      runlengths(m, DELTAS, TAUS, false, [&told](double share) { told.push_back(share); });
  ASSERT_GE(told.size(), 10u);
  EXPECT_LE(told.size(), 202u);
  EXPECT_EQ(told.front(), 0.0);
  EXPECT_EQ(told.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  const std::vector<CellFigures> without = runlengths(m, DELTAS, TAUS);
  for (std::size_t c = 0; c < with.size(); ++c) EXPECT_EQ(with[c].fig.mean, without[c].fig.mean);
}

// The work known before the computation: it grows with the steps until the
// limits are constant (about 18.7 / lambda) and with the square of the
// nodes, and the squarings of the kernel with their cube.
TEST(NumericRunLength, WorkGrowsWithStepsAndNodes) {
  const auto work = [](double lambda, double L) {
    return runlengthwork(Model{.lambda = lambda, .L = L}, NSHIFT, TAUS);
  };
  EXPECT_GT(work(0.1, 2.814), 5e7);
  EXPECT_LT(work(0.1, 2.814), 2e8);
  // lambda / 10: ten times the steps, sqrt(10) times the nodes.
  EXPECT_GT(work(0.01, 2.814), 50.0 * work(0.1, 2.814));
  // L * 10: ten times the nodes and their cube in the squarings.
  EXPECT_GT(work(0.1, 28.14), 500.0 * work(0.1, 2.814));
  EXPECT_GT(work(1e-9, 2.814), 1e13);
  EXPECT_TRUE(std::isfinite(work(1e-300, 1e308)));
}

// The steady state adds the power iteration, about 11 / lambda steps of
// the in-control kernel from step 1, fewer from a later change point; a
// one-sided chart has half the nodes of the two-sided one.
TEST(NumericRunLength, WorkCountsTheSteadyStateAndTheOneSidedCharts) {
  const std::int32_t late[] = {0, 50}, withsteady[] = {0, 50, STEADY}, early[] = {0},
                     earlysteady[] = {0, STEADY};
  for (double lambda : {0.1, 0.01}) {
    SCOPED_TRACE(lambda);
    const Model m{.lambda = lambda, .L = 2.814};
    const double n = nodesfor(m);
    const double power = runlengthwork(m, 5, earlysteady) - runlengthwork(m, 5, early);
    EXPECT_GT(power, 5.0 / lambda * n * n);
    EXPECT_LT(power, 25.0 / lambda * n * n);
    EXPECT_GT(runlengthwork(m, 5, withsteady), runlengthwork(m, 5, late));
    const double upper =
        runlengthwork(Model{.lambda = lambda, .L = 2.814, .sides = Sides::upper}, 5, withsteady);
    EXPECT_LT(upper, 0.4 * runlengthwork(m, 5, withsteady));
    EXPECT_GT(upper, 0.1 * runlengthwork(m, 5, withsteady));
  }
  EXPECT_DOUBLE_EQ(runlengthseconds(1e9), 0.55);
}

TEST(NumericRunLength, ComputableCharts) {
  const double inf = INFINITY, nan = NAN;
  const struct {
    double lambda, L;
    bool ok;
  } rows[] = {{0.1, 2.814, true}, {1.0, 3.0, true},  {0.0, 2.814, false}, {1.5, 2.814, false},
              {-0.1, 3.0, false}, {0.1, 0.0, false}, {0.1, -1.0, false},  {0.1, inf, false},
              {0.1, nan, false},  {nan, 3.0, false}, {2.0, 3.0, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.lambda << " " << r.L);
    EXPECT_EQ(computable(Model{.lambda = r.lambda, .L = r.L}), r.ok);
  }
  // The barrier of a one-sided chart lies inside its limit at step 1,
  // 0.2814 for the usual chart with exact limits and 0.6449 with constant
  // ones; the two-sided chart has none.
  const struct {
    Sides sides;
    Limits limits;
    double reflect;
    bool ok;
  } barriers[] = {{Sides::upper, Limits::exact, 0.0, true},
                  {Sides::upper, Limits::exact, -5.0, true},
                  // 1024 nodes reach 27.7 lambda below the limit 0.6456.
                  {Sides::upper, Limits::exact, -27.0, true},
                  {Sides::upper, Limits::exact, -27.1, false},
                  {Sides::lower, Limits::constant, 27.1, false},
                  {Sides::upper, Limits::exact, 0.28, true},
                  {Sides::upper, Limits::exact, 0.2814 * (1 + 1e-12), false},
                  {Sides::upper, Limits::constant, 0.6, true},
                  {Sides::upper, Limits::constant, 0.65, false},
                  {Sides::lower, Limits::exact, -0.28, true},
                  {Sides::lower, Limits::exact, 0.5, true},
                  {Sides::lower, Limits::exact, -0.3, false},
                  {Sides::lower, Limits::constant, -0.65, false},
                  {Sides::upper, Limits::exact, inf, false},
                  {Sides::upper, Limits::exact, -inf, false},
                  {Sides::lower, Limits::exact, nan, false},
                  {Sides::two, Limits::exact, nan, true},
                  {Sides::two, Limits::exact, 100.0, true}};
  // 1024 nodes resolve two-sided limits up to 138.4 lambda: L 60.4 at 0.1.
  EXPECT_TRUE(resolved(Model{.lambda = 0.1, .L = 60.3}));
  EXPECT_FALSE(resolved(Model{.lambda = 0.1, .L = 60.5}));
  EXPECT_TRUE(resolved(Model{.lambda = 0.1, .L = 60.5, .nodes = 2000}));
  for (const auto& b : barriers) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(b.sides) << " " << b.reflect);
    EXPECT_EQ(computable(Model{.limits = b.limits, .sides = b.sides, .reflect = b.reflect}), b.ok);
  }
}

}  // namespace
}  // namespace ewma
