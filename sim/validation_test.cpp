// Checks the simulated grid against run lengths computed numerically by
// arl/runlength.*, which shares nothing with the simulation's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "arl/runlength.h"
#include "rng/randn.h"
#include "sim/runcell.h"

namespace ewma {
namespace {

constexpr std::array<std::int32_t, 3> kTaus = {0, 25, 50};
constexpr int kShifts = 21;  // delta = k * 0.125 for k = 0..20

struct Cell {
  std::int32_t tau;
  double delta;
  Figures fig;
};

// The 63 cells in the program's order, shift-major.
std::vector<Cell> numericgrid(const Model& m) {
  std::vector<double> deltas;
  for (int k = 0; k < kShifts; ++k) deltas.push_back(k * 0.125);
  std::vector<Cell> grid;
  for (const CellFigures& c : runlengths(m, deltas, kTaus)) grid.push_back({c.tau, c.delta, c.fig});
  return grid;
}

const std::vector<Cell>& programgrid() {
  static const std::vector<Cell> grid = numericgrid(Model{});
  return grid;
}

// Standard errors of a simulated cell: binomial for the false alarms, and
// sd / sqrt(ndetect) for the mean delay.
double falsese(const Figures& f) { return std::sqrt(NTRIAL * f.pfalse * (1.0 - f.pfalse)); }
double delayse(const Figures& f, double ndetect) { return f.sd / std::sqrt(ndetect); }

// How far a faulty program would land from the true figures, in standard
// errors of a 25000-trial cell: the largest over the grid. `lengthen` is
// added to every delay.
double worstfalse(const std::vector<Cell>& faulty) {
  double z = 0.0;
  for (std::size_t c = 0; c < faulty.size(); ++c) {
    const Figures& t = programgrid()[c].fig;
    if (t.pfalse > 0.0)
      z = std::max(z, NTRIAL * std::fabs(faulty[c].fig.pfalse - t.pfalse) / falsese(t));
  }
  return z;
}
double worstdelay(const std::vector<Cell>& faulty, double lengthen = 0.0) {
  double z = 0.0;
  for (std::size_t c = 0; c < faulty.size(); ++c) {
    const Figures& t = programgrid()[c].fig;
    const double se = delayse(t, NTRIAL * (1.0 - t.pfalse));
    z = std::max(z, std::fabs(faulty[c].fig.mean + lengthen - t.mean) / se);
  }
  return z;
}

// The grid check allows 4.5 standard errors; a fault counts as exposed when
// it moves some cell by twice that, so that noise cannot hide it.
TEST(GridCheck, ExposesWrongLimitsLongerDelaysAndMisscaledDeviates) {
  const std::vector<Cell>& truth = programgrid();
  const struct {
    const char* fault;
    std::vector<Cell> grid;
    double lengthen;
  } rows[] = {
      {"asymptotic limit from step 1", numericgrid(Model{.limits = Limits::asymptotic}), 0.0},
      {"decay^j in the limit", numericgrid(Model{.limits = Limits::halfpower}), 0.0},
      {"every delay one step long", truth, 1.0},
      {"deviates with sd 1.02", numericgrid(Model{.sd = 1.02}), 0.0},
      {"deviates with sd 0.98", numericgrid(Model{.sd = 0.98}), 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    const double zfalse = worstfalse(row.grid);
    const double zdelay = worstdelay(row.grid, row.lengthen);
    std::printf("%-30s moves false alarms by %6.1f SE, mean delay by %6.1f SE\n", row.fault, zfalse,
                zdelay);
    EXPECT_GT(std::max(zfalse, zdelay), 9.0);
  }
}

ClockVals fixedclock() { return {2024, 1, 1, 60, 12, 0, 0, 0}; }

// The whole grid of a chart as the program runs it, one random stream
// throughout from fixed seeds, each cell against its computed figures. The
// largest |z| over the cells is printed as the last line.
struct Simulated {
  std::vector<Cell> truth;
  std::vector<Tally> tallies;
  double worst = 0.0;
};

Simulated simulatedgrid(double lambda, double L) {
  Simulated s;
  s.truth = lambda == 0.1 && L == 2.814 ? programgrid() : numericgrid(Model{lambda, L});
  const Chart chart = makechart(lambda, L);
  auto ws = std::make_unique<Workspace>();
  Randn gen(fixedclock);
  std::int32_t seed1 = 1802, seed2 = 9373;
  std::printf("lambda %.3f, L %.3f\n", lambda, L);
  std::printf(
      "tau  delta | nfalse  expected     SE      z | ndetect      arl  numeric     SE      z\n");
  for (const Cell& cell : s.truth) {
    SCOPED_TRACE(testing::Message() << "delta " << cell.delta << " tau " << cell.tau);
    Tally tally;
    std::fill(ws->xmean.begin(), ws->xmean.begin() + cell.tau, 0.0);
    std::fill(ws->xmean.begin() + cell.tau, ws->xmean.end(), cell.delta);
    runcell(chart, cell.tau, *ws, tally, gen, seed1, seed2);
    s.tallies.push_back(tally);

    const Figures& f = cell.fig;
    const double expected = NTRIAL * f.pfalse;
    const double zfalse = f.pfalse > 0.0 ? (tally.nfalse - expected) / falsese(f) : 0.0;
    const double se = delayse(f, tally.ndetect);
    const double zdelay = (tally.arl - f.mean) / se;
    s.worst = std::max({s.worst, std::fabs(zfalse), std::fabs(zdelay)});
    std::printf("%3d  %5.3f | %6d  %8.1f  %5.1f  %5.2f | %7.0f  %7.3f  %7.3f  %5.3f  %5.2f\n",
                cell.tau, cell.delta, tally.nfalse, expected, falsese(f), zfalse, tally.ndetect,
                tally.arl, f.mean, se, zdelay);

    EXPECT_LT(f.pnosignal, 1e-50);
    EXPECT_EQ(tally.ndetect + tally.nfalse, NTRIAL);
    if (f.pfalse == 0.0)
      EXPECT_EQ(tally.nfalse, 0);
    else
      EXPECT_LT(std::fabs(zfalse), 4.5) << "false alarms";
    EXPECT_LT(std::fabs(zdelay), 4.5) << "mean delay";
  }
  std::printf("largest |z| %.2f\n", s.worst);
  return s;
}

TEST(GridCheck, SimulatedCellsAgreeWithNumericRunLengths) { simulatedgrid(0.1, 2.814); }

// A chart of short runs: a quarter of the sequences raise a false alarm
// before step 25, and the delays at large shifts are near 1.
TEST(GridCheck, SecondChartAgreesWithNumericRunLengths) { simulatedgrid(0.5, 2.5); }

}  // namespace
}  // namespace ewma
