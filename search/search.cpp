#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>

#include "text/text.h"

namespace ewma::search {

namespace {

// The standard normal quantile of p, by Newton's method on erfc.
double normalquantile(double p) {
  double x = 0.0;
  for (int i = 0; i < 100; ++i) {
    const double cdf = 0.5 * std::erfc(-x / std::sqrt(2.0));
    const double pdf = std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846);
    const double dx = (cdf - p) / pdf;
    x -= dx;
    if (std::fabs(dx) < 1e-14) break;
  }
  return x;
}

// The L of the Shewhart chart with this ARL, the cut at NMAX aside.
double shewhartL(double target) { return normalquantile(1.0 - 0.5 / target); }

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

// runlengths, telling `worked` of its work as it goes.
std::vector<CellFigures> computed(const Model& m, std::span<const double> deltas,
                                  std::span<const std::int32_t> taus, const Worked& worked) {
  if (!worked) return runlengths(m, deltas, taus);
  const double units = runlengthwork(m, deltas.size(), taus);
  double told = 0.0;
  std::vector<CellFigures> cells = runlengths(m, deltas, taus, false, [&](double share) {
    worked(share * units - told);
    told = share * units;
  });
  if (told < units) worked(units - told);
  return cells;
}

bool onesided(const Kind& kind) { return kind.sides != Sides::two; }

}  // namespace

Model model(const Kind& kind, double lambda, double L, int nodes) {
  return Model{.lambda = lambda,
               .L = L,
               .nodes = nodes,
               .limits = kind.limits,
               .sides = kind.sides,
               .reflect = kind.reflect,
               .nmax = NMAX};
}

bool detects(const Figures& f, std::int32_t tau) {
  if (tau == STEADY) return f.mean > 0.0;
  return f.mean > 0.0 && 1.0 - f.pfalse >= 1.0 / NTRIAL;
}

double arl0(double lambda, double L, int nodes, const Worked& worked, const Kind& kind) {
  const double deltas[] = {0.0};
  const std::int32_t taus[] = {0};
  return computed(model(kind, lambda, L, nodes), deltas, taus, worked).front().fig.mean;
}

namespace {

struct Root {
  double L;
  double slope;  // of log ARL in L at the root
};

// Half the nodes already give the ARL to about 1e-9 where they are half of
// what the L needs (and take a quarter of the time or less): the search
// for L runs on them, and Newton steps on the full nodes settle the rest.
// Fewer nodes than that fail fast: at 0.4 of them the ARL can be off by
// half, even 0, and no longer rise with L.
int coarsenodes(int nodes) { return std::max(16, nodes / 2); }
int coarsenodes(const Kind& kind, double lambda, double L) {
  return coarsenodes(nodesfor(model(kind, lambda, L)));
}

// The L with log ARL(L) = log target on the coarse nodes, by secant steps
// kept inside a bracket [lo, hi], f(lo) < 0 < f(hi): the ARL is 1 at L = 0,
// rises with L, and reaches the largest target below 1.003 times the
// Shewhart chart's L (the cut at NMAX lowers every ARL). Each ARL is taken
// on the coarse nodes of its own L: nodes chosen once, for a guess far
// below the root, would be too few for the L the search goes on to. A
// one-sided chart whose limit does not clear its barrier signals at once,
// with an ARL of 1.
Root solveL(double lambda, double target, double guess, int& count, const Worked& worked,
            const Kind& kind) {
  const double goal = std::log(target);
  const auto f = [&](double L) {
    ++count;
    if (!computable(model(kind, lambda, L))) return -goal;
    return std::log(arl0(lambda, L, coarsenodes(kind, lambda, L), worked, kind)) - goal;
  };
  double lo = 0.0, hi = widestL(target);
  double x0 = std::clamp(guess, 1e-3 * hi, hi), f0 = f(x0);
  (f0 < 0.0 ? lo : hi) = x0;
  double x1 = f0 > 0.0 ? 0.98 * x0 : std::min(1.02 * x0, 0.5 * (x0 + hi)), f1 = f(x1);
  double slope = (f1 - f0) / (x1 - x0);
  for (int i = 0; i < 60 && std::fabs(f1) > 1e-12; ++i) {
    (f1 < 0.0 ? lo : hi) = x1;
    double x2 = f1 != f0 ? x1 - f1 * (x1 - x0) / (f1 - f0) : NAN;
    if (!(x2 > lo && x2 < hi)) x2 = 0.5 * (lo + hi);
    // Near the root f is all rounding: the slope is kept from a step long
    // enough to show it to four digits or more.
    if (std::fabs(f1 - f0) > 1e-8) slope = (f1 - f0) / (x1 - x0);
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = f(x1);
    if (std::fabs(x1 - x0) < 1e-14 * x1) break;
  }
  return {x1, slope};
}

}  // namespace

double criticalL(double lambda, double target, int* evaluations, const Worked& worked,
                 const Kind& kind) {
  return criticalLfrom(lambda, target, guessL(lambda, target, kind), evaluations, worked, kind);
}

double criticalLfrom(double lambda, double target, double guess, int* evaluations,
                     const Worked& worked, const Kind& kind) {
  int count = 0;
  const Root coarse = solveL(lambda, target, guess, count, worked, kind);
  double L = coarse.L;
  // Newton steps with the coarse slope, on the nodes of the L reached: one
  // leaves an error of the order of the square of the coarse one; more are
  // taken only while the ARL misses by more than that leaves.
  for (int i = 0; i < 8 && coarse.slope > 0.0; ++i) {
    ++count;
    const double f = std::log(arl0(lambda, L, 0, worked, kind)) - std::log(target);
    L -= f / coarse.slope;
    if (!(std::fabs(f) > 1e-7)) break;
  }
  if (evaluations != nullptr) *evaluations = count;
  return L;
}

namespace {

// L / shewhartL(A) as criticalL finds it, on a grid of lambda and target:
// bilinear in log lambda and log log A, it gives the L of the lambdas and
// targets between to within about 2 %.
constexpr double GUESSLAMBDA[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0};
constexpr double GUESSARL0[] = {1.0001, 1.01,  1.1,   1.5,    2.0,    5.0,     10.0,   20.0,
                                50.0,   100.0, 500.0, 2000.0, 5000.0, 10000.0, 20000.0};
// By target, then by lambda.
constexpr double GUESSRATIO[std::size(GUESSARL0)][std::size(GUESSLAMBDA)] = {
    {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},  // 1.0001
    {0.9959, 0.9959, 0.9959, 0.9959, 0.9960, 0.9962, 0.9966, 0.9972, 0.9988, 1.0000},  // 1.01
    {0.9603, 0.9604, 0.9606, 0.9609, 0.9617, 0.9638, 0.9673, 0.9737, 0.9892, 1.0000},  // 1.1
    {0.8401, 0.8405, 0.8417, 0.8437, 0.8477, 0.8586, 0.8747, 0.9023, 0.9617, 1.0000},  // 1.5
    {0.7547, 0.7556, 0.7583, 0.7624, 0.7700, 0.7895, 0.8164, 0.8595, 0.9466, 1.0000},  // 2
    {0.6032, 0.6082, 0.6191, 0.6325, 0.6529, 0.6962, 0.7473, 0.8190, 0.9394, 1.0000},  // 5
    {0.5473, 0.5565, 0.5750, 0.5959, 0.6259, 0.6853, 0.7504, 0.8334, 0.9510, 1.0000},  // 10
    {0.5154, 0.5292, 0.5554, 0.5841, 0.6236, 0.6984, 0.7741, 0.8609, 0.9643, 1.0000},  // 20
    {0.4953, 0.5154, 0.5527, 0.5923, 0.6449, 0.7369, 0.8188, 0.8993, 0.9781, 1.0000},  // 50
    {0.4915, 0.5170, 0.5637, 0.6121, 0.6740, 0.7738, 0.8532, 0.9235, 0.9852, 1.0000},  // 100
    {0.5117, 0.5523, 0.6230, 0.6889, 0.7612, 0.8540, 0.9138, 0.9597, 0.9940, 1.0000},  // 500
    {0.5581, 0.6127, 0.6972, 0.7641, 0.8277, 0.9004, 0.9439, 0.9757, 0.9972, 1.0000},  // 2000
    {0.6011, 0.6614, 0.7450, 0.8054, 0.8601, 0.9208, 0.9566, 0.9821, 0.9983, 1.0000},  // 5000
    {0.6375, 0.6980, 0.7764, 0.8308, 0.8792, 0.9326, 0.9638, 0.9856, 0.9988, 1.0000},  // 10000
    {0.6792, 0.7357, 0.8065, 0.8548, 0.8976, 0.9446, 0.9719, 0.9907, 1.0015, 1.0023},  // 20000
};

// Where x lies among the rising values of `at`: the index of the interval
// and the share of the way through it, held to the ends.
std::pair<std::size_t, double> among(std::span<const double> at, double x,
                                     double (*scale)(double)) {
  std::size_t i = 0;
  while (i + 2 < at.size() && x > at[i + 1]) ++i;
  const double a = scale(at[i]), b = scale(at[i + 1]);
  return {i, std::clamp((scale(x) - a) / (b - a), 0.0, 1.0)};
}

double loglog(double x) { return std::log(std::log(x)); }
double logof(double x) { return std::log(x); }

}  // namespace

double guessL(double lambda, double target, const Kind& kind) {
  if (onesided(kind))
    return guessL(lambda, std::min(2.0 * target, GUESSARL0[std::size(GUESSARL0) - 1]));
  const auto [i, u] = among(GUESSLAMBDA, lambda, logof);
  const auto [j, w] = among(GUESSARL0, target, loglog);
  const auto r = [i = i, j = j](std::size_t a, std::size_t b) { return GUESSRATIO[j + b][i + a]; };
  const double ratio =
      (1.0 - u) * ((1.0 - w) * r(0, 0) + w * r(0, 1)) + u * ((1.0 - w) * r(1, 0) + w * r(1, 1));
  return ratio * shewhartL(target);
}

double widestL(double target) { return 1.1 * shewhartL(target); }

double typedL(double L) {
  double v = 0.0;
  text::parsenumber(text::fixed(L, 4), v);
  return v;
}

double tendecimals(double v) {
  if (!(std::fabs(v) < 1e6)) return v;
  double r = 0.0;
  text::parsenumber(text::fixed(v, 10), r);
  return r + 0.0;  // no negative zero
}

const Figures& Design::figures(std::size_t s, std::int32_t tau) const {
  const auto t = std::find(taus.begin(), taus.end(), tau);
  return at[s][static_cast<std::size_t>(t - taus.begin())];
}

std::vector<std::int32_t> changepoints(std::span<const std::int32_t> taus) {
  std::vector<std::int32_t> points;
  for (std::int32_t t : taus)
    if (std::find(points.begin(), points.end(), t) == points.end()) points.push_back(t);
  if (std::find(points.begin(), points.end(), 0) == points.end()) points.push_back(0);
  return points;
}

Design designat(double lambda, double Lexact, std::span<const double> shifts,
                std::span<const std::int32_t> taus, const Worked& worked, const Kind& kind,
                bool typed) {
  Design d;
  d.kind = kind;
  d.lambda = lambda;
  d.Lexact = Lexact;
  d.L = typed ? typedL(Lexact) : Lexact;
  std::vector<double> deltas{0.0};
  deltas.insert(deltas.end(), shifts.begin(), shifts.end());
  d.taus = changepoints(taus);
  const std::vector<CellFigures> cells = computed(model(kind, lambda, d.L), deltas, d.taus, worked);
  const std::size_t nt = d.taus.size();
  // Cells come delta-major, in the order of the change points.
  const std::size_t zero =
      static_cast<std::size_t>(std::find(d.taus.begin(), d.taus.end(), 0) - d.taus.begin());
  d.incontrol = cells[zero].fig;
  for (std::size_t s = 0; s < shifts.size(); ++s) {
    d.at.emplace_back();
    for (std::size_t t = 0; t < nt; ++t) d.at.back().push_back(cells[(s + 1) * nt + t].fig);
  }
  return d;
}

Design design(double lambda, double target, std::span<const double> shifts,
              std::span<const std::int32_t> taus, const Worked& worked, const Kind& kind) {
  return designat(lambda, criticalL(lambda, target, nullptr, worked, kind), shifts, taus, worked,
                  kind);
}

Design design(double lambda, double target, std::span<const double> shifts, std::int32_t tau,
              const Worked& worked, const Kind& kind) {
  const std::int32_t taus[] = {tau};
  return design(lambda, target, shifts, taus, worked, kind);
}

double delayat(double lambda, double target, double shift, std::int32_t tau, const Worked& worked,
               const Kind& kind) {
  int count = 0;
  const double L = solveL(lambda, target, guessL(lambda, target, kind), count, worked, kind).L;
  const double deltas[] = {shift};
  const std::int32_t taus[] = {tau};
  const Figures f =
      computed(model(kind, lambda, L, coarsenodes(kind, lambda, L)), deltas, taus, worked)
          .front()
          .fig;
  return detects(f, tau) ? f.mean : 0.0;
}

namespace {

// The charts the search looks at: on a grid even in log lambda (where the
// delay's minimum is about as wide at small lambda as at large), the
// golden sections, and the walk at the L printed.
constexpr int SEARCHGRID = 13;

std::vector<double> searchgrid(double lo3, double hi3) {
  std::vector<double> grid;
  for (int k = 0; k < SEARCHGRID; ++k)
    grid.push_back(k == SEARCHGRID - 1 ? hi3 : lo3 * std::pow(hi3 / lo3, k / (SEARCHGRID - 1.0)));
  return grid;
}

// The ends of [from, to] to 3 decimals, inside it.
std::pair<double, double> ends3(double from, double to) {
  return {std::max(MINLAMBDA, std::ceil(from * 1000.0 - 1e-9) / 1000.0),
          std::floor(to * 1000.0 + 1e-9) / 1000.0};
}

}  // namespace

Best bestlambda(double target, double shift, std::int32_t tau, double from, double to,
                const std::function<void(double)>& each, const Worked& worked, const Kind& kind) {
  // The search's own delays (on half the nodes, L before rounding), and
  // those of the charts as printed; infinite where the chart does not detect.
  std::map<double, double> seen;
  const auto g = [&](double lambda) {
    const auto it = seen.find(lambda);
    if (it != seen.end()) return it->second;
    if (each) each(lambda);
    const double d = delayat(lambda, target, shift, tau, worked, kind);
    return seen[lambda] = d > 0.0 ? d : INFINITY;
  };
  struct Printed {
    double Lexact, delay;
  };
  std::map<double, Printed> printed;
  const auto gp = [&](double lambda) {
    const auto it = printed.find(lambda);
    if (it != printed.end()) return it->second;
    if (each) each(lambda);
    const double Lexact = criticalL(lambda, target, nullptr, worked, kind);
    const double deltas[] = {shift};
    const std::int32_t taus[] = {tau};
    const Figures f =
        computed(model(kind, lambda, typedL(Lexact)), deltas, taus, worked).front().fig;
    return printed[lambda] = Printed{Lexact, detects(f, tau) ? f.mean : INFINITY};
  };
  const auto outcome = [&](double lambda, bool edge) {
    const Printed p = gp(lambda);
    return Best{lambda, p.Lexact, std::isfinite(p.delay), edge};
  };

  const auto [lo3, hi3] = ends3(from, to);
  if (!(lo3 < hi3)) {
    // Fewer than two lambdas of 3 decimals: the faster end of the range
    // (or the one lambda of 3 decimals within it).
    double at = from;
    for (double lambda : {lo3, to})
      if (lambda >= from && lambda <= to && gp(lambda).delay < gp(at).delay) at = lambda;
    return outcome(at, from < to && (at == from || at == to));
  }

  // From the large lambdas, which cost least, down to where the delay has
  // risen twice in a row past the best: the minimum is then behind. The
  // charts that cannot detect come at large lambda, where the run length
  // is short-tailed; the count starts once one can.
  const std::vector<double> grid = searchgrid(lo3, hi3);
  std::size_t best = grid.size() - 1;
  int worse = 0;
  for (std::size_t k = grid.size() - 1; k-- > 0 && worse < 2;) {
    if (g(grid[k]) < g(grid[best])) {
      best = k;
      worse = 0;
    } else if (std::isfinite(g(grid[best]))) {
      ++worse;
    }
  }
  if (!std::isfinite(g(grid[best]))) return Best{};
  double a = grid[best == 0 ? 0 : best - 1], b = grid[std::min(best + 1, grid.size() - 1)];

  // Golden sections down to a width below the 3 decimals printed.
  const double r = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - r * (b - a), d = a + r * (b - a);
  double gc = g(c), gd = g(d);
  while (b - a > 4e-4) {
    if (gc < gd) {
      b = d;
      d = c;
      gd = gc;
      c = b - r * (b - a);
      gc = g(c);
    } else {
      a = c;
      c = d;
      gc = gd;
      d = a + r * (b - a);
      gd = g(d);
    }
  }
  // Whichever neighbour at 0.001 is faster as printed, until neither is.
  double at = std::clamp(round3(0.5 * (a + b)), lo3, hi3);
  for (int i = 0; i < 1000; ++i) {
    const double down = round3(at - 0.001), up = round3(at + 0.001);
    if (down >= lo3 && gp(down).delay < gp(at).delay) {
      at = down;
    } else if (up <= hi3 && gp(up).delay < gp(at).delay) {
      at = up;
    } else {
      break;
    }
  }
  return outcome(at, at == lo3 || at == hi3);
}

std::vector<Design> designs(const Request& q, const Hooks& hooks) {
  std::vector<Design> rows;
  const auto done = [&](Design d) {
    rows.push_back(std::move(d));
    if (hooks.row) hooks.row(rows.back(), rows.size() - 1);
  };
  for (const GivenChart& c : q.charts)
    for (const Kind& kind : q.kinds)
      done(designat(c.lambda, c.L, q.shifts, q.taus, hooks.worked, kind, false));
  if (!q.charts.empty()) return rows;
  for (double lambda : q.lambdas)
    for (const Kind& kind : q.kinds)
      done(design(lambda, q.target, q.shifts, q.taus, hooks.worked, kind));
  if (q.shifts.empty()) return rows;
  const std::size_t listed = rows.size();
  for (const Kind& kind : q.kinds) {
    const Best best = bestlambda(q.target, q.shifts.front(), q.taus.front(), q.from, q.to,
                                 hooks.each, hooks.worked, kind);
    if (!best.found) continue;
    const auto same = std::find_if(
        rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(listed),
        [&](const Design& r) { return r.lambda == best.lambda && r.kind.limits == kind.limits; });
    rows.push_back(same != rows.begin() + static_cast<std::ptrdiff_t>(listed)
                       ? *same
                       : designat(best.lambda, best.Lexact, q.shifts, q.taus, hooks.worked, kind));
    rows.back().best = true;
    rows.back().edge = best.edge;
  }
  return rows;
}

namespace {

// The cost model: the charts the design computes, each priced by
// runlengthwork at the L that guessL gives. The search for L takes five to
// seven ARLs on the coarse nodes and one on the full ones.
constexpr double COARSEEVALS = 6.0, FULLEVALS = 1.0;

double incontrolwork(const Kind& kind, double lambda, double L, int nodes) {
  const std::int32_t taus[] = {0};
  return runlengthwork(model(kind, lambda, L, nodes), 1, taus);
}

// The L of a chart on the full nodes (criticalL), or on the coarse ones
// alone (the search's), with the work of the cells asked for.
double chartwork(const Kind& kind, double lambda, double target, bool full, std::size_t ndeltas,
                 std::span<const std::int32_t> taus) {
  const double L = guessL(lambda, target, kind);
  const int nodes = nodesfor(model(kind, lambda, L)), coarse = coarsenodes(nodes);
  double units = COARSEEVALS * incontrolwork(kind, lambda, L, coarse);
  if (full) units += FULLEVALS * incontrolwork(kind, lambda, L, nodes);
  return units + runlengthwork(model(kind, lambda, L, full ? nodes : coarse), ndeltas, taus);
}

// Where the search is expected to end: a fit of the best lambdas found
// after step 50 for shifts from 0.5 to 5 and targets from 100 to 20000
// (within 1.25 of them), the same after later change points and in the
// steady state. Where the limits are still narrow at the change point
// (lambda tau below 1) the smallest lambda wins, as it does for a change
// at step 0.
double expectedbest(double target, double shift, std::int32_t tau, double lo3, double hi3) {
  const double d = std::fabs(shift), a = std::log(target / 500.0);
  const double power = d < 1.0 ? 1.45 + 0.12 * a : 1.5;
  const double best = std::exp(std::log(0.134) - 0.17 * a + power * std::log(d));
  return tau != STEADY && best * tau < 1.0 ? lo3 : std::clamp(best, lo3, hi3);
}

// Whether no chart is expected to detect the shift after tau: the in-control
// run length has a tail about as long as its mean, so that beyond 1.2 times
// log(NTRIAL) means fewer than one sequence in a run reaches tau. The
// steady state is that of the sequences still running.
bool nonedetect(double target, std::int32_t tau) {
  return tau != STEADY && tau > 1.2 * std::log(static_cast<double>(NTRIAL)) * target;
}

// The charts bestlambda looks at, priced: the grid from the top down to two
// points past the best, the golden sections at the best, and the walk at
// the L printed (three charts or four).
double searchwork(const Kind& kind, double target, double shift, std::int32_t tau, double from,
                  double to) {
  const std::int32_t taus[] = {tau};
  const auto g = [&](double lambda) { return chartwork(kind, lambda, target, false, 1, taus); };
  const auto gp = [&](double lambda) { return chartwork(kind, lambda, target, true, 1, taus); };
  const auto [lo3, hi3] = ends3(from, to);
  if (!(lo3 < hi3)) {
    double units = gp(from);
    if (lo3 > from && lo3 < to) units += gp(lo3);
    return to > from ? units + gp(to) : units;
  }
  const std::vector<double> grid = searchgrid(lo3, hi3);
  if (nonedetect(target, tau)) {
    double units = 0.0;
    for (double lambda : grid) units += g(lambda);
    return units;
  }
  const double best = expectedbest(target, shift, tau, lo3, hi3);
  std::size_t k = 0;
  while (k + 1 < grid.size() && grid[k + 1] <= best) ++k;
  double units = 0.0;
  for (std::size_t i = k < 2 ? 0 : k - 2; i < grid.size(); ++i) units += g(grid[i]);
  const double width = grid[std::min(k + 1, grid.size() - 1)] - grid[k == 0 ? 0 : k - 1];
  const double sections = 2.0 + std::ceil(std::log(width / 4e-4) / std::log(1.618034));
  return units + sections * g(best) + 3.5 * gp(best);
}

}  // namespace

double estimatedwork(const Request& q) {
  const std::vector<std::int32_t> taus = changepoints(q.taus);
  const std::size_t ndeltas = 1 + q.shifts.size();
  double units = 0.0;
  for (const Kind& kind : q.kinds) {
    // A chart evaluated is computed once, on the nodes of its L.
    for (const GivenChart& c : q.charts)
      units += runlengthwork(model(kind, c.lambda, c.L), ndeltas, taus);
    if (!q.charts.empty()) continue;
    for (double lambda : q.lambdas) units += chartwork(kind, lambda, q.target, true, ndeltas, taus);
    if (q.shifts.empty()) continue;
    const std::int32_t tau = q.taus.front();
    units += searchwork(kind, q.target, q.shifts.front(), tau, q.from, q.to);
    if (nonedetect(q.target, tau)) continue;
    // The best chart's row: its L is the search's.
    const auto [lo3, hi3] = ends3(q.from, q.to);
    const double best =
        lo3 < hi3 ? expectedbest(q.target, q.shifts.front(), tau, lo3, hi3) : q.from;
    units += runlengthwork(model(kind, best, guessL(best, q.target, kind)), ndeltas, taus);
  }
  return units;
}

double estimatedseconds(const Request& q) { return runlengthseconds(estimatedwork(q)); }

}  // namespace ewma::search
