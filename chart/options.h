#ifndef EWMA_CHART_OPTIONS_H_
#define EWMA_CHART_OPTIONS_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arl/runlength.h"
#include "chart/input.h"

// The chart's arguments, read by hand: each problem is named in one line.
namespace ewma::chart {

// Points in Phase I at most.
constexpr std::int64_t MAXPHASE1 = 100000;

extern const std::string_view USAGE;
extern const std::string_view HELP;

struct Options {
  std::string file;  // "-" for standard input
  Columns columns;
  std::int64_t subgroup = 0;  // values in a subgroup; 0 for individuals or --group
  double lambda = NAN, L = NAN;
  std::string design;  // the file of ewma-arl-design --csv, or ""
  std::string row;     // its row's lambda as given, or "" for the best
  double rowlambda = NAN;
  Limits limits = Limits::exact;
  Sides sides = Sides::two;
  double reflect = 0.0;
  bool limitsgiven = false, sidesgiven = false, reflectgiven = false;
  double mean = NAN, sd = NAN;
  std::int64_t phase1 = 0;
  bool movingrange = false;
  bool monitor = false, restart = false, csv = false;
  int decimals = 4;
};

// The arguments into `o`; returns the problem, or "" when they are good.
// `info` becomes "help" or "version" when one of those was asked for.
std::string parseargs(const std::vector<std::string>& args, Options& o, std::string& info);

// Text typed by the user as a message shows it: printable ASCII as it is,
// other bytes as \xHH, a long text cut short.
std::string quoted(std::string_view text);

}  // namespace ewma::chart

#endif  // EWMA_CHART_OPTIONS_H_
