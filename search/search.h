#ifndef EWMA_SEARCH_SEARCH_H_
#define EWMA_SEARCH_SEARCH_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "arl/runlength.h"
#include "grid/grid.h"  // NMAX, the steps after which ewma-arl stops a sequence

// The searches of the design on the computed run lengths: the L of a target
// in-control ARL, the delays of the charts found, the lambda that detects a
// shift fastest, and what all that is expected to cost.
namespace ewma::search {

// The lambdas the search computes: below MINLAMBDA a chart of the largest
// target needs more than 500 nodes over more than 20000 steps before its
// limits settle (minutes for each ARL), and near 0.0004 the nodes reach the
// computation's cap, where its figures lose their accuracy.
constexpr double MINLAMBDA = 0.001;

// The kind of chart a search is for: its limits, the sides it looks at, and
// the barrier at which a one-sided chart's statistic is reflected.
struct Kind {
  Limits limits = Limits::exact;
  Sides sides = Sides::two;
  double reflect = 0.0;
};

// The computation's model of the chart (lambda, L) of this kind, cut at NMAX.
Model model(const Kind& kind, double lambda, double L, int nodes = 0);

// Told of the work done as it is done, in the units of runlengthwork: what
// the progress lines count, and what the tests hold the estimate to.
using Worked = std::function<void(double units)>;

// The zero-state in-control ARL of the chart (lambda, L) computed with
// `nodes` (0: the usual choice).
double arl0(double lambda, double L, int nodes = 0, const Worked& worked = {},
            const Kind& kind = {});

// The L whose in-control ARL (on the nodes nodesfor gives that L) is
// `target`, to within about 1e-10 relative before rounding. `evaluations`
// counts the ARLs computed.
double criticalL(double lambda, double target, int* evaluations = nullptr,
                 const Worked& worked = {}, const Kind& kind = {});

// The same search started from `guess`: a guess far off costs
// evaluations, not accuracy.
double criticalLfrom(double lambda, double target, double guess, int* evaluations = nullptr,
                     const Worked& worked = {}, const Kind& kind = {});

// Where the search for L starts, and what the estimate takes L to be:
// within about 2 % of criticalL for MINLAMBDA <= lambda <= 1 and every
// target the design takes, for the two-sided chart; a one-sided chart
// signals about half as often at the same L, and is guessed as the
// two-sided chart of twice the target.
double guessL(double lambda, double target, const Kind& kind = {});

// The largest L the search for the L of `target` tries: no chart's ARL
// reaches the target beyond it.
double widestL(double target);

// L as the user will type it: rounded to 4 decimals.
double typedL(double L);

// A lambda or a shift as the design takes it: rounded to 10 decimals, the
// most it prints, so that two values it prints alike are the same.
double tendecimals(double v);

// The change points of a design asked for these: each once in the order
// given, and 0 (the start, the zero state) last unless it is among them.
std::vector<std::int32_t> changepoints(std::span<const std::int32_t> taus);

// One chart of the table and its figures, for the L as typed.
struct Design {
  Kind kind{};
  double lambda = 0.0;
  double L = 0.0;                          // typed, 4 decimals; as given for a chart evaluated
  double Lexact = 0.0;                     // before rounding
  Figures incontrol{};                     // tau 0, delta 0: arl0 is its mean
  std::vector<std::int32_t> taus{};        // changepoints of those asked for
  std::vector<std::vector<Figures>> at{};  // per shift, per change point of taus
  bool best = false;
  bool edge = false;  // the best is at an end of the range searched

  // The figures at shift s (of those asked for) and change point tau (of taus).
  const Figures& figures(std::size_t s, std::int32_t tau) const;
};

Design design(double lambda, double target, std::span<const double> shifts,
              std::span<const std::int32_t> taus, const Worked& worked = {}, const Kind& kind = {});
Design design(double lambda, double target, std::span<const double> shifts, std::int32_t tau,
              const Worked& worked = {}, const Kind& kind = {});
// The same for the L criticalL found for the target, typed to 4 decimals,
// or, without `typed`, for the chart (lambda, Lexact) as it is given.
Design designat(double lambda, double Lexact, std::span<const double> shifts,
                std::span<const std::int32_t> taus, const Worked& worked = {},
                const Kind& kind = {}, bool typed = true);

// Whether a run of ewma-arl would see the chart detect the shift after
// tau: of its 25000 sequences at least one is expected to run past tau
// without a false alarm. A chart whose sequences have all signalled by
// then (as every one does with a small ARL0 and a late change) has a delay
// there of 0 or one that no run shows, and is never the best. In the
// steady state every chart detects what it can.
bool detects(const Figures& f, std::int32_t tau = 0);

// The mean delay of a detection of `shift` after a change at tau for the
// chart of lambda designed for `target` (L before rounding), as the search
// for the best lambda takes it: on half the nodes, within about 1e-9; 0
// where the chart does not detect it.
double delayat(double lambda, double target, double shift, std::int32_t tau,
               const Worked& worked = {}, const Kind& kind = {});

// The outcome of the search for the best lambda.
struct Best {
  double lambda = 0.0;  // to 3 decimals where the range holds two such
  double Lexact = 0.0;
  bool found = false;  // false: no lambda of the range can detect the shift after tau
  bool edge = false;   // at an end of the range searched
};

// The lambda in [from, to] with the smallest delay at tau for `shift`:
// scanned on a grid and refined by golden sections on the search's own
// delays, then rounded to 3 decimals and moved in steps of 0.001 while a
// neighbour within the range is faster at the L it prints (L to 4
// decimals, the delay on the full nodes). A chart that cannot detect after
// tau is never taken. `each` is told of every lambda tried.
Best bestlambda(double target, double shift, std::int32_t tau, double from, double to,
                const std::function<void(double)>& each = {}, const Worked& worked = {},
                const Kind& kind = {});

// A chart given by its lambda and L, to be evaluated as it is.
struct GivenChart {
  double lambda = 0.0;
  double L = 0.0;
};

// What a design is asked for: the target, the lambdas of the table, the
// shifts and the change points they are judged at (the search at the
// first), and, when there are shifts, the range searched for the best
// lambda for the first; each for every kind of chart listed. With charts,
// those charts are evaluated instead: no L is found and nothing searched.
struct Request {
  double target = 500.0;
  std::vector<double> lambdas{};
  std::vector<double> shifts{};
  std::vector<std::int32_t> taus{50};
  double from = 0.02, to = 1.0;  // the search's range without a list of lambdas
  std::vector<Kind> kinds{Kind{}};
  std::vector<GivenChart> charts{};
};

// Told of each chart of the table as it is done (0-based), and of each
// lambda the search tries.
struct Hooks {
  Worked worked{};
  std::function<void(const Design&, std::size_t)> row{};
  std::function<void(double)> each{};
};

// The charts of the table, one per lambda and kind (the kinds of a lambda
// side by side), and with shifts the best of each kind for the first on a
// row of its own (marked best; a lambda of the list is not computed
// again), or no such row where no lambda of the range can detect the shift
// after the first change point. With charts, one row per chart and kind.
std::vector<Design> designs(const Request& q, const Hooks& hooks = {});

// The work (in runlengthwork's units) that designs(q) is expected to do,
// known before it starts, and the seconds that takes on one core (by
// runlengthseconds, the computation's own rate).
double estimatedwork(const Request& q);
double estimatedseconds(const Request& q);

}  // namespace ewma::search

#endif  // EWMA_SEARCH_SEARCH_H_
