#include "design/design.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <ostream>
#include <string_view>

#include "io/fields.h"

namespace ewma::design {

namespace {

constexpr std::string_view PROG = "ewma-arl-design: ";
constexpr std::string_view VERSION = "ewma-arl-design 1.0.0\n";
constexpr std::string_view USAGE =
    "usage: ewma-arl-design --arl0 A [--lambda LIST | FROM:TO:STEP | FROM:TO] [--shift D]...\n"
    "                       [--tau T] [--csv] [--max-seconds S]\n"
    "       ewma-arl-design --help | --version\n";
constexpr std::string_view HELP =
    "L for a target in-control ARL, for each lambda of a list, with the run length's\n"
    "mean, SD and 10/50/90 % quantiles, in control and at each shift D for a change\n"
    "after step T and at step 0; with a shift, the lambda that detects the first\n"
    "shift fastest after step T, searched over the whole range.\n"
    "\n"
    "  --arl0 A          the in-control ARL the chart is to have (1 < A <= 20000)\n"
    "  --lambda LIST     lambdas of the table: a comma list (0.05,0.1), a range\n"
    "                    FROM:TO:STEP, or FROM:TO (the default ones within it);\n"
    "                    the best lambda is searched from the smallest to the largest\n"
    "                    (default: 0.05,0.075,0.1,0.15,0.2,0.25,0.3,0.4,0.5,0.75,1,\n"
    "                    searched from 0.02 to 1)\n"
    "  --shift D         a shift of the mean in standard deviations; repeat it or give\n"
    "                    a comma list; the best lambda is for the first\n"
    "  --tau T           the change point the delays and the best lambda are judged at\n"
    "                    (default 50; the delays at 0 are shown too)\n"
    "  --csv             the table as CSV, one row per lambda and the best on its own\n"
    "  --max-seconds S   refuse a computation expected to take longer (default 60)\n"
    "  --help, --version\n";

constexpr double DEFAULTLAMBDAS[] = {0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1.0};
constexpr double SEARCHFROM = 0.02, SEARCHTO = 1.0;

// Time per unit of work() on one core, measured on the benchmark machine
// and rounded up.
constexpr double SECONDSPERUNIT = 0.8e-9;
// ARLs computed per chart: the search for L, and the figures of its table row.
constexpr double EVALSPERCHART = 9.0;
// Charts tried by the search: its grid and the refinement after it.
constexpr int SEARCHGRID = 13;
constexpr double SEARCHCHARTS = 32.0;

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

// The L of the Shewhart chart with this ARL: an upper end for every lambda,
// since the exact limits' narrow start lowers the ARL of any chart below 1.
double shewhartL(double target) { return normalquantile(1.0 - 0.5 / target); }

// The work of one in-control ARL of a chart with limit L, as the computation
// does it: the steps carried until the limits settle, each of nodes^2, and
// the 17 squarings of the constant kernel for the rest, each of nodes^3.
double work(double lambda, double L, std::int32_t tau) {
  const double n = nodesfor(Model{.lambda = lambda, .L = L});
  double settle = 1.0;
  if (lambda < 1.0)
    settle = std::min<double>(NMAX, std::ceil(54.0 * std::log(2.0) / (-2.0 * std::log1p(-lambda))));
  // Matrices beyond the processor's nearer caches cost more per entry.
  const double cache = 1.0 + n * n * 8.0 / 262144.0;
  return (std::max<double>(settle, tau) * n * n + 17.0 * n * n * n) * cache;
}

Model model(double lambda, double L, int nodes = 0) {
  return Model{.lambda = lambda, .L = L, .nodes = nodes, .nmax = NMAX};
}

double round3(double x) { return std::round(x * 1000.0) / 1000.0; }

bool parsenumber(std::string_view text, double& v) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a);
}

// v with d decimals, correctly rounded, without padding.
std::string fixed(double v, int d) { return trimmed(fixedfield(v, 60, d)); }

// A lambda with as few decimals as show it exactly, at least 3.
std::string lambdatext(double v) {
  for (int d = 3; d < 10; ++d) {
    const std::string s = fixed(v, d);
    double back = 0.0;
    if (parsenumber(s, back) && back == v) return s;
  }
  return fixed(v, 10);
}

// Ten significant digits for the CSV.
std::string csvnum(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// A text right-aligned in w columns after one blank, so that neighbouring
// columns never touch, however long a value is.
std::string col(const std::string& s, int w) {
  const std::size_t width = static_cast<std::size_t>(std::max(w, 0));
  std::string out(1 + (s.size() < width ? width - s.size() : 0), ' ');
  return out.append(s);
}

struct Options {
  double target = NAN;
  std::vector<double> lambdas;
  double from = SEARCHFROM, to = SEARCHTO;
  std::vector<double> shifts;
  std::int32_t tau = 50;
  bool csv = false;
  double maxseconds = DEFAULTSECONDS;
};

// Parses a --lambda value into the table's lambdas and the search range;
// returns the problem, or "" when it is good.
std::string parselambdas(std::string_view text, Options& o) {
  const auto inrange = [](double v) { return v > 0.0 && v <= 1.0; };
  const auto bad = [&text](std::string_view why) {
    return "--lambda " + std::string(text) + ": " + std::string(why);
  };
  o.lambdas.clear();
  if (text.find(':') != std::string_view::npos) {
    std::vector<double> parts;
    std::string_view rest = text;
    for (;;) {
      const std::size_t colon = rest.find(':');
      double v = 0.0;
      if (!parsenumber(rest.substr(0, colon), v)) return bad("not a range FROM:TO or FROM:TO:STEP");
      parts.push_back(v);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (parts.size() > 3) return bad("not a range FROM:TO or FROM:TO:STEP");
    const double from = parts[0], to = parts[1];
    if (!inrange(from) || !inrange(to)) return bad("lambda must lie in 0 < lambda <= 1");
    if (from > to) return bad("FROM is above TO");
    o.from = from;
    o.to = to;
    if (parts.size() == 3) {
      const double step = parts[2];
      if (!(step > 0.0) || !std::isfinite(step)) return bad("STEP must be positive");
      if ((to - from) / step > 1000.0) return bad("more than 1000 lambdas");
      for (int k = 0;; ++k) {
        // The value as typed would be: 0.05 + 2 * 0.05 is 0.15, not the
        // double next to it.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.12g", from + k * step);
        double v = 0.0;
        parsenumber(buf, v);
        if (v > to) break;
        o.lambdas.push_back(v);
      }
    } else {
      o.lambdas.push_back(from);
      for (double v : DEFAULTLAMBDAS)
        if (v > from && v < to) o.lambdas.push_back(v);
      if (to > from) o.lambdas.push_back(to);
    }
    return "";
  }
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double v = 0.0;
    if (!parsenumber(item, v)) return bad("\"" + std::string(item) + "\" is not a number");
    if (!inrange(v)) return bad("lambda must lie in 0 < lambda <= 1");
    o.lambdas.push_back(v);
    if (o.lambdas.size() > 1000) return bad("more than 1000 lambdas");
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  o.from = *std::min_element(o.lambdas.begin(), o.lambdas.end());
  o.to = *std::max_element(o.lambdas.begin(), o.lambdas.end());
  return "";
}

std::string parseshifts(std::string_view text, Options& o) {
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double v = 0.0;
    if (!parsenumber(item, v))
      return "--shift " + std::string(text) + ": \"" + std::string(item) + "\" is not a number";
    if (!std::isfinite(v)) return "--shift " + std::string(text) + ": the shift must be finite";
    o.shifts.push_back(v);
    if (o.shifts.size() > 100) return "--shift: more than 100 shifts";
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return "";
}

// The arguments into `o`; returns the problem, or "" when they are good.
// `info` becomes "help" or "version" when one of those was asked for.
std::string parseargs(const std::vector<std::string>& args, Options& o, std::string& info) {
  bool lambdagiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i], value;
    bool hasvalue = false;
    if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasvalue = true;
    }
    const auto take = [&]() -> bool {
      if (hasvalue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      info = "help";
      return "";
    }
    if (a == "--version") {
      info = "version";
      return "";
    }
    if (a == "--csv") {
      o.csv = true;
      continue;
    }
    const bool known =
        a == "--arl0" || a == "--lambda" || a == "--shift" || a == "--tau" || a == "--max-seconds";
    if (!known) {
      if (a.starts_with("-")) return "unknown option \"" + std::string(args[i]) + "\"";
      return "unexpected argument \"" + std::string(a) + "\"";
    }
    if (!take()) return std::string(a) + " needs a value";
    if (a == "--arl0") {
      double v = 0.0;
      if (!parsenumber(value, v) || !std::isfinite(v) || !(v > 1.0))
        return "--arl0 " + std::string(value) +
               ": the target in-control ARL must be a finite number greater than 1";
      if (v > MAXARL0)
        return "--arl0 " + std::string(value) +
               ": above 20000, where the cut of every run at 100000 steps sets the mean more "
               "than the chart does";
      o.target = v;
    } else if (a == "--lambda") {
      if (std::string p = parselambdas(value, o); !p.empty()) return p;
      lambdagiven = true;
    } else if (a == "--shift") {
      if (std::string p = parseshifts(value, o); !p.empty()) return p;
    } else if (a == "--tau") {
      std::int32_t t = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), t);
      if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() || t < 0 ||
          t > 10000)
        return "--tau " + std::string(value) +
               ": the change point must be a whole number from 0 "
               "to 10000";
      o.tau = t;
    } else {
      double v = 0.0;
      if (!parsenumber(value, v) || !(v > 0.0))
        return "--max-seconds " + std::string(value) + ": must be a positive number of seconds";
      o.maxseconds = v;
    }
  }
  if (std::isnan(o.target)) return "--arl0 A is required: the in-control ARL the chart is to have";
  if (!lambdagiven) o.lambdas.assign(std::begin(DEFAULTLAMBDAS), std::end(DEFAULTLAMBDAS));
  return "";
}

std::vector<std::int32_t> changepoints(std::int32_t tau) {
  return tau == 0 ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{tau, 0};
}

std::string tagged(const char* what, std::int32_t tau, double shift) {
  return std::string(what) + "_tau" + std::to_string(tau) + "_delta" + fixed(shift, 3);
}

void writecsv(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  out << "lambda,L,arl0,best,sd_tau0_delta0.000,q10_tau0_delta0.000,q50_tau0_delta0.000,"
         "q90_tau0_delta0.000";
  for (double d : o.shifts)
    for (std::int32_t t : changepoints(o.tau))
      for (const char* w : {"delay", "sd", "q10", "q50", "q90"}) out << ',' << tagged(w, t, d);
  out << '\n';
  for (const Design& r : rows) {
    const Figures& f = r.incontrol;
    out << lambdatext(r.lambda) << ',' << fixed(r.L, 4) << ',' << csvnum(f.mean) << ','
        << (r.best ? 1 : 0) << ',' << csvnum(f.sd) << ',' << f.q10 << ',' << f.q50 << ',' << f.q90;
    for (std::size_t s = 0; s < o.shifts.size(); ++s) {
      for (const Figures* g : {&r.attau[s], &r.atzero[s]}) {
        if (o.tau == 0 && g == &r.atzero[s]) continue;
        out << ',' << csvnum(g->mean) << ',' << csvnum(g->sd) << ',' << g->q10 << ',' << g->q50
            << ',' << g->q90;
      }
    }
    out << '\n';
  }
}

std::string spread(const Figures& f, int wmean) {
  return col(fixed(f.mean, 2), wmean) + col(fixed(f.sd, 2), 8) + col(std::to_string(f.q10), 6) +
         col(std::to_string(f.q50), 6) + col(std::to_string(f.q90), 6);
}

void writetable(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  const auto head = [](const Design& r) {
    return col(lambdatext(r.lambda), 6) + col(fixed(r.L, 4), 7);
  };
  out << "In control, target ARL " << trimmed(fixedfield(o.target, 40, 2))
      << ": L and the run length (start at step 0)\n";
  out << " lambda       L     ARL0       SD    q10    q50    q90\n";
  for (const Design& r : rows) {
    out << head(r) << spread(r.incontrol, 8);
    if (r.best) out << "  best for shift " << fixed(o.shifts.front(), 3) << " after step " << o.tau;
    out << '\n';
  }
  for (std::size_t s = 0; s < o.shifts.size(); ++s) {
    out << "\nShift " << fixed(o.shifts[s], 3)
        << ": the delay of a detection after a change at step " << o.tau;
    if (o.tau != 0) out << " | at step 0";
    out << "\n lambda       L    delay       SD    q10    q50    q90";
    if (o.tau != 0) out << " |  delay       SD    q10    q50    q90";
    out << '\n';
    for (const Design& r : rows) {
      out << head(r) << spread(r.attau[s], 8);
      if (o.tau != 0) out << " |" << spread(r.atzero[s], 6);
      if (r.best && s == 0) out << "  <- best";
      out << '\n';
    }
  }
}

}  // namespace

double arl0(double lambda, double L, int nodes) {
  return runlength(model(lambda, L, nodes), 0.0, 0).mean;
}

namespace {

struct Root {
  double L;
  double slope;  // of log ARL in L at the root
};

// The L with log ARL(L) = log target for the nodes given, by secant steps
// kept inside a bracket [lo, hi], f(lo) < 0 < f(hi): the ARL is 1 at L = 0
// and rises with L.
Root solveL(double lambda, double target, int nodes, double guess, int& count) {
  const double goal = std::log(target);
  const auto f = [&](double L) {
    ++count;
    return std::log(arl0(lambda, L, nodes)) - goal;
  };
  double lo = 0.0, hi = INFINITY;
  double x0 = guess, f0 = f(x0);
  (f0 < 0.0 ? lo : hi) = x0;
  double x1 = f0 > 0.0 ? 0.98 * guess : 1.02 * guess, f1 = f(x1);
  double slope = (f1 - f0) / (x1 - x0);
  for (int i = 0; i < 100 && std::fabs(f1) > 1e-12; ++i) {
    (f1 < 0.0 ? lo : hi) = x1;
    double x2 = f1 != f0 ? x1 - f1 * (x1 - x0) / (f1 - f0) : NAN;
    if (!(x2 > lo && x2 < hi)) x2 = std::isinf(hi) ? 2.0 * x1 : 0.5 * (lo + hi);
    if (f1 != f0) slope = (f1 - f0) / (x1 - x0);
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = f(x1);
    if (std::fabs(x1 - x0) < 1e-14 * x1) break;
  }
  return {x1, slope};
}

// Half the nodes already give the ARL to about 1e-9 (and take a quarter of
// the time): the search runs on them, and one secant step on the full nodes,
// with the slope found, settles the rest.
int coarsenodes(int nodes) { return std::max(16, nodes / 2); }

// Where the search for L starts: the Shewhart chart's L, lowered as the
// narrow early limits of a small lambda need, as found for ARLs near 500.
double guessL(double lambda, double target) {
  const double ln = std::log(lambda);
  return shewhartL(target) * std::max(0.5, 1.0 - 0.0156 * ln * ln);
}

// The L of the search for the best lambda: on the coarse nodes alone.
double searchL(double lambda, double target, int& nodes) {
  const double guess = guessL(lambda, target);
  nodes = coarsenodes(nodesfor(model(lambda, guess)));
  int count = 0;
  return solveL(lambda, target, nodes, guess, count).L;
}

}  // namespace

double criticalL(double lambda, double target, int* evaluations) {
  const double guess = guessL(lambda, target);
  const int nodes = nodesfor(model(lambda, guess));
  int count = 0;
  const Root coarse = solveL(lambda, target, coarsenodes(nodes), guess, count);
  ++count;
  const double f = std::log(arl0(lambda, coarse.L, nodes)) - std::log(target);
  if (evaluations != nullptr) *evaluations = count;
  return coarse.slope > 0.0 ? coarse.L - f / coarse.slope : coarse.L;
}

double typedL(double L) {
  double v = 0.0;
  parsenumber(fixed(L, 4), v);
  return v;
}

Design design(double lambda, double target, std::span<const double> shifts, std::int32_t tau) {
  Design d;
  d.lambda = lambda;
  d.Lexact = criticalL(lambda, target);
  d.L = typedL(d.Lexact);
  std::vector<double> deltas{0.0};
  deltas.insert(deltas.end(), shifts.begin(), shifts.end());
  const std::vector<std::int32_t> taus = changepoints(tau);
  const std::vector<CellFigures> cells = runlengths(model(lambda, d.L), deltas, taus);
  const std::size_t nt = taus.size();
  // Cells come delta-major; the change point at 0 is the last of each delta.
  d.incontrol = cells[nt - 1].fig;
  for (std::size_t s = 0; s < shifts.size(); ++s) {
    d.attau.push_back(cells[(s + 1) * nt].fig);
    d.atzero.push_back(cells[(s + 1) * nt + nt - 1].fig);
  }
  return d;
}

double delayat(double lambda, double target, double shift, std::int32_t tau) {
  int nodes = 0;
  const double L = searchL(lambda, target, nodes);
  return runlength(model(lambda, L, nodes), shift, tau).mean;
}

double bestlambda(double target, double shift, std::int32_t tau, double from, double to,
                  const std::function<void(double)>& each) {
  std::map<double, double> seen;
  const auto g = [&](double lambda) {
    const auto it = seen.find(lambda);
    if (it != seen.end()) return it->second;
    if (each) each(lambda);
    return seen[lambda] = delayat(lambda, target, shift, tau);
  };
  const double lo3 = std::max(0.001, std::ceil(from * 1000.0 - 1e-9) / 1000.0);
  const double hi3 = std::floor(to * 1000.0 + 1e-9) / 1000.0;
  if (!(lo3 < hi3)) return from;

  // On a grid even in log lambda, where the delay's minimum is about as wide
  // at small lambda as at large.
  std::vector<double> grid;
  for (int k = 0; k < SEARCHGRID; ++k)
    grid.push_back(k == SEARCHGRID - 1 ? hi3 : lo3 * std::pow(hi3 / lo3, k / (SEARCHGRID - 1.0)));
  // From the large lambdas, which cost least, down to where the delay has
  // risen twice in a row past the best: the minimum is then behind.
  std::size_t best = grid.size() - 1;
  int worse = 0;
  for (std::size_t k = grid.size() - 1; k-- > 0 && worse < 2;) {
    if (g(grid[k]) < g(grid[best])) {
      best = k;
      worse = 0;
    } else {
      ++worse;
    }
  }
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
  double at = std::clamp(round3(0.5 * (a + b)), lo3, hi3);
  // Whichever neighbour at 0.001 is faster, until neither is.
  for (int i = 0; i < 1000; ++i) {
    const double down = round3(at - 0.001), up = round3(at + 0.001);
    if (down >= lo3 && g(down) < g(at)) {
      at = down;
    } else if (up <= hi3 && g(up) < g(at)) {
      at = up;
    } else {
      break;
    }
  }
  return at;
}

double estimatedseconds(double target, std::span<const double> lambdas, std::size_t nshift,
                        std::int32_t tau, bool search, double from, double to) {
  const double L = shewhartL(target);
  double units = 0.0;
  for (double lambda : lambdas)
    units += (EVALSPERCHART + 2.0 * static_cast<double>(nshift)) * work(lambda, L, tau);
  if (search && from < to) {
    const double lo = std::max(from, 0.001);
    double grid = 0.0;
    for (int k = 0; k < SEARCHGRID; ++k)
      grid += work(lo * std::pow(to / lo, k / (SEARCHGRID - 1.0)), L, tau);
    units += grid / SEARCHGRID * SEARCHCHARTS * EVALSPERCHART;
  }
  return units * SECONDSPERUNIT;
}

int designmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string info;
  const std::string problem = parseargs(args, o, info);
  if (info == "help") {
    out << USAGE << '\n' << HELP;
  } else if (info == "version") {
    out << VERSION;
  } else if (!problem.empty()) {
    err << PROG << problem << " (see ewma-arl-design --help)\n";
    return UNUSABLE;
  } else {
    const bool search = !o.shifts.empty();
    const double seconds =
        estimatedseconds(o.target, o.lambdas, o.shifts.size(), o.tau, search, o.from, o.to);
    if (seconds > o.maxseconds) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f", std::ceil(seconds));
      err << PROG << "this design would take about " << buf << " s on one core, more than the "
          << csvnum(o.maxseconds) << " s allowed (smaller lambdas take longer); give --max-seconds "
          << buf << " to run it anyway\n";
      return UNUSABLE;
    }
    const bool progress = seconds > 5.0;
    if (progress) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.0f", std::ceil(seconds));
      err << PROG << "about " << buf << " s for " << o.lambdas.size()
          << (o.lambdas.size() == 1 ? " chart" : " charts")
          << (search ? " and the search for the best lambda" : "") << "\n";
    }
    std::vector<Design> rows;
    for (std::size_t i = 0; i < o.lambdas.size(); ++i) {
      rows.push_back(design(o.lambdas[i], o.target, o.shifts, o.tau));
      if (progress)
        err << PROG << "lambda " << lambdatext(o.lambdas[i]) << ", L " << fixed(rows.back().L, 4)
            << " (" << i + 1 << " of " << o.lambdas.size() << ")\n"
            << std::flush;
    }
    if (search) {
      int tried = 0;
      const double best =
          bestlambda(o.target, o.shifts.front(), o.tau, o.from, o.to, [&](double lambda) {
            if (progress && ++tried % 4 == 0)
              err << PROG << "searching: lambda " << fixed(lambda, 4) << "\n" << std::flush;
          });
      rows.push_back(design(best, o.target, o.shifts, o.tau));
      rows.back().best = true;
    }
    if (o.csv)
      writecsv(out, o, rows);
    else
      writetable(out, o, rows);
  }
  out.flush();
  if (!out) {
    err << PROG << "cannot write the table to standard output\n";
    return UNUSABLE;
  }
  return DONE;
}

}  // namespace ewma::design
