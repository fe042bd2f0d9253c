#include "sim/run.h"

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <string>

#include "io/console.h"
#include "io/dialogue.h"
#include "io/lines.h"
#include "io/resultfile.h"
#include "rng/randn.h"
#include "sim/grid.h"
#include "sim/runcell.h"

namespace ewma {

namespace {

void fillmean(Workspace& ws, std::int32_t tau, double delta) {
  std::fill(ws.xmean.begin(), ws.xmean.begin() + tau, 0.0);
  std::fill(ws.xmean.begin() + tau, ws.xmean.end(), delta);
}

}  // namespace

void setfpenv() {
  // The default environment: round to nearest, every exception masked, and
  // no flush-to-zero, whatever a loader or library left behind.
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
}

int run(std::istream& in, std::ostream& out, std::ostream& err, const Clock& clock) {
  // The generator and the seeds live for the whole run.
  Randn gen(clock);
  std::int32_t seed1 = 0, seed2 = 0;
  return run(in, out, err, [&](const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally) {
    runcell(chart, tau, ws, tally, gen, seed1, seed2);
  });
}

int run(std::istream& in, std::ostream& out, std::ostream& err, const CellRunner& cell) {
  setfpenv();
  // All run-long storage exists before the dialogue and is never reallocated.
  auto ws = std::make_unique<Workspace>();

  Diagnostics diag(err);
  Console con(in, out, diag);
  double lambda = 0.0, L = 0.0;
  std::string resname;
  try {
    askreal(con, LAMBDA_PROMPT, lambda);
    askreal(con, L_PROMPT, L);
    askname(con, NAME_PROMPT, resname);
    initresult(con, resname);

    const Chart chart = makechart(lambda, L);
    ws->nrefresh = NMAX;
    con.writeline(parmline(lambda, L));

    double delta = 0.0;
    for (int k = 0; k < NSHIFT; ++k) {
      for (std::int32_t tau : TAUS) {
        Tally tally;
        fillmean(*ws, tau, delta);
        cell(chart, tau, *ws, tally);
        con.writeline(cellline(tau, delta, tally.ndetect, tally.nfalse, tally.arl));
        appendresult(con, resname,
                     fileline(lambda, L, tau, delta, tally.ndetect, tally.nfalse, tally.arl));
      }
      delta = delta + DELTASTEP;
    }
  } catch (const Stop& stop) {
    return stop.status;
  }
  return diag.status();
}

}  // namespace ewma
