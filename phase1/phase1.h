#ifndef EWMA_PHASE1_PHASE1_H_
#define EWMA_PHASE1_PHASE1_H_

#include <cstdint>
#include <span>
#include <vector>

#include "search/search.h"

// A chart whose in-control mean and sigma are estimated from a Phase I
// sample: each sample gives another chart, whose in-control ARL (the
// conditional ARL0, CARL0) is a random variable. With U the error of the
// mean (in the charted value's sigma: normal, variance 1/m) and V the ratio
// sigma-hat / sigma (sqrt(chi-square_dof / dof)), the chart standardised by
// the estimates runs as the known-parameter chart of width L V (a one-sided
// chart's barrier scaled by V too) at the shift delta - U. The figures are
// integrals over U and V by quadrature, not a simulation.
//
// A run length here is cut at CUT steps, and the ARL of a chart is
// E[min(RL, CUT)]: the untruncated ARL within 1e-4 relative wherever that is
// below 1e8 (the chance of no signal by CUT is then below e^-10). Widths
// beyond that of any chart whose ARL0 is below 1e7 are taken as that width,
// so that log A stays smooth: a CARL0 beyond about 1e7 counts as about
// 1e7. The quantiles and P(CARL0 < c) below that are unaffected; the
// unconditional ARL0 and the SDARL are lower bounds where such charts
// matter, as they do for sigma-hat on few degrees of freedom, where they
// would otherwise be driven by charts that all but never signal.
namespace ewma::phase1 {

using search::Kind;
using search::Worked;

constexpr std::int32_t CUT = 1000000000;
// The CARL0 beyond which the samples' charts are counted at about it.
constexpr double BEYOND = 1e7;

enum class Estimated { mean, sd, both };

struct Sample {
  int m = 100;  // observations, or subgroups
  int n = 1;    // of each subgroup
  Estimated estimated = Estimated::both;
  bool unbiased = false;  // sigma-hat divided by c4 of its degrees of freedom
};

// The degrees of freedom of sigma-hat: m - 1 for individuals (the sample
// SD), m (n - 1) for subgroups (the pooled SD).
int dof(const Sample& s);
// c4 of k degrees of freedom: E[sqrt(chi-square_k / k)].
double c4(int k);
// P(V <= v), V = sigma-hat / sigma as the chart uses it.
double vcdf(const Sample& s, double v);

// The sizes of the rules: the Chebyshev points of log w (for one chart's
// V; a range of L gets more in proportion) on which log A is computed at
// each Gauss-Hermite node of U, and the Gauss-Legendre nodes in log V on
// which that interpolant is integrated. The ARLs are computed on half the
// nodes nodesfor gives. For m >= 100 the figures are then within 2e-4
// relative (the probabilities 1e-4 absolute) of those of rules twice as
// fine (phase1_test holds this); below, U gets 100 / m times the nodes
// (at most 160), and the figures hold within 5e-4 but for the SDARL,
// driven by the rare charts whose sigma is much overestimated: 2e-3 for
// m = 30 at (0.1, 2.814), 1e-2 for m = 50 at the L of exceed:0.2:0.1.
struct Rules {
  int wnodes = 12;
  int unodes = 32;
  int vnodes = 64;
};

// A chart under estimation: the unconditional ARL in control and at each
// shift (the zero-state ARL averaged over U and V), the SD of the CARL0,
// its quantiles, and P(CARL0 < below).
struct Figures {
  double arl0 = 0.0;
  double sdarl = 0.0;
  std::vector<double> quantiles{};  // of the probabilities asked for
  double below = 0.0;               // the value asked for
  double pbelow = 0.0;              // P(CARL0 < below)
  // With sigma estimated, P(CARL0 >= BEYOND): the samples whose charts
  // count at about BEYOND, not as they are (sigma known, none do).
  double pbeyond = 0.0;
  std::vector<double> arl{};  // per shift
};

constexpr double QUANTILES[3] = {0.1, 0.5, 0.9};

Figures evaluate(const Kind& kind, double lambda, double L, const Sample& s, double below,
                 std::span<const double> shifts, std::span<const double> probs = QUANTILES,
                 const Rules& rules = {}, const Worked& worked = {});

// What L is chosen for: the unconditional ARL0 at the target, or (exceed)
// P(CARL0 < (1 - e) target) <= p.
struct Criterion {
  bool exceed = false;
  double e = 0.2, p = 0.1;
};

struct Found {
  bool met = false;
  double L = 0.0;               // the L found, or the end of the range nearest the target
  double reached = 0.0;         // where not met: the best value reachable within the range
  double from = 0.0, to = 0.0;  // the range of L searched
};

// The L of the target under the criterion, searched within 0.5 to 2.5 times
// the known-parameter L.
Found findL(const Kind& kind, double lambda, double target, const Sample& s, const Criterion& c,
            const Rules& rules = {}, const Worked& worked = {});

// findL, and the figures of the chart at that L typed to 4 decimals, with
// (1 - e) target as the value the CARL0 is held against: the in-control
// ones from the search's own last surface where it serves.
struct Designed {
  Found found;
  Figures fig;
};
Designed design(const Kind& kind, double lambda, double target, const Sample& s, const Criterion& c,
                std::span<const double> shifts, const Rules& rules = {}, const Worked& worked = {});

// The work (runlengthwork's units) those do, known before they start: the
// search's within the first range it tries, which holds the L of every
// usual case.
double evaluatework(const Kind& kind, double lambda, double L, const Sample& s, std::size_t nshifts,
                    const Rules& rules = {});
double findwork(const Kind& kind, double lambda, double target, const Sample& s, const Criterion& c,
                const Rules& rules = {});
double designwork(const Kind& kind, double lambda, double target, const Sample& s,
                  const Criterion& c, std::size_t nshifts, const Rules& rules = {});

// The CARL0 of one Phase I sample: the chart (lambda, L) with its mean off
// by u and its sigma scaled by v, in control, computed as the figures are.
double carl0(const Kind& kind, double lambda, double L, double u, double v);

}  // namespace ewma::phase1

#endif  // EWMA_PHASE1_PHASE1_H_
