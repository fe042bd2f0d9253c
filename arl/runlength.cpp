#include "arl/runlength.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace ewma {

const char* limitsname(Limits limits) {
  return limits == Limits::constant ? "constant" : limits == Limits::exact ? "exact" : "halfpower";
}

const char* sidesname(Sides sides) {
  return sides == Sides::upper ? "upper" : sides == Sides::lower ? "lower" : "two";
}

bool limitsnamed(std::string_view text, Limits& limits) {
  for (const Limits l : {Limits::exact, Limits::constant}) {
    if (text == limitsname(l)) {
      limits = l;
      return true;
    }
  }
  return false;
}

bool sidesnamed(std::string_view text, Sides& sides) {
  for (const Sides s : {Sides::two, Sides::upper, Sides::lower}) {
    if (text == sidesname(s)) {
      sides = s;
      return true;
    }
  }
  return false;
}

// Newton's method on the Legendre polynomial from the usual cosine guesses.
Rule gausslegendre(int n) {
  Rule r{std::vector<double>(n), std::vector<double>(n)};
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double dp = 1.0;
    for (int iter = 0; iter < 100; ++iter) {
      double p1 = 1.0, p0 = 0.0;
      for (int k = 1; k <= n; ++k) {
        const double pm = p0;
        p0 = p1;
        p1 = ((2.0 * k - 1.0) * z * p0 - (k - 1.0) * pm) / k;
      }
      dp = n * (z * p1 - p0) / (z * z - 1.0);
      const double dz = p1 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-16) break;
    }
    r.t[i] = -z;
    r.t[n - 1 - i] = z;
    r.w[i] = r.w[n - 1 - i] = 2.0 / ((1.0 - z * z) * dp * dp);
  }
  return r;
}

namespace {

double limitpower(const Model& m, std::int32_t j) {
  const double decay = 1.0 - m.lambda;
  switch (m.limits) {
    case Limits::exact:
      return std::pow(decay, 2.0 * j);
    case Limits::halfpower:
      return std::pow(decay, static_cast<double>(j));
    case Limits::constant:
      break;
  }
  return 0.0;
}

// From this step on the limit equals its asymptote bit for bit: a power
// below 2^-54 leaves 1 - power at 1 after rounding.
std::int32_t asymptotestep(const Model& m) {
  std::int32_t j = 1;
  while (j < m.nmax && limitpower(m, j) > 0x1p-54) ++j;
  return j;
}

double total(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Values this small are taken as 0: the powers of the kernel would
// otherwise crawl through subnormals, and nothing that small can matter.
double flushed(double v) { return std::fabs(v) < 1e-290 ? 0.0 : v; }

double normalcdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// A lower chart is the upper chart of the observations' negatives, its
// barrier and its shifts negated: the computation knows only two-sided and
// upper charts. The two-sided chart is the same for -delta as for delta.
Model mirrored(const Model& m) {
  Model u = m;
  if (m.sides == Sides::lower) {
    u.sides = Sides::upper;
    u.reflect = -m.reflect;
  }
  return u;
}

double meanfor(const Model& m, double delta) {
  switch (m.sides) {
    case Sides::two:
      return std::fabs(delta);
    case Sides::upper:
      break;
    case Sides::lower:
      return -delta;
  }
  return delta;
}

// The masses of the sequences still running after step j sit at the nodes
// h_j t_k (step 0: one mass of 1 at the start value 0). One step moves them
// by the matrix T, T[i n + k] = density of the next statistic at node k of
// step j + 1 given node i of step j, times the weight of node k:
// mass'_k = sum_i mass_i T[i n + k]. An upper chart's nodes lie on
// (reflect, h_j] instead, and one state more holds the mass at the barrier:
// its row moves from the barrier, its column takes the chance of falling
// to or below it.
//
// With v = (x - (1 - lambda) w) / (lambda sd) and the mean mu of the next
// observation as m = mu / sd, the density is phi(v - m) / (lambda sd), and
// exp(-(v - m)^2 / 2) = exp(-v^2 / 2) exp(v m) exp(-m^2 / 2). So a step's
// matrices for a rising series of means, such as the grid's shifts, come
// from one matrix of exp(-v^2 / 2), each from the one before it by a factor
// exp(v (m - m_before)) that is the same for equal steps of the mean: two
// exponentials per entry and step instead of one per mean.
class Stepper {
 public:
  explicit Stepper(const Model& m)
      : m_(m),
        n_(nodesfor(m)),
        cols_(m.sides == Sides::two ? n_ : n_ + 1),
        rule_(gausslegendre(n_)) {}

  // The states: the nodes, and the barrier's.
  int states() const { return cols_; }

  // Readies the step from j to j + 1 for its means, to be taken in rising
  // order by formean.
  void prepare(std::int32_t j) {
    const bool first = j == 0;
    const double h = first ? 0.0 : limit(m_, j), hn = limit(m_, j + 1);
    m0_ = 0.0;
    qstep_ = NAN;
    direct_ = false;
    fresh_ = true;
    if (ready_ && h == kh_ && hn == khn_ && first == kfirst_) {
      p_ = e_;
      return;
    }
    rows_ = first ? 1 : cols_;
    const std::size_t size = static_cast<std::size_t>(rows_) * cols_;
    v_.resize(size);
    e_.resize(size);
    wc_.resize(n_);
    xn_.resize(n_);
    from_.resize(rows_);
    const double c = 1.0 / (std::sqrt(2.0 * std::numbers::pi) * m_.lambda * m_.sd);
    for (int k = 0; k < n_; ++k) {
      wc_[k] = c * weight(hn, k);
      xn_[k] = node(hn, k);
    }
    for (int i = 0; i < rows_; ++i) {
      const double w = first ? start() : i < n_ ? node(h, i) : m_.reflect;
      from_[i] = w;
      // Apart from the exponentials, so that the divisions go in lanes.
      double* v = &v_[i * cols_];
      const double a = (1.0 - m_.lambda) * w;
      for (int k = 0; k < n_; ++k) v[k] = (xn_[k] - a) / m_.lambda / m_.sd;
      for (int k = 0; k < n_; ++k)
        e_[i * cols_ + k] = flushed(std::exp(-0.5 * v[k] * v[k]) * wc_[k]);
      // The barrier's column: its factor for a change of the mean is 1, and
      // tobarrier sets it for each mean.
      if (cols_ > n_) v_[i * cols_ + n_] = 0.0;
    }
    tobarrier(e_, 0.0, 1.0);
    ready_ = true;
    kh_ = h;
    khn_ = hn;
    kfirst_ = first;
    p_ = e_;
  }

  // The step's matrix for the mean mu of the next observation, up to the
  // factor `scale` that advance applies.
  const std::vector<double>& formean(double mu, double& scale) {
    const double m = mu / m_.sd;
    // The first mean after prepare may lie below 0: from exp(-v^2 / 2)
    // any mean within 8 is reached without overflow.
    if (direct_ || (m < m0_ && !fresh_) || std::fabs(m) > 8.0) {
      // Out of order, or a mean so large that exp(v m) could overflow: the
      // matrix as it is, with its scale in it.
      direct_ = true;
      scale = 1.0;
      for (int i = 0; i < rows_; ++i) {
        for (int k = 0; k < n_; ++k) {
          const double z = v_[i * cols_ + k] - m;
          p_[i * cols_ + k] = flushed(std::exp(-0.5 * z * z) * wc_[k]);
        }
      }
      tobarrier(p_, m, scale);
      return p_;
    }
    scale = std::exp(-0.5 * m * m);
    if (m == m0_) return p_;
    fresh_ = false;
    const std::size_t size = p_.size();
    const double d = m - m0_;
    if (d != qstep_) {
      q_.resize(size);
      for (std::size_t i = 0; i < size; ++i) q_[i] = std::exp(v_[i] * d);
      qstep_ = d;
    }
    for (std::size_t i = 0; i < size; ++i) p_[i] = flushed(p_[i] * q_[i]);
    tobarrier(p_, m, scale);
    m0_ = m;
    return p_;
  }

  void advance(std::vector<double>& mass, const std::vector<double>& t, double scale) const {
    std::vector<double> next(cols_, 0.0);
    for (std::size_t i = 0; i < mass.size(); ++i) {
      const double mi = mass[i] * scale;
      const double* row = &t[i * cols_];
      for (int k = 0; k < cols_; ++k) next[k] += mi * row[k];
    }
    mass = std::move(next);
  }

 private:
  // The statistic before the first observation: 0, or the barrier above it.
  double start() const { return m_.sides == Sides::two ? 0.0 : std::max(0.0, m_.reflect); }

  // Node k and its weight within the limit h.
  double node(double h, int k) const {
    if (m_.sides == Sides::two) return h * rule_.t[k];
    return m_.reflect + 0.5 * (h - m_.reflect) * (rule_.t[k] + 1.0);
  }
  double weight(double h, int k) const {
    if (m_.sides == Sides::two) return h * rule_.w[k];
    return 0.5 * (h - m_.reflect) * rule_.w[k];
  }

  // The barrier's column for the mean m, divided by the scale that advance
  // applies.
  void tobarrier(std::vector<double>& t, double m, double scale) const {
    if (cols_ == n_) return;
    for (int i = 0; i < rows_; ++i) {
      const double v = (m_.reflect - (1.0 - m_.lambda) * from_[i]) / m_.lambda / m_.sd;
      t[i * cols_ + n_] = flushed(normalcdf(v - m) / scale);
    }
  }

  Model m_;
  int n_, cols_;
  Rule rule_;
  int rows_ = 0;
  std::vector<double> v_, e_, wc_;  // of the step prepared; wc_ by column
  std::vector<double> xn_;          // the nodes of the next step
  std::vector<double> from_;        // the statistic at each row
  std::vector<double> p_, q_;       // for the mean m0_, and the factor for a step of qstep_
  double m0_ = 0.0, qstep_ = NAN;
  bool direct_ = false;  // p_ made directly for its mean
  bool fresh_ = true;    // p_ still for the mean 0 of prepare
  bool ready_ = false, kfirst_ = false;
  double kh_ = 0.0, khn_ = 0.0;
};

// Sums over blocks of 2^b steps under the constant-limit kernel T, for the
// rest of a run summed without carrying it step by step: P_b = T^(2^b),
// q_b = (sum over l < 2^b of T^l) 1 and r_b = (sum over l < 2^b of l T^l) 1,
// by doubling: q_{b+1} = q_b + P_b q_b, r_{b+1} = r_b + P_b (r_b + 2^b q_b).
struct Blocks {
  std::vector<std::vector<double>> p, q, r;
};

Blocks makeblocks(const std::vector<double>& t, int n, std::int32_t longest) {
  Blocks bl;
  bl.p.push_back(t);
  bl.q.emplace_back(n, 1.0);
  bl.r.emplace_back(n, 0.0);
  for (std::int64_t len = 1; 2 * len <= longest; len *= 2) {
    const std::vector<double>& p = bl.p.back();
    const std::vector<double>& q = bl.q.back();
    const std::vector<double>& r = bl.r.back();
    std::vector<double> q2(q), r2(r);
    for (int i = 0; i < n; ++i) {
      double sq = 0.0, sr = 0.0;
      for (int k = 0; k < n; ++k) {
        sq += p[i * n + k] * q[k];
        sr += p[i * n + k] * (r[k] + static_cast<double>(len) * q[k]);
      }
      q2[i] += sq;
      r2[i] += sr;
    }
    std::vector<double> p2(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
      for (int l = 0; l < n; ++l) {
        const double a = p[i * n + l];
        if (a == 0.0) continue;
        for (int k = 0; k < n; ++k) p2[i * n + k] += a * p[l * n + k];
      }
    }
    for (double& v : p2) v = flushed(v);
    bl.p.push_back(std::move(p2));
    bl.q.push_back(std::move(q2));
    bl.r.push_back(std::move(r2));
  }
  return bl;
}

// One cell's run, from its change point on.
struct Cellrun {
  std::int32_t tau;
  std::int32_t last;  // the step where stepping ends
  std::int32_t j;
  std::vector<double> mass;
  std::vector<double> surv;  // S_j = P(RL > j) for j = tau, tau + 1, ... as stepped
  double stau = 0.0, sum1 = 0.0, sum2 = 0.0, snmax = 0.0;
  std::int32_t q[3] = {0, 0, 0};
  bool ended = false;   // survival negligible: stepping stopped early
  bool steady = false;  // tau STEADY, counted from its own step 0
};

// The steps of the power iteration for the limiting distribution, at most.
constexpr int MAXITERATIONS = 1000000;

// The limiting distribution of the in-control statistic among the
// sequences still running, under the settled limits: the left Perron
// eigenvector of the in-control kernel, normalised to a sum of 1, by power
// iteration from `mass`. The error left is about the last change times
// r / (1 - r), r the rate at which the changes fall, and is taken below
// 1e-13; a change below 1e-12 that no longer falls is rounding.
std::vector<double> steadystate(Stepper& st, std::int32_t settled, std::vector<double> mass) {
  st.prepare(settled);
  double scale = 1.0;
  const std::vector<double>& t = st.formean(0.0, scale);
  const auto normalise = [](std::vector<double>& v) {
    const double s = total(v);
    if (!(s > 0.0)) return false;
    for (double& x : v) x /= s;
    return true;
  };
  if (!normalise(mass)) return mass;
  double change = INFINITY;
  for (int it = 0; it < MAXITERATIONS; ++it) {
    std::vector<double> next = mass;
    st.advance(next, t, scale);
    if (!normalise(next)) break;
    double d = 0.0;
    for (std::size_t i = 0; i < next.size(); ++i) d += std::fabs(next[i] - mass[i]);
    mass = std::move(next);
    const double rate = d / change;
    change = d;
    if (it > 0 && (rate >= 1.0 ? d < 1e-12 : d * rate <= 1e-13 * (1.0 - rate))) break;
  }
  return mass;
}

// The parts of the work of runlengths: carrying the cells step by step
// while the limits still change, and the blocks of each shift.
struct Work {
  double steps, blocks;
};

// The steps that steadystate takes from the in-control mass after step
// `from`, as measured for lambda 0.01 to 1 and L 1 to 3.5: about 11 /
// lambda from step 1 for the usual L, fewer for small L, where the
// sequences still running forget their start sooner, and each step of the
// mass before it one fewer.
double steadysteps(const Model& m, double from) {
  if (m.lambda >= 1.0) return 2.0;
  const double c = m.sides == Sides::two ? 11.0 : 13.0;
  const double want = c * -std::expm1(-(m.L / 1.8) * (m.L / 1.8)) / m.lambda - (from - 1.0);
  return std::clamp(want, 2.0, static_cast<double>(MAXITERATIONS));
}

Work workof(const Model& m, std::size_t ndeltas, std::span<const std::int32_t> taus) {
  const double n = nodesfor(m) + (m.sides == Sides::two ? 0 : 1);
  const double settled = asymptotestep(m);
  double lasttau = 0.0, firsttau = settled, cellsteps = 0.0;
  bool steady = false;
  for (std::int32_t tau : taus) {
    if (tau == STEADY) {
      steady = true;
      continue;
    }
    const double t = std::clamp(tau, 0, m.nmax);
    lasttau = std::max(lasttau, t);
    firsttau = std::min(firsttau, t);
    cellsteps += static_cast<double>(ndeltas) * std::max(0.0, settled - t);
  }
  // For STEADY the settled kernel made, and the power iteration, once.
  const double power = steady ? 20.0 + steadysteps(m, std::max(lasttau, 1.0)) : 0.0;
  if (steady) lasttau = std::max(lasttau, 1.0);
  // Up to the latest change point the in-control mass that all cells share
  // moves a step at a time, with a new kernel while the limits change (its
  // exponentials some twenty multiply-adds each). Then each cell moves
  // from its change point until the limits settle, with the kernel made
  // again and each shift's matrix from it.
  const double steps = n * n *
                       (lasttau + 20.0 * std::min(lasttau, settled) + cellsteps + power +
                        std::max(0.0, settled - firsttau) * (static_cast<double>(ndeltas) + 20.0));
  const double squarings = std::ceil(std::log2(std::max(2.0, static_cast<double>(m.nmax))));
  return {steps, static_cast<double>(ndeltas) * squarings * n * n * n};
}

// Passes the share done on to a Progress in steps of at least 1/200.
class Reporter {
 public:
  Reporter(const Progress& p, Work w) : p_(p), w_(w) {}
  void at(double done) {
    if (!p_) return;
    const double share = std::min(1.0, done / (w_.steps + w_.blocks));
    if (share >= told_ + 0.005 || (share == 1.0 && told_ < 1.0)) {
      told_ = share;
      p_(share);
    }
  }
  void steps(double part) { at(part * w_.steps); }
  void blocks(double part) { at(w_.steps + part * w_.blocks); }

 private:
  const Progress& p_;
  Work w_;
  double told_ = -1.0;
};

Figures figures(const Model& m, const Cellrun& c) {
  const double beyond = static_cast<double>(m.nmax - c.tau);
  const double pdetect = c.stau - c.snmax;
  Figures f{1.0 - c.stau, c.snmax, 0.0, 0.0};
  if (pdetect > 0.0) {
    // With D = RL - tau and m = nmax - tau, S_j = P(RL > j):
    //   E[D; 0 < D <= m] = sum over tau <= j < nmax of S_j - m S_nmax,
    //   E[D^2; 0 < D <= m] = sum of (2 (j - tau) + 1) S_j - m^2 S_nmax.
    const double e1 = c.sum1 - beyond * c.snmax;
    const double e2 = c.sum2 - beyond * beyond * c.snmax;
    f.mean = e1 / pdetect;
    f.sd = std::sqrt(std::max(0.0, e2 / pdetect - f.mean * f.mean));
    f.q10 = c.q[0];
    f.q50 = c.q[1];
    f.q90 = c.q[2];
  }
  return f;
}

// The delay quantiles of a cell whose survival is known up to the end of
// its stepping (c.surv) and at nmax (c.snmax): the delay n is the smallest
// with S_(tau + n) <= S_tau - p (S_tau - S_nmax). Where stepping ended
// before that, the search goes on from the mass at the end of stepping by
// the block powers of the constant kernel, largest first, each taken while
// the survival after it stays above the bound.
void findquantiles(const Model& m, Cellrun& c, const std::vector<double>& atlast,
                   const Blocks& bl) {
  const double pdetect = c.stau - c.snmax;
  if (!(pdetect > 0.0)) return;
  const int n = static_cast<int>(atlast.size());
  for (int k = 0; k < 3; ++k) {
    const double bound = c.stau - QUANTILES[k] * pdetect;
    std::int32_t found = 0;
    for (std::size_t i = 1; i < c.surv.size(); ++i) {
      if (c.surv[i] <= bound) {
        found = static_cast<std::int32_t>(i);
        break;
      }
    }
    if (found == 0 && c.ended) found = static_cast<std::int32_t>(c.surv.size());
    if (found == 0) {
      std::int32_t j = c.tau + static_cast<std::int32_t>(c.surv.size()) - 1;
      std::vector<double> mass = atlast, next(static_cast<std::size_t>(n));
      for (std::size_t b = bl.p.size(); b-- > 0;) {
        if (std::int64_t{j} + (std::int64_t{1} << b) > m.nmax) continue;
        std::fill(next.begin(), next.end(), 0.0);
        for (int i = 0; i < n; ++i) {
          const double mi = mass[i];
          if (mi == 0.0) continue;
          for (int l = 0; l < n; ++l) next[l] += mi * bl.p[b][i * n + l];
        }
        if (total(next) > bound) {
          mass.swap(next);
          j += std::int32_t{1} << b;
        }
      }
      found = std::min(j + 1, m.nmax) - c.tau;
    }
    c.q[k] = found;
  }
}

}  // namespace

double limit(const Model& m, std::int32_t j) {
  return m.L * std::sqrt(m.lambda / (2.0 - m.lambda) * (1.0 - limitpower(m, j)));
}

namespace {

constexpr double MAXNODES = 1024.0;

// The nodes the chart's limits ask for, before the cap: about 3.7 for each
// standard deviation of one step's move across the widest limits, or for a
// one-sided chart across its barrier and its limit.
double wantednodes(const Model& m) {
  const double h = m.L * std::sqrt(m.lambda / (2.0 - m.lambda));
  const double across =
      (m.sides == Sides::two ? 2.0 * h : h - mirrored(m).reflect) / (m.lambda * m.sd);
  return std::ceil(3.7 * across);
}

}  // namespace

int nodesfor(const Model& m) {
  if (m.nodes > 0) return m.nodes;
  const double least = m.sides == Sides::two ? 48.0 : 24.0;
  const double want = wantednodes(m);
  return want > least ? static_cast<int>(std::min(want, MAXNODES)) : static_cast<int>(least);
}

bool resolved(const Model& m) { return m.nodes > 0 || wantednodes(m) <= MAXNODES; }

bool computable(const Model& m) {
  const bool chart = m.lambda > 0.0 && m.lambda <= 1.0 && m.L > 0.0 && std::isfinite(m.L) &&
                     m.sd > 0.0 && std::isfinite(m.sd) && m.nmax > 0;
  if (!chart || m.sides == Sides::two) return chart;
  // A barrier far below the limit spreads the nodes' cap too thin.
  return std::isfinite(m.reflect) && mirrored(m).reflect < limit(m, 1) && resolved(m);
}

std::vector<CellFigures> runlengths(const Model& model, std::span<const double> deltas,
                                    std::span<const std::int32_t> taus, bool bysteps,
                                    const Progress& progress) {
  Reporter report(progress, workof(model, deltas.size(), taus));
  report.at(0.0);
  const Model m = mirrored(model);
  Stepper st(m);
  const int n = st.states();
  const std::int32_t settled = asymptotestep(m);
  const std::size_t ntau = taus.size();
  std::vector<double> means(deltas.size());
  for (std::size_t d = 0; d < means.size(); ++d) means[d] = meanfor(model, deltas[d]);

  // In control up to the latest change point: the same for every delta.
  std::int32_t lasttau = 0;
  bool steady = false;
  for (std::int32_t tau : taus) {
    if (tau == STEADY)
      steady = true;
    else
      lasttau = std::max(lasttau, std::clamp(tau, 0, m.nmax));
  }
  // The limiting distribution is found from a mass after step 1 at least.
  const std::int32_t carried = steady ? std::max(lasttau, 1) : lasttau;
  std::vector<std::vector<double>> before(static_cast<std::size_t>(carried) + 1);
  {
    std::vector<double> mass{1.0};
    for (std::int32_t j = 0;; ++j) {
      before[j] = mass;
      if (j == carried) break;
      st.prepare(j);
      double scale = 1.0;
      const std::vector<double>& t = st.formean(0.0, scale);
      st.advance(mass, t, scale);
    }
  }
  const std::vector<double> limiting =
      steady ? steadystate(st, settled, before[carried]) : std::vector<double>{};

  // Every cell from its change point on, all of them a step at a time
  // together, so that each step's matrices serve every cell; the deltas in
  // rising order of their means, as formean takes them. A STEADY cell starts
  // at its own step 0 from the limiting distribution, under the settled
  // limits.
  std::vector<Cellrun> runs;
  std::int32_t from = m.nmax, to = 0;
  for (std::size_t d = 0; d < deltas.size(); ++d) {
    for (std::int32_t tau : taus) {
      Cellrun c;
      c.steady = tau == STEADY;
      c.tau = c.steady ? 0 : std::clamp(tau, 0, m.nmax);
      c.last = bysteps ? m.nmax : c.steady ? 0 : std::min(std::max(c.tau, settled), m.nmax);
      c.j = c.tau;
      c.mass = c.steady ? limiting : before[c.tau];
      c.stau = total(c.mass);
      c.surv.push_back(c.stau);
      if (!c.steady) {
        from = std::min(from, c.tau);
        to = std::max(to, c.last);
      }
      runs.push_back(std::move(c));
    }
  }
  std::vector<std::size_t> rising(deltas.size());
  for (std::size_t d = 0; d < rising.size(); ++d) rising[d] = d;
  std::stable_sort(rising.begin(), rising.end(),
                   [&means](std::size_t a, std::size_t b) { return means[a] < means[b]; });
  // The cells of one kind (STEADY or not) at their step j, moved by the
  // kernel of step `kernel`; false when none of them moves any more.
  const auto stepcells = [&](std::int32_t j, std::int32_t kernel, bool steadycells) {
    const auto moving = [j, steadycells](const Cellrun& c) {
      return c.steady == steadycells && !c.ended && c.j == j && j < c.last;
    };
    bool need = false;
    for (Cellrun& c : runs) {
      if (!moving(c)) continue;
      const double s = total(c.mass);
      c.sum1 += s;
      c.sum2 += (2.0 * (j - c.tau) + 1.0) * s;
      if (bysteps && s < 1e-15) {
        c.ended = true;
        continue;
      }
      need = true;
    }
    if (!need) return false;
    st.prepare(kernel);
    for (std::size_t d : rising) {
      Cellrun* cells = &runs[d * ntau];
      bool any = false;
      for (std::size_t t = 0; t < ntau; ++t) any = any || moving(cells[t]);
      if (!any) continue;
      double scale = 1.0;
      const std::vector<double>& tm = st.formean(means[d], scale);
      for (std::size_t t = 0; t < ntau; ++t) {
        if (!moving(cells[t])) continue;
        st.advance(cells[t].mass, tm, scale);
        ++cells[t].j;
        cells[t].surv.push_back(total(cells[t].mass));
      }
    }
    return true;
  };
  for (std::int32_t j = from; j < to; ++j) {
    report.steps(static_cast<double>(j - from) / (to - from));
    stepcells(j, j, false);
  }
  if (bysteps && steady)
    for (std::int32_t j = 0; j < m.nmax && stepcells(j, settled, true); ++j) {
    }

  // The rest of each run, nmax - last steps under constant limits, by blocks.
  st.prepare(settled);
  std::size_t blocksdone = 0;
  for (std::size_t d : rising) {
    report.blocks(static_cast<double>(blocksdone++) / static_cast<double>(rising.size()));
    Cellrun* cells = &runs[d * ntau];
    std::int32_t longest = 0;
    for (std::size_t t = 0; t < ntau; ++t)
      if (!cells[t].ended) longest = std::max(longest, m.nmax - cells[t].last);
    double scale = 1.0;
    Blocks bl;
    if (longest > 0) {
      std::vector<double> tm = st.formean(means[d], scale);
      for (double& v : tm) v = flushed(v * scale);
      bl = makeblocks(tm, n, longest);
    }
    for (std::size_t t = 0; t < ntau; ++t) {
      Cellrun& c = cells[t];
      if (c.ended) {
        c.snmax = 0.0;
        findquantiles(m, c, c.mass, bl);
        continue;
      }
      const std::vector<double> atlast = c.mass;
      std::int64_t offset = c.last - c.tau;
      const std::int32_t rest = m.nmax - c.last;
      for (std::size_t b = 0; rest >> b != 0; ++b) {
        if ((rest >> b & 1) == 0) continue;
        const double s1 = dot(c.mass, bl.q[b]);
        c.sum1 += s1;
        c.sum2 += (2.0 * static_cast<double>(offset) + 1.0) * s1 + 2.0 * dot(c.mass, bl.r[b]);
        std::vector<double> next(n, 0.0);
        for (int i = 0; i < n; ++i) {
          const double mi = c.mass[i];
          if (mi == 0.0) continue;
          for (int k = 0; k < n; ++k) next[k] += mi * bl.p[b][i * n + k];
        }
        for (double& v : next) v = flushed(v);
        c.mass = std::move(next);
        offset += std::int64_t{1} << b;
      }
      c.snmax = total(c.mass);
      findquantiles(m, c, atlast, bl);
    }
  }

  report.blocks(1.0);
  std::vector<CellFigures> out;
  for (std::size_t d = 0; d < deltas.size(); ++d) {
    for (std::size_t t = 0; t < ntau; ++t) {
      const Cellrun& c = runs[d * ntau + t];
      Figures f = figures(m, c);
      if (c.steady) f.pfalse = 1.0;
      out.push_back({c.steady ? STEADY : c.tau, deltas[d], f});
    }
  }
  return out;
}

double runlengthwork(const Model& m, std::size_t ndeltas, std::span<const std::int32_t> taus) {
  const Work w = workof(m, ndeltas, taus);
  return w.steps + w.blocks;
}

// Measured on a 2.6 GHz Xeon, the build in release: 0.37 to 0.74 ns a unit
// for single charts from lambda 0.001 to 1, with and without shifts, at
// change points from 0 to 10000.
double runlengthseconds(double units) { return units * 0.55e-9; }

double signalbound(const Model& m, double maxshift) {
  if (!(m.lambda > 0.0 && m.lambda <= 1.0 && m.sd == 1.0 && m.limits == Limits::exact &&
        m.sides == Sides::two))
    return 1.0;
  const double reach = m.L - maxshift * std::sqrt((2.0 - m.lambda) / m.lambda);
  if (!(reach > 0.0)) return 1.0;
  return std::min(1.0, static_cast<double>(m.nmax) * std::erfc(reach / std::numbers::sqrt2));
}

Figures runlength(const Model& m, double delta, std::int32_t tau, bool bysteps) {
  const double deltas[] = {delta};
  const std::int32_t taus[] = {tau};
  return runlengths(m, deltas, taus, bysteps).front().fig;
}

}  // namespace ewma
