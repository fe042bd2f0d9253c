#include "sim/runcell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "sim/runcell_testing.h"
#include "testsupport/fakeclock.h"

namespace ewma {
namespace {

// A workspace with chosen deviates: the listed ones first, zeros after.
struct Trial : ::testing::Test {
  std::unique_ptr<Workspace> ws = std::make_unique<Workspace>();
  Tally tally;

  void deviates(std::vector<double> z, double delta = 0.0, std::int32_t tau = 0) {
    ws->znorm.fill(0.0);
    std::copy(z.begin(), z.end(), ws->znorm.begin());
    std::fill(ws->xmean.begin(), ws->xmean.begin() + tau, 0.0);
    std::fill(ws->xmean.begin() + tau, ws->xmean.end(), delta);
  }
};

TEST_F(Trial, ShewhartChartSignalsAtFirstLargeObservation) {
  // Equality is no signal: 2.0 does not exceed L = 2.
  deviates({0.5, -1.9, 2.0, -2.5, 9.0});
  EXPECT_EQ(runtrial(makechart(1.0, 2.0), 0, *ws, tally), 4);
  EXPECT_EQ(ws->nrefresh, 4);
  EXPECT_EQ(tally.ndetect, 1.0);
  EXPECT_EQ(tally.arl, 4.0);
  EXPECT_EQ(tally.nfalse, 0);
}

TEST_F(Trial, SignalAtChangePointIsFalseAlarmAndOneLaterHasDelayOne) {
  const Chart chart = makechart(1.0, 2.0);
  deviates({0.0, 0.0, 3.0});
  EXPECT_EQ(runtrial(chart, 3, *ws, tally), 3);
  EXPECT_EQ(tally.nfalse, 1);
  EXPECT_EQ(tally.ndetect, 0.0);

  // The same deviates with a shift after step 2: the signal at step 3 is a
  // detection with delay 1; the mean delay folds in the next ones.
  deviates({0.0, 0.0, 3.0}, 0.0, 2);
  EXPECT_EQ(runtrial(chart, 2, *ws, tally), 3);
  EXPECT_EQ(tally.ndetect, 1.0);
  EXPECT_EQ(tally.arl, 1.0);
  deviates({0.0, 0.0, 0.0, 0.0, -3.0}, 0.0, 2);
  runtrial(chart, 2, *ws, tally);
  EXPECT_EQ(tally.ndetect, 2.0);
  EXPECT_EQ(tally.arl, 2.0);  // (1 + 3) / 2
}

TEST_F(Trial, ShiftedMeanEntersTheObservations) {
  // Deviates of 0 with mean 2.5 from step 11: the Shewhart chart with L = 2
  // signals at step 11, delay 1.
  deviates({}, 2.5, 10);
  EXPECT_EQ(runtrial(makechart(1.0, 2.0), 10, *ws, tally), 11);
  EXPECT_EQ(tally.arl, 1.0);
}

TEST_F(Trial, LaterBlocksAreFormedWhenReached) {
  // A signal deep in block 5 needs every block formed from the deviates.
  deviates({});
  ws->znorm[4999] = 5.0;
  EXPECT_EQ(runtrial(makechart(1.0, 4.0), 0, *ws, tally), 5000);
}

TEST_F(Trial, ZeroLambdaNeverSignals) {
  deviates({50.0, -50.0, 50.0});
  EXPECT_EQ(runtrial(makechart(0.0, 3.0), 0, *ws, tally), 0);
  EXPECT_EQ(ws->nrefresh, NMAX);
  EXPECT_EQ(tally.ndetect, 0.0);
  EXPECT_EQ(tally.nfalse, 0);
  EXPECT_EQ(tally.arl, 0.0);
}

TEST_F(Trial, NanLimitNeverSignals) {
  deviates({50.0});
  EXPECT_EQ(runtrial(makechart(2.0, 3.0), 0, *ws, tally), 0);
  EXPECT_EQ(runtrial(makechart(0.1, std::numeric_limits<double>::quiet_NaN()), 0, *ws, tally), 0);
  EXPECT_EQ(tally.ndetect, 0.0);
}

TEST_F(Trial, NegativeLimitSignalsAtStepOne) {
  deviates({0.0});
  EXPECT_EQ(runtrial(makechart(0.3, -1.0), 0, *ws, tally), 1);
  EXPECT_EQ(ws->nrefresh, 1);
}

// The EWMA recursion against the straightforward sum, for a smoothed chart:
// signal exactly where |ewma| first exceeds the limit.
TEST_F(Trial, SmoothedChartStopsWhereTheRecursionCrosses) {
  const Chart chart = makechart(0.25, 1.0);
  std::vector<double> z = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  deviates(z);
  std::int32_t want = 0;
  double e = 0.0;
  for (std::int32_t j = 1; j <= 6 && want == 0; ++j) {
    e = 0.75 * e + 0.25 * z[j - 1];
    const double lim = std::sqrt((0.25 / 1.75) * (1.0 - std::pow(0.75, 2 * j)));
    if (std::fabs(e) > lim) want = j;
  }
  ASSERT_GT(want, 1);
  EXPECT_EQ(runtrial(chart, 0, *ws, tally), want);
}

// Each trial refills exactly the deviates the trial before it used, across
// cells too; the entries after them keep their values.
TEST(RunCell, RefreshesWhatThePreviousTrialUsed) {
  auto ws = std::make_unique<Workspace>();
  Randn gen(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  const Chart chart = makechart(0.2, 2.0);
  ws->xmean.fill(0.0);
  Tally tally;
  runcell(chart, 0, *ws, tally, gen, s1, s2, 3);
  const std::int32_t used = ws->nrefresh;
  ASSERT_LT(used, NMAX);

  // Next "cell": a copy of the generator predicts the refilled deviates.
  Randn predict = gen;
  std::vector<double> want(static_cast<std::size_t>(used));
  predict.randn(want.data(), used, s1, s2);
  const std::vector<double> before(ws->znorm.begin(), ws->znorm.end());
  ws->xmean.fill(1.0);
  Tally next;
  runcell(chart, 25, *ws, next, gen, s1, s2, 1);
  for (std::int32_t i = 0; i < used; ++i) ASSERT_EQ(ws->znorm[i], want[i]) << i;
  for (std::int32_t i = used; i < NMAX; ++i) ASSERT_EQ(ws->znorm[i], before[i]) << i;
}

TEST(RunCell, NegativeLimitMakesEveryTrialRefillOneDeviate) {
  auto ws = std::make_unique<Workspace>();
  Randn gen(noclock), predict(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  ws->xmean.fill(0.0);
  Tally tally;
  runcell(makechart(1.0, -1.0), 0, *ws, tally, gen, s1, s2, 500);
  EXPECT_EQ(tally.ndetect, 500.0);
  EXPECT_EQ(tally.arl, 1.0);
  EXPECT_EQ(ws->nrefresh, 1);
  // NMAX deviates for the first trial, then one per trial.
  std::vector<double> z(NMAX + 499);
  predict.randn(z.data(), NMAX + 499, s1, s2);
  EXPECT_EQ(ws->znorm[0], z.back());
  EXPECT_EQ(ws->znorm[1], z[1]);
}

// Two trials side by side on chosen deviates, against each trial stepped
// alone the straightforward way: equality with the limit is no signal, a NaN
// statistic never signals nor disturbs the other trial, and whichever trial
// signals first (or both at once) ends the stretch and is named.
TEST(SideBySide, EachTrialGoesAsItWouldAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double lambda, L;
    std::int32_t la, fa;
    double lead, follow;  // the statistics before the stretch
    std::vector<double> leadz, followz;
    double xmean = 0.0;
  };
  const Case cases[] = {
      {"equality is no signal", 1.0, 2.0, 3, 0, 0.0, 0.0, {2.0, -2.0, 1.0}, {-2.0, 2.0, 0.0}},
      {"the lead first", 1.0, 2.0, 3, 0, 0.0, 0.0, {0.0, 2.5, 0.0}, {0.0, 0.0, 3.0}},
      {"the follower first", 1.0, 2.0, 3, 0, 0.0, 0.0, {0.0, 0.0, 0.0, 3.0}, {0.0, -2.5, 0.0, 0.0}},
      {"both at once", 1.0, 2.0, 3, 0, 0.0, 0.0, {0.0, 3.0}, {0.0, -3.0}},
      {"just above the limit", 1.0, 2.0, 3, 0, 0.0, 0.0, {std::nextafter(2.0, 3.0)}, {2.0}},
      {"a NaN lead", 1.0, 2.0, 3, 0, 0.0, 0.0, {nan, 5.0, 5.0}, {0.0, 0.0, 2.5}},
      {"a NaN follower", 1.0, 2.0, 3, 0, 0.0, 0.0, {0.0, 0.0, 0.0, 9.0}, {nan, 9.0, 0.0, 0.0}},
      {"a NaN statistic carried in", 0.5, 1.0, 7, 2, nan, 0.1, {0.0, 0.0}, {0.0, 4.0}},
      {"smoothed, the follower behind",
       0.1,
       2.814,
       40,
       12,
       0.7,
       -0.2,
       {0.5, 1.5, 2.5, 2.9, 3.3, 0.0},
       {-1.0, -2.0, -3.0, -4.0, -5.0, -6.0},
       0.25},
  };
  auto ws = std::make_unique<Workspace>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Chart chart = makechart(c.lambda, c.L);
    const auto n = static_cast<std::int32_t>(c.leadz.size());
    ASSERT_EQ(c.followz.size(), c.leadz.size());
    ws->xmean.fill(c.xmean);
    ws->znorm.fill(-7.0);
    std::copy(c.leadz.begin(), c.leadz.end(), ws->znorm.begin() + c.la);
    // Each trial alone: its steps to its signal, and its statistic there.
    const auto alone = [&](std::int32_t from, double ewma, const std::vector<double>& z,
                           double& last) {
      for (std::int32_t k = 0; k < n; ++k) {
        ewma = chart.decay * ewma + chart.lambda * (c.xmean + z[static_cast<std::size_t>(k)]);
        last = ewma;
        if (std::fabs(ewma) > chartlimit(chart, from + k + 1)) return k + 1;
      }
      return 0;
    };
    double leadend = 0.0, followend = 0.0;
    const std::int32_t leadstop = alone(c.la, c.lead, c.leadz, leadend);
    const std::int32_t followstop = alone(c.fa, c.follow, c.followz, followend);
    const std::int32_t steps = leadstop == 0     ? (followstop == 0 ? n : followstop)
                               : followstop == 0 ? leadstop
                                                 : std::min(leadstop, followstop);
    // The statistics after `steps` steps, each trial stepped alone.
    std::vector<double> lz(c.leadz.begin(), c.leadz.begin() + steps);
    std::vector<double> fz(c.followz.begin(), c.followz.begin() + steps);
    const auto endof = [&](double ewma, const std::vector<double>& z) {
      for (double d : z) ewma = chart.decay * ewma + chart.lambda * (c.xmean + d);
      return ewma;
    };

    const SideBySide got =
        sidebyside(chart, *ws, c.la, c.fa, c.lead, c.follow, c.followz.data(), n);
    EXPECT_EQ(got.steps, steps);
    EXPECT_EQ(got.leadsig, leadstop == steps);
    EXPECT_EQ(got.followsig, followstop == steps);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.lead),
              std::bit_cast<std::uint64_t>(endof(c.lead, lz)));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.follow),
              std::bit_cast<std::uint64_t>(endof(c.follow, fz)));
    // The follower's deviates stored where it read them, nothing past.
    for (std::int32_t k = 0; k < steps; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(ws->znorm[static_cast<std::size_t>(c.fa + k)]),
                std::bit_cast<std::uint64_t>(c.followz[static_cast<std::size_t>(k)]));
    }
    if (c.fa + steps < c.la) {
      EXPECT_EQ(ws->znorm[static_cast<std::size_t>(c.fa + steps)], -7.0);
    }
  }
}

}  // namespace
}  // namespace ewma
