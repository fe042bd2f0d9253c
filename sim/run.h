#ifndef EWMA_SIM_RUN_H_
#define EWMA_SIM_RUN_H_

#include <cstdint>
#include <functional>
#include <iosfwd>

#include "rng/clock.h"
#include "sim/runcell.h"

namespace ewma {

// The whole run: the dialogue on `in`/`out`, diagnostics on `err`, the grid,
// the result file. Returns the exit status; memory that runs out ends the
// run as any fatal condition does, with its report. Sets the
// floating-point environment itself first (see setfpenv).
int run(std::istream& in, std::ostream& out, std::ostream& err, const Clock& clock);

// The same run with the trials of each cell left to `cell`, which the
// benchmarks use to run the straightforward form as a whole program.
using CellRunner = std::function<void(const Chart&, std::int32_t tau, Workspace&, Tally&)>;
int run(std::istream& in, std::ostream& out, std::ostream& err, const CellRunner& cell);

// Rounding to nearest, all floating-point exceptions masked.
void setfpenv();

}  // namespace ewma

#endif  // EWMA_SIM_RUN_H_
