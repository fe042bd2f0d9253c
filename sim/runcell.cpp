#include "sim/runcell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Observation blocks end after these steps. yobs is formed a block at a
// time when the block's first step is reached, so a short trial forms only
// what it can read.
constexpr std::int32_t BLOCKEND[] = {100, 250, 750, 2000, NMAX};

bool samechart(const Chart& a, const Chart& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void tablimits(const Chart& chart, Workspace& ws) {
  if (ws.hastable && samechart(ws.tabled, chart)) return;
  for (std::int32_t j = 1; j <= NMAX; ++j) ws.limit[j - 1] = chartlimit(chart, j);
  ws.tabled = chart;
  ws.hastable = true;
  ws.cansignal = cansignal(chart, ws.limit);
}

void record(std::int32_t j, std::int32_t tau, Tally& tally) {
  if (j > tau) {
    tally.ndetect = tally.ndetect + 1.0;
    tally.arl = tally.arl + (static_cast<double>(j - tau) - tally.arl) / tally.ndetect;
  } else {
    tally.nfalse = tally.nfalse + 1;
  }
}

// Steps between two calls for deviates ahead of demand.
constexpr std::int32_t STRIDE = 8;

// The trial against tabulated limits. The recursion is one multiply-add
// chain per step, each operation rounded on its own; its latency, not the
// work, bounds a step. So every STRIDE steps the generator makes the next
// trials' deviates meanwhile, which the processor runs alongside the chain.
//
// `clean`: every yobs(i) from there on already equals xmean(i) + znorm(i),
// so forming a block recomputes only the entries below it. The blocks hold
// the same values as when formed whole; a long trial no longer pays for the
// 98000 entries of the last block when only the first few thousand changed.
std::int32_t trial(const Chart& chart, const double* limit, Workspace& ws, std::int32_t& clean,
                   Randn* gen, std::int32_t& seed1, std::int32_t& seed2) {
  const double decay = chart.decay;
  const double lambda = chart.lambda;
  const double* xmean = ws.xmean.data();
  const double* znorm = ws.znorm.data();
  double* yobs = ws.yobs.data();
  double ewma = 0.0;
  std::int32_t first = 0;
  for (std::int32_t last : BLOCKEND) {
    const std::int32_t dirty = std::min(last, clean);
    for (std::int32_t i = first; i < dirty; ++i) yobs[i] = xmean[i] + znorm[i];
    if (last >= clean) clean = 0;
    for (std::int32_t i = first; i < last;) {
      const std::int32_t stop = std::min(last, i + STRIDE);
      for (; i < stop; ++i) {
        const double carried = decay * ewma;
        const double fresh = lambda * yobs[i];
        ewma = carried + fresh;
        if (std::fabs(ewma) > limit[i]) return i + 1;
      }
      if (gen != nullptr) gen->ahead(seed1, seed2);
    }
    first = last;
  }
  return 0;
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

bool cansignal(const Chart& chart, const std::array<double, NMAX>& limit) {
  if (chart.lambda == 0.0) return false;
  for (double lim : limit) {
    if (!std::isnan(lim) && lim != HUGE_VAL) return true;
  }
  return false;
}

std::int32_t runtrial(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally) {
  tablimits(chart, ws);
  std::int32_t noseed = 0;
  std::int32_t clean = NMAX;  // nothing known of yobs
  const std::int32_t j = trial(chart, ws.limit.data(), ws, clean, nullptr, noseed, noseed);
  ws.nrefresh = j == 0 ? NMAX : j;
  if (j != 0) record(j, tau, tally);
  return j;
}

void runcell(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally, Randn& gen,
             std::int32_t& seed1, std::int32_t& seed2, std::int32_t ntrial) {
  tablimits(chart, ws);
  if (!ws.cansignal) {
    ws.nrefresh = NMAX;
    return;
  }
  const double* limit = ws.limit.data();
  // A new cell may bring a new xmean: nothing is known of yobs at first.
  std::int32_t clean = NMAX;
  for (std::int32_t t = 0; t < ntrial; ++t) {
    gen.randn(ws.znorm.data(), ws.nrefresh, seed1, seed2);
    clean = std::max(clean, ws.nrefresh);
    const std::int32_t j = trial(chart, limit, ws, clean, &gen, seed1, seed2);
    ws.nrefresh = j == 0 ? NMAX : j;
    if (j != 0) record(j, tau, tally);
  }
}

}  // namespace ewma
