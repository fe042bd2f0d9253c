#ifndef EWMA_DESIGN_DESIGN_H_
#define EWMA_DESIGN_DESIGN_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "search/search.h"

// ewma-arl-design: the L of a target in-control ARL for each lambda, the
// delays and their spread at the shifts asked for, and the lambda that
// detects the first shift fastest, all on the computed run lengths of the
// chart that ewma-arl simulates (exact limits, start at 0, runs cut at
// 100000 steps) or of another kind (constant limits, one side); or the same
// figures of charts given as they are.
namespace ewma::design {

// The searches are the design's own.
using namespace ewma::search;

constexpr int DONE = 0;
constexpr int UNUSABLE = 2;  // arguments the design cannot use

// The targets the design takes. Below MINARL0 the L of every lambda prints
// as 0.0000: the first step signals with P(|y| > L) whatever lambda is, so
// ARL0 - 1 is about 0.8 L for every chart. Beyond MAXARL0 the cut at NMAX
// sets the mean more than the chart does.
constexpr double MINARL0 = 1.0001;
constexpr double MAXARL0 = 20000.0;
// Lambdas of a list or a range, and shifts, at most.
constexpr std::size_t MAXLAMBDAS = 1000;
constexpr std::size_t MAXSHIFTS = 100;
// A larger shift is detected at the first step after the change by every
// chart the design gives: lambda D clears twice the widest limit by far.
constexpr double MAXSHIFT = 1000.0;
constexpr std::int32_t MAXTAU = 10000;
constexpr double DEFAULTSECONDS = 60.0;

// The whole program: `args` without the program's name; the table to `out`,
// messages and progress to `err`. Returns the exit status.
int designmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ewma::design

#endif  // EWMA_DESIGN_DESIGN_H_
