// The program's trials against the straightforward form on whole grids: the
// same seeds must give the same bits, whatever the chart, in every form of
// the generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

#include "rng/formtest.h"
#include "rng/randn.h"
#include "sim/runcell.h"
#include "testsupport/fakeclock.h"
#include "testsupport/reference.h"

namespace ewma {
namespace {

using GridAtForm = AtForm;
INSTANTIATE_TEST_SUITE_P(Forms, GridAtForm, everyform(), formparam);

// Whole grids of cells for charts that exercise every path of the trial:
// short and long run lengths, every observation block, negative and NaN
// limits, limits that no trial reaches, and |decay| > 1 where the statistic
// and the power overflow. Cells, nrefresh and the deviates left in place
// must all be the reference's.
TEST_P(GridAtForm, GridsMatchTheReferenceBitForBit) {
  struct Case {
    double lambda, L;
    std::int32_t ntrial;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last row has short trials: two run side by side often stop at the
  // same step, or the later one first.
  const Case cases[] = {
      {0.1, 2.814, 400}, {0.5, 3.0, 400},  {1.0, 3.0, 400}, {0.1, -1.0, 50}, {0.05, 3.5, 40},
      {2.0, 3.0, 1},     {0.0, 3.0, 1},    {0.1, nan, 1},   {2.5, 1.0, 1},   {-0.5, 1.0, 1},
      {1.9, 2.0, 50},    {0.25, 0.0, 100}, {1.0, 0.5, 300}, {1.0, 1.5, 300}, {0.3, 1.0, 300},
  };
  struct Seeds {
    std::int32_t s1, s2;
  };
  const Seeds seeds[] = {{1802, 9373}, {12345, 678}};
  auto ws = std::make_unique<Workspace>();
  for (const Case& c : cases) {
    for (const Seeds& seed : seeds) {
      // Charts whose trials run all NMAX steps are slow in the reference: one seed will do.
      if (c.ntrial == 1 && seed.s1 != seeds[0].s1) continue;
      SCOPED_TRACE(testing::Message()
                   << "lambda " << c.lambda << " L " << c.L << " seed " << seed.s1);
      const Chart chart = makechart(c.lambda, c.L);
      const reference::Grid want = reference::rungrid(c.lambda, c.L, seed.s1, seed.s2, c.ntrial);

      Randn gen(noclock);
      std::int32_t s1 = seed.s1, s2 = seed.s2;
      ws->nrefresh = NMAX;
      std::array<Tally, NCELL> got{};
      reference::walkgrid(ws->xmean.data(), [&](int cell, std::int32_t tau) {
        runcell(chart, tau, *ws, got[static_cast<std::size_t>(cell)], gen, s1, s2, c.ntrial);
      });
      for (std::size_t cell = 0; cell < got.size(); ++cell) {
        const Tally& g = got[cell];
        const reference::Tally& w = want.cells[cell];
        ASSERT_EQ(std::bit_cast<std::uint64_t>(g.ndetect), std::bit_cast<std::uint64_t>(w.ndetect));
        ASSERT_EQ(g.nfalse, w.nfalse);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(g.arl), std::bit_cast<std::uint64_t>(w.arl))
            << "cell " << cell + 1 << ": " << g.arl << " vs " << w.arl;
      }
      EXPECT_EQ(ws->nrefresh, want.nrefresh);
      // The same deviates drawn, and the same left in place, where trials are
      // run at all (a chart that cannot signal skips them).
      if (ws->cansignal) {
        EXPECT_TRUE(std::equal(ws->znorm.begin(), ws->znorm.end(), want.znorm.begin()));
      }
    }
  }
}

}  // namespace
}  // namespace ewma
