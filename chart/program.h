#ifndef EWMA_CHART_PROGRAM_H_
#define EWMA_CHART_PROGRAM_H_

#include <iosfwd>
#include <string>
#include <vector>

// ewma-chart: an EWMA chart of the kinds whose run lengths ewma-arl-design
// computes, run on a user's data, row by row as it is read.
namespace ewma::chart {

constexpr int NOSIGNAL = 0;
constexpr int SIGNAL = 1;
constexpr int UNUSABLE = 2;  // arguments or data the chart cannot use

// The whole program: `args` without the program's name; the data from
// `in` when the file is "-"; the table to `out`, a problem to `err`.
// Returns the exit status.
int chartmain(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace ewma::chart

#endif  // EWMA_CHART_PROGRAM_H_
