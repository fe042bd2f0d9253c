#include "sim/runcell.h"

#include <algorithm>
#include <cstring>

#include "rng/lanes.h"
#include "sim/runcell_testing.h"

namespace ewma {

namespace {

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
constexpr std::int32_t STRIDE = 32;

// The recursion is one multiply-add chain per step, each operation rounded
// on its own: its latency, not the work, bounds a trial. So two trials run
// side by side where the stream allows it, and every STRIDE steps the
// generator makes deviates ahead meanwhile, which the processor runs
// alongside the chains.
//
// The observations xmean(i) + znorm(i) are formed as each step reads them.
// A trial's deviates do not change while it runs, so these are the values
// its blocks would hold had they been formed at their first steps.

// A trial in progress: the index of its next step and its statistic.
struct Trial {
  std::int32_t at = 0;
  double ewma = 0.0;
};

// What every step of a cell's trials reads: the chart's constants, the
// cell's mean profile, the limits and the deviates.
struct Inputs {
  double decay, lambda;
  const double* xmean;
  const double* limit;
  double* znorm;
};

// The loops below hold the chart's constants and a trial's state in locals:
// a store to znorm could otherwise be taken to change them, and the chain
// would go through memory. A step's observation is xmean + z.

// A trial on the deviates in znorm, to its signal (returns the stop step) or
// to NMAX (returns 0).
std::int32_t solo(const Inputs& s, Trial& r, Randn* gen, std::int32_t& seed1, std::int32_t& seed2) {
  const double decay = s.decay;
  const double lambda = s.lambda;
  std::int32_t at = r.at;
  double ewma = r.ewma;
  std::int32_t j = 0;
  while (at < NMAX && j == 0) {
    const std::int32_t stop = std::min(NMAX, at + STRIDE);
    for (; at < stop; ++at) {
      if (chartstep(decay, lambda, ewma, s.xmean[at] + s.znorm[at], s.limit[at])) {
        j = ++at;
        break;
      }
    }
    if (j == 0 && gen != nullptr) gen->ahead(seed1, seed2);
  }
  r = {at, ewma};
  return j;
}

// Two trials side by side share a register of two lanes, the first trial's
// statistic in the first: the chart's two-lane step does in each lane what
// its scalar step does, so a trial goes as it would alone, on half the
// instructions.
using Pair = lanes::F64x2;

// Up to n steps of both, follow's deviates from `fresh`; returns the steps
// done, the last of them the first where either signalled. Kept apart from
// the calls to the generator, so that its values stay in registers.
[[gnu::noinline]] std::int32_t stretch(const Inputs& s, std::int32_t la, std::int32_t fa,
                                       const double* fresh, std::int32_t n, Pair& state,
                                       bool& hit) {
  const Pair decay = {s.decay, s.decay};
  const Pair lambda = {s.lambda, s.lambda};
  const double* lx = s.xmean + la;
  const double* ll = s.limit + la;
  const double* lz = s.znorm + la;
  const double* fx = s.xmean + fa;
  const double* fl = s.limit + fa;
  double* fz = s.znorm + fa;
  Pair ewma = state;
  std::int32_t k = 0;
  bool any = false;
  while (k < n) {
    const Pair z = {lz[k], fresh[k]};
    fz[k] = z[1];
    const Pair xmean = {lx[k], fx[k]};
    const Pair limit = {ll[k], fl[k]};
    any = chartstep(decay, lambda, ewma, xmean + z, limit);
    ++k;
    if (any) break;
  }
  state = ewma;
  hit = any;
  return k;
}

// Which of two trials side by side signalled, at the step each has just
// done, when either did.
void which(const Inputs& s, const Trial& lead, const Trial& follow, bool hit, bool& leadsig,
           bool& followsig) {
  leadsig = hit && chartsignals(lead.ewma, s.limit[lead.at - 1]);
  followsig = hit && chartsignals(follow.ewma, s.limit[follow.at - 1]);
}

// A trial and the next one side by side, the next one `follow` never ahead
// of `lead`. While lead runs, follow's deviates are all fresh: a trial
// refills as many as the one before it used, and lead has used more than
// follow has reached. So they come straight from the stream, and are stored
// in znorm behind lead, where it has already read. Returns once either
// signals (flags `leadsig`, `followsig`) or lead reaches NMAX.
void paired(const Inputs& s, Trial& lead, Trial& follow, Randn& gen, std::int32_t& seed1,
            std::int32_t& seed2, bool& leadsig, bool& followsig) {
  std::int32_t la = lead.at;
  std::int32_t fa = follow.at;
  Pair ewma = {lead.ewma, follow.ewma};
  bool hit = false;
  for (;;) {
    std::uint32_t ready = 0;
    const double* fresh = gen.stream(ready, seed1, seed2);
    const std::int32_t n = std::min({STRIDE, static_cast<std::int32_t>(ready), NMAX - la});
    const std::int32_t k = stretch(s, la, fa, fresh, n, ewma, hit);
    gen.consume(static_cast<std::uint32_t>(k));
    la += k;
    fa += k;
    if (hit || la == NMAX) break;
    gen.ahead(seed1, seed2);
  }
  lead = {la, ewma[0]};
  follow = {fa, ewma[1]};
  which(s, lead, follow, hit, leadsig, followsig);
}

}  // namespace

SideBySide sidebyside(const Chart& chart, Workspace& ws, std::int32_t la, std::int32_t fa,
                      double lead, double follow, const double* fresh, std::int32_t n) {
  tablimits(chart, ws);
  const Inputs s{chart.decay, chart.lambda, ws.xmean.data(), ws.limit.data(), ws.znorm.data()};
  Pair ewma = {lead, follow};
  bool hit = false;
  const std::int32_t k = stretch(s, la, fa, fresh, n, ewma, hit);
  SideBySide out{k, false, false, ewma[0], ewma[1]};
  which(s, {la + k, ewma[0]}, {fa + k, ewma[1]}, hit, out.leadsig, out.followsig);
  return out;
}

std::int32_t runtrial(const Chart& chart, std::int32_t tau, Workspace& ws, Tally& tally) {
  tablimits(chart, ws);
  const Inputs s{chart.decay, chart.lambda, ws.xmean.data(), ws.limit.data(), ws.znorm.data()};
  Trial r;
  std::int32_t noseed = 0;
  const std::int32_t j = solo(s, r, nullptr, noseed, noseed);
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
  const Inputs s{chart.decay, chart.lambda, ws.xmean.data(), ws.limit.data(), ws.znorm.data()};
  std::int32_t refill = ws.nrefresh;  // deviates to refill for the next trial started afresh
  std::int32_t started = 0;
  while (started < ntrial) {
    gen.randn(s.znorm, refill, seed1, seed2);
    Trial lead;
    ++started;
    for (;;) {
      if (started == ntrial) {  // no trial left to run beside it
        const std::int32_t j = solo(s, lead, &gen, seed1, seed2);
        if (j != 0) record(j, tau, tally);
        refill = j == 0 ? NMAX : j;
        break;
      }
      Trial follow;
      ++started;
      bool leadsig = false;
      bool followsig = false;
      paired(s, lead, follow, gen, seed1, seed2, leadsig, followsig);
      const std::int32_t followstop = followsig ? follow.at : 0;
      const std::int32_t j = leadsig ? lead.at : followsig ? solo(s, lead, &gen, seed1, seed2) : 0;
      if (j != 0) record(j, tau, tally);
      // The follower's trial refills what lead used: the part it has not
      // read yet comes next in the stream.
      const std::int32_t used = j == 0 ? NMAX : j;
      gen.randn(s.znorm + follow.at, used - follow.at, seed1, seed2);
      if (followsig) {
        record(followstop, tau, tally);
        refill = followstop;
        break;
      }
      lead = follow;
    }
  }
  ws.nrefresh = refill;
}

}  // namespace ewma
