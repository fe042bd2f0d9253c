#ifndef EWMA_ARL_RUNLENGTH_H_
#define EWMA_ARL_RUNLENGTH_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "grid/grid.h"

// Run lengths of EWMA charts (by default the two-sided chart with exact,
// time-varying limits that ewma-arl simulates), computed numerically and with nothing of the
// simulation's code: the sub-density of the statistic over the sequences still running is carried
// from step to step by Gauss-Legendre (Nystrom) quadrature on each step's
// limits. Once the limits are constant to double precision and the change
// point is past, the rest of the run up to `nmax` steps is summed in blocks
// of 2^b steps by powers of the one-step kernel, so that the sequences that
// stop there without a signal are left out as the simulation leaves them.
namespace ewma {

// Gauss-Legendre nodes t and weights w on [-1, 1].
struct Rule {
  std::vector<double> t, w;
};
Rule gausslegendre(int n);

// How the limits are drawn: the program's exact limits; the asymptote from
// step 1, as most published tables have it; and decay^j in place of
// decay^(2j), a slip that the validation uses to show what a check exposes.
enum class Limits { exact, constant, halfpower };

// Which way the chart looks: both ways, or one way only, its statistic
// reflected at the barrier `reflect` (z = max(reflect, ...) for `upper`,
// min for `lower`) and signalling only beyond its one limit. The one-sided
// statistic starts at 0, or at the barrier where 0 is beyond it, and keeps
// a mass at the barrier beside its density above it (below, for `lower`).
enum class Sides { two, upper, lower };

// The names that the options, tables and CSV files of the programs give the
// kinds: "exact", "constant", "halfpower"; "two", "upper", "lower".
const char* limitsname(Limits limits);
const char* sidesname(Sides sides);
// The kind that `text` names, if it names one: true with it in the second
// argument, or false with that left as it was. The halfpower slip has a
// name for the validation's output, but no option or file chooses it.
bool limitsnamed(std::string_view text, Limits& limits);
bool sidesnamed(std::string_view text, Sides& sides);

// A change point that never comes: the delay as the change point grows
// without bound, from the in-control chart's limiting distribution of the
// statistic among the sequences still running.
constexpr std::int32_t STEADY = -1;

struct Model {
  double lambda = 0.1;
  double L = 2.814;
  int nodes = 0;  // of the quadrature; 0 chooses them from the chart (see nodesfor)
  Limits limits = Limits::exact;
  Sides sides = Sides::two;
  double reflect = 0.0;      // the barrier of a one-sided chart
  double sd = 1.0;           // of the observations: 1 for the program's deviates
  std::int32_t nmax = NMAX;  // steps after which a sequence stops without a signal
};

// Of the run length RL in one cell, whose change point is tau; for tau
// STEADY, of the delay after a change at a step so late that the statistic
// of the sequences still running has its limiting distribution, the limits
// settled: pfalse is then 1 and pnosignal the chance of no signal within
// nmax steps after the change.
struct Figures {
  double pfalse;     // P(RL <= tau): a false alarm
  double pnosignal;  // P(RL > nmax): no signal at all
  double mean;       // E[RL - tau | tau < RL <= nmax], the mean delay of a detection; 0 if none
  double sd;         // its standard deviation
  // The quantiles of that delay: the smallest n with P(RL - tau <= n | tau <
  // RL <= nmax) >= 0.1, 0.5 and 0.9; 0 if no detection is possible.
  std::int32_t q10 = 0, q50 = 0, q90 = 0;
};

// The probabilities of the quantiles in Figures.
constexpr double QUANTILES[3] = {0.1, 0.5, 0.9};

struct CellFigures {
  std::int32_t tau;
  double delta;
  Figures fig;
};

// The limit at step j >= 1.
double limit(const Model& m, std::int32_t j);

// The nodes used: m.nodes, or when that is 0, enough to keep about 3.7
// nodes per standard deviation of one step's move across the widest limits,
// and never fewer than 48 (which the usual chart lambda = 0.1, L = 2.814
// needs: doubling them changes no figure beyond one part in a billion); for
// a one-sided chart the same across its barrier and its limit, and never
// fewer than 24.
int nodesfor(const Model& m);

// For the model's chart: 0 < lambda <= 1, L positive and finite, sd
// positive and finite, nmax positive, and for a one-sided chart a finite
// barrier inside its limit at step 1 (below it for `upper`, above minus it
// for `lower`) and near enough to it for the nodes' cap of 1024 (about 276
// lambda). Other charts are outside what the computation can do.
bool computable(const Model& m);

// Whether the nodes nodesfor gives are all the chart asks for, not the cap
// of 1024: beyond it (limits wider than about 138 lambda, or a barrier that
// far below a one-sided chart's limit) the figures lose their accuracy.
bool resolved(const Model& m);

// Told the share of the work done, from 0 to 1, a few hundred times at most.
using Progress = std::function<void(double)>;

// Every (delta, tau) pair, delta-major, in the order given; a delta of
// either sign, a tau from 0 or STEADY. The densities
// before the change point are shared by all cells, and each delta's kernels
// by its change points. With `bysteps` every run is carried step by step
// until its survival falls below 1e-15 (or nmax), instead of by blocks:
// slower, and a check on the blocks.
std::vector<CellFigures> runlengths(const Model& m, std::span<const double> deltas,
                                    std::span<const std::int32_t> taus, bool bysteps = false,
                                    const Progress& progress = {});

// The multiply-adds that runlengths (by blocks) does for these cells, known
// before it starts: the steps until the limits are constant, times the
// square of the nodes for each cell and shift, the squarings of the
// constant-limit kernel, and for STEADY the steps of the in-control kernel
// that find the limiting distribution.
double runlengthwork(const Model& m, std::size_t ndeltas, std::span<const std::int32_t> taus);

// The seconds that this much of runlengthwork takes on one core of a usual
// machine of today, the build in release: within a factor of two.
double runlengthseconds(double units);

// A proven bound on the probability that the chart signals within nmax
// steps, for any change point and any shift of the mean up to maxshift (in
// standard deviations of the observations): at step j the statistic has
// the standard deviation s_j of which the limit is L s_j, and a mean of at
// most maxshift sqrt((2 - lambda) / lambda) s_j; so each step signals with
// probability at most 2 Phi(-(L - that)), and nmax steps at most nmax times
// that. 1 where the bound says nothing; for the two-sided chart with
// 0 < lambda <= 1 only.
double signalbound(const Model& m, double maxshift);

// One cell.
Figures runlength(const Model& m, double delta, std::int32_t tau, bool bysteps = false);

}  // namespace ewma

#endif  // EWMA_ARL_RUNLENGTH_H_
