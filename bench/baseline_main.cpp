// The whole program with the straightforward form of the trial and the
// generators: the yardstick for timing the program as a process.
#include <cstdint>
#include <iostream>

#include "rng/clock.h"
#include "rng/ranmar.h"
#include "sim/run.h"
#include "testsupport/reference.h"

int main() {
  std::ios::sync_with_stdio(false);
  // The reference generator has no clock of its own: seed it as the program
  // seeds itself, from the local time.
  std::int32_t seed1 = 0, seed2 = 0;
  ewma::clockseeds(ewma::localclock(), seed1, seed2);
  ewma::reference::Randn gen;
  return ewma::run(
      std::cin, std::cout, std::cerr,
      [&](const ewma::Chart& chart, std::int32_t tau, ewma::Workspace& ws, ewma::Tally& tally) {
        ewma::reference::Tally t{tally.ndetect, tally.nfalse, tally.arl};
        ewma::reference::runcell(chart.lambda, chart.L, tau, ws.xmean.data(), ws.znorm.data(),
                                 ws.nrefresh, t, gen, seed1, seed2);
        tally = {t.ndetect, t.nfalse, t.arl};
      });
}
