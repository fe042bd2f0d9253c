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

// Told of the work done as it is done, in the units of runlengthwork: what
// the progress lines count, and what the tests hold the estimate to.
using Worked = std::function<void(double units)>;

// The zero-state in-control ARL of the chart (lambda, L) computed with
// `nodes` (0: the usual choice).
double arl0(double lambda, double L, int nodes = 0, const Worked& worked = {});

// The L whose in-control ARL (on the nodes nodesfor gives that L) is
// `target`, to within about 1e-10 relative before rounding. `evaluations`
// counts the ARLs computed.
double criticalL(double lambda, double target, int* evaluations = nullptr,
                 const Worked& worked = {});

// The same search started from `guess`: a guess far off costs
// evaluations, not accuracy.
double criticalLfrom(double lambda, double target, double guess, int* evaluations = nullptr,
                     const Worked& worked = {});

// Where the search for L starts, and what the estimate takes L to be:
// within about 2 % of criticalL for MINLAMBDA <= lambda <= 1 and every
// target the design takes.
double guessL(double lambda, double target);

// L as the user will type it: rounded to 4 decimals.
double typedL(double L);

// A lambda or a shift as the design takes it: rounded to 10 decimals, the
// most it prints, so that two values it prints alike are the same.
double tendecimals(double v);

// One chart of the table and its figures, for the L as typed.
struct Design {
  double lambda = 0.0;
  double L = 0.0;                      // typed, 4 decimals
  double Lexact = 0.0;                 // before rounding
  Figures incontrol{};                 // tau 0, delta 0: arl0 is its mean
  std::vector<Figures> attau, atzero;  // per shift: change after tau, and at 0
  bool best = false;
  bool edge = false;  // the best is at an end of the range searched
};

Design design(double lambda, double target, std::span<const double> shifts, std::int32_t tau,
              const Worked& worked = {});
// The same for the L criticalL found for the target.
Design designat(double lambda, double Lexact, std::span<const double> shifts, std::int32_t tau,
                const Worked& worked = {});

// Whether a run of ewma-arl would see the chart detect the shift after
// tau: of its 25000 sequences at least one is expected to run past tau
// without a false alarm. A chart whose sequences have all signalled by
// then (as every one does with a small ARL0 and a late change) has a delay
// there of 0 or one that no run shows, and is never the best.
bool detects(const Figures& f);

// The mean delay of a detection of `shift` after a change at tau for the
// chart of lambda designed for `target` (L before rounding), as the search
// for the best lambda takes it: on half the nodes, within about 1e-9; 0
// where the chart does not detect it.
double delayat(double lambda, double target, double shift, std::int32_t tau,
               const Worked& worked = {});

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
                const std::function<void(double)>& each = {}, const Worked& worked = {});

// What a design is asked for: the target, the lambdas of the table, the
// shifts and the change point they are judged at, and, when there are
// shifts, the range searched for the best lambda for the first.
struct Request {
  double target = 500.0;
  std::vector<double> lambdas{};
  std::vector<double> shifts{};
  std::int32_t tau = 50;
  double from = 0.02, to = 1.0;  // the search's range without a list of lambdas
};

// Told of each chart of the table as it is done (0-based), and of each
// lambda the search tries.
struct Hooks {
  Worked worked{};
  std::function<void(const Design&, std::size_t)> row{};
  std::function<void(double)> each{};
};

// The charts of the table, one per lambda, and with shifts the best for
// the first on a row of its own (marked best; a lambda of the list is not
// computed again), or no such row where no lambda of the range can detect
// the shift after tau.
std::vector<Design> designs(const Request& q, const Hooks& hooks = {});

// The work (in runlengthwork's units) that designs(q) is expected to do,
// known before it starts, and the seconds that takes on one core.
double estimatedwork(const Request& q);
double estimatedseconds(const Request& q);

// The change points of a design judged at tau: tau, and 0 after it unless
// tau is 0.
std::vector<std::int32_t> changepoints(std::int32_t tau);

// The seconds on one core that `units` of runlengthwork take.
double secondsof(double units);

}  // namespace ewma::search

#endif  // EWMA_SEARCH_SEARCH_H_
