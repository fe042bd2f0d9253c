#ifndef EWMA_DESIGN_ESTIMATED_H_
#define EWMA_DESIGN_ESTIMATED_H_

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "design/options.h"
#include "phase1/phase1.h"

// The design's charts built on the estimates of a Phase I sample: for
// --arl0 the L of the criterion for each lambda, for --chart the charts
// as given, each with its figures over the samples.
namespace ewma::design {

struct EstimatedRow {
  Kind kind{};
  double lambda = 0.0;
  double L = 0.0;      // typed, 4 decimals; as given for a chart evaluated
  double known = 0.0;  // a chart evaluated: its in-control ARL with known parameters
  phase1::Figures fig{};
};

// The work (runlengthwork's units) that phase1rows is expected to do.
double phase1work(const Options& o);

// The rows, one per lambda (or chart) and kind, each told to `row` when
// done; "" in `problem`, or the line that says which criterion no L in the
// range meets and the best value reachable.
std::vector<EstimatedRow> phase1rows(const Options& o, const Worked& worked,
                                     const std::function<void(const EstimatedRow&)>& row,
                                     std::string& problem);

void writephase1table(std::ostream& out, const Options& o, const std::vector<EstimatedRow>& rows);
void writephase1csv(std::ostream& out, const Options& o, const std::vector<EstimatedRow>& rows);

}  // namespace ewma::design

#endif  // EWMA_DESIGN_ESTIMATED_H_
