#ifndef EWMA_SIM_RUNCELL_H_
#define EWMA_SIM_RUNCELL_H_

#include <array>
#include <cstdint>

#include "grid/grid.h"  // NMAX, NTRIAL
#include "rng/randn.h"
#include "sim/chart.h"

namespace ewma {

// One cell's accumulators: detections (a whole number), false alarms and the
// mean detection delay over the detections.
struct Tally {
  double ndetect = 0.0;
  std::int32_t nfalse = 0;
  double arl = 0.0;
};

// Run-long storage, indexed from 0: entry i belongs to step i + 1.
struct Workspace {
  std::array<double, NMAX> xmean;  // the cell's mean profile, written by the driver
  std::array<double, NMAX> znorm;  // deviates; the first nrefresh are refilled per trial
  std::int32_t nrefresh = NMAX;    // deviates to refill at the next trial: the last stop step

  // The limits of steps 1..NMAX, tabulated for the chart in `tabled` the
  // first time a cell of that chart runs, each exactly as chartlimit gives it.
  std::array<double, NMAX> limit;
  Chart tabled{};
  bool hastable = false;
  bool cansignal = true;  // false when no trial of the tabled chart can ever signal
};

// One trial on the deviates already in ws.znorm: forms the observations,
// runs the chart to its first signal (|ewma| > limit, strictly; NaN never
// signals), records the outcome in `tally` and leaves the stop step in
// ws.nrefresh. Returns the stop step, or 0 when no step signalled.
std::int32_t runtrial(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally);

// Runs `ntrial` trials of the cell whose change point is tau, with the mean
// profile in ws.xmean, adding their outcomes to `tally`. Each trial first
// refills the ws.nrefresh deviates that the trial before it used; a trial
// may run beside the one before it while those are known to be fresh, with
// the same deviates and outcomes. A chart that cannot signal leaves the
// tally at 0 and nrefresh at NMAX at once, as its full simulation would.
void runcell(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally, Randn& gen,
             std::int32_t& seed1, std::int32_t& seed2, std::int32_t ntrial = NTRIAL);

}  // namespace ewma

#endif  // EWMA_SIM_RUNCELL_H_
