#ifndef EWMA_CHECK_CHECK_H_
#define EWMA_CHECK_CHECK_H_

#include <cmath>
#include <cstdint>
#include <functional>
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

// A cell allows a mean delay with |z| below ZMAX, and counts whose p-value
// is at least PCOUNT, the two-sided tail of a normal beyond ZMAX; the whole
// run a chi-square p-value above PMIN. A z of the false alarms enters the
// chi-square only where their binomial variance is at least ZVAR, for
// below it the count is too far from normal for its z to be one.
constexpr double ZMAX = 4.5;
constexpr double PCOUNT = 6.795e-6;
constexpr double PMIN = 1e-4;
constexpr double ZVAR = 10.0;

// The parts of a cell's sequences: detections, false alarms, and sequences
// without a signal within NMAX steps.
enum class Count { none, detections, falsealarms, nosignal };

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
  double pcount;      // of the three counts together
  Count worstcount;   // the count of the smallest tail, when pcount < PCOUNT
  bool delayfault;    // |zdelay| >= ZMAX
  bool falseinchisq;  // zfalse enters the chi-square
  bool flagged;       // the cell alone makes the run inconsistent
  // The spread of the delay of a detection: its standard deviation (NaN
  // where no delay can be observed) and 10, 50 and 90 % quantiles (0 then).
  double sd = NAN;
  std::int32_t q10 = 0, q50 = 0, q90 = 0;
};

// The two-sided p-value of a count k of a binomial(n, p): twice the
// probability of k or a count further from n p on the same side, at most 1.
// Summed term by term from k outward, so exact for any p, also 0 and 1,
// and 0 for a count that cannot occur.
double binomialp(std::int32_t n, double p, std::int32_t k);

// The p-value of a cell's counts of detections, false alarms and sequences
// without a signal, of probabilities pdetect, pfalse, pnone that sum to 1:
// the smallest of their binomial p-values, times 3 when each of the three
// counts varies (NTRIAL times the smaller of p and 1 - p above 1e-7), else
// times 1, since two counts that alone vary are one; at most 1. The count
// of the smallest is put in `worst` when the cell is at fault by it.
double countp(std::int32_t ndetect, std::int32_t nfalse, double pfalse, double pnone,
              Count* worst = nullptr);

// True when no sequence of the chart can ever signal, as the program finds
// its limits: lambda 0 (the statistic stays 0), or every limit NaN or
// +infinity (lambda 2, L NaN or +infinity, ...). Such a run reports 0
// detections, 0 false alarms and ARL 0.00 in every cell.
bool cannotsignal(double lambda, double L);

// The standard error of a mean delay printed with 2 decimals, over `count`
// detections of a delay whose standard deviation is sd: the print's
// rounding adds a uniform error of variance 0.01^2 / 12.
double printedse(double sd, double count);

// The seconds that computing the grid of a chart takes, estimated before
// it starts from the work it needs (runlengthwork, at runlengthseconds); a
// computation estimated above MAXSECONDS is refused unless asked for, and
// one above SHOWSECONDS tells its progress.
constexpr double MAXSECONDS = 10.0;
constexpr double SHOWSECONDS = 1.0;
double computeseconds(double lambda, double L);

// A chart whose proven bound on a signal within NMAX steps, for every cell
// of the grid, is at most this is checked as one that cannot signal: any
// detection or false alarm of it is then as impossible as the exact
// figures would make it.
constexpr double SIGNALBOUND = 1e-15;

// Seconds as a person says them: "14 s", "5 min", "3 h", "2 days".
std::string aboutseconds(double seconds);

// Writes to `err` the progress of computing `what`, estimated to take
// `seconds`: a line that grows by the tens of percent done, ended at 1.
std::function<void(double)> progressto(std::ostream& err, const std::string& what, double seconds);

// P(X > x) for X chi-square with dof degrees of freedom.
double chisquarep(double x, int dof);

// The whole program: `args` without the program's name; the table and the
// verdict to `out`, messages to `err`. Returns the exit status.
int checkmain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ewma::check

#endif  // EWMA_CHECK_CHECK_H_
