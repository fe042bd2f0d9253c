#ifndef EWMA_TESTSUPPORT_REFERENCE_H_
#define EWMA_TESTSUPPORT_REFERENCE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "grid/grid.h"

// The straightforward form of the generators and the trial, kept as the
// reference that the program's own code must match bit for bit, and as the
// yardstick of its speed: one uniform at a time, one pair at a time, one
// trial after another, and the limit by square-and-multiply and a square root
// at every step. It shares no code with the program, only the grid's
// constants (sim/grid.h, data with no dependencies), and needs nothing but
// the standard library.
namespace ewma::reference {

class Ranmar {
 public:
  void ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2);

 private:
  std::array<double, 97> utab_{};
  std::int32_t ilag_ = 97, jlag_ = 33;
  double carry_ = 0, cstep_ = 0, cmod_ = 0;
  bool ready_ = false;
};

// The ratio-of-uniforms steps for one pair: whether (u, v) is accepted, its
// candidate in x (left alone when u is 0).
bool accepts(double u, double v, double& x);

class Randn {
 public:
  void randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2);
  // Pairs looked at so far, accepted or not, counted from 1.
  long pairs() const { return pairs_; }

 private:
  Ranmar uni_;
  std::array<double, 100> ubuf_{};
  std::int32_t ipos_ = 100;
  long pairs_ = 0;
};

// A cell's accumulators, as the program keeps them.
struct Tally {
  double ndetect = 0.0;
  std::int32_t nfalse = 0;
  double arl = 0.0;
};

// The trials of one cell of the chart (lambda, L) with change point tau,
// mean profile xmean[0..NMAX-1] and deviates znorm[0..NMAX-1], the first
// nrefresh of which each trial refills; nrefresh is left at the last stop
// step. The seeds must not both be 0 (there is no clock here).
void runcell(double lambda, double L, std::int32_t tau, const double* xmean, double* znorm,
             std::int32_t& nrefresh, Tally& tally, Randn& gen, std::int32_t& seed1,
             std::int32_t& seed2, std::int32_t ntrial = NTRIAL);

// The 63 cells in the driver's order (delta k * 0.125 for k = 0..20, tau 0,
// 25, 50 within each): fills xmean[0..NMAX-1] with each cell's mean profile
// and hands the cell's number (0-based) and tau to `cell`.
void walkgrid(double* xmean, const std::function<void(int cell, std::int32_t tau)>& cell);

// The whole grid with the given seeds by the straightforward form: its
// tallies in grid order, and the deviates and nrefresh it leaves.
struct Grid {
  std::array<Tally, NCELL> cells;
  std::vector<double> znorm;
  std::int32_t nrefresh;
};
Grid rungrid(double lambda, double L, std::int32_t seed1, std::int32_t seed2,
             std::int32_t ntrial = NTRIAL);

}  // namespace ewma::reference

#endif  // EWMA_TESTSUPPORT_REFERENCE_H_
