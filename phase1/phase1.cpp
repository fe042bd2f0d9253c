#include "phase1/phase1.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "arl/gamma.h"

namespace ewma::phase1 {

namespace {

constexpr double PI = 3.14159265358979323846;
// The rule in log V spans the log density down to these depths below its
// mode: above, where the ARLs grow, deeper, so that a CARL0 of up to CUT
// times the target's in the tail is still counted.
constexpr double DEEPLOW = 30.0, DEEPHIGH = 40.0;
// No chart of this width or more has an in-control ARL below 1e7 (it is
// search::widestL(1e7)).
const double CAPWIDTH = search::widestL(1e7);

double normalcdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// A rule: nodes and weights.
struct Nodes {
  std::vector<double> x, w;
};

// Gauss-Legendre nodes mapped to [a, b].
Nodes legendre(int n, double a, double b) {
  const Rule r = gausslegendre(n);
  Nodes out;
  for (std::size_t i = 0; i < r.t.size(); ++i) {
    out.x.push_back(0.5 * (a + b) + 0.5 * (b - a) * r.t[i]);
    out.w.push_back(0.5 * (b - a) * r.w[i]);
  }
  return out;
}

// Gauss-Hermite nodes and weights for the standard normal density: the
// roots of the orthonormal Hermite polynomial by Newton's method from the
// usual asymptotic starts, placed symmetrically to the bit.
Nodes hermite(int n) {
  std::vector<double> x(static_cast<std::size_t>(n)), w(x.size());
  double z = 0.0;
  for (int i = 0; i < (n + 1) / 2; ++i) {
    const auto at = [&](int k) { return x[static_cast<std::size_t>(k)]; };
    if (i == 0)
      z = std::sqrt(2.0 * n + 1.0) - 1.85575 * std::pow(2.0 * n + 1.0, -1.0 / 6.0);
    else if (i == 1)
      z -= 1.14 * std::pow(n, 0.426) / z;
    else if (i == 2)
      z = 1.86 * z - 0.86 * at(0);
    else if (i == 3)
      z = 1.91 * z - 0.91 * at(1);
    else
      z = 2.0 * z - at(i - 2);
    double pp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p1 = 1.0 / std::pow(PI, 0.25), p2 = 0.0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = z * std::sqrt(2.0 / j) * p2 - std::sqrt((j - 1.0) / j) * p3;
      }
      pp = std::sqrt(2.0 * n) * p2;
      const double dz = p1 / pp;
      z -= dz;
      if (std::fabs(dz) < 1e-15 * std::max(1.0, std::fabs(z))) break;
    }
    x[static_cast<std::size_t>(i)] = z;
    w[static_cast<std::size_t>(i)] = 2.0 / (pp * pp);
  }
  Nodes out;
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i < (n + 1) / 2 ? i : n - 1 - i);
    const double node = (2 * i + 1 == n) ? 0.0 : std::sqrt(2.0) * x[k];
    out.x.push_back(i < (n + 1) / 2 ? node : -node);
    out.w.push_back(w[k] / std::sqrt(PI));
  }
  return out;
}

// The errors U of the mean, in units of the charted value's sigma.
Nodes urule(const Sample& s, const Rules& rules) {
  if (s.estimated == Estimated::sd) return {{0.0}, {1.0}};
  // A smaller sample makes the widest charts' ARLs narrower peaks in U's
  // units: more nodes, in proportion, up to four times as many, and never
  // more than 160, beyond which the roots' recurrence loses its accuracy.
  const double more = std::clamp(100.0 / s.m, 1.0, 4.0);
  Nodes z = hermite(std::min(160, static_cast<int>(std::ceil(rules.unodes * more))));
  const double scale = 1.0 / std::sqrt(static_cast<double>(s.m));
  for (double& x : z.x) x *= scale;
  return z;
}

// log V = t has the log density k t - (k/2)(e^(2t) - 1) + C: its ends where
// that falls `deep` below the mode at t = 0, by bisection.
double vend(double k, double deep, double sign) {
  const auto g = [k](double t) { return k * t - 0.5 * k * std::expm1(2.0 * t); };
  double inner = 0.0, outer = sign * (deep / k + 1.0);
  while (g(outer) > -deep) outer *= 2.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (inner + outer);
    (g(mid) > -deep ? inner : outer) = mid;
  }
  return 0.5 * (inner + outer);
}

// The shift of log V that the unbiasing constant makes.
double vshift(const Sample& s) { return s.unbiased ? -std::log(c4(dof(s))) : 0.0; }

// The ends of the rule in log V (both 0 when sigma is known).
std::pair<double, double> vrange(const Sample& s) {
  if (s.estimated == Estimated::mean) return {0.0, 0.0};
  const double k = dof(s);
  return {vend(k, DEEPLOW, -1.0) + vshift(s), vend(k, DEEPHIGH, 1.0) + vshift(s)};
}

Nodes vrule(const Sample& s, const Rules& rules) {
  if (s.estimated == Estimated::mean) return {{0.0}, {1.0}};
  const double k = dof(s);
  const auto [lo, hi] = vrange(s);
  Nodes t = legendre(rules.vnodes, lo, hi);
  const double c = 0.5 * k * std::log(0.5 * k) - 0.5 * k - std::lgamma(0.5 * k) + std::log(2.0);
  for (std::size_t i = 0; i < t.x.size(); ++i) {
    const double y = t.x[i] - vshift(s);
    t.w[i] *= std::exp(k * y - 0.5 * k * std::expm1(2.0 * y) + c);
  }
  return t;
}

// Chebyshev points of the first kind on [a, b], placed symmetrically about
// the middle to the bit, so that a two-sided chart's shifts of either sign
// are one computation; one point where a == b.
struct Axis {
  double a = 0.0, b = 0.0;
  std::vector<double> x, bw;  // the points and their barycentric weights

  Axis(double lo, double hi, int n) : a(lo), b(hi) {
    if (!(hi > lo)) n = 1;
    std::vector<double> c(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      if (2 * k + 1 == n)
        c[i] = 0.0;
      else if (2 * k + 1 < n)
        c[i] = std::cos(PI * (k + 0.5) / n);
      else
        c[i] = -c[static_cast<std::size_t>(n - 1 - k)];
      const double half = 0.5 * (hi - lo);
      x.push_back(n == 1 ? lo : 0.5 * (lo + hi) + half * c[i]);
      bw.push_back((k % 2 == 0 ? 1.0 : -1.0) * std::sin(PI * (k + 0.5) / n));
    }
  }

  std::size_t size() const { return x.size(); }

  // The interpolant of values f on the points, at y (held to [a, b]).
  double at(const double* f, double y) const {
    if (x.size() == 1) return f[0];
    y = std::clamp(y, a, b);
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      const double d = y - x[k];
      if (d == 0.0) return f[k];
      const double q = bw[k] / d;
      num += q * f[k];
      den += q;
    }
    return num / den;
  }
};

// On half the nodes nodesfor gives: within 2e-7 of the full nodes for
// every ARL up to 1e6, a fifth of the time.
Model chartmodel(const Kind& kind, double lambda, double w, double barrier) {
  Model m = search::model(kind, lambda, w);
  m.reflect = barrier;
  m.nodes = (nodesfor(m) + 1) / 2;
  m.nmax = CUT;
  return m;
}

// E[min(RL, CUT)] of the known-parameter chart of width w at shift s, its
// barrier a share of the width; CUT where the chart cannot be computed
// (limits so wide that it never signals).
double arlcut(const Model& m, double s) {
  if (!computable(m) || !resolved(m)) return CUT;
  const ewma::Figures f = runlength(m, s, 0);
  return (1.0 - f.pnosignal) * f.mean + f.pnosignal * CUT;
}

// log A(w, s) on Chebyshev points of log w, for each of a list of shifts
// (a rule's nodes in U), interpolated in log w. The barrier of a one-sided
// chart is `ratio` times the width. With `dry`, only the work is counted.
class Surface {
 public:
  Surface(const Kind& kind, double lambda, double ratio, Axis xs, std::vector<double> ss,
          const Worked& worked, bool dry)
      : xs_(std::move(xs)), cols_(ss.size(), std::vector<double>(xs_.size())) {
    const std::int32_t taus[] = {0};
    std::map<std::pair<double, double>, double> done;
    for (std::size_t i = 0; i < xs_.size(); ++i) {
      const double w = std::exp(xs_.x[i]);
      const Model m = chartmodel(kind, lambda, w, ratio * w);
      for (std::size_t j = 0; j < ss.size(); ++j) {
        // A two-sided chart is the same at either sign of the shift.
        const double s = kind.sides == Sides::two ? std::fabs(ss[j]) : ss[j];
        const auto key = std::make_pair(xs_.x[i], s);
        if (const auto it = done.find(key); it != done.end()) {
          cols_[j][i] = it->second;
          continue;
        }
        const double units = runlengthwork(m, 1, taus);
        work_ += units;
        const double v = dry ? 0.0 : std::log(arlcut(m, s));
        if (worked && !dry) worked(units);
        done.emplace(key, v);
        cols_[j][i] = v;
      }
    }
  }

  double work() const { return work_; }
  const Axis& xs() const { return xs_; }
  // log A at log width x and the j-th shift.
  double at(std::size_t j, double x) const { return xs_.at(cols_[j].data(), x); }

  double lowest() const {
    double v = INFINITY;
    for (const auto& c : cols_) v = std::min(v, *std::min_element(c.begin(), c.end()));
    return v;
  }
  double highest() const {
    double v = -INFINITY;
    for (const auto& c : cols_) v = std::max(v, *std::max_element(c.begin(), c.end()));
    return v;
  }

 private:
  Axis xs_;
  std::vector<std::vector<double>> cols_;
  double work_ = 0.0;
};

// The log of the widths for L from `lo` to `hi` under the sample's V.
Axis widths(const Sample& s, double lo, double hi, const Rules& rules) {
  const auto [tlo, thi] = vrange(s);
  const bool one = s.estimated == Estimated::mean && lo == hi;
  // A range of L widens the span: as many more points, for the same
  // spacing as one chart's V has.
  const double span = thi - tlo, extra = std::log(hi / lo);
  const int n =
      span > 0.0 ? static_cast<int>(std::ceil(rules.wnodes * (1.0 + extra / span))) : rules.wnodes;
  // Widths past CAPWIDTH are held there: their charts' ARLs, beyond 1e7,
  // would bend log A where they reach the cut.
  const double top = std::max(std::log(hi), std::min(std::log(hi) + thi, std::log(CAPWIDTH)));
  return Axis(std::log(lo) + tlo, top, one ? 1 : n);
}

// The shifts the chart sees at the nodes of U, delta - U.
std::vector<double> shiftsat(const Sample& s, double delta, const Rules& rules) {
  std::vector<double> out;
  for (double u : urule(s, rules).x) out.push_back(delta - u);
  return out;
}

double normalquantile(double p) {
  double x = 0.0;
  for (int i = 0; i < 100; ++i) {
    const double dx = (normalcdf(x) - p) / (std::exp(-0.5 * x * x) / std::sqrt(2.0 * PI));
    x -= dx;
    if (std::fabs(dx) < 1e-14) break;
  }
  return x;
}

// Sigma known, the CARL0 is A(L, -U), monotone in U (in |U| for a
// two-sided chart): the shift at which it is the q-quantile, and the
// chance that it is below the value at shift s.
double meanquantileshift(const Kind& kind, const Sample& s, double q) {
  const double sdu = 1.0 / std::sqrt(static_cast<double>(s.m));
  if (kind.sides == Sides::two) return normalquantile(1.0 - 0.5 * q) * sdu;
  return (kind.sides == Sides::upper ? -1.0 : 1.0) * normalquantile(q) * sdu;
}
double meanbelowat(const Kind& kind, const Sample& s, double shift) {
  const double z = shift * std::sqrt(static_cast<double>(s.m));
  if (kind.sides == Sides::two) return 2.0 * normalcdf(-std::fabs(z));
  return normalcdf(kind.sides == Sides::upper ? -z : z);
}

// The figures of the chart of width L from a surface in control: the
// moments of the CARL0 and, with the sigma estimated, its distribution.
class InControl {
 public:
  InControl(const Surface& f, const Sample& s, const Rules& rules)
      : f_(f), s_(s), u_(urule(s, rules)), v_(vrule(s, rules)) {}

  // E[CARL0] and E[CARL0^2].
  std::pair<double, double> moments(double L) const {
    double m1 = 0.0, m2 = 0.0;
    const double x0 = std::log(L);
    for (std::size_t i = 0; i < u_.x.size(); ++i) {
      for (std::size_t j = 0; j < v_.x.size(); ++j) {
        const double a = std::exp(f_.at(i, x0 + v_.x[j]));
        const double w = u_.w[i] * v_.w[j];
        m1 += w * a;
        m2 += w * a * a;
      }
    }
    return {m1, m2};
  }

  // P(CARL0 < c): over U, the chance that V is below the width at which
  // A reaches c, over L.
  double below(double L, double c) const {
    const double y = std::log(c), x0 = std::log(L);
    double p = 0.0;
    const Axis& xs = f_.xs();
    for (std::size_t i = 0; i < u_.x.size(); ++i) {
      double lo = xs.a, hi = xs.b;
      if (f_.at(i, hi) < y) {
        lo = hi;
      } else if (f_.at(i, lo) >= y) {
        hi = lo;
      } else {
        for (int k = 0; k < 60; ++k) {
          const double mid = 0.5 * (lo + hi);
          (f_.at(i, mid) < y ? lo : hi) = mid;
        }
      }
      p += u_.w[i] * vcdf(s_, std::exp(0.5 * (lo + hi) - x0));
    }
    return std::clamp(p, 0.0, 1.0);
  }

  // The smallest c with P(CARL0 < c) >= q, by bisection in log c.
  double quantile(double L, double q) const {
    double lo = f_.lowest() - 1.0, hi = f_.highest() + 1.0;
    for (int k = 0; k < 80; ++k) {
      const double mid = 0.5 * (lo + hi);
      (below(L, std::exp(mid)) < q ? lo : hi) = mid;
    }
    return std::exp(0.5 * (lo + hi));
  }

 private:
  const Surface& f_;
  const Sample& s_;
  Nodes u_, v_;
};

// The unconditional ARL at shift delta, E[A(L V, delta - U)].
double shifted(const Kind& kind, double lambda, double L, const Sample& s, double delta,
               const Rules& rules, const Worked& worked, bool dry, double* work) {
  const Surface f(kind, lambda, kind.reflect / L, widths(s, L, L, rules), shiftsat(s, delta, rules),
                  worked, dry);
  if (work) *work += f.work();
  if (dry) return 0.0;
  return InControl(f, s, rules).moments(L).first;
}

// Sigma known: the distribution of A(L, -U) by the root in the shift of
// A(L, shift) = c, on the branch of shifts that lower it, by the Illinois
// form of regula falsi on log A.
class MeanOnly {
 public:
  MeanOnly(const Kind& kind, double lambda, double L, const Sample& s, const Worked& worked)
      : kind_(kind), s_(s), m_(chartmodel(kind, lambda, L, kind.reflect)), worked_(worked) {}

  double quantile(double q) { return arl(meanquantileshift(kind_, s_, q)); }

  double below(double c) {
    // The shift at which the CARL0 is largest, and the far end of the
    // branch (in units of U's SD, 8.5 of them away).
    const double far = meanquantileshift(kind_, s_, 2e-17);
    const double y = std::log(c);
    double a = 0.0, b = far, fa = std::log(arl(a)) - y, fb = std::log(arl(b)) - y;
    if (fa < 0.0) return 1.0;
    if (fb >= 0.0) return 0.0;
    int side = 0;
    double root = b;
    for (int k = 0; k < 60 && std::fabs(b - a) > 1e-12 * std::max(1.0, std::fabs(far)); ++k) {
      root = (a * fb - b * fa) / (fb - fa);
      const double fr = std::log(arl(root)) - y;
      if (std::fabs(fr) < 1e-13) break;
      if ((fr < 0.0) == (fb < 0.0)) {
        b = root;
        fb = fr;
        if (side == -1) fa *= 0.5;
        side = -1;
      } else {
        a = root;
        fa = fr;
        if (side == 1) fb *= 0.5;
        side = 1;
      }
    }
    return meanbelowat(kind_, s_, root);
  }

 private:
  double arl(double shift) {
    if (worked_) {
      const std::int32_t taus[] = {0};
      worked_(runlengthwork(m_, 1, taus));
    }
    return arlcut(m_, shift);
  }

  Kind kind_;
  Sample s_;
  Model m_;
  Worked worked_;
};

Figures figuresat(const InControl& ic, double L, double below, std::span<const double> probs) {
  Figures out;
  const auto [m1, m2] = ic.moments(L);
  out.arl0 = m1;
  out.sdarl = std::sqrt(std::max(0.0, m2 - m1 * m1));
  for (double q : probs) out.quantiles.push_back(ic.quantile(L, q));
  out.below = below;
  out.pbelow = ic.below(L, below);
  out.pbeyond = 1.0 - ic.below(L, BEYOND);
  return out;
}

// The search ranges of L, as shares of the known-parameter L's guess.
constexpr std::pair<double, double> FIRSTRANGE{0.85, 1.4}, WIDERANGE{0.5, 2.5};
constexpr double NARROW = 1.02;

}  // namespace

int dof(const Sample& s) { return s.n > 1 ? s.m * (s.n - 1) : s.m - 1; }

double c4(int k) {
  return std::sqrt(2.0 / k) * std::exp(std::lgamma(0.5 * (k + 1)) - std::lgamma(0.5 * k));
}

double vcdf(const Sample& s, double v) {
  if (s.estimated == Estimated::mean) return v >= 1.0 ? 1.0 : 0.0;
  const double k = dof(s);
  if (s.unbiased) v *= c4(dof(s));
  return gammap(0.5 * k, 0.5 * k * v * v);
}

double carl0(const Kind& kind, double lambda, double L, double u, double v) {
  return arlcut(chartmodel(kind, lambda, L * v, kind.reflect * v), -u);
}

Figures evaluate(const Kind& kind, double lambda, double L, const Sample& s, double below,
                 std::span<const double> deltas, std::span<const double> probs, const Rules& rules,
                 const Worked& worked) {
  const Surface f(kind, lambda, kind.reflect / L, widths(s, L, L, rules), shiftsat(s, 0.0, rules),
                  worked, false);
  const InControl ic(f, s, rules);
  Figures out;
  if (s.estimated == Estimated::mean) {
    const auto [m1, m2] = ic.moments(L);
    out.arl0 = m1;
    out.sdarl = std::sqrt(std::max(0.0, m2 - m1 * m1));
    MeanOnly mo(kind, lambda, L, s, worked);
    for (double q : probs) out.quantiles.push_back(mo.quantile(q));
    out.below = below;
    out.pbelow = mo.below(below);
  } else {
    out = figuresat(ic, L, below, probs);
  }
  for (double d : deltas)
    out.arl.push_back(shifted(kind, lambda, L, s, d, rules, worked, false, nullptr));
  return out;
}

double evaluatework(const Kind& kind, double lambda, double L, const Sample& s, std::size_t nshifts,
                    const Rules& rules) {
  const Surface f(kind, lambda, kind.reflect / L, widths(s, L, L, rules), shiftsat(s, 0.0, rules),
                  {}, true);
  // Sigma known, the quantiles and the chance below take a dozen ARLs each.
  const std::int32_t taus[] = {0};
  const double more = s.estimated == Estimated::mean
                          ? 16.0 * runlengthwork(chartmodel(kind, lambda, L, kind.reflect), 1, taus)
                          : 0.0;
  double work = f.work() + more;
  // Each shift's grid is as large, and its widths alike.
  double one = 0.0;
  shifted(kind, lambda, L, s, 1.0, rules, {}, true, &one);
  return work + static_cast<double>(nshifts) * one;
}

namespace {

// The search within one range of L: the criterion's value at each end and
// the root between, on one surface.
Found searchwithin(const Kind& kind, double lambda, double target, const Sample& s,
                   const Criterion& c, const Rules& rules, const Worked& worked, double lo,
                   double hi, double ratio, Figures* typed = nullptr) {
  // Sigma known, the exceedance holds where A at the shift of its
  // quantile P reaches the cutoff: one shift in place of U's rule.
  const bool meanonly = c.exceed && s.estimated == Estimated::mean;
  const std::vector<double> ss =
      meanonly ? std::vector<double>{meanquantileshift(kind, s, c.p)} : shiftsat(s, 0.0, rules);
  const Surface f(kind, lambda, ratio, widths(s, lo, hi, rules), ss, worked, false);
  const InControl ic(f, s, rules);
  const double cutoff = (1.0 - c.e) * target;
  // Rises with L: its root is the L sought.
  const auto g = [&](double L) {
    if (meanonly) return f.at(0, std::log(L)) - std::log(cutoff);
    return c.exceed ? c.p - ic.below(L, cutoff) : std::log(ic.moments(L).first / target);
  };
  Found out{.from = lo, .to = hi};
  const double glo = g(lo), ghi = g(hi);
  if (glo > 0.0 || ghi < 0.0) {
    out.L = glo > 0.0 ? lo : hi;
    out.reached = !c.exceed  ? ic.moments(out.L).first
                  : meanonly ? MeanOnly(kind, lambda, out.L, s, worked).below(cutoff)
                             : ic.below(out.L, cutoff);
    return out;
  }
  double a = std::log(lo), b = std::log(hi);
  for (int k = 0; k < 60; ++k) {
    const double mid = 0.5 * (a + b);
    (g(std::exp(mid)) < 0.0 ? a : b) = mid;
  }
  out.met = true;
  out.L = std::exp(0.5 * (a + b));
  // The L as typed lies on this surface too.
  if (typed && !meanonly && s.estimated != Estimated::mean && kind.reflect == 0.0)
    *typed = figuresat(ic, search::typedL(out.L), cutoff, QUANTILES);
  return out;
}

}  // namespace

namespace {

Found findLtyped(const Kind& kind, double lambda, double target, const Sample& s,
                 const Criterion& c, const Rules& rules, const Worked& worked, Figures* typed) {
  const double guess = search::guessL(lambda, target, kind);
  Found out;
  for (const auto& [lo, hi] : {FIRSTRANGE, WIDERANGE}) {
    // A barrier other than 0 scales with the width: the surface is for one
    // ratio of the two, taken again at the L found until it holds.
    double ratio = kind.reflect / guess;
    for (int pass = 0; pass < 4; ++pass) {
      out = searchwithin(kind, lambda, target, s, c, rules, worked, lo * guess, hi * guess, ratio);
      if (kind.reflect == 0.0 || !out.met) break;
      const double next = kind.reflect / out.L;
      if (std::fabs(next - ratio) <= 1e-9 * std::fabs(ratio)) break;
      ratio = next;
    }
    if (out.met) break;
  }
  if (!out.met) return out;
  // Once more on a surface of L within 2 % of the root: its widths stay
  // clear of the cut, which bends log A where a wide range of L reaches it.
  const Found wide = out;
  out = searchwithin(kind, lambda, target, s, c, rules, worked, wide.L / NARROW, wide.L * NARROW,
                     kind.reflect / wide.L, typed);
  if (!out.met) out = wide;
  out.from = wide.from;
  out.to = wide.to;
  return out;
}

}  // namespace

Found findL(const Kind& kind, double lambda, double target, const Sample& s, const Criterion& c,
            const Rules& rules, const Worked& worked) {
  return findLtyped(kind, lambda, target, s, c, rules, worked, nullptr);
}

bool reusessurface(const Kind& kind, const Sample& s) {
  return s.estimated != Estimated::mean && kind.reflect == 0.0;
}

Designed design(const Kind& kind, double lambda, double target, const Sample& s, const Criterion& c,
                std::span<const double> deltas, const Rules& rules, const Worked& worked) {
  Designed d;
  d.found = findLtyped(kind, lambda, target, s, c, rules, worked, &d.fig);
  if (!d.found.met) return d;
  const double L = search::typedL(d.found.L);
  if (!reusessurface(kind, s)) {
    d.fig = evaluate(kind, lambda, L, s, (1.0 - c.e) * target, deltas, QUANTILES, rules, worked);
    return d;
  }
  for (double delta : deltas)
    d.fig.arl.push_back(shifted(kind, lambda, L, s, delta, rules, worked, false, nullptr));
  return d;
}

double designwork(const Kind& kind, double lambda, double target, const Sample& s,
                  const Criterion& c, std::size_t nshifts, const Rules& rules) {
  const double L = search::guessL(lambda, target, kind);
  double work = findwork(kind, lambda, target, s, c, rules);
  if (!reusessurface(kind, s)) return work + evaluatework(kind, lambda, L, s, nshifts, rules);
  double one = 0.0;
  shifted(kind, lambda, L, s, 1.0, rules, {}, true, &one);
  return work + static_cast<double>(nshifts) * one;
}

double findwork(const Kind& kind, double lambda, double target, const Sample& s, const Criterion& c,
                const Rules& rules) {
  const double guess = search::guessL(lambda, target, kind);
  const std::vector<double> ss = c.exceed && s.estimated == Estimated::mean
                                     ? std::vector<double>{meanquantileshift(kind, s, c.p)}
                                     : shiftsat(s, 0.0, rules);
  const Surface f(kind, lambda, kind.reflect / guess,
                  widths(s, FIRSTRANGE.first * guess, FIRSTRANGE.second * guess, rules), ss, {},
                  true);
  const double L = guess;
  const Surface g(kind, lambda, kind.reflect / L, widths(s, L / NARROW, L * NARROW, rules), ss, {},
                  true);
  return (f.work() + g.work()) * (kind.reflect == 0.0 ? 1.0 : 2.0);
}

}  // namespace ewma::phase1
