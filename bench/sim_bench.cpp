#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "bench/baseline.h"
#include "rng/randn.h"
#include "sim/runcell.h"

namespace {

ewma::ClockVals noclock() { return {}; }

// The grid as the driver walks it, with the program's own code.
std::array<ewma::Tally, 63> owngrid(const ewma::Chart& chart, ewma::Workspace& ws,
                                    std::int32_t seed1, std::int32_t seed2) {
  std::array<ewma::Tally, 63> out{};
  ewma::Randn gen(noclock);
  ws.nrefresh = ewma::NMAX;
  int cell = 0;
  double delta = 0.0;
  for (int k = 0; k < 21; ++k) {
    for (std::int32_t tau : {0, 25, 50}) {
      std::fill(ws.xmean.begin(), ws.xmean.begin() + tau, 0.0);
      std::fill(ws.xmean.begin() + tau, ws.xmean.end(), delta);
      ewma::runcell(chart, tau, ws, out[cell++], gen, seed1, seed2);
    }
    delta = delta + 0.125;
  }
  return out;
}

// Trial steps per second: one in-control cell of the usual chart.
void BM_TrialSteps(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  ws->xmean.fill(0.0);
  ewma::Randn gen(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  const ewma::Chart chart = ewma::makechart(0.1, 2.814);
  double steps = 0;
  for (auto _ : state) {
    ewma::Tally tally;
    ewma::runcell(chart, 0, *ws, tally, gen, s1, s2, 1000);
    steps += tally.arl * tally.ndetect;
  }
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrialSteps)->Unit(benchmark::kMillisecond);

// The whole grid for lambda = 0.1, L = 2.814, by the program's code and by
// the straightforward form; "ratio" is the baseline's time over ours.
void BM_Grid(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  const ewma::Chart chart = ewma::makechart(0.1, 2.814);
  for (auto _ : state) benchmark::DoNotOptimize(owngrid(chart, *ws, 1802, 9373));
}
void BM_GridBaseline(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  const ewma::Chart chart = ewma::makechart(0.1, 2.814);
  for (auto _ : state) benchmark::DoNotOptimize(ewma::baseline::rungrid(chart, *ws, 1802, 9373));
}
BENCHMARK(BM_Grid)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_GridBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
