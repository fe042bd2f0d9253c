#ifndef EWMA_CHECK_CHECK_H_
#define EWMA_CHECK_CHECK_H_

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "check/resultread.h"

// ewma-arl-check: every figure of a run of ewma-arl against the run lengths
// computed for its chart, as a table, a verdict and an exit status.
namespace ewma::check {

constexpr int CONSISTENT = 0;
constexpr int INCONSISTENT = 1;
constexpr int UNUSABLE = 2;  // a file, a chart or arguments the check cannot use

// A cell allows |z| below this, and the whole run a chi-square p-value above
// PMIN.
constexpr double ZMAX = 4.5;
constexpr double PMIN = 1e-4;

// One row of the table: the computed figures of a cell, beside the cell as
// read when a file is checked. Undefined values are NaN: the standard error
// where no delay can be observed, a z where there is nothing to compare.
struct Row {
  std::int32_t tau;
  double delta;
  const ReadCell* read;  // nullptr for the computed values alone
  double expected;       // false alarms among NTRIAL sequences
  double computed;       // mean delay of a detection
  double se;             // of the mean delay as printed, for the cell's count
  double zfalse, zdelay;
  bool flagged;  // the cell alone makes the run inconsistent
  // The spread of the delay of a detection: its standard deviation (NaN
  // where no delay can be observed) and 10, 50 and 90 % quantiles (0 then).
  double sd = NAN;
  std::int32_t q10 = 0, q50 = 0, q90 = 0;
};

// True when no sequence of the chart can ever signal, as the program finds
// its limits: lambda 0 (the statistic stays 0), or every limit NaN or
// +infinity (lambda 2, L NaN or +infinity, ...). Such a run reports 0
// detections, 0 false alarms and ARL 0.00 in every cell.
bool cannotsignal(double lambda, double L);

// The standard error of a mean delay printed with 2 decimals, over `count`
// detections of a delay whose standard deviation is sd: the print's
// rounding adds a uniform error of variance 0.01^2 / 12.
double printedse(double sd, double count);

// P(X > x) for X chi-square with dof degrees of freedom.
double chisquarep(double x, int dof);

// The whole program: `args` without the program's name; the table and the
// verdict to `out`, messages to `err`. Returns the exit status.
int checkmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ewma::check

#endif  // EWMA_CHECK_CHECK_H_
