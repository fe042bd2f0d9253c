/*
 * Computes the mean, standard deviation and distribution of a chart's detection delay by cutting
 * the range within the limit into cells and moving probability between them step by step; what
 * leaves the cells has signalled. markov uses a fresh matrix for each step while the limit or mean
 * still changes, then sums the endless rest with two linear solves. extrapolated combines two cell
 * counts to reduce the discretisation error, and quantilesagree compares given quantiles with the
 * resulting distribution.
 */
#include "testsupport/markovchain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace ewma::markovchain {
namespace {

double normalcdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The chain's states and moves.
struct Moves : Chain {
  // A one-sided chart has an extra state, index M, for the probability held exactly at the
  // barrier; places and transition must both keep it last.
  int states() const { return sides == Sides::two ? M : M + 1; }

  double limit(int j) const {
    const double power = limits == Limits::constant ? 0.0 : std::pow(1.0 - lambda, 2.0 * j);
    return L * std::sqrt(lambda / (2.0 - lambda) * (1.0 - power));
  }

  // The continuous range within the limit h; the barrier is its lower end
  // for an upper chart and its upper end for a lower one.
  std::pair<double, double> range(double h) const {
    switch (sides) {
      case Sides::upper:
        return {reflect, h};
      case Sides::lower:
        return {-h, reflect};
      case Sides::two:
        break;
    }
    return {-h, h};
  }

  // Where each state puts the statistic within the limit h.
  std::vector<double> places(double h) const {
    const auto [lo, hi] = range(h);
    // Cells sit at their midpoints: M = 4 and h = 1 on a two-sided chart give -0.75, -0.25, 0.25,
    // 0.75. The loop leaves a barrier state at reflect.
    std::vector<double> c(states(), reflect);
    for (int i = 0; i < M; ++i) c[i] = lo + (i + 0.5) * (hi - lo) / M;
    return c;
  }

  // The one-step matrix from the statistic at `from` to the states within
  // the limit hn, for an observation of mean mu.
  std::vector<double> transition(const std::vector<double>& from, double hn, double mu) const {
    const int n = states();
    const auto [lo, hi] = range(hn);
    std::vector<double> q(from.size() * n);
    std::vector<double> cdf(M + 1);
    for (std::size_t i = 0; i < from.size(); ++i) {
      // The next statistic is at most b when the standard normal deviate is at most this argument,
      // so lambda must not be 0. Rows may sum to less than 1: the shortfall is the chance of a
      // signal.
      const auto below = [&](double b) {
        return normalcdf((b - (1.0 - lambda) * from[i]) / lambda - mu);
      };
      for (int k = 0; k <= M; ++k) cdf[k] = below(lo + k * (hi - lo) / M);
      for (int k = 0; k < M; ++k) q[i * n + k] = cdf[k + 1] - cdf[k];
      if (sides == Sides::upper) q[i * n + M] = below(reflect);
      if (sides == Sides::lower) q[i * n + M] = 1.0 - below(reflect);
    }
    return q;
  }
};

std::vector<double> step(const std::vector<double>& p, const std::vector<double>& q, int n) {
  std::vector<double> next(n, 0.0);
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int k = 0; k < n; ++k) next[k] += p[i] * q[i * n + k];
  return next;
}

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

// x = (I - Q)^-1 b by Gaussian elimination with partial pivoting.
std::vector<double> solve(const std::vector<double>& q, std::vector<double> b, int n) {
  // Elimination overwrites this copy, because markov solves twice with the same q and then goes on
  // stepping with it.
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) a[i * n + k] = (i == k ? 1.0 : 0.0) - q[i * n + k];
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[piv * n + c])) piv = r;
    for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[piv * n + k]);
    std::swap(b[c], b[piv]);
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      if (f == 0.0) continue;
      for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < n; ++k) s -= a[r * n + k] * b[k];
    b[r] = s / a[r * n + r];
  }
  return b;
}

// The delay after a change at tau (or at the steady state) for a shift delta.
}  // namespace

Delay markov(const Chain& chain, double delta, std::int32_t tau) {
  const Moves ch{chain};
  const int n = ch.states();
  // Beyond this step the limits differ from their asymptote by less than
  // 1e-13 relative: constant.
  int settled = 1;
  while (ch.limits == Limits::exact && std::pow(1.0 - ch.lambda, 2.0 * settled) > 2e-13) ++settled;
  const bool steady = tau == STEADY;
  const int t0 = steady ? 0 : tau;
  // After this step both limit and mean are fixed, so one matrix serves for the rest. With exact
  // limits and lambda = 0.1, settled is 139, which also covers a change at 25 or 50.
  const int from = steady ? 0 : std::max(settled, tau);
  const double start = ch.sides == Sides::two     ? 0.0
                       : ch.sides == Sides::upper ? std::max(0.0, ch.reflect)
                                                  : std::min(0.0, ch.reflect);
  const double hs = ch.limit(settled);
  std::vector<double> p{1.0};
  std::vector<double> surv{1.0};
  if (steady) {
    // The in-control chain's quasi-stationary distribution.
    const std::vector<double> q0 = ch.transition(ch.places(hs), hs, 0.0);
    p = std::vector<double>(n, 1.0 / n);
    for (int it = 0; it < 100000; ++it) {
      std::vector<double> next = step(p, q0, n);
      const double s = sum(next);
      double change = 0.0;
      for (int i = 0; i < n; ++i) {
        // Dividing by the surviving mass conditions on no signal so far and keeps p summing to 1,
        // in line with surv[0].
        next[i] /= s;
        change += std::fabs(next[i] - p[i]);
      }
      p = std::move(next);
      if (change < 1e-15) break;
    }
  }
  for (int j = 0; j < from; ++j) {
    // Step 1 leaves from a single point, so its matrix has one row. Later rows use the cells of
    // limit j and columns those of limit j + 1, since the cells move with the limit.
    const std::vector<double> at = j == 0 ? std::vector<double>{start} : ch.places(ch.limit(j));
    p = step(p, ch.transition(at, ch.limit(j + 1), j + 1 > tau ? delta : 0.0), n);
    surv.push_back(sum(p));
  }
  const std::vector<double> q = ch.transition(ch.places(hs), hs, delta);
  const std::vector<double> t = solve(q, std::vector<double>(n, 1.0), n);
  const std::vector<double> u = solve(q, t, n);
  double a1 = 0.0, a2 = 0.0;
  // surv[j] is the chance of no signal through step j. Summing it gives the mean delay, and
  // weights 1, 3, 5, ... give the mean square; the closed tail is added below.
  for (int j = t0; j < from; ++j) {
    a1 += surv[j];
    a2 += (2.0 * (j - t0) + 1.0) * surv[j];
  }
  double pt = 0.0, pu = 0.0;
  for (int i = 0; i < n; ++i) {
    pt += p[i] * t[i];
    pu += p[i] * u[i];
  }
  // sum over l >= 0 of S_(from + l) = p t, of l S_(from + l) = p (u - t).
  a1 += pt;
  a2 += (2.0 * (from - t0) + 1.0) * pt + 2.0 * (pu - pt);
  const double stau = surv[t0];
  Delay d{a1 / stau, 0.0, {}};
  d.sd = std::sqrt(a2 / stau - d.mean * d.mean);
  // Extends surv until under 5% of the sequences alive at the change remain, so below ends above
  // 0.95. p may move on only now, as pt and pu needed it at step from.
  for (int j = from;; ++j) {
    if (j > from) {
      p = step(p, q, n);
      surv.push_back(sum(p));
    }
    if (surv.back() < 0.05 * stau) break;
  }
  for (std::size_t j = t0; j < surv.size(); ++j) d.below.push_back(1.0 - surv[j] / stau);
  return d;
}

Delay extrapolated(const Chain& ch, double delta, std::int32_t tau) {
  const Delay coarse = markov(ch, delta, tau);
  Chain twice = ch;
  twice.M = 2 * ch.M;
  Delay fine = markov(twice, delta, tau);
  // An error falling as 1/M^2 cancels here: 10.4 from M cells and 10.1 from 2M give (40.4 - 10.4)
  // / 3 = 10. The distribution in below stays that of the finer chain.
  fine.mean = (4.0 * fine.mean - coarse.mean) / 3.0;
  fine.sd = (4.0 * fine.sd - coarse.sd) / 3.0;
  return fine;
}

testing::AssertionResult quantilesagree(const Figures& f, const Delay& chain) {
  const std::int32_t q[] = {f.q10, f.q50, f.q90};
  for (int k = 0; k < 3; ++k) {
    const auto n = static_cast<std::size_t>(q[k]);
    if (q[k] < 1 || n >= chain.below.size())
      return testing::AssertionFailure() << "quantile " << QUANTILES[k] << " at " << q[k]
                                         << ", outside the chain's 1 to " << chain.below.size() - 1;
    // A quantile is the first delay whose cumulative probability reaches the level, so the entry
    // before it must still fall short; 1e-4 of slack on both sides absorbs numerical differences.
    if (!(chain.below[n] >= QUANTILES[k] - 1e-4 && chain.below[n - 1] < QUANTILES[k] + 1e-4))
      return testing::AssertionFailure()
             << "quantile " << QUANTILES[k] << " at " << q[k] << ": the chain has "
             << chain.below[n - 1] << " before it and " << chain.below[n] << " there";
  }
  return testing::AssertionSuccess();
}

}  // namespace ewma::markovchain
