#ifndef EWMA_SIM_RUN_H_
#define EWMA_SIM_RUN_H_

#include <iosfwd>

#include "rng/clock.h"

namespace ewma {

// The whole run: the dialogue on `in`/`out`, diagnostics on `err`, the grid,
// the result file. Returns the exit status. Sets the
// floating-point environment itself first (see setfpenv).
int run(std::istream& in, std::ostream& out, std::ostream& err, const Clock& clock);

// Rounding to nearest, all floating-point exceptions masked.
void setfpenv();

}  // namespace ewma

#endif  // EWMA_SIM_RUN_H_
