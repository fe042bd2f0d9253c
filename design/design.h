#ifndef EWMA_DESIGN_DESIGN_H_
#define EWMA_DESIGN_DESIGN_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "arl/runlength.h"
#include "grid/grid.h"  // NMAX, the steps after which ewma-arl stops a sequence

// ewma-arl-design: the L of a target in-control ARL for each lambda, the
// delays and their spread at the shifts asked for, and the lambda that
// detects the first shift fastest, all on the computed run lengths of the
// chart that ewma-arl simulates (exact limits, start at 0, runs cut at
// 100000 steps).
namespace ewma::design {

constexpr int DONE = 0;
constexpr int UNUSABLE = 2;  // arguments the design cannot use

constexpr double MAXARL0 = 20000.0;  // beyond it the cut at NMAX sets the mean more than the chart
constexpr double DEFAULTSECONDS = 60.0;

// The zero-state in-control ARL of the chart (lambda, L) computed with
// `nodes` (0: the usual choice).
double arl0(double lambda, double L, int nodes = 0);

// The L whose in-control ARL is `target`, to within about 1e-10 relative
// before rounding; nodes fixed for the whole search so that the ARL is a
// smooth function of L. `evaluations` counts the ARLs computed.
double criticalL(double lambda, double target, int* evaluations = nullptr);

// L as the user will type it: rounded to 4 decimals.
double typedL(double L);

// One chart of the table and its figures, for the L as typed.
struct Design {
  double lambda = 0.0;
  double L = 0.0;                      // typed, 4 decimals
  double Lexact = 0.0;                 // before rounding
  Figures incontrol{};                 // tau 0, delta 0: arl0 is its mean
  std::vector<Figures> attau, atzero;  // per shift: change after tau, and at 0
  bool best = false;
};

Design design(double lambda, double target, std::span<const double> shifts, std::int32_t tau);

// The mean delay of a detection of `shift` after a change at tau for the
// chart of lambda designed for `target` (L before rounding), as the search
// for the best lambda takes it: on half the nodes, within about 1e-9.
double delayat(double lambda, double target, double shift, std::int32_t tau);

// The lambda in [from, to], to 3 decimals, with the smallest delay at tau
// for `shift`: scanned on a grid, refined by golden sections, then rounded
// and moved in steps of 0.001 while a neighbour is faster. `each` is told
// of every lambda tried.
double bestlambda(double target, double shift, std::int32_t tau, double from, double to,
                  const std::function<void(double)>& each = {});

// The seconds the run of `lambdas` (and the search over [from, to] when
// `search`) is expected to take on one core, from the work of the
// computation.
double estimatedseconds(double target, std::span<const double> lambdas, std::size_t nshift,
                        std::int32_t tau, bool search, double from, double to);

// The whole program: `args` without the program's name; the table to `out`,
// messages and progress to `err`. Returns the exit status.
int designmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ewma::design

#endif  // EWMA_DESIGN_DESIGN_H_
