#ifndef EWMA_SIM_CHART_H_
#define EWMA_SIM_CHART_H_

#include <cmath>
#include <cstdint>
#include <span>

#include "rng/lanes.h"

// The two-sided EWMA chart with exact limits: its constants, its limit at
// each step, and its step (statistic, limit, signal). The trial scheduler
// runs it one trial at a time or two side by side; both go through the step
// here, so a trial gives the same bits either way.
namespace ewma {

// The run's chart constants, fixed once after the dialogue.
struct Chart {
  double lambda;
  double L;
  double decay;  // 1 - lambda
  double vfac;   // lambda / (2 - lambda)
};
Chart makechart(double lambda, double L);

// The control limit at step j >= 1: L * sqrt(vfac * (1 - decay^(2j))), the
// power by square-and-multiply. 0 at every step when lambda is 0, L when it
// is 1, NaN when it is 2.
double chartlimit(const Chart& chart, std::int32_t j);

// Whether a trial of the chart can ever signal, given its limits: not when
// lambda is 0 (the statistic stays 0 against a limit of 0) nor when every
// limit is NaN or +infinity (no comparison can succeed).
bool cansignal(const Chart& chart, std::span<const double> limit);

// Whether the statistic signals against the limit: |ewma| > limit, strictly,
// so that equality is no signal, nor is a NaN on either side.
inline bool chartsignals(double ewma, double limit) { return std::fabs(ewma) > limit; }

// One step of the chart on the observation y: the statistic becomes
// decay * ewma + lambda * y, the two products formed first and then added,
// each operation rounded on its own. Returns whether it signals
// (chartsignals). The constants come as values, not as a Chart, so that a
// caller keeps them in registers while it stores deviates.
inline bool chartstep(double decay, double lambda, double& ewma, double y, double limit) {
  const double carried = decay * ewma;
  const double fresh = lambda * y;
  ewma = carried + fresh;
  return chartsignals(ewma, limit);
}

// The same step in two lanes, two trials side by side: each lane does the
// scalar step's operations, rounded alike, and signals as chartsignals
// decides. Returns whether either lane signals; chartsignals on each lane
// then says which.
inline bool chartstep(lanes::F64x2 decay, lanes::F64x2 lambda, lanes::F64x2& ewma, lanes::F64x2 y,
                      lanes::F64x2 limit) {
  const lanes::F64x2 carried = decay * ewma;
  const lanes::F64x2 fresh = lambda * y;
  ewma = carried + fresh;
  return lanes::any(lanes::abs(ewma) > limit);
}

}  // namespace ewma

#endif  // EWMA_SIM_CHART_H_
