#include "sim/run.h"

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "grid/grid.h"
#include "io/console.h"
#include "io/dialogue.h"
#include "io/lines.h"
#include "io/resultfile.h"
#include "rng/randn.h"
#include "sim/runcell.h"

namespace ewma {

namespace {

void fillmean(Workspace& ws, std::int32_t tau, double delta) {
  std::fill(ws.xmean.begin(), ws.xmean.begin() + tau, 0.0);
  std::fill(ws.xmean.begin() + tau, ws.xmean.end(), delta);
}

// Memory that runs out, at start or while a report line is made, ends the
// run as a fatal condition with its own report: not by std::terminate, and
// never as the end of the input.
constexpr std::string_view OUTOFMEMORY = "the run ran out of memory";

}  // namespace

void setfpenv() {
  // The default environment: round to nearest, every exception masked, and
  // no flush-to-zero, whatever a loader or library left behind.
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
}

int run(std::istream& in, std::ostream& out, std::ostream& err, const Clock& clock) {
  try {
    // The generator and the seeds live for the whole run.
    Randn gen(clock);
    std::int32_t seed1 = 0, seed2 = 0;
    const auto cell = [&](const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally) {
      runcell(chart, tau, ws, tally, gen, seed1, seed2);
    };
    // Held by reference, which a std::function stores without allocating.
    return run(in, out, err, CellRunner(std::ref(cell)));
  } catch (const std::bad_alloc&) {
    Diagnostics diag(err);
    diag.flushfirst(out);
    return diag.ends(OUTOFMEMORY);
  }
}

int run(std::istream& in, std::ostream& out, std::ostream& err, const CellRunner& cell) {
  setfpenv();
  Diagnostics diag(err);
  Console con(in, out, diag);
  double lambda = 0.0, L = 0.0;
  std::string resname;
  try {
    // All run-long storage exists before the dialogue and is never reallocated.
    auto ws = std::make_unique<Workspace>();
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
  } catch (const std::bad_alloc&) {
    return diag.ends(OUTOFMEMORY);
  }
  return diag.status();
}

}  // namespace ewma
