// Checks the simulated grid against run lengths computed numerically by
// arl/runlength.*, which shares nothing with the simulation's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arl/runlength.h"
#include "check/check.h"
#include "grid/grid.h"
#include "io/fields.h"
#include "io/lines.h"
#include "rng/randn.h"
#include "sim/runcell.h"
#include "testsupport/testfiles.h"

namespace ewma {
namespace {

// The 63 cells in the program's order, shift-major.
std::vector<CellFigures> numericgrid(const Model& m) { return runlengths(m, DELTAS, TAUS); }

const std::vector<CellFigures>& programgrid() {
  static const std::vector<CellFigures> grid = numericgrid(Model{});
  return grid;
}

// Standard errors of a simulated cell: binomial for the false alarms, and
// sd / sqrt(ndetect) for the mean delay.
double falsese(const Figures& f) { return std::sqrt(NTRIAL * f.pfalse * (1.0 - f.pfalse)); }
double delayse(const Figures& f, double ndetect) { return f.sd / std::sqrt(ndetect); }

// How far a faulty program would land from the true figures, in standard
// errors of a 25000-trial cell: the largest over the grid. `lengthen` is
// added to every delay.
double worstfalse(const std::vector<CellFigures>& faulty) {
  double z = 0.0;
  for (std::size_t c = 0; c < faulty.size(); ++c) {
    const Figures& t = programgrid()[c].fig;
    if (t.pfalse > 0.0)
      z = std::max(z, NTRIAL * std::fabs(faulty[c].fig.pfalse - t.pfalse) / falsese(t));
  }
  return z;
}
double worstdelay(const std::vector<CellFigures>& faulty, double lengthen = 0.0) {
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
  const std::vector<CellFigures>& truth = programgrid();
  const struct {
    const char* fault;
    std::vector<CellFigures> grid;
    double lengthen;
  } rows[] = {
      {"asymptotic limit from step 1", numericgrid(Model{.limits = Limits::constant}), 0.0},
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
  std::vector<CellFigures> truth;
  std::vector<Tally> tallies;
  double worst = 0.0;
  std::size_t worstcell = 0;
  bool worstdelay = false;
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
  for (const CellFigures& cell : s.truth) {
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
    for (const double z : {zfalse, zdelay}) {
      if (std::fabs(z) > s.worst) {
        s.worst = std::fabs(z);
        s.worstcell = s.tallies.size() - 1;
        s.worstdelay = z == zdelay;
      }
    }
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

std::vector<std::string> outlines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ewma-arl-check on the result file of a simulated grid, as the program
// writes it: it must find the run consistent, with the z of every cell as
// above. Its z of a mean delay is of the printed 2-decimal value, so it
// may differ by the print's rounding over the standard error. Then one
// cell's mean delay moved by 6 standard errors must be named.
void checkresultfile(double lambda, double L, const Simulated& s) {
  TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  const auto write = [&](std::size_t moved, double arl) {
    std::string text = " \r\n";
    for (std::size_t c = 0; c < s.truth.size(); ++c) {
      const Tally& t = s.tallies[c];
      text += fileline(lambda, L, s.truth[c].tau, s.truth[c].delta, t.ndetect, t.nfalse,
                       c == moved ? arl : t.arl) +
              "\r\n";
    }
    writefile(path, text);
  };
  write(s.truth.size(), 0.0);

  std::ostringstream out, err;
  ASSERT_EQ(check::checkmain({"--csv", path}, out, err), check::CONSISTENT) << err.str();
  const std::vector<std::string> rows = outlines(out.str());
  ASSERT_EQ(rows.size(), 1 + s.truth.size());
  double worst = 0.0, bound = 0.0, printedworst = 0.0;
  std::size_t calm = 0;
  double calmz = INFINITY;
  for (std::size_t c = 0; c < s.truth.size(); ++c) {
    SCOPED_TRACE(rows[c + 1]);
    std::vector<std::string> f;
    std::istringstream row(rows[c + 1]);
    for (std::string x; std::getline(row, x, ',');) f.push_back(x);
    ASSERT_EQ(f.size(), 11u);
    // The counts of a right run pass their test too.
    EXPECT_GE(std::stod(f[10]), check::PCOUNT);
    const Figures& fig = s.truth[c].fig;
    const Tally& t = s.tallies[c];
    const double se = std::stod(f[7]);
    const double zdelay = std::stod(f[9]);
    const double zown = (t.arl - fig.mean) / delayse(fig, t.ndetect);
    // The printed value is within 0.005 of the tally, and the standard
    // error allows for that rounding too.
    const double allowed = 0.005 / se + std::fabs(zown) * (1.0 - delayse(fig, t.ndetect) / se);
    EXPECT_LE(std::fabs(zdelay - zown), allowed + 1e-4);
    bound = std::max(bound, allowed);
    worst = std::max(worst, std::fabs(zdelay));
    // The same z worked out here from the printed field.
    const double printed = std::stod(fixedfield(t.arl, 8, 2));
    const double sep = std::sqrt(fig.sd * fig.sd / t.ndetect + 0.01 * 0.01 / 12.0);
    EXPECT_NEAR(zdelay, (printed - fig.mean) / sep, 1e-4);
    printedworst = std::max(printedworst, std::fabs((printed - fig.mean) / sep));
    if (fig.pfalse > 0.0) {
      const double zfalse = std::stod(f[8]);
      EXPECT_NEAR(zfalse, (t.nfalse - NTRIAL * fig.pfalse) / falsese(fig), 1e-4);
      worst = std::max(worst, std::fabs(zfalse));
      printedworst = std::max(printedworst, std::fabs(zfalse));
    }
    if (std::fabs(zdelay) < calmz) {
      calm = c;
      calmz = std::fabs(zdelay);
    }
  }
  std::ostringstream text, terr;
  EXPECT_EQ(check::checkmain({path}, text, terr), check::CONSISTENT);
  const std::string verdict = outlines(text.str()).back();
  std::printf("ewma-arl-check: %s\n", verdict.c_str());
  std::printf(
      "largest |z| %.2f here, %.2f of the printed figures here, %.2f by ewma-arl-check (rounding "
      "of the print allows %.2f)\n",
      s.worst, printedworst, worst, bound);
  EXPECT_NEAR(worst, printedworst, 1e-4);
  EXPECT_LE(std::fabs(worst - s.worst), bound + 1e-4);
  // Here the largest |z| falls in the same cell either way.
  char largest[100];
  std::snprintf(largest, sizeof largest, "largest |z| %.2f, %s at tau %d, delta %.3f", worst,
                s.worstdelay ? "mean delay" : "false alarms", s.truth[s.worstcell].tau,
                s.truth[s.worstcell].delta);
  EXPECT_NE(verdict.find(largest), std::string::npos) << verdict;

  // The cell nearest its computed value, moved by 6 of its standard errors.
  const Figures& fig = s.truth[calm].fig;
  const double se = check::printedse(fig.sd, s.tallies[calm].ndetect);
  write(calm, s.tallies[calm].arl + 6.0 * se);
  std::ostringstream moved, merr;
  EXPECT_EQ(check::checkmain({path}, moved, merr), check::INCONSISTENT);
  char name[40];
  std::snprintf(name, sizeof name, "tau %d, delta %.3f (mean delay)", s.truth[calm].tau,
                s.truth[calm].delta);
  EXPECT_NE(outlines(moved.str()).back().find(name), std::string::npos) << moved.str();
  EXPECT_TRUE(outlines(moved.str())[calm + 1].ends_with("  <-"));
}

TEST(GridCheck, SimulatedCellsAgreeWithNumericRunLengths) {
  const Simulated s = simulatedgrid(0.1, 2.814);
  checkresultfile(0.1, 2.814, s);
}

// A chart of short runs: a quarter of the sequences raise a false alarm
// before step 25, and the delays at large shifts are near 1.
TEST(GridCheck, SecondChartAgreesWithNumericRunLengths) {
  const Simulated s = simulatedgrid(0.5, 2.5);
  checkresultfile(0.5, 2.5, s);
}

}  // namespace
}  // namespace ewma
