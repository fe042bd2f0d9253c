// The design's figures against a method that shares nothing with the
// computed run lengths: the chart as a Markov chain on many states, each
// step's interval [-h_j, h_j] cut into M equal cells with the statistic at
// their midpoints, moved by the normal distribution of the next
// observation; once the limits have settled, the rest of the run by
// solving (I - Q) t = 1. The mean converges as 1/M^2, so two M give an
// extrapolated value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "search/search.h"

namespace ewma::search {
namespace {

double normalcdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double halfwidth(double lambda, double L, int j) {
  return L * std::sqrt(lambda / (2.0 - lambda) * (1.0 - std::pow(1.0 - lambda, 2.0 * j)));
}

// The one-step matrix from the cells of [-h, h] (or from the start value 0
// when h is 0) to those of [-hn, hn], for an observation of mean mu.
std::vector<double> transition(double lambda, double h, double hn, double mu, int M) {
  const int rows = h == 0.0 ? 1 : M;
  std::vector<double> q(static_cast<std::size_t>(rows) * M);
  std::vector<double> cdf(M + 1);
  for (int i = 0; i < rows; ++i) {
    const double c = h == 0.0 ? 0.0 : -h + (i + 0.5) * 2.0 * h / M;
    for (int k = 0; k <= M; ++k) {
      const double b = -hn + k * 2.0 * hn / M;
      cdf[k] = normalcdf((b - (1.0 - lambda) * c) / lambda - mu);
    }
    for (int k = 0; k < M; ++k) q[i * M + k] = cdf[k + 1] - cdf[k];
  }
  return q;
}

std::vector<double> step(const std::vector<double>& p, const std::vector<double>& q, int M) {
  std::vector<double> next(M, 0.0);
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int k = 0; k < M; ++k) next[k] += p[i] * q[i * M + k];
  return next;
}

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

// x = (I - Q)^-1 b by Gaussian elimination with partial pivoting.
std::vector<double> solve(const std::vector<double>& q, std::vector<double> b, int M) {
  std::vector<double> a(static_cast<std::size_t>(M) * M);
  for (int i = 0; i < M; ++i)
    for (int k = 0; k < M; ++k) a[i * M + k] = (i == k ? 1.0 : 0.0) - q[i * M + k];
  for (int c = 0; c < M; ++c) {
    int piv = c;
    for (int r = c + 1; r < M; ++r)
      if (std::fabs(a[r * M + c]) > std::fabs(a[piv * M + c])) piv = r;
    for (int k = 0; k < M; ++k) std::swap(a[c * M + k], a[piv * M + k]);
    std::swap(b[c], b[piv]);
    for (int r = c + 1; r < M; ++r) {
      const double f = a[r * M + c] / a[c * M + c];
      if (f == 0.0) continue;
      for (int k = c; k < M; ++k) a[r * M + k] -= f * a[c * M + k];
      b[r] -= f * b[c];
    }
  }
  for (int r = M - 1; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < M; ++k) s -= a[r * M + k] * b[k];
    b[r] = s / a[r * M + r];
  }
  return b;
}

struct Chain {
  double mean, sd;
  std::vector<double>
      below;  // P(delay <= n | delay > 0) for n = 0, 1, ...: up to the 90 % quantile
};

// The delay after a change at tau of the chart (lambda, L) for a shift delta.
Chain markov(double lambda, double L, double delta, int tau, int M) {
  // Beyond this step the limits differ from their asymptote by less than
  // 1e-13 relative: constant.
  int settled = 1;
  while (lambda < 1.0 && std::pow(1.0 - lambda, 2.0 * settled) > 2e-13) ++settled;
  const int from = std::max(settled, tau);
  std::vector<double> p{1.0};  // the start value 0
  std::vector<double> surv{1.0};
  for (int j = 0; j < from; ++j) {
    const double h = j == 0 ? 0.0 : halfwidth(lambda, L, j);
    p = step(p, transition(lambda, h, halfwidth(lambda, L, j + 1), j + 1 > tau ? delta : 0.0, M),
             M);
    surv.push_back(sum(p));
  }
  const double hs = halfwidth(lambda, L, from);
  const std::vector<double> q = transition(lambda, hs, hs, delta, M);
  const std::vector<double> t = solve(q, std::vector<double>(M, 1.0), M);
  const std::vector<double> u = solve(q, t, M);
  double a1 = 0.0, a2 = 0.0;
  for (int j = tau; j < from; ++j) {
    a1 += surv[j];
    a2 += (2.0 * (j - tau) + 1.0) * surv[j];
  }
  double pt = 0.0, pu = 0.0;
  for (int i = 0; i < M; ++i) {
    pt += p[i] * t[i];
    pu += p[i] * u[i];
  }
  // sum over l >= 0 of S_(from + l) = p t, of l S_(from + l) = p (u - t).
  a1 += pt;
  a2 += (2.0 * (from - tau) + 1.0) * pt + 2.0 * (pu - pt);
  const double stau = surv[tau];
  Chain c{a1 / stau, 0.0, {}};
  c.sd = std::sqrt(a2 / stau - c.mean * c.mean);
  for (int j = from;; ++j) {
    if (j > from) {
      p = step(p, q, M);
      surv.push_back(sum(p));
    }
    if (surv.back() < 0.05 * stau) break;
  }
  for (std::size_t j = tau; j < surv.size(); ++j) c.below.push_back(1.0 - surv[j] / stau);
  return c;
}

// The designs of a few charts, in control and at a shift, against the chain
// with M and 2M states extrapolated (M = 150, or 200 in control, where the
// mean is larger); in control, the chain also finds the target ARL at the L
// designed before rounding.
TEST(MarkovChain, DesignedChartsAgreeWithTheChain) {
  const struct {
    double lambda, target, delta;
    std::int32_t tau;
  } rows[] = {{0.1, 500, 0.0, 0},
              {0.1, 500, 1.0, 50},
              {0.3, 200, 0.5, 0},
              {0.05, 1000, 1.0, 50},
              {1.0, 370, 2.0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "lambda " << r.lambda << " target " << r.target << " delta "
                                    << r.delta << " tau " << r.tau);
    const double shifts[] = {r.delta};
    const Design d = design(r.lambda, r.target, shifts, r.tau);
    const Figures& f = r.delta == 0.0 ? d.incontrol : d.at[0][0];
    const int M = r.delta == 0.0 ? 200 : 150;
    const Chain coarse = markov(r.lambda, d.L, r.delta, r.tau, M);
    const Chain fine = markov(r.lambda, d.L, r.delta, r.tau, 2 * M);
    const double mean = (4.0 * fine.mean - coarse.mean) / 3.0;
    const double sd = (4.0 * fine.sd - coarse.sd) / 3.0;
    std::printf(
        "lambda %.3f L %.4f delta %.3f tau %3d: mean %.6f chain %.6f (%.6f at 2M), sd "
        "%.6f chain %.6f\n",
        r.lambda, d.L, r.delta, r.tau, f.mean, mean, fine.mean, f.sd, sd);
    EXPECT_NEAR(f.mean, mean, 2e-5 * mean);
    EXPECT_NEAR(f.sd, sd, 2e-5 * sd);
    // The design's quantile n must have P(delay <= n) >= p and P(delay <=
    // n - 1) < p by the chain, to within its own error.
    const std::int32_t q[] = {f.q10, f.q50, f.q90};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(QUANTILES[k]);
      ASSERT_GE(q[k], 1);
      ASSERT_LT(static_cast<std::size_t>(q[k]), fine.below.size());
      EXPECT_GE(fine.below[q[k]], QUANTILES[k] - 1e-4);
      EXPECT_LT(fine.below[q[k] - 1], QUANTILES[k] + 1e-4);
    }
    if (r.delta == 0.0 && r.tau == 0) {
      const double exact = (4.0 * markov(r.lambda, d.Lexact, 0.0, 0, 2 * M).mean -
                            markov(r.lambda, d.Lexact, 0.0, 0, M).mean) /
                           3.0;
      std::printf("  at L %.10f before rounding: chain %.6f\n", d.Lexact, exact);
      EXPECT_NEAR(exact, r.target, 1e-6 * r.target);
    }
  }
}

}  // namespace
}  // namespace ewma::search
