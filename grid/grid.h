#ifndef EWMA_GRID_GRID_H_
#define EWMA_GRID_GRID_H_

#include <array>
#include <cstddef>
#include <cstdint>

// The grid that a run walks and the size of its cells. Data only, with no
// dependencies, so that the program, the check, the reference form, the
// design, the tests and the benchmarks all take it from here.
//
// The cells go shift-major: for each shift delta = 0, 0.125, ..., 2.5 in
// turn, the change points tau = 0, 25, 50. Every delta is a multiple of
// 0.125 below 4, so k * DELTASTEP and DELTASTEP added up k times are the
// same double.
namespace ewma {

constexpr std::int32_t NMAX = 100000;   // steps of one simulated sequence
constexpr std::int32_t NTRIAL = 25000;  // trials (sequences) per grid cell

constexpr int NSHIFT = 21;
constexpr double DELTASTEP = 0.125;
constexpr std::array<std::int32_t, 3> TAUS = {0, 25, 50};
constexpr int NTAU = static_cast<int>(TAUS.size());
constexpr int NCELL = NSHIFT * NTAU;  // 63

// The shifts in order: DELTAS[k] = k * DELTASTEP.
constexpr std::array<double, NSHIFT> DELTAS = [] {
  std::array<double, NSHIFT> d{};
  for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<double>(k) * DELTASTEP;
  return d;
}();

// The cell at 0-based place i of the grid's order.
constexpr std::int32_t celltau(int i) { return TAUS[static_cast<std::size_t>(i % NTAU)]; }
constexpr double celldelta(int i) { return DELTAS[static_cast<std::size_t>(i / NTAU)]; }

}  // namespace ewma

#endif  // EWMA_GRID_GRID_H_
