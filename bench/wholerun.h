#ifndef EWMA_BENCH_WHOLERUN_H_
#define EWMA_BENCH_WHOLERUN_H_

#include <iosfwd>
#include <string>
#include <vector>

namespace ewma::bench {

// ewma-arl-run FORM LAMBDA L SEED1 SEED2: the whole grid of the chart
// (LAMBDA, L) with the generators in the form named FORM, from the two seeds
// (both 0: from the clock, as the program seeds itself). Writes the 63 cells
// in grid order to `out`, one line each, "tau delta ndetect nfalse arl", the
// reals as %.17g, and the form taken to `err`. Returns 0, or 2 after a
// message on `err` for a wrong word or a form this processor does not run
// (naming the ones it does).
int wholerun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ewma::bench

#endif  // EWMA_BENCH_WHOLERUN_H_
