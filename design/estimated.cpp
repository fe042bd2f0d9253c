#include "design/estimated.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "design/output.h"
#include "text/text.h"

namespace ewma::design {

using text::csvnum;
using text::fixed;

namespace {

// parseargs lets a target and given charts exclude each other, so a non-empty list alone tells
// evaluation from design.
bool charts(const Options& o) { return !o.q.charts.empty(); }

// The lambdas and Ls of the rows before any is computed: a design's L is
// not known yet (0).
struct Planned {
  Kind kind;
  double lambda, L;
};

std::vector<Planned> planned(const Options& o) {
  std::vector<Planned> out;
  if (charts(o)) {
    // Kinds vary fastest, so both rows of a lambda stand together: 0.1 and 0.2 with both limits
    // give 0.1 exact, 0.1 constant, 0.2 exact, 0.2 constant.
    for (const GivenChart& c : o.q.charts)
      for (const Kind& k : o.q.kinds) out.push_back({k, c.lambda, c.L});
  } else {
    for (double lambda : o.q.lambdas)
      for (const Kind& k : o.q.kinds) out.push_back({k, lambda, 0.0});
  }
  return out;
}

// The value the CARL0 is held against: (1 - E) times the target, or
// times a chart's own ARL0 with known parameters.
double cutoff(const Options& o, double known) {
  // With E = 0.2 and a target of 500 the cutoff is 400. A design may pass 0 for `known`, which is
  // then not read; a given chart must pass its own ARL0, because its target is NaN.
  return (1.0 - o.criterion.e) * (charts(o) ? known : o.q.target);
}

const char* estimatedname(phase1::Estimated e) {
  return e == phase1::Estimated::mean ? "mean" : e == phase1::Estimated::sd ? "sd" : "both";
}

std::string col(const std::string& s, int w) {
  // One space always comes first, so a value too wide for its column shifts the line but never
  // touches its neighbour. "abc" at width 6 becomes four spaces and the text, 7 characters in all.
  const std::size_t width = static_cast<std::size_t>(std::max(w, 0));
  std::string out(1 + (s.size() < width ? width - s.size() : 0), ' ');
  return out.append(s);
}

std::string criteriontext(const Options& o) {
  // The text has the form parsecriterion reads. E is left out for the average, though cutoff still
  // uses it.
  if (!o.criterion.exceed) return "average";
  return "exceed:" + csvnum(o.criterion.e) + ":" + csvnum(o.criterion.p);
}

std::string threedigits(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

// The chart's in-control ARL with known parameters, cut where the CARL0s
// are (not at NMAX as the design's own figures), so that it is the CARL0
// of a sample without error: a wide chart's ARL0 of 150000 is not shown
// as the 44000 of the sequences that signal within NMAX steps.
double knownarl0(const Kind& kind, double lambda, double L, const Worked& worked) {
  const std::int32_t taus[] = {0};
  Model m = model(kind, lambda, L);
  // Set before both calls below, so that the figures and the work reported belong to the same
  // model.
  m.nmax = phase1::CUT;
  const Figures f = runlength(m, 0.0, 0);
  if (worked) worked(runlengthwork(m, 1, taus));
  // The mean is weighted by the chance of a signal, and the runs without one count as CUT steps:
  // with pnosignal 0.25 and a mean of 1000 the result is 750 + 0.25 * CUT.
  return (1.0 - f.pnosignal) * f.mean + f.pnosignal * phase1::CUT;
}

}  // namespace

double phase1work(const Options& o) {
  const std::int32_t taus[] = {0};
  double units = 0.0;
  for (const Planned& p : planned(o)) {
    double L = p.L;
    // A given chart costs two computations, the run with known parameters, on the model knownarl0
    // builds, and the evaluation over the samples.
    if (charts(o)) {
      Model m = model(p.kind, p.lambda, L);
      m.nmax = phase1::CUT;
      units += runlengthwork(m, 1, taus);
    } else {
      units += phase1::designwork(p.kind, p.lambda, o.q.target, o.sample, o.criterion,
                                  o.q.shifts.size());
      // The work of a design already includes its figures at the shifts, so evaluatework must not
      // be added on top.
      continue;
    }
    units += phase1::evaluatework(p.kind, p.lambda, L, o.sample, o.q.shifts.size());
  }
  return units;
}

std::vector<EstimatedRow> phase1rows(const Options& o, const Worked& worked,
                                     const std::function<void(const EstimatedRow&)>& row,
                                     std::string& problem) {
  std::vector<EstimatedRow> rows;
  for (const Planned& p : planned(o)) {
    EstimatedRow r{.kind = p.kind, .lambda = p.lambda, .L = p.L};
    if (charts(o)) {
      // Comes first, because the cutoff passed to evaluate is a share of this ARL0.
      r.known = knownarl0(p.kind, p.lambda, p.L, worked);
      r.fig = phase1::evaluate(p.kind, p.lambda, r.L, o.sample, cutoff(o, r.known), o.q.shifts,
                               phase1::QUANTILES, {}, worked);
    } else {
      const phase1::Designed d = phase1::design(p.kind, p.lambda, o.q.target, o.sample, o.criterion,
                                                o.q.shifts, {}, worked);
      const phase1::Found& f = d.found;
      // One design without a solution ends the whole call: the rows finished before it have been
      // told to `row`, but the caller gets an empty vector.
      if (!f.met) {
        const std::string range = "L from " + fixed(f.from, 4) + " to " + fixed(f.to, 4);
        problem = "--criterion " + criteriontext(o) + ": no " + range + " of lambda " +
                  numbertext(p.lambda) + " meets it; ";
        // For the average, the end of the range where the search stopped picks the wording: at the
        // smallest L the value is a floor ("at least"), otherwise a ceiling ("at most").
        problem += o.criterion.exceed ? "the smallest P(CARL0 < " + fixed(cutoff(o, 0.0), 2) +
                                            ") reachable is " + threedigits(f.reached)
                                      : "the average ARL0 reachable is " +
                                            std::string(f.L == f.from ? "at least " : "at most ") +
                                            fixed(f.reached, 2);
        return {};
      }
      // Only a designed L goes through typedL; a given chart keeps the L it was evaluated at.
      r.L = typedL(f.L);
      r.fig = d.fig;
    }
    rows.push_back(r);
    // The reference holds only during the call, since a later push_back may move the rows.
    if (row) row(rows.back());
  }
  return rows;
}

void writephase1table(std::ostream& out, const Options& o, const std::vector<EstimatedRow>& rows) {
  const phase1::Sample& s = o.sample;
  out << "Phase I: " << s.m << (s.n > 1 ? " subgroups of " + std::to_string(s.n) : " observations")
      << ", "
      << (s.estimated == phase1::Estimated::both ? "mean and sd" : estimatedname(s.estimated))
      << " estimated";
  if (s.estimated != phase1::Estimated::mean)
    out << " (the " << (s.n > 1 ? "pooled" : "sample") << " SD, " << phase1::dof(s) << " df, "
        << (s.unbiased ? "over c4" : "as it is") << ")";
  out << '\n';
  if (charts(o)) {
    out << "Charts as given; c = " << csvnum(1.0 - o.criterion.e)
        << " x the ARL0 with known parameters (ARL0 known)\n";
  } else if (o.criterion.exceed) {
    out << "L: the smallest with P(CARL0 < c) <= " << csvnum(o.criterion.p)
        << ", c = " << fixed(cutoff(o, 0.0), 2) << " for a target ARL0 of "
        << decimals(o.q.target, 2) << '\n';
  } else {
    out << "L: the average ARL0 over the samples is " << decimals(o.q.target, 2)
        << "; c = " << fixed(cutoff(o, 0.0), 2) << '\n';
  }
  out << "In control over the samples: the average ARL0, its SD, the 10/50/90 % points\n"
         "of the conditional ARL0 (CARL0) and P<c, the chance that it is below c\n";
  out << " lambda       L   limits";
  // Each heading is one character wider than the width given to col below, for the space col puts
  // first: 12 characters here, 11 there.
  if (charts(o)) out << "  ARL0 known";
  out << "       ARL0      SDARL    CARL0 q10        q50        q90     P<c\n";
  for (const EstimatedRow& r : rows) {
    out << col(numbertext(r.lambda), 6) << col(fixed(r.L, 4), 7)
        << col(limitsname(r.kind.limits), 8);
    if (charts(o)) out << col(fixed(r.known, 2), 11);
    out << col(fixed(r.fig.arl0, 2), 10) << col(fixed(r.fig.sdarl, 2), 10)
        << col(fixed(r.fig.quantiles[0], 2), 12) << col(fixed(r.fig.quantiles[1], 2), 10)
        << col(fixed(r.fig.quantiles[2], 2), 10) << col(fixed(r.fig.pbelow, 4), 7) << '\n';
  }
  if (o.q.shifts.empty()) return;
  out << "\nThe zero-state ARL at each shift, averaged over the samples\n";
  out << " lambda       L   limits";
  for (double d : o.q.shifts) out << col("shift " + numbertext(d), 12);
  out << '\n';
  for (const EstimatedRow& r : rows) {
    out << col(numbertext(r.lambda), 6) << col(fixed(r.L, 4), 7)
        << col(limitsname(r.kind.limits), 8);
    // One cell per shift in the order of o.q.shifts, at the width of the headings above.
    for (double a : r.fig.arl) out << col(fixed(a, 2), 12);
    out << '\n';
  }
}

void writephase1csv(std::ostream& out, const Options& o, const std::vector<EstimatedRow>& rows) {
  out << "lambda,L,limits,sides,reflect,m,n,estimated,unbiased,criterion,arl0_known,arl0,sdarl,"
         "carl0_q10,carl0_q50,carl0_q90,below,p_below";
  for (double d : o.q.shifts) out << ",arl_delta" << numbertext(d);
  out << '\n';
  for (const EstimatedRow& r : rows) {
    const phase1::Figures& f = r.fig;
    // A field that does not apply stays empty but keeps its commas, so rows line up with the
    // header: reflect for two-sided charts, criterion for given charts, arl0_known for designs.
    out << numbertext(r.lambda) << ',' << decimals(r.L, 4) << ',' << limitsname(r.kind.limits)
        << ',' << sidesname(r.kind.sides) << ','
        << (r.kind.sides == Sides::two ? "" : csvnum(r.kind.reflect)) << ',' << o.sample.m << ','
        << o.sample.n << ',' << estimatedname(o.sample.estimated) << ','
        << (o.sample.unbiased ? 1 : 0) << ',' << (charts(o) ? "" : criteriontext(o)) << ','
        << (charts(o) ? csvnum(r.known) : "") << ',' << csvnum(f.arl0) << ',' << csvnum(f.sdarl)
        << ',' << csvnum(f.quantiles[0]) << ',' << csvnum(f.quantiles[1]) << ','
        << csvnum(f.quantiles[2]) << ',' << csvnum(f.below) << ',' << csvnum(f.pbelow);
    for (double a : f.arl) out << ',' << csvnum(a);
    out << '\n';
  }
}

}  // namespace ewma::design
