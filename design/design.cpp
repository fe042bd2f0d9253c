#include "design/design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <utility>

#include "design/estimated.h"
#include "design/options.h"
#include "design/output.h"
#include "text/text.h"

namespace ewma::design {

namespace {

using text::csvnum;
using text::fixed;

constexpr std::string_view PROG = "ewma-arl-design: ";
constexpr std::string_view VERSION = "ewma-arl-design 1.0.0\n";
// A design expected to take longer shows its progress, with a line at
// least this often (in seconds of the estimate).
constexpr double SHOWSECONDS = 5.0;
constexpr double PROGRESSSECONDS = 5.0;

// Rounds up, so that the figure a refusal suggests is enough when given back: 60.4 s becomes 61,
// and 60.4 is not above 61.
std::string wholeseconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::ceil(seconds));
  return buf;
}

// The progress of a long design on standard error: a line after each chart
// of the table, and one whenever PROGRESSSECONDS of the estimated work have
// passed without a line, naming what is being done.
class Meter {
 public:
  Meter(std::ostream& err, double units, bool on) : err_(err), units_(units), on_(on) {}

  void doing(std::string what) { what_ = std::move(what); }

  void say(const std::string& text) {
    since_ = 0.0;
    if (on_) err_ << PROG << text << '\n' << std::flush;
  }

  // The function returned holds this, so the Meter must outlive it and stay where it is. Work
  // gathers in since_ until it is worth a line, and say then sets it back to 0.
  Worked worked() {
    return [this](double units) {
      done_ += units;
      since_ += units;
      if (runlengthseconds(since_) < PROGRESSSECONDS) return;
      // The work done can pass the estimate, so the share stops at 99: 105 units of 100 still read
      // 99. It is floored first, which leaves wholeseconds nothing to round up.
      const double share = std::min(99.0, std::floor(100.0 * done_ / units_));
      say(what_ + " (about " + wholeseconds(share) + " % done)");
    };
  }

 private:
  std::ostream& err_;
  double units_, done_ = 0.0, since_ = 0.0;
  bool on_;
  std::string what_;
};

std::string twodigits(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2g", v);
  return buf;
}

// Whether the samples counted at about BEYOND weigh in a row's moments
// (a thousandth of either), so that its average ARL0 and SDARL are lower
// bounds. On few degrees of freedom a note says so for every row already.
bool capped(const Options& o, const phase1::Figures& f) {
  if (o.sample.estimated == phase1::Estimated::mean || phase1::dof(o.sample) < 30) return false;
  const double b = phase1::BEYOND;
  // The samples beyond b add about pbeyond * b to the mean and pbeyond * b * b to the mean square,
  // which is sdarl squared plus arl0 squared. With b at 1e7 and an arl0 of 500, a share above 5e-8
  // passes the first test.
  return f.pbeyond * b > 1e-3 * f.arl0 ||
         f.pbeyond * b * b > 1e-3 * (f.sdarl * f.sdarl + f.arl0 * f.arl0);
}

// The design under a Phase I sample: its own rows, table and CSV, with the
// same progress lines.
int estimateddesign(const Options& o, std::ostream& out, std::ostream& err, double units,
                    double seconds) {
  const std::size_t n =
      (o.q.charts.empty() ? o.q.lambdas.size() : o.q.charts.size()) * o.q.kinds.size();
  Meter meter(err, units, seconds > SHOWSECONDS);
  meter.say("about " + wholeseconds(seconds) + " s for " + std::to_string(n) +
            (n == 1 ? " chart" : " charts") + " under estimation");
  std::size_t done = 0;
  const auto lambdaof = [&](std::size_t i) {
    // The kinds run through before the lambda changes: with two kinds, rows 0 and 1 have the first
    // lambda and row 2 the second.
    const std::size_t k = i / o.q.kinds.size();
    return o.q.charts.empty() ? o.q.lambdas[k] : o.q.charts[k].lambda;
  };
  meter.doing("lambda " + numbertext(lambdaof(0)));
  std::string problem;
  const std::vector<EstimatedRow> rows = phase1rows(
      o, meter.worked(),
      [&](const EstimatedRow& r) {
        ++done;
        meter.say("lambda " + numbertext(r.lambda) + ", L " + decimals(r.L, 4) + " (" +
                  std::to_string(done) + " of " + std::to_string(n) + ")");
        // done is now the index of the next row; after the last one the test keeps lambdaof within
        // its list.
        if (done < n) meter.doing("lambda " + numbertext(lambdaof(done)));
      },
      problem);
  if (!problem.empty()) {
    err << PROG << problem << '\n';
    return UNUSABLE;
  }
  for (const EstimatedRow& r : rows) {
    if (!capped(o, r.fig)) continue;
    err << PROG << "lambda " << numbertext(r.lambda) << ", L " << decimals(r.L, 4) << ": a share "
        << twodigits(r.fig.pbeyond)
        << " of the samples has a CARL0 beyond 1e7, counted at about that, so the average ARL0 "
           "and the SDARL are lower bounds\n";
  }
  if (o.csv)
    writephase1csv(out, o, rows);
  else
    writephase1table(out, o, rows);
  // Buffered output can fail as late as the flush, so the stream is tested after it.
  out.flush();
  if (!out) {
    err << PROG << "cannot write the table to standard output\n";
    return UNUSABLE;
  }
  return DONE;
}

}  // namespace

int designmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string info;
  const std::string problem = parseargs(args, o, info);
  if (info == "help") {
    out << USAGE << '\n' << HELP;
  } else if (info == "version") {
    out << VERSION;
  } else if (!problem.empty()) {
    err << PROG << problem << (problem == SHIFTZERO ? "" : " (see ewma-arl-design --help)") << '\n';
    return UNUSABLE;
  } else {
    for (const std::string& note : o.notes) err << PROG << note << '\n';
    const bool charts = !o.q.charts.empty();
    const bool search = !charts && !o.q.shifts.empty() && !o.phase1;
    const double units = o.phase1 ? phase1work(o) : estimatedwork(o.q);
    const double seconds = runlengthseconds(units);
    if (seconds > o.maxseconds) {
      const std::string about = wholeseconds(seconds);
      err << PROG << "this design would take about " << about << " s on one core, more than the "
          << csvnum(o.maxseconds) << " s allowed (smaller lambdas take longer); give --max-seconds "
          << about << " to run it anyway\n";
      return UNUSABLE;
    }
    if (o.phase1) return estimateddesign(o, out, err, units, seconds);
    // The rows before the best: each lambda, or chart, once for each kind.
    const std::size_t kinds = o.q.kinds.size();
    const std::size_t n = (charts ? o.q.charts.size() : o.q.lambdas.size()) * kinds;
    const auto lambdaof = [&](std::size_t i) {
      return charts ? o.q.charts[i / kinds].lambda : o.q.lambdas[i / kinds];
    };
    Meter meter(err, units, seconds > SHOWSECONDS);
    meter.say("about " + wholeseconds(seconds) + " s for " + std::to_string(n) +
              (n == 1 ? " chart" : " charts") +
              (search ? " and the search for the best lambda" : ""));
    meter.doing("lambda " + numbertext(lambdaof(0)));
    // The hooks refer to locals of this function and to meter, so they must not be used after it
    // returns.
    const Hooks hooks{
        .worked = meter.worked(),
        .row =
            [&](const Design& d, std::size_t i) {
              // Rows from n on are the best ones of the search, which the count of n charts leaves
              // out.
              if (i >= n) return;
              meter.say("lambda " + numbertext(d.lambda) + ", L " + decimals(d.L, 4) + " (" +
                        std::to_string(i + 1) + " of " + std::to_string(n) + ")");
              if (i + 1 < n) meter.doing("lambda " + numbertext(lambdaof(i + 1)));
            },
        .each = [&](double lambda) { meter.doing("searching: lambda " + fixed(lambda, 4)); },
    };
    const std::vector<Design> rows = designs(o.q, hooks);
    const std::int32_t tau = o.q.taus.front();
    for (const Kind& kind : o.q.kinds) {
      if (!search) break;
      // The first n rows are skipped because a listed lambda of the same kind would match too.
      // Reaching the end means the search gave no best row for this kind.
      const auto best = std::find_if(rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(),
                                     [&](const Design& r) { return r.kind.limits == kind.limits; });
      const std::string which =
          kinds == 1 ? "" : std::string(" with ") + limitsname(kind.limits) + " limits";
      if (best == rows.end()) {
        err << PROG << "no lambda from " << rangetext(o) << which
            << " is best for a shift after step " << tau
            << ": with each, fewer than one sequence in " << NTRIAL << " runs to step " << tau
            << " without a false alarm\n";
      } else if (best->edge && o.csv) {
        // Said here for CSV only, since the text table has the remark on the best row itself.
        err << PROG << "the best lambda" << which << " " << numbertext(best->lambda)
            << " is at an end of the range searched, " << rangetext(o)
            << ": a lambda beyond it may be faster\n";
      }
    }
    if (o.csv)
      writecsv(out, o, rows);
    else
      writetable(out, o, rows);
  }
  // Help and version come through here as well, so a failed write is reported for them too.
  out.flush();
  if (!out) {
    err << PROG << "cannot write the table to standard output\n";
    return UNUSABLE;
  }
  return DONE;
}

}  // namespace ewma::design
