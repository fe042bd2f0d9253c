#include "sim/chart.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/runcell.h"

namespace ewma {
namespace {

TEST(ChartLimit, ExactTimeVaryingLimit) {
  // lambda = 1: no smoothing, the limit is L at every step.
  const Chart shewhart = makechart(1.0, 3.0);
  for (std::int32_t j : {1, 2, 77, NMAX}) EXPECT_EQ(chartlimit(shewhart, j), 3.0);
  // lambda = 0: the limit is 0 at every step.
  const Chart frozen = makechart(0.0, 3.0);
  for (std::int32_t j : {1, 2, NMAX}) EXPECT_EQ(chartlimit(frozen, j), 0.0);
  // The power by square-and-multiply for 2j = 6: 0.5^6 = 1/64 exactly.
  const Chart half = makechart(0.5, 1.0);
  EXPECT_EQ(chartlimit(half, 3), std::sqrt((0.5 / 1.5) * (1.0 - 1.0 / 64.0)));
  // Long trials reach the asymptote L * sqrt(vfac) once the power underflows.
  const Chart slow = makechart(0.1, 2.814);
  EXPECT_EQ(chartlimit(slow, NMAX), 2.814 * std::sqrt(slow.vfac));
  // lambda = 2: vfac is infinite, the limit NaN.
  EXPECT_TRUE(std::isnan(chartlimit(makechart(2.0, 3.0), 5)));
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The scalar step against its arithmetic written out, and the two-lane step
// against the scalar one for every pair of rows, each row in either lane.
TEST(ChartStep, TwoLanesStepAsTheScalarStepDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* what;
    double lambda, ewma, y, limit;
    bool signals;
  };
  const Row rows[] = {
      {"inside", 0.25, 0.5, 1.0, 1.0, false},
      {"above", 0.25, 0.5, 4.0, 1.0, true},
      {"below minus the limit", 0.25, -0.5, -4.0, 1.0, true},
      {"equality is no signal", 1.0, 0.0, -2.0, 2.0, false},
      {"just above the limit", 1.0, 0.0, std::nextafter(2.0, 3.0), 2.0, true},
      {"a NaN statistic", 0.5, nan, 0.0, 1.0, false},
      {"a NaN limit", 0.5, 0.0, 9.0, nan, false},
      {"an infinite limit", 0.5, 0.0, 1e300, inf, false},
      {"a negative limit", 0.3, 0.0, 0.0, -1.0, true},
      {"no smoothing carries nothing", 1.0, 5.0, 0.5, 1.0, false},
  };
  std::vector<double> after;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const double decay = 1.0 - r.lambda;
    const double carried = decay * r.ewma;
    const double fresh = r.lambda * r.y;
    double ewma = r.ewma;
    EXPECT_EQ(chartstep(decay, r.lambda, ewma, r.y, r.limit), r.signals);
    EXPECT_EQ(bits(ewma), bits(carried + fresh));
    EXPECT_EQ(chartsignals(ewma, r.limit), r.signals);
    after.push_back(ewma);
  }
  for (std::size_t a = 0; a < std::size(rows); ++a) {
    for (std::size_t b = 0; b < std::size(rows); ++b) {
      const Row& p = rows[a];
      const Row& q = rows[b];
      SCOPED_TRACE(testing::Message() << p.what << " | " << q.what);
      lanes::F64x2 ewma = {p.ewma, q.ewma};
      const bool any =
          chartstep(lanes::F64x2{1.0 - p.lambda, 1.0 - q.lambda}, lanes::F64x2{p.lambda, q.lambda},
                    ewma, lanes::F64x2{p.y, q.y}, lanes::F64x2{p.limit, q.limit});
      EXPECT_EQ(any, p.signals || q.signals);
      EXPECT_EQ(bits(ewma[0]), bits(after[a]));
      EXPECT_EQ(bits(ewma[1]), bits(after[b]));
    }
  }
}

}  // namespace
}  // namespace ewma
