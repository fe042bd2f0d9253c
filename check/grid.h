#ifndef EWMA_CHECK_GRID_H_
#define EWMA_CHECK_GRID_H_

#include <array>
#include <cstdint>

// The grid of a run of ewma-arl as the check knows it: 21 shifts by three
// change points, shift-major, 25000 sequences per cell of at most 100000
// steps each.
namespace ewma::check {

constexpr std::int32_t NTRIAL = 25000;
constexpr std::int32_t NMAX = 100000;
constexpr int NSHIFT = 21;  // delta = k * 0.125 for k = 0..20
constexpr std::array<std::int32_t, 3> TAUS = {0, 25, 50};
constexpr int NCELL = NSHIFT * static_cast<int>(TAUS.size());

// The cell at 0-based place i of the grid.
constexpr std::int32_t celltau(int i) { return TAUS[static_cast<std::size_t>(i) % TAUS.size()]; }
constexpr double celldelta(int i) { return static_cast<int>(i / TAUS.size()) * 0.125; }

}  // namespace ewma::check

#endif  // EWMA_CHECK_GRID_H_
