#ifndef EWMA_DESIGN_OPTIONS_H_
#define EWMA_DESIGN_OPTIONS_H_

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "design/design.h"
#include "phase1/phase1.h"

// The design's arguments, read by hand: each problem is named in one line.
namespace ewma::design {

extern const std::string_view USAGE;
extern const std::string_view HELP;
// The problem of a first shift of 0 when the best lambda is searched for
// it: no option is wrong, so the help is not pointed to.
extern const std::string_view SHIFTZERO;

struct Options {
  Request q{.target = NAN};
  bool csv = false;
  double maxseconds = DEFAULTSECONDS;
  std::vector<std::string> notes;  // for standard error: what was made of the arguments
  // With a Phase I sample, the charts are those built on its estimates.
  bool phase1 = false;
  phase1::Sample sample{};
  phase1::Criterion criterion{};
};

// The arguments into `o`; returns the problem, or "" when they are good.
// `info` becomes "help" or "version" when one of those was asked for.
std::string parseargs(const std::vector<std::string>& args, Options& o, std::string& info);

}  // namespace ewma::design

#endif  // EWMA_DESIGN_OPTIONS_H_
