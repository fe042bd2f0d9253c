// The figures of a chart under estimation against Phase I samples drawn
// with the program's own deviates, against one-dimensional integrals done
// another way (composite Simpson on a fine grid, the density of V written
// out), against the known-parameter chart for a large sample, and against
// themselves on rules twice as fine.
#include "phase1/phase1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rng/randn.h"

namespace ewma::phase1 {
namespace {

constexpr double PI = 3.14159265358979323846;

ClockVals fixedclock() { return {2024, 1, 1, 60, 12, 0, 0, 0}; }

// A cheap chart: few steps and nodes.
const Kind CHEAP{.limits = Limits::constant};
constexpr double LAMBDA = 0.2, L = 2.7;

double knownarl(const Kind& kind, double lambda, double width, double shift) {
  Model m = search::model(kind, lambda, width);
  m.nmax = CUT;
  return runlength(m, shift, 0).mean;
}

TEST(Phase1, SamplesDrawnAgreeWithTheQuadratureWithinTheirSamplingError) {
  // m individuals: U is their mean, V their sample SD.
  constexpr int M = 50, SAMPLES = 3000;
  Randn gen{fixedclock};
  std::int32_t seed1 = 1802, seed2 = 9373;
  std::vector<double> x(M), carl;
  for (int k = 0; k < SAMPLES; ++k) {
    gen.randn(x.data(), M, seed1, seed2);
    double mean = 0.0;
    for (double v : x) mean += v / M;
    double ss = 0.0;
    for (double v : x) ss += (v - mean) * (v - mean);
    carl.push_back(carl0(CHEAP, LAMBDA, L, mean, std::sqrt(ss / (M - 1))));
  }
  const Sample s{.m = M};
  const double below = 0.8 * knownarl(CHEAP, LAMBDA, L, 0.0);
  const Figures f = evaluate(CHEAP, LAMBDA, L, s, below, {});
  double m1 = 0.0, m2 = 0.0, m4 = 0.0;
  for (double c : carl) m1 += c / SAMPLES;
  for (double c : carl) {
    m2 += (c - m1) * (c - m1) / SAMPLES;
    m4 += std::pow(c - m1, 4) / SAMPLES;
  }
  const double sd = std::sqrt(m2);
  EXPECT_NEAR(m1, f.arl0, 4.0 * sd / std::sqrt(SAMPLES));
  EXPECT_NEAR(sd, f.sdarl, 4.0 * std::sqrt((m4 - m2 * m2) / SAMPLES) / (2.0 * sd));
  // The quadrature's CARL0 quantiles are where the samples' fractions are.
  std::sort(carl.begin(), carl.end());
  const auto fraction = [&](double c) {
    return static_cast<double>(std::lower_bound(carl.begin(), carl.end(), c) - carl.begin()) /
           SAMPLES;
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const double q = QUANTILES[i];
    EXPECT_NEAR(fraction(f.quantiles[i]), q, 4.0 * std::sqrt(q * (1.0 - q) / SAMPLES)) << q;
  }
  EXPECT_NEAR(fraction(below), f.pbelow, 4.0 * std::sqrt(f.pbelow * (1.0 - f.pbelow) / SAMPLES));
}

// Composite Simpson on n (even) pieces of [a, b].
template <class F>
double simpson(F f, double a, double b, int n) {
  const double h = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
  return sum * h / 3.0;
}

struct OneDimension {
  const char* name;
  Kind kind;
  Estimated estimated;
  int m, n;
  bool unbiased;
};

class Phase1OneDimension : public ::testing::TestWithParam<OneDimension> {};

TEST_P(Phase1OneDimension, AgreesWithSimpsonOnAFineGrid) {
  const OneDimension& c = GetParam();
  const Sample s{.m = c.m, .n = c.n, .estimated = c.estimated, .unbiased = c.unbiased};
  // A shift the chart looks for.
  const double shifts[] = {c.kind.sides == Sides::lower ? -0.75 : 0.75};
  const double below = 0.8 * knownarl(c.kind, LAMBDA, L, 0.0);
  const Figures f = evaluate(c.kind, LAMBDA, L, s, below, shifts);
  // A(L v, delta - u) as CARL0 is.
  const auto A = [&](double u, double v, double delta) {
    return carl0(c.kind, LAMBDA, L, u - delta, v);
  };
  double m1 = 0.0, m2 = 0.0, p = 0.0, a1 = 0.0;
  if (c.estimated == Estimated::mean) {
    const double sdu = 1.0 / std::sqrt(static_cast<double>(c.m));
    const auto phi = [&](double z) { return std::exp(-0.5 * z * z) / std::sqrt(2.0 * PI); };
    m1 = simpson([&](double z) { return A(z * sdu, 1.0, 0.0) * phi(z); }, -9.0, 9.0, 240);
    m2 = simpson([&](double z) { return std::pow(A(z * sdu, 1.0, 0.0), 2) * phi(z); }, -9.0, 9.0,
                 240);
    a1 = simpson([&](double z) { return A(z * sdu, 1.0, shifts[0]) * phi(z); }, -9.0, 9.0, 240);
    // The CARL0 is below the cutoff where |U| (U for a one-sided chart) is
    // beyond the root; found by bisection, its mass by Simpson.
    const double sign = c.kind.sides == Sides::upper ? -1.0 : 1.0;
    double lo = 0.0, hi = 9.0;
    for (int i = 0; i < 50; ++i) {
      const double mid = 0.5 * (lo + hi);
      (A(sign * mid * sdu, 1.0, 0.0) >= below ? lo : hi) = mid;
    }
    p = simpson(phi, 0.5 * (lo + hi), 12.0, 400) * (c.kind.sides == Sides::two ? 2.0 : 1.0);
  } else {
    // V = sqrt(chi-square_k / k), its density written out; with the
    // unbiasing V / c4.
    const double k = dof(s), scale = c.unbiased ? 1.0 / c4(dof(s)) : 1.0;
    const auto fv = [&](double v) {
      const double y = v / scale;
      return std::exp(std::log(2.0) + 0.5 * k * std::log(0.5 * k) - std::lgamma(0.5 * k) +
                      (k - 1.0) * std::log(y) - 0.5 * k * y * y) /
             scale;
    };
    const double top = 3.0 * scale;
    m1 = simpson([&](double v) { return A(0.0, v, 0.0) * fv(v); }, 0.25, top, 300);
    m2 = simpson([&](double v) { return std::pow(A(0.0, v, 0.0), 2) * fv(v); }, 0.25, top, 300);
    a1 = simpson([&](double v) { return A(0.0, v, shifts[0]) * fv(v); }, 0.25, top, 300);
    double lo = 0.0, hi = top;
    for (int i = 0; i < 50; ++i) {
      const double mid = 0.5 * (lo + hi);
      (A(0.0, mid, 0.0) < below ? lo : hi) = mid;
    }
    p = simpson(fv, 0.25, 0.5 * (lo + hi), 2000);
  }
  EXPECT_NEAR(f.arl0 / m1, 1.0, 2e-4);
  EXPECT_NEAR(f.sdarl / std::sqrt(m2 - m1 * m1), 1.0, 2e-4);
  EXPECT_NEAR(f.arl[0] / a1, 1.0, 2e-4);
  EXPECT_NEAR(f.pbelow, p, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Phase1OneDimension,
    ::testing::Values(OneDimension{"MeanOfIndividuals", CHEAP, Estimated::mean, 50, 1, false},
                      OneDimension{"MeanOfSubgroupsUpper",
                                   Kind{.limits = Limits::constant, .sides = Sides::upper},
                                   Estimated::mean, 40, 5, false},
                      OneDimension{"SdOfIndividuals", CHEAP, Estimated::sd, 100, 1, false},
                      OneDimension{"SdPooledUnbiasedLower",
                                   Kind{.limits = Limits::constant, .sides = Sides::lower},
                                   Estimated::sd, 25, 5, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Phase1, ALargeSampleGivesTheKnownParameterChart) {
  const Sample s{.m = 1000000};
  const double shifts[] = {1.0};
  const double known = knownarl(CHEAP, LAMBDA, L, 0.0);
  const Figures f = evaluate(CHEAP, LAMBDA, L, s, 0.8 * known, shifts);
  EXPECT_NEAR(f.arl0 / known, 1.0, 1e-3);
  EXPECT_LT(f.sdarl, 0.01 * known);
  for (double q : f.quantiles) EXPECT_NEAR(q / known, 1.0, 0.01);
  EXPECT_LT(f.pbelow, 1e-12);
  EXPECT_NEAR(f.arl[0] / knownarl(CHEAP, LAMBDA, L, 1.0), 1.0, 1e-4);
}

// Rules twice as fine change no figure by more than their stated accuracy.
TEST(Phase1, RulesTwiceAsFineChangeTheFiguresWithinTheStatedAccuracy) {
  const double shifts[] = {1.0};
  const Kind kind{.limits = Limits::constant};
  const Sample s{.m = 100};
  const Figures f = evaluate(kind, 0.1, 2.814, s, 400.0, shifts);
  const Figures g = evaluate(kind, 0.1, 2.814, s, 400.0, shifts, QUANTILES,
                             Rules{.wnodes = 24, .unodes = 64, .vnodes = 128});
  EXPECT_NEAR(f.arl0 / g.arl0, 1.0, 2e-4);
  EXPECT_NEAR(f.sdarl / g.sdarl, 1.0, 2e-4);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(f.quantiles[i] / g.quantiles[i], 1.0, 2e-4);
  EXPECT_NEAR(f.pbelow, g.pbelow, 1e-4);
  EXPECT_NEAR(f.arl[0] / g.arl[0], 1.0, 2e-4);
}

// The L found meets its criterion as the chart's own figures show it.
TEST(Phase1, TheLFoundMeetsItsCriterion) {
  const Kind kind{.limits = Limits::constant};
  const Sample s{.m = 100};
  const Found avg = findL(kind, 0.1, 500.0, s, Criterion{});
  ASSERT_TRUE(avg.met);
  EXPECT_NEAR(evaluate(kind, 0.1, avg.L, s, 400.0, {}).arl0 / 500.0, 1.0, 2e-4);
  const Found ex = findL(kind, 0.1, 500.0, s, Criterion{.exceed = true});
  ASSERT_TRUE(ex.met);
  EXPECT_NEAR(evaluate(kind, 0.1, ex.L, s, 400.0, {}).pbelow, 0.1, 1e-4);
  // Sigma known: the exceedance is that of the shift of U's quantile.
  const Sample mean{.m = 100, .estimated = Estimated::mean};
  const Found exm = findL(kind, 0.1, 500.0, mean, Criterion{.exceed = true});
  ASSERT_TRUE(exm.met);
  EXPECT_NEAR(evaluate(kind, 0.1, exm.L, mean, 400.0, {}).pbelow, 0.1, 1e-6);
}

}  // namespace
}  // namespace ewma::phase1
