#include "arl/gamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ewma {
namespace {

// For a whole n, Q(n, x) = e^-x times the sum over k < n of x^k / k!, and
// P(n, x) the sum over k >= n: each tail a sum of positive terms, so that
// both are exact to a few ulps however small.
struct Tails {
  double p, q;
};
Tails poisson(int n, double x) {
  Tails t{0.0, 0.0};
  double term = std::exp(-x);
  for (int k = 0; k < n + 2000; ++k) {
    (k < n ? t.q : t.p) += term;
    term *= x / (k + 1);
  }
  return t;
}

// Both forms scale by e^(a log x - x - lgamma(a)), whose exponent is
// rounded at its size: that, not the sums, bounds the relative error.
double tolerance(double a, double x) {
  return 1e-15 * (1.0 + x + a * std::fabs(std::log(x)) + std::fabs(std::lgamma(a)));
}

TEST(IncompleteGamma, BothTailsAgainstPoissonSumsForWholeA) {
  for (int n : {1, 2, 5, 30, 52, 60}) {
    for (double x : {0.005, 0.25, 0.5, 1.5, 5.0, 25.0, 52.5, 100.0, 200.0}) {
      SCOPED_TRACE(testing::Message() << "a " << n << " x " << x);
      const Tails want = poisson(n, x);
      EXPECT_NEAR(gammaq(n, x), want.q, tolerance(n, x) * want.q);
      EXPECT_NEAR(gammap(n, x), want.p, tolerance(n, x) * want.p);
    }
  }
}

// Q(1/2, x) = erfc(sqrt x) and P(1/2, x) = erf(sqrt x).
TEST(IncompleteGamma, BothTailsAgainstErfForAHalf) {
  for (double x : {1e-6, 0.01, 0.5, 1.0, 1.5, 5.0, 25.0, 100.0, 700.0}) {
    SCOPED_TRACE(x);
    const double q = std::erfc(std::sqrt(x)), p = std::erf(std::sqrt(x));
    EXPECT_NEAR(gammaq(0.5, x), q, tolerance(0.5, x) * q);
    EXPECT_NEAR(gammap(0.5, x), p, tolerance(0.5, x) * p);
  }
}

TEST(IncompleteGamma, EndsOfTheRange) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  for (double a : {0.5, 3.0, 1e4}) {
    EXPECT_EQ(gammap(a, 0.0), 0.0);
    EXPECT_EQ(gammaq(a, 0.0), 1.0);
    EXPECT_EQ(gammap(a, -1.0), 0.0);
    EXPECT_EQ(gammaq(a, -1.0), 1.0);
    EXPECT_EQ(gammap(a, INF), 1.0);
    EXPECT_EQ(gammaq(a, INF), 0.0);
    EXPECT_TRUE(std::isnan(gammap(a, std::nan(""))));
    EXPECT_TRUE(std::isnan(gammaq(a, std::nan(""))));
  }
}

}  // namespace
}  // namespace ewma
