/*
 * Sets the figures of a run, read from a result file, against run lengths computed for its chart,
 * and ends in a table, a verdict and an exit status. checkmain parses the arguments and calls
 * fileform, or computedform for the computed values alone. Both ask plan whether anything must be
 * computed and at what cost, then take one Figures per cell from computedgrid, indexed by the
 * cell's place. Rows point into the cells read and the verdict points into the rows, so both must
 * stay put until the output is written.
 */
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string_view>
#include <tuple>

#include "arl/gamma.h"
#include "arl/runlength.h"
#include "check/table.h"
#include "grid/grid.h"
#include "io/console.h"
#include "io/filebuf.h"
#include "io/resultfile.h"
#include "io/sysfile.h"
#include "text/text.h"

namespace ewma::check {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view PROG = "ewma-arl-check: ";
constexpr std::string_view USAGE =
    "usage: ewma-arl-check [--csv] [--no-limit] [--chart LAMBDA L] RESULTFILE\n"
    "       ewma-arl-check [--csv] [--no-limit] --computed LAMBDA L\n";
constexpr std::string_view VERSION = "ewma-arl-check 1.0.0\n";
constexpr std::string_view HELP =
    "       ewma-arl-check --help | --version\n"
    "\n"
    "Sets every figure of an ewma-arl result file beside the run lengths computed\n"
    "for its chart and says whether the run is consistent with them (status 0, or\n"
    "1 when not; 2 for what cannot be checked). --computed prints the computed\n"
    "values of the chart LAMBDA L alone, with the spread of each cell's delay;\n"
    "--csv gives either table as comma-separated values; --chart gives the lambda\n"
    "and L typed for the run where the file's printed values cannot tell them, and\n"
    "--no-limit lets a long computation run.\n";

// plan takes one signal bound with this shift for the whole grid, which relies on DELTAS ending
// with its largest.
constexpr double DELTAMAX = DELTAS.back();

Model modelof(double lambda, double L) { return Model{.lambda = lambda, .L = L, .nmax = NMAX}; }

std::string chartname(double lambda, double L) {
  return "lambda " + shortest(lambda) + ", L " + shortest(L);
}

// How the figures of a chart are had: none to compute, a proven bound, or
// the computation, which may be refused for its cost.
struct Plan {
  // The default is `computed`; plan changes it only in the two cases that need no computation.
  // When plan returns false, the struct is not to be used.
  enum { nosignal, bounded, computed } how = computed;
  double bound = 0.0;
  double seconds = 0.0;
};

// The plan for a chart, or a message and false when the check cannot give
// its figures.
bool plan(double lambda, double L, bool nolimit, Plan& p, std::string& message) {
  // This goes first: lambda 0 or 2 and an infinite L name charts whose figures are known, yet they
  // would fail the test for computable ones below.
  if (cannotsignal(lambda, L)) {
    p.how = Plan::nosignal;
    return true;
  }
  // Below it 1 - lambda rounds to 1, and every limit of the chart is 0: a
  // chart of the arithmetic's rounding, not one the computation models.
  if (lambda > 0.0 && 1.0 - lambda == 1.0) {
    message = chartname(lambda, L) +
              ": lambda is too small for the computed run lengths, which need lambda above "
              "5.55e-17 (2^-54): below it 1 - lambda rounds to 1 and every limit of the chart is 0";
    return false;
  }
  const Model m = modelof(lambda, L);
  if (!computable(m)) {
    message = chartname(lambda, L) +
              ": the computed run lengths need 0 < lambda <= 1 and a positive, finite L";
    return false;
  }
  // The bound is tried before the cost, so a chart it settles is never refused for taking too
  // long.
  p.bound = signalbound(m, DELTAMAX);
  if (p.bound <= SIGNALBOUND) {
    p.how = Plan::bounded;
    return true;
  }
  p.seconds = computeseconds(lambda, L);
  // `nolimit` lifts only this refusal. The estimate stays in the plan, where computedgrid uses it
  // to decide whether to show progress.
  if (p.seconds > MAXSECONDS && !nolimit) {
    message = "computing the run lengths of " + chartname(lambda, L) + " would take about " +
              aboutseconds(p.seconds) + " (more than the " + aboutseconds(MAXSECONDS) +
              " the check allows itself); give --no-limit to wait for it";
    return false;
  }
  return true;
}

// The figures of every cell of the grid, in its order.
std::vector<Figures> computedgrid(double lambda, double L, const Plan& p, std::ostream& err) {
  std::vector<Figures> out;
  if (p.how != Plan::computed) {
    // With these probabilities 1 - 0 - 1 = 0 is left for a detection, so computedrow leaves the
    // delay's spread undefined.
    out.assign(NCELL, Figures{0.0, 1.0, NaN, NaN});
    return out;
  }
  Progress progress;
  if (p.seconds > SHOWSECONDS)
    progress = progressto(err, "the run lengths of " + chartname(lambda, L), p.seconds);
  // The cells must come in the order of their places, since callers look up grid[place].
  for (const CellFigures& c : runlengths(modelof(lambda, L), DELTAS, TAUS, false, progress))
    out.push_back(c.fig);
  return out;
}

// Rounding can leave a computed probability slightly outside 0 to 1, which would make a binomial
// variance negative. A NaN passes through unchanged.
double unit(double p) { return std::clamp(p, 0.0, 1.0); }

Row computedrow(int place, const Figures& f) {
  const double pf = unit(f.pfalse), pn = unit(f.pnosignal);
  // The detections expected of NTRIAL sequences: with pf 0.1 and pn 0.2, 70 % of them. The max
  // keeps the count from going negative when pf + pn rounds above 1.
  const double count = NTRIAL * std::max(0.0, 1.0 - pf - pn);
  // The values are positional and must follow the order of the fields in Row; the spread fields
  // after them keep their defaults.
  Row r = {celltau(place),
           celldelta(place),
           nullptr,
           NTRIAL * pf,
           f.mean,
           count > 0.0 ? printedse(f.sd, count) : NaN,
           NaN,
           NaN,
           NaN,
           Count::none,
           false,
           false,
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
  // The row borrows the cell, so the cells read must outlive the rows.
  r.read = &c;
  const double pf = unit(f.pfalse);
  const double var = NTRIAL * pf * (1.0 - pf);
  if (var > 0.0) {
    r.zfalse = (c.nfalse - r.expected) / std::sqrt(var);
  } else if (c.nfalse != r.expected) {
    // With variance 0 the count is certain, so any other count is infinitely far off. That z stays
    // out of the chi-square, as 0 is below ZVAR; the cell is flagged through countp, whose p is
    // then 0.
    r.zfalse = c.nfalse > r.expected ? INFINITY : -INFINITY;
  }
  r.falseinchisq = var >= ZVAR;
  r.pcount =
      countp(static_cast<std::int32_t>(c.ndetect), c.nfalse, pf, unit(f.pnosignal), &r.worstcount);
  // The standard error is taken again for the detections observed, replacing the one for the
  // expected count. Without detections it and zdelay stay NaN.
  r.se = NaN;
  if (c.ndetect > 0.0) {
    r.se = printedse(f.sd, c.ndetect);
    r.zdelay = (c.arl - f.mean) / r.se;
  }
  // A comparison with NaN is false, so a cell without detections has no delay fault; only its
  // counts can flag it.
  r.delayfault = std::fabs(r.zdelay) >= ZMAX;
  r.flagged = r.pcount < PCOUNT || r.delayfault;
  return r;
}

// The verdict over checked rows of a chart that can signal.
Verdict judge(const std::vector<Row>& rows) {
  Verdict v;
  v.ncell = static_cast<int>(rows.size());
  double chisq = 0.0;
  for (const Row& r : rows) {
    // A row gives up to two z values. NaN marks one that does not count, and each that does adds
    // one degree of freedom.
    for (const double z : {r.falseinchisq ? r.zfalse : NaN, r.zdelay}) {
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
  // Both tests are needed: one cell far off can hide in the sum over a large grid, and many small
  // deviations can add up without any cell being flagged. With no z at all p is 1, and the flags
  // alone decide.
  v.consistent = v.flagged.empty() && v.p > PMIN;
  return v;
}

// `status`, or UNUSABLE when `what` did not all reach `out`: output that is
// lost, to a full disk or a reader that has gone, is no success.
int written(std::ostream& out, std::ostream& err, std::string_view what, int status) {
  // A write error may show only when the buffer is emptied, so the stream is tested after the
  // flush.
  out.flush();
  if (out) return status;
  err << PROG << "cannot write " << what << " to standard output\n";
  return UNUSABLE;
}

bool parsenumber(std::string_view text, double& v) {
  // from_chars takes no leading plus sign. The whole text must be used up, so "0.1x" fails, as
  // does "1e400", which is out of range; "inf" and "nan" are accepted.
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

// A chart typed on the command line: two numbers, lambda finite (NaN and
// infinity are no smoothing constants; lambda 0 and 2 already name the
// charts that cannot signal).
bool parsechart(std::string_view option, std::string_view ltext, std::string_view Ltext,
                double& lambda, double& L, std::ostream& err) {
  for (const auto& [text, v] : {std::pair{ltext, &lambda}, {Ltext, &L}}) {
    if (!parsenumber(text, *v)) {
      err << PROG << option << ": \"" << shown(text) << "\" is not a number\n" << USAGE;
      return false;
    }
  }
  // A NaN lambda makes every limit NaN, which cannotsignal would take for a chart that never
  // signals, so it is stopped here. L is not tested: an infinite or NaN L does name such a chart.
  if (!std::isfinite(lambda)) {
    err << PROG << option << ": lambda " << shortest(lambda)
        << " is not a smoothing constant: give a finite lambda (0 < lambda <= 1, or 0 or 2 "
           "for a chart that cannot signal)\n";
    return false;
  }
  return true;
}

// Why the chart printed in a file cannot be taken as the one typed for the
// run, or "" when it can: a value printed with fewer than two significant
// digits stands for charts too far apart, and lambda 0.000 and 2.000 for
// charts that cannot signal and charts that can.
std::string untold(const ResultRead& rr) {
  for (const auto& [name, v, field] :
       {std::tuple{"lambda", rr.lambda, rr.lambdafield}, {"L", rr.L, rr.lfield}}) {
    if (!std::isfinite(v)) continue;
    const bool lambda = std::string_view(name) == "lambda";
    // The threshold lies between the printed 0.009 and 0.010, so 0.010, with two significant
    // digits, is accepted. A lambda printed 0.009 is not: it stands for anything from 0.0085 to
    // 0.0095.
    if (!(std::fabs(v) < 0.0095) && !(lambda && v == 2.0)) continue;
    const std::string shownv = text::fixed(v, 3);
    std::string why = std::string(name) + " " + shownv + " does not tell the chart: every " + name +
                      " from " + text::fixed(v - 0.0005, 4) + " to " + text::fixed(v + 0.0005, 4) +
                      " prints so";
    if (lambda && (v == 0.0 || v == 2.0)) {
      why += ", and lambda " + shortest(v) + " cannot signal while the others near it can";
    } else {
      why += ", and their run lengths can differ by more than a run's standard errors";
    }
    return why;
  }
  return "";
}

int computedform(std::string_view ltext, std::string_view Ltext, bool nolimit, bool csv,
                 std::ostream& out, std::ostream& err) {
  double lambda = 0.0, L = 0.0;
  if (!parsechart("--computed", ltext, Ltext, lambda, L, err)) return UNUSABLE;
  Plan p;
  std::string message;
  if (!plan(lambda, L, nolimit, p, message)) {
    err << PROG << message << "\n";
    return UNUSABLE;
  }
  const std::vector<Figures> grid = computedgrid(lambda, L, p, err);
  std::vector<Row> rows;
  for (int i = 0; i < NCELL; ++i) rows.push_back(computedrow(i, grid[i]));
  writetable(out, rows, false, csv);
  // Nothing is compared here, so the status is that of success.
  return CONSISTENT;
}

int fileform(const std::string& path, const std::optional<TypedChart>& typed, bool nolimit,
             bool csv, std::ostream& out, std::ostream& err) {
  const std::string name = shown(path);
  const int fd = sysfile::openread(path.c_str());
  if (fd < 0) {
    // errno is read before any other call can change it. ENOTDIR means that a part of the path is
    // not a directory, so the file does not exist either.
    const bool none = errno == ENOENT || errno == ENOTDIR;
    err << PROG << name << (none ? ": no such file\n" : ": cannot be read\n");
    return UNUSABLE;
  }
  FileBuf buf(fd);
  // A result file is a regular file: anything else, as a FIFO or a device,
  // may hold the check or never end.
  if (const sysfile::Kind kind = sysfile::kind(fd); kind != sysfile::Kind::regular) {
    err << PROG << name << ": is " << kindname(kind) << ", not a result file\n";
    return UNUSABLE;
  }
  std::istream file(&buf);
  const ResultRead rr = readresult(file, typed ? &*typed : nullptr);
  // This is tested before the parse result: a read that broke off can look like a file cut short,
  // and would be reported as a fault in its contents.
  if (buf.failure() != 0) {
    err << PROG << name << ": cannot be read\n";
    return UNUSABLE;
  }
  if (!rr.ok) {
    err << PROG << name;
    if (rr.line > 0) err << ", line " << rr.line;
    err << ": " << rr.problem << "\n";
    return UNUSABLE;
  }
  // A chart typed with --chart needs no such test, since the printed digits no longer have to
  // identify it.
  if (!typed) {
    const std::string why = untold(rr);
    if (!why.empty()) {
      err << PROG << name << ": " << why
          << "; give the lambda and L typed for the run with --chart LAMBDA L\n";
      return UNUSABLE;
    }
  }
  Plan p;
  std::string message;
  if (!plan(rr.lambda, rr.L, nolimit, p, message)) {
    err << PROG << name << ": " << message << "\n";
    return UNUSABLE;
  }
  const std::vector<Figures> grid = computedgrid(rr.lambda, rr.L, p, err);

  std::vector<Row> rows;
  for (const ReadCell& c : rr.cells) rows.push_back(checkedrow(c, grid[c.place]));
  Verdict v;
  if (p.how == Plan::computed) {
    v = judge(rows);
  } else {
    // Nothing to compare but the counts: every one must be 0, 0, 0.00.
    for (Row& r : rows) {
      // The z values of a chart that cannot signal have no meaning and are blanked. The flag is
      // set anew from the printed figures, as a single detection is enough to contradict the
      // chart.
      r.zfalse = r.zdelay = NaN;
      r.flagged = r.read->ndetect != 0.0 || r.read->nfalse != 0 || r.read->arl != 0.0;
    }
    v.ncell = static_cast<int>(rows.size());
    v.nosignal = true;
    // The verdict gets the threshold, not the chart's own smaller bound; 0 stands for a chart that
    // cannot signal at all.
    v.bound = p.how == Plan::bounded ? SIGNALBOUND : 0.0;
    for (const Row& r : rows)
      if (r.flagged) v.flagged.push_back(&r);
    v.consistent = v.flagged.empty();
  }
  // front and back need at least one cell, which a result that is ok must have.
  v.firstplace = rr.cells.front().place;
  v.lastplace = rr.cells.back().place;
  v.lambdafield = rr.lambdafield;
  v.lfield = rr.lfield;
  writetable(out, rows, true, csv);
  // CSV output holds the table alone; the verdict then shows only in the exit status.
  if (!csv) writeverdict(out, v);
  return v.consistent ? CONSISTENT : INCONSISTENT;
}

}  // namespace

bool cannotsignal(double lambda, double L) {
  // The loop would miss this case: with a finite L each limit is 0, a number, while the statistic
  // never moves.
  if (lambda == 0.0) return true;
  // An ordinary chart returns at j = 1; the loop runs to NMAX only when no limit can be passed.
  // For lambda 2 the product is infinity times 0, a NaN.
  for (std::int32_t j = 1; j <= NMAX; ++j) {
    const double h =
        L * std::sqrt(lambda / (2.0 - lambda) * (1.0 - std::pow(1.0 - lambda, 2.0 * j)));
    if (!std::isnan(h) && h != INFINITY) return false;
  }
  return true;
}

// The rounding term keeps the result above 0: even with sd 0 it is 0.0029, so a z can be divided
// by it.
double printedse(double sd, double count) { return std::sqrt(sd * sd / count + 1e-4 / 12.0); }

double binomialp(std::int32_t n, double p, std::int32_t k) {
  // A NaN p gives 0, so that an undefined probability is flagged, not passed.
  if (k < 0 || k > n || std::isnan(p)) return 0.0;
  if (!(p > 0.0)) return k == 0 ? 1.0 : 0.0;
  if (!(p < 1.0)) return k == n ? 1.0 : 0.0;
  const double q = 1.0 - p;
  // The first term is built from logarithms, because the binomial coefficient would overflow and
  // the powers underflow for large n.
  const double logpk = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                       k * std::log(p) + (n - k) * std::log1p(-p);
  // From k away from the mean the terms only fall: the sum of their ratios
  // to the first.
  double sum = 1.0, term = 1.0;
  // For n 10, p 0.5, k 2 the ratios are 1, 2/9 and 1/45, with sum 56/45. Times P(2) = 45/1024 and
  // doubled, that gives 0.109. The loop stops once a term is too small to change the sum.
  if (k <= n * p) {
    for (std::int32_t j = k; j > 0 && term > sum * 1e-17; --j) {
      term *= j / (n - j + 1.0) * (q / p);
      sum += term;
    }
  } else {
    for (std::int32_t j = k; j < n && term > sum * 1e-17; ++j) {
      term *= (n - j) / (j + 1.0) * (p / q);
      sum += term;
    }
  }
  // Near the mean, twice the tail can pass 1: k 5 of the same binomial gives 1.25.
  return std::min(1.0, 2.0 * std::exp(logpk + std::log(sum)));
}

double countp(std::int32_t ndetect, std::int32_t nfalse, double pfalse, double pnone,
              Count* worst) {
  pfalse = unit(pfalse);
  pnone = unit(pnone);
  const double pdetect = std::max(0.0, 1.0 - pfalse - pnone);
  const struct {
    Count what;
    double p;
    // The third count is what the other two leave of NTRIAL. If they exceed it, this is negative
    // and binomialp returns 0.
    std::int32_t k;
  } counts[] = {{Count::falsealarms, pfalse, nfalse},
                {Count::nosignal, pnone, NTRIAL - ndetect - nfalse},
                {Count::detections, pdetect, ndetect}};
  double least = 1.0;
  Count at = Count::none;
  int vary = 0;
  for (const auto& c : counts) {
    // A count this sure of its likeliest value is otherwise with a chance
    // below 1e-7: too small to count as a test of its own.
    if (NTRIAL * std::min(c.p, 1.0 - c.p) > 1e-7) ++vary;
    const double pc = binomialp(NTRIAL, c.p, c.k);
    // Two counts that alone vary have the same tail but for rounding: the
    // first named, the false alarms before the detections.
    if (pc < least * (1.0 - 1e-6)) {
      least = pc;
      at = c.what;
    }
  }
  // The factor pays for taking the smallest of three p-values. A smallest tail of 3e-6 becomes
  // 9e-6 and passes PCOUNT when all three vary; when only two do, it stays 3e-6 and is flagged.
  const double pv = std::min(1.0, (vary == 3 ? 3.0 : 1.0) * least);
  if (worst != nullptr) *worst = pv < PCOUNT ? at : Count::none;
  return pv;
}

double computeseconds(double lambda, double L) {
  return runlengthseconds(runlengthwork(modelof(lambda, L), NSHIFT, TAUS));
}

std::string aboutseconds(double seconds) {
  const struct {
    double size;
    const char* unit;
  } units[] = {{86400.0, " days"}, {3600.0, " h"}, {60.0, " min"}};
  char buf[64];
  for (const auto& u : units) {
    // The larger unit starts at one and a half, so 80 minutes stay "80 min" and 90 become "2 h".
    // The units must run from largest to smallest.
    if (seconds >= 1.5 * u.size) {
      std::snprintf(buf, sizeof buf, "%.0f%s", seconds / u.size, u.unit);
      return buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%.0f s", std::max(1.0, seconds));
  return buf;
}

std::function<void(double)> progressto(std::ostream& err, const std::string& what, double seconds) {
  err << PROG << "computing " << what << ", about " << aboutseconds(seconds) << ":";
  err.flush();
  // The counter is shared, so copies of the returned function go on with the same line. `err` is
  // held by reference and must outlive them.
  auto tens = std::make_shared<int>(0);
  return [&err, tens](double share) {
    // The small addition counts a tenth that rounding left just short. A jump from 0.15 to 0.42
    // writes 20, 30 and 40 %, so no ten is skipped.
    const int now = static_cast<int>(std::floor(share * 10.0 + 1e-9));
    while (*tens < now && *tens < 10) {
      ++*tens;
      err << ' ' << *tens * 10 << '%';
    }
    if (share >= 1.0) err << " done\n";
    err.flush();
  };
}

// A NaN statistic gets a p of 0, so that it is never taken for consistent.
double chisquarep(double x, int dof) {
  if (dof <= 0 || !(x > 0.0)) return std::isnan(x) ? 0.0 : 1.0;
  // The chi-square tail is the upper regularized gamma function at half of each argument: for 2
  // degrees of freedom and x = 2 it is exp(-1) = 0.368.
  return gammaq(dof / 2.0, x / 2.0);
}

int checkmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool csv = false, computed = false, nolimit = false, options = true;
  std::optional<TypedChart> typed;
  std::vector<std::string_view> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--csv") {
      csv = true;
    } else if (options && a == "--no-limit") {
      nolimit = true;
    } else if (options && a == "--computed") {
      computed = true;
    } else if (options && a == "--chart") {
      // Both values must follow, and a second --chart is refused. They are taken as they stand, so
      // a negative number reaches parsechart and is not read as an option.
      if (typed || i + 2 >= args.size()) {
        err << USAGE;
        return UNUSABLE;
      }
      TypedChart t{};
      if (!parsechart("--chart", args[i + 1], args[i + 2], t.lambda, t.L, err)) return UNUSABLE;
      typed = t;
      i += 2;
    } else if (options && a == "--help") {
      out << USAGE << HELP;
      return written(out, err, "the usage", CONSISTENT);
    } else if (options && a == "--version") {
      out << VERSION;
      return written(out, err, "the version", CONSISTENT);
    } else if (options && a.size() > 1 && a[0] == '-' && !(computed && operands.size() < 2)) {
      err << PROG << "unknown option \"" << shown(a) << "\"\n" << USAGE;
      return UNUSABLE;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != (computed ? 2u : 1u) || (computed && typed)) {
    err << USAGE;
    return UNUSABLE;
  }
  const int status = computed ? computedform(operands[0], operands[1], nolimit, csv, out, err)
                              : fileform(std::string(operands[0]), typed, nolimit, csv, out, err);
  // A form that failed passes through here too: its status is already UNUSABLE and stays so
  // whether or not the flush succeeds.
  return written(out, err, "the table", status);
}

}  // namespace ewma::check
