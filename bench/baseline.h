#ifndef EWMA_BENCH_BASELINE_H_
#define EWMA_BENCH_BASELINE_H_

#include <array>
#include <cstdint>
#include <functional>

#include "sim/runcell.h"

// The straightforward form of the generators and the trial, kept as the
// reference that the program's own code must match bit for bit, and as the
// yardstick of its speed: one uniform at a time, one pair at a time, and the
// limit by square-and-multiply and a square root at every step.
namespace ewma::baseline {

class Ranmar {
 public:
  void ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2);

 private:
  std::array<double, 97> utab_{};
  std::int32_t ilag_ = 97, jlag_ = 33;
  double carry_ = 0, cstep_ = 0, cmod_ = 0;
  bool ready_ = false;
};

class Randn {
 public:
  void randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2);

 private:
  Ranmar uni_;
  std::array<double, 100> ubuf_{};
  std::int32_t ipos_ = 100;
};

// The trials of one cell, as the program's runcell; the seeds must not both
// be 0 (the baseline has no clock).
void runcell(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally, Randn& gen,
             std::int32_t& seed1, std::int32_t& seed2, std::int32_t ntrial = NTRIAL);

// The 63 cells in the driver's order (delta k * 0.125 for k = 0..20, tau 0,
// 25, 50 within each), each with its xmean filled and its trials left to
// `cell`; nrefresh starts at NMAX. Tallies in grid order.
using CellTrials = std::function<void(std::int32_t tau, Workspace& ws, Tally& tally)>;
std::array<Tally, 63> walkgrid(Workspace& ws, const CellTrials& cell);

// The whole 63-cell grid with the given seeds, by the straightforward form.
std::array<Tally, 63> rungrid(const Chart& chart, Workspace& ws, std::int32_t seed1,
                              std::int32_t seed2, std::int32_t ntrial = NTRIAL);

}  // namespace ewma::baseline

#endif  // EWMA_BENCH_BASELINE_H_
