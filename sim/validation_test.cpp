// Checks the simulated grid against run lengths computed numerically, with
// nothing of the simulation's code. The density of the statistic over the
// trials still running is carried from step to step by Gauss-Legendre
// (Nystrom) quadrature on the exact, time-varying limits; once the limits
// are constant to double precision and the change point is past, the rest
// of the run is summed in closed form by solving the constant-limit integral
// equations for the first two moments of the remaining run length.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "rng/randn.h"
#include "sim/runcell.h"

namespace ewma {
namespace {

// Gauss-Legendre nodes and weights on [-1, 1], by Newton's method on the
// Legendre polynomial from the usual cosine guesses.
struct Rule {
  std::vector<double> t, w;
};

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

// How the limits are drawn: the program's exact limits, and two faults a
// check must expose (the asymptote from step 1; decay^j in place of decay^(2j)).
enum class Limits { exact, asymptotic, halfpower };

struct Model {
  double lambda = 0.1;
  double L = 2.814;
  int nodes = 48;
  Limits limits = Limits::exact;
  double sd = 1.0;  // of the observations: 1 for the program, else a faulty generator
};

// Of the run length RL in one cell: P(RL <= tau), and the mean and standard
// deviation of the delay RL - tau given RL > tau.
struct Figures {
  double pfalse;
  double mean;
  double sd;
};

double limitpower(const Model& m, int j) {
  const double decay = 1.0 - m.lambda;
  switch (m.limits) {
    case Limits::exact:
      return std::pow(decay, 2.0 * j);
    case Limits::halfpower:
      return std::pow(decay, static_cast<double>(j));
    case Limits::asymptotic:
      break;
  }
  return 0.0;
}

double limit(const Model& m, int j) {
  return m.L * std::sqrt(m.lambda / (2.0 - m.lambda) * (1.0 - limitpower(m, j)));
}

// From this step on the limit equals its asymptote bit for bit: a power
// below 2^-54 leaves 1 - power at 1 after rounding.
int asymptotestep(const Model& m) {
  int j = 1;
  while (limitpower(m, j) > 0x1p-54) ++j;
  return j;
}

// Density at x of the next statistic when the current one is w.
double kernel(const Model& m, double w, double x, double mu) {
  const double z = ((x - (1.0 - m.lambda) * w) / m.lambda - mu) / m.sd;
  return std::exp(-0.5 * z * z) / (std::sqrt(2.0 * std::numbers::pi) * m.lambda * m.sd);
}

// The sub-density f_j of the statistic on the trials still running after
// step j, held at the Gauss-Legendre nodes of [-h_j, h_j].
class Density {
 public:
  Density(const Model& m, double delta, int tau)
      : m_(m), delta_(delta), tau_(tau), rule_(gausslegendre(m.nodes)) {}

  int step() const { return j_; }
  const std::vector<double>& nodes() const { return x_; }
  const std::vector<double>& weights() const { return wx_; }
  const std::vector<double>& values() const { return f_; }

  // Moves to the next step and returns the probability of still running.
  double advance() {
    const int n = m_.nodes;
    const double hn = limit(m_, j_ + 1);
    const double mu = j_ + 1 > tau_ ? delta_ : 0.0;
    std::vector<double> g(n, 0.0);
    if (j_ == 0) {
      for (int k = 0; k < n; ++k) g[k] = kernel(m_, 0.0, hn * rule_.t[k], mu);
    } else {
      if (hn != kh_ || h_ != kw_ || mu != kmu_) buildkernel(hn, mu);
      for (int i = 0; i < n; ++i) {
        const double fw = f_[i] * wx_[i];
        for (int k = 0; k < n; ++k) g[k] += fw * k_[i * n + k];
      }
    }
    ++j_;
    h_ = hn;
    f_ = std::move(g);
    x_.resize(n);
    wx_.resize(n);
    for (int k = 0; k < n; ++k) {
      x_[k] = hn * rule_.t[k];
      wx_[k] = hn * rule_.w[k];
    }
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += wx_[k] * f_[k];
    return s;
  }

 private:
  void buildkernel(double hn, double mu) {
    const int n = m_.nodes;
    k_.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) k_[i * n + k] = kernel(m_, x_[i], hn * rule_.t[k], mu);
    kh_ = hn;
    kw_ = h_;
    kmu_ = mu;
  }

  Model m_;
  double delta_;
  int tau_;
  Rule rule_;
  int j_ = 0;
  double h_ = 0.0;
  std::vector<double> x_, wx_, f_;
  std::vector<double> k_;  // kernel from node i of step j to node k of step j + 1
  double kh_ = -1.0, kw_ = -1.0, kmu_ = -1.0;
};

// Solves a x = b by Gaussian elimination with partial pivoting; b becomes x.
void solve(std::vector<double> a, std::vector<double>& b) {
  const int n = static_cast<int>(b.size());
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
    std::swap(b[c], b[p]);
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < n; ++k) s -= a[r * n + k] * b[k];
    b[r] = s / a[r * n + r];
  }
}

// With S_j = P(RL > j) and D = RL - tau:
//   E[D; D > 0] = sum over j >= tau of S_j,
//   E[D^2; D > 0] = sum over j >= tau of (2 (j - tau) + 1) S_j.
// Steps 1..J are summed term by term, J = max(tau, asymptotestep). Beyond
// J, with M = RL - J and the statistic at w after step J, A(w) = E[M] and
// B(w) = E[M^2] solve A = 1 + K A and B = 2 A - 1 + K B on [-h, h]; then
// the sums over j >= J are the integrals of f_J A and f_J (B + 2 (J - tau) A).
// With `bysteps` the tail is instead summed step by step until S_j < 1e-15.
Figures runlength(const Model& m, double delta, int tau, bool bysteps = false) {
  Density d(m, delta, tau);
  const int last = bysteps ? NMAX : std::max(tau, asymptotestep(m));
  double s = 1.0, stau = 1.0, sum1 = 0.0, sum2 = 0.0;
  for (int j = 0; j < last; ++j) {
    if (j == tau) stau = s;
    if (j >= tau) {
      sum1 += s;
      sum2 += (2.0 * (j - tau) + 1.0) * s;
      if (bysteps && s < 1e-15) break;
    }
    s = d.advance();
  }
  if (d.step() == tau) stau = s;

  if (!bysteps) {
    const int n = m.nodes;
    const std::vector<double>& x = d.nodes();
    const std::vector<double>& wx = d.weights();
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k)
        a[i * n + k] = (i == k ? 1.0 : 0.0) - wx[k] * kernel(m, x[i], x[k], delta);
    std::vector<double> ea(n, 1.0);
    solve(a, ea);
    std::vector<double> eb(n);
    for (int i = 0; i < n; ++i) eb[i] = 2.0 * ea[i] - 1.0;
    solve(a, eb);
    const double c = d.step() - tau;
    for (int i = 0; i < n; ++i) {
      const double mass = wx[i] * d.values()[i];
      sum1 += mass * ea[i];
      sum2 += mass * (eb[i] + 2.0 * c * ea[i]);
    }
  }
  const double mean = sum1 / stau;
  return {1.0 - stau, mean, std::sqrt(sum2 / stau - mean * mean)};
}

constexpr std::array<int, 3> kTaus = {0, 25, 50};
constexpr int kShifts = 21;  // delta = k * 0.125 for k = 0..20

double shift(int k) { return k * 0.125; }

struct Cell {
  int tau;
  double delta;
  Figures fig;
};

// The 63 cells in the program's order, shift-major.
std::vector<Cell> numericgrid(const Model& m) {
  std::vector<Cell> grid;
  for (int k = 0; k < kShifts; ++k)
    for (int tau : kTaus) grid.push_back({tau, shift(k), runlength(m, shift(k), tau)});
  return grid;
}

const std::vector<Cell>& programgrid() {
  static const std::vector<Cell> grid = numericgrid(Model{});
  return grid;
}

void expectrelnear(double got, double want, double rel, const char* what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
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

// With lambda = 1 the statistic is the last observation and the limit is L
// at every step: the run length is geometric with p = P(|N(delta, 1)| > L).
TEST(NumericRunLength, ShewhartCaseIsGeometric) {
  for (double L : {2.814, 3.0}) {
    const Model m{.lambda = 1.0, .L = L};
    const auto outside = [L](double mu) {
      return 0.5 * std::erfc((L - mu) / std::sqrt(2.0)) +
             0.5 * std::erfc((L + mu) / std::sqrt(2.0));
    };
    const double p0 = outside(0.0);
    for (int k = 0; k < kShifts; k += 4) {
      for (int tau : kTaus) {
        SCOPED_TRACE(testing::Message() << "L " << L << " delta " << shift(k) << " tau " << tau);
        const double p = outside(shift(k));
        const Figures f = runlength(m, shift(k), tau);
        EXPECT_NEAR(f.pfalse, 1.0 - std::pow(1.0 - p0, tau), 1e-12);
        expectrelnear(f.mean, 1.0 / p, 1e-11, "mean delay");
        expectrelnear(f.sd, std::sqrt(1.0 - p) / p, 1e-9, "sd of the delay");
      }
    }
  }
}

TEST(NumericRunLength, DoublingTheNodesChangesNoCellBeyondOnePartInABillion) {
  const std::vector<Cell> fine = numericgrid(Model{.nodes = 96});
  const std::vector<Cell>& coarse = programgrid();
  for (std::size_t c = 0; c < fine.size(); ++c) {
    SCOPED_TRACE(testing::Message() << "delta " << fine[c].delta << " tau " << fine[c].tau);
    expectrelnear(coarse[c].fig.pfalse, fine[c].fig.pfalse, 1e-9, "false alarms");
    expectrelnear(coarse[c].fig.mean, fine[c].fig.mean, 1e-9, "mean delay");
    expectrelnear(coarse[c].fig.sd, fine[c].fig.sd, 1e-9, "sd of the delay");
  }
}

// The closed-form tail against the plain sum of survival probabilities,
// carried step by step until they vanish.
TEST(NumericRunLength, TailEquationsMatchTheStepByStepSum) {
  const Model m;
  for (const auto& [delta, tau] : {std::pair{0.0, 0}, {0.0, 50}, {0.5, 25}, {2.5, 50}}) {
    SCOPED_TRACE(testing::Message() << "delta " << delta << " tau " << tau);
    const Figures tail = runlength(m, delta, tau);
    const Figures steps = runlength(m, delta, tau, true);
    EXPECT_EQ(tail.pfalse, steps.pfalse);
    expectrelnear(tail.mean, steps.mean, 1e-10, "mean delay");
    expectrelnear(tail.sd, steps.sd, 1e-10, "sd of the delay");
  }
}

// Published three-figure ARLs of this chart with asymptotic limits and a
// zero start; lambda = 0.1, L = 2.814 is the classic design for an
// in-control ARL of 500 (Lucas and Saccucci, Technometrics 32, 1990).
TEST(NumericRunLength, AsymptoticLimitsGivePublishedArls) {
  const Model m{.limits = Limits::asymptotic};
  const struct {
    double delta, arl, halfunit;
  } rows[] = {
      {0.0, 500, 0.5}, {0.25, 106, 0.5}, {0.5, 31.3, 0.05}, {1.0, 10.3, 0.05}, {2.0, 4.36, 0.005}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.delta);
    EXPECT_NEAR(runlength(m, row.delta, 0).mean, row.arl, row.halfunit);
  }
}

// Standard errors of a simulated cell: binomial for the false alarms, and
// sd / sqrt(ndetect) for the mean delay.
double falsese(const Figures& f) { return std::sqrt(NTRIAL * f.pfalse * (1.0 - f.pfalse)); }
double delayse(const Figures& f, double ndetect) { return f.sd / std::sqrt(ndetect); }

// How far a faulty program would land from the true figures, in standard
// errors of a 25000-trial cell: the largest over the grid. `lengthen` is
// added to every delay.
double worstfalse(const std::vector<Cell>& faulty) {
  double z = 0.0;
  for (std::size_t c = 0; c < faulty.size(); ++c) {
    const Figures& t = programgrid()[c].fig;
    if (t.pfalse > 0.0)
      z = std::max(z, NTRIAL * std::fabs(faulty[c].fig.pfalse - t.pfalse) / falsese(t));
  }
  return z;
}
double worstdelay(const std::vector<Cell>& faulty, double lengthen = 0.0) {
  double z = 0.0;
  for (std::size_t c = 0; c < faulty.size(); ++c) {
    const Figures& t = programgrid()[c].fig;
    const double se = delayse(t, NTRIAL * (1.0 - t.pfalse));
    z = std::max(z, std::fabs(faulty[c].fig.mean + lengthen - t.mean) / se);
  }
  return z;
}

// The grid check allows 4.5 standard errors; a fault counts as exposed when
// it moves some cell by twice that, so that noise cannot hide it.
TEST(GridCheck, ExposesWrongLimitsLongerDelaysAndMisscaledDeviates) {
  const std::vector<Cell>& truth = programgrid();
  const struct {
    const char* fault;
    std::vector<Cell> grid;
    double lengthen;
  } rows[] = {
      {"asymptotic limit from step 1", numericgrid(Model{.limits = Limits::asymptotic}), 0.0},
      {"decay^j in the limit", numericgrid(Model{.limits = Limits::halfpower}), 0.0},
      {"every delay one step long", truth, 1.0},
      {"deviates with sd 1.02", numericgrid(Model{.sd = 1.02}), 0.0},
      {"deviates with sd 0.98", numericgrid(Model{.sd = 0.98}), 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    const double zfalse = worstfalse(row.grid);
    const double zdelay = worstdelay(row.grid, row.lengthen);
    std::printf("%-30s moves false alarms by %6.1f SE, mean delay by %6.1f SE\n", row.fault, zfalse,
                zdelay);
    EXPECT_GT(std::max(zfalse, zdelay), 9.0);
  }
}

ClockVals fixedclock() { return {2024, 1, 1, 60, 12, 0, 0, 0}; }

// The whole grid as the program runs it, one random stream throughout, each
// cell against its numerically computed figures.
TEST(GridCheck, SimulatedCellsAgreeWithNumericRunLengths) {
  const Chart chart = makechart(0.1, 2.814);
  auto ws = std::make_unique<Workspace>();
  Randn gen(fixedclock);
  std::int32_t seed1 = 1802, seed2 = 9373;
  std::printf(
      "tau  delta | nfalse  expected     SE      z | ndetect      arl  numeric     SE      z\n");
  for (const Cell& cell : programgrid()) {
    SCOPED_TRACE(testing::Message() << "delta " << cell.delta << " tau " << cell.tau);
    Tally tally;
    std::fill(ws->xmean.begin(), ws->xmean.begin() + cell.tau, 0.0);
    std::fill(ws->xmean.begin() + cell.tau, ws->xmean.end(), cell.delta);
    runcell(chart, cell.tau, *ws, tally, gen, seed1, seed2);

    const Figures& f = cell.fig;
    const double expected = NTRIAL * f.pfalse;
    const double zfalse = f.pfalse > 0.0 ? (tally.nfalse - expected) / falsese(f) : 0.0;
    const double se = delayse(f, tally.ndetect);
    const double zdelay = (tally.arl - f.mean) / se;
    std::printf("%3d  %5.3f | %6d  %8.1f  %5.1f  %5.2f | %7.0f  %7.3f  %7.3f  %5.3f  %5.2f\n",
                cell.tau, cell.delta, tally.nfalse, expected, falsese(f), zfalse, tally.ndetect,
                tally.arl, f.mean, se, zdelay);

    // A run of NMAX steps without a signal has probability far below 1e-100.
    EXPECT_EQ(tally.ndetect + tally.nfalse, NTRIAL);
    if (f.pfalse == 0.0)
      EXPECT_EQ(tally.nfalse, 0);
    else
      EXPECT_LT(std::fabs(zfalse), 4.5) << "false alarms";
    EXPECT_LT(std::fabs(zdelay), 4.5) << "mean delay";
  }
}

}  // namespace
}  // namespace ewma
