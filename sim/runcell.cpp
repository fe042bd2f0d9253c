#include "sim/runcell.h"

#include <cmath>

namespace ewma {

namespace {

// decay^(2j) by square-and-multiply: strip the factors of two first, then
// the usual binary powering over the remaining odd exponent.
double power2j(double decay, std::int32_t j) {
  double s = decay;
  std::int32_t m = 2 * j;
  while (m % 2 == 0) {
    s = s * s;
    m = m / 2;
  }
  double p = s;
  m = m / 2;
  while (m > 0) {
    s = s * s;
    if (m % 2 == 1) p = p * s;
    m = m / 2;
  }
  return p;
}

// Observation blocks: yobs is formed a block at a time, when the block's
// first step is reached, so a short trial forms only what it can read.
bool blockstart(std::int32_t j) { return j == 101 || j == 251 || j == 751 || j == 2001; }
std::int32_t blockend(std::int32_t j) {
  if (j <= 100) return 100;
  if (j <= 250) return 250;
  if (j <= 750) return 750;
  if (j <= 2000) return 2000;
  return NMAX;
}

void formblock(Workspace& ws, std::int32_t first) {
  for (std::int32_t i = first - 1; i < blockend(first); ++i) ws.yobs[i] = ws.xmean[i] + ws.znorm[i];
}

}  // namespace

Chart makechart(double lambda, double L) {
  const double decay = 1.0 - lambda;
  const double vfac = lambda / (2.0 - lambda);
  return {lambda, L, decay, vfac};
}

double chartlimit(const Chart& chart, std::int32_t j) {
  return chart.L * std::sqrt(chart.vfac * (1.0 - power2j(chart.decay, j)));
}

std::int32_t runtrial(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally) {
  double ewma = 0.0;
  formblock(ws, 1);
  for (std::int32_t j = 1; j <= NMAX; ++j) {
    if (blockstart(j)) formblock(ws, j);
    const double carried = chart.decay * ewma;
    const double fresh = chart.lambda * ws.yobs[j - 1];
    ewma = carried + fresh;
    const double limit = chartlimit(chart, j);
    ws.nrefresh = j;
    if (std::fabs(ewma) > limit) {
      if (j > tau) {
        tally.ndetect = tally.ndetect + 1.0;
        tally.arl = tally.arl + (static_cast<double>(j - tau) - tally.arl) / tally.ndetect;
      } else {
        tally.nfalse = tally.nfalse + 1;
      }
      return j;
    }
  }
  return 0;
}

void runcell(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally, Randn& gen,
             std::int32_t& seed1, std::int32_t& seed2, std::int32_t ntrial) {
  for (std::int32_t t = 0; t < ntrial; ++t) {
    gen.randn(ws.znorm.data(), ws.nrefresh, seed1, seed2);
    runtrial(chart, tau, ws, tally);
  }
}

}  // namespace ewma
