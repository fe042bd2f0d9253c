#include "check/check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <span>
#include <string_view>

#include "arl/runlength.h"
#include "check/grid.h"
#include "check/table.h"
#include "io/console.h"

namespace ewma::check {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view PROG = "ewma-arl-check: ";
constexpr std::string_view USAGE =
    "usage: ewma-arl-check [--csv] RESULTFILE\n"
    "       ewma-arl-check [--csv] --computed LAMBDA L\n";
constexpr std::string_view VERSION = "ewma-arl-check 1.0.0\n";
constexpr std::string_view HELP =
    "       ewma-arl-check --help | --version\n"
    "\n"
    "Sets every figure of an ewma-arl result file beside the run lengths computed\n"
    "for its chart and says whether the run is consistent with them (status 0, or\n"
    "1 when not; 2 for what cannot be checked). --computed prints the computed\n"
    "values of the chart LAMBDA L alone, with the spread of each cell's delay;\n"
    "--csv gives either table as comma-separated values.\n";

// The figures of every cell of the grid, in its order.
std::vector<Figures> computedgrid(double lambda, double L) {
  std::vector<double> deltas;
  for (int k = 0; k < NSHIFT; ++k) deltas.push_back(k * 0.125);
  const Model m{.lambda = lambda, .L = L, .nmax = NMAX};
  std::vector<Figures> out;
  for (const CellFigures& c : runlengths(m, deltas, TAUS)) out.push_back(c.fig);
  return out;
}

std::string chartnote(double lambda, double L) {
  return "lambda " + plainfixed(lambda, 3) + ", L " + plainfixed(L, 3) +
         ": the computed run lengths need 0 < lambda <= 1 and a positive, finite L";
}

Row computedrow(int place, const Figures& f) {
  const double count = NTRIAL * (1.0 - f.pfalse - f.pnosignal);
  Row r = {celltau(place),
          celldelta(place),
          nullptr,
          NTRIAL * f.pfalse,
          f.mean,
          count > 0.0 ? printedse(f.sd, count) : NaN,
          NaN,
          NaN,
          false};
  if (count > 0.0) {
    r.sd = f.sd;
    r.q10 = f.q10;
    r.q50 = f.q50;
    r.q90 = f.q90;
  }
  return r;
}

Row checkedrow(const ReadCell& c, const Figures& f) {
  Row r = computedrow(c.place, f);
  r.read = &c;
  const double sefalse = std::sqrt(NTRIAL * f.pfalse * (1.0 - f.pfalse));
  if (sefalse > 0.0) {
    r.zfalse = (c.nfalse - r.expected) / sefalse;
  } else if (c.nfalse != r.expected) {
    r.zfalse = c.nfalse > r.expected ? INFINITY : -INFINITY;
  }
  r.se = NaN;
  if (c.ndetect > 0.0) {
    r.se = printedse(f.sd, c.ndetect);
    r.zdelay = (c.arl - f.mean) / r.se;
  }
  r.flagged = std::fabs(r.zfalse) >= ZMAX || std::fabs(r.zdelay) >= ZMAX;
  return r;
}

// The verdict over checked rows of a chart that can signal.
Verdict judge(const std::vector<Row>& rows) {
  Verdict v;
  v.ncell = static_cast<int>(rows.size());
  double chisq = 0.0;
  for (const Row& r : rows) {
    for (const double z : {r.zfalse, r.zdelay}) {
      if (std::isnan(z)) continue;
      ++v.dof;
      chisq += z * z;
      if (std::fabs(z) > v.worst) {
        v.worst = std::fabs(z);
        v.worstrow = &r;
        v.worstdelay = z == r.zdelay;
      }
    }
    if (r.flagged) v.flagged.push_back(&r);
  }
  v.chisq = chisq;
  v.p = chisquarep(chisq, v.dof);
  v.consistent = v.flagged.empty() && v.p > PMIN;
  return v;
}

bool parsenumber(std::string_view text, double& v) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

int computedform(std::string_view ltext, std::string_view Ltext, bool csv, std::ostream& out,
                 std::ostream& err) {
  double lambda = 0.0, L = 0.0;
  for (const auto& [text, v] : {std::pair{ltext, &lambda}, {Ltext, &L}}) {
    if (!parsenumber(text, *v)) {
      err << PROG << "--computed: \"" << shown(text) << "\" is not a number\n" << USAGE;
      return UNUSABLE;
    }
  }
  std::vector<Row> rows;
  if (cannotsignal(lambda, L)) {
    for (int i = 0; i < NCELL; ++i) rows.push_back(computedrow(i, Figures{0.0, 1.0, 0.0, 0.0}));
  } else if (!computable(Model{.lambda = lambda, .L = L})) {
    err << PROG << chartnote(lambda, L) << "\n";
    return UNUSABLE;
  } else {
    const std::vector<Figures> grid = computedgrid(lambda, L);
    for (int i = 0; i < NCELL; ++i) rows.push_back(computedrow(i, grid[i]));
  }
  writetable(out, rows, false, csv);
  return CONSISTENT;
}

int fileform(const std::string& path, bool csv, std::ostream& out, std::ostream& err) {
  const std::string name = shown(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    err << PROG << name << ": no such file\n";
    return UNUSABLE;
  }
  if (std::filesystem::is_directory(path, ec)) {
    err << PROG << name << ": is a directory, not a result file\n";
    return UNUSABLE;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    err << PROG << name << ": cannot be read\n";
    return UNUSABLE;
  }
  const ResultRead rr = readresult(file);
  if (file.bad()) {
    err << PROG << name << ": cannot be read\n";
    return UNUSABLE;
  }
  if (!rr.ok) {
    err << PROG << name;
    if (rr.line > 0) err << ", line " << rr.line;
    err << ": " << rr.problem << "\n";
    return UNUSABLE;
  }

  std::vector<Row> rows;
  Verdict v;
  if (cannotsignal(rr.lambda, rr.L)) {
    for (const ReadCell& c : rr.cells) {
      Row r = computedrow(c.place, Figures{0.0, 1.0, 0.0, 0.0});
      r.read = &c;
      r.flagged = c.ndetect != 0.0 || c.nfalse != 0 || c.arl != 0.0;
      rows.push_back(r);
    }
    v.ncell = static_cast<int>(rows.size());
    v.nosignal = true;
    for (const Row& r : rows)
      if (r.flagged) v.flagged.push_back(&r);
    v.consistent = v.flagged.empty();
  } else if (!computable(Model{.lambda = rr.lambda, .L = rr.L})) {
    err << PROG << name << ": " << chartnote(rr.lambda, rr.L) << "\n";
    return UNUSABLE;
  } else {
    const std::vector<Figures> grid = computedgrid(rr.lambda, rr.L);
    for (const ReadCell& c : rr.cells) rows.push_back(checkedrow(c, grid[c.place]));
    v = judge(rows);
  }
  v.firstplace = rr.cells.front().place;
  v.lambdafield = rr.lambdafield;
  v.lfield = rr.lfield;
  writetable(out, rows, true, csv);
  if (!csv) writeverdict(out, v);
  return v.consistent ? CONSISTENT : INCONSISTENT;
}

}  // namespace

bool cannotsignal(double lambda, double L) {
  if (lambda == 0.0) return true;
  for (std::int32_t j = 1; j <= NMAX; ++j) {
    const double h =
        L * std::sqrt(lambda / (2.0 - lambda) * (1.0 - std::pow(1.0 - lambda, 2.0 * j)));
    if (!std::isnan(h) && h != INFINITY) return false;
  }
  return true;
}

double printedse(double sd, double count) { return std::sqrt(sd * sd / count + 1e-4 / 12.0); }

// The upper regularized incomplete gamma function Q(dof / 2, x / 2): by its
// series below a + 1, by its continued fraction (modified Lentz) above.
double chisquarep(double x, int dof) {
  if (dof <= 0 || !(x > 0.0)) return std::isnan(x) ? 0.0 : 1.0;
  if (std::isinf(x)) return 0.0;
  const double a = dof / 2.0, y = x / 2.0;
  const double lead = std::exp(-y + a * std::log(y) - std::lgamma(a));
  if (y < a + 1.0) {
    double term = 1.0 / a, sum = term;
    for (int n = 1; n < 10000 && term > sum * 1e-17; ++n) {
      term *= y / (a + n);
      sum += term;
    }
    return std::max(0.0, 1.0 - sum * lead);
  }
  constexpr double TINY = 1e-300;
  double b = y + 1.0 - a, c = 1.0 / TINY, d = 1.0 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < TINY) d = TINY;
    c = b + an / c;
    if (std::fabs(c) < TINY) c = TINY;
    d = 1.0 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < 1e-16) break;
  }
  return lead * h;
}

int checkmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool csv = false, computed = false, options = true;
  std::vector<std::string_view> operands;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--csv") {
      csv = true;
    } else if (options && a == "--computed") {
      computed = true;
    } else if (options && (a == "--help" || a == "--version")) {
      if (a == "--help")
        out << USAGE << HELP;
      else
        out << VERSION;
      return CONSISTENT;
    } else if (options && a.size() > 1 && a[0] == '-' && !(computed && operands.size() < 2)) {
      err << PROG << "unknown option \"" << shown(a) << "\"\n" << USAGE;
      return UNUSABLE;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != (computed ? 2u : 1u)) {
    err << USAGE;
    return UNUSABLE;
  }
  const int status = computed ? computedform(operands[0], operands[1], csv, out, err)
                              : fileform(std::string(operands[0]), csv, out, err);
  out.flush();
  if (!out) {
    err << PROG << "cannot write the table to standard output\n";
    return UNUSABLE;
  }
  return status;
}

}  // namespace ewma::check
