/*
 * Runs the whole grid of one chart in a named generator form and writes a line per cell. The words
 * are parsed first, then the form is looked up, chosen and reported, and after that the generator
 * is built. One generator, one pair of seeds and one workspace serve all cells in turn, so each
 * cell's draws depend on the cells before it and the loop order is part of the result.
 */
#include "bench/wholerun.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "grid/grid.h"
#include "rng/forms.h"
#include "rng/randn.h"
#include "sim/run.h"
#include "sim/runcell.h"

namespace ewma::bench {

namespace {

constexpr const char* USAGE = "usage: ewma-arl-run FORM LAMBDA L SEED1 SEED2";

bool real(const std::string& word, double& x) {
  char* end = nullptr;
  errno = 0;
  x = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

// strtol reports overflow of long through errno, and the comparison with s catches a value that
// fits long but not 32 bits, so 99999999999 is refused for either width of long.
bool seed(const std::string& word, std::int32_t& s) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  s = static_cast<std::int32_t>(v);
  return !word.empty() && *end == '\0' && errno == 0 && v == s;
}

}  // namespace

int wholerun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  double lambda = 0.0, L = 0.0;
  std::int32_t seed1 = 0, seed2 = 0;
  if (args.size() != 5 || !real(args[1], lambda) || !real(args[2], L) || !seed(args[3], seed1) ||
      !seed(args[4], seed2)) {
    err << USAGE << "\n";
    return 2;
  }
  const forms::Form* form = forms::find(args[0]);
  if (form == nullptr || !forms::supported(*form)) {
    err << "ewma-arl-run: " << (form == nullptr ? "no form named " : "this processor lacks ")
        << args[0] << "; it runs: " << forms::supportednames() << "\n";
    return 2;
  }
  err << "ewma-arl-run: form " << form->name << "\n";
  forms::choose(*form);
  setfpenv();

  const Chart chart = makechart(lambda, L);
  auto ws = std::make_unique<Workspace>();
  Randn gen(localclock);
  double delta = 0.0;
  for (int shift = 0; shift < NSHIFT; ++shift) {
    for (std::int32_t tau : TAUS) {
      std::fill(ws->xmean.begin(), ws->xmean.begin() + tau, 0.0);
      std::fill(ws->xmean.begin() + tau, ws->xmean.end(), delta);
      Tally tally;
      runcell(chart, tau, *ws, tally, gen, seed1, seed2);
      // Seventeen significant digits identify a finite double exactly, so runs can be compared as
      // text.
      char line[160];
      std::snprintf(line, sizeof line, "%d %.17g %.17g %d %.17g\n", static_cast<int>(tau), delta,
                    tally.ndetect, static_cast<int>(tally.nfalse), tally.arl);
      out << line;
    }
    delta = delta + DELTASTEP;
  }
  out.flush();
  return 0;
}

}  // namespace ewma::bench
